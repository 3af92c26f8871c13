#pragma once

#include <QString>
#include <QStringList>

#include <array>

class QTXConfiguration;

// The unit conversions as the "Advanced Configuration : Unit Conversion" dialog edits them: the
// converter's switch and one row per conversion slot. A row shows its FACTOR as an algorithm and
// a factor: -1 and -2 are the two temperature formulas, anything else a multiplication.
class UnitConvertSettings {
public:
    static constexpr int RowCount = 100;
    enum class Algorithm { Multiplication = 0, FahrenheitToCelsius = 1, CelsiusToFahrenheit = 2 };

    // The algorithm names in the order of Algorithm, as the grid's drop-down lists them.
    static QStringList AlgorithmNames();
    static constexpr const char* InvalidFactorTitle = "VALIDATION ERROR : Invalid Factor";

    struct Row {
        bool enabled = false;
        QString fromUnit;
        Algorithm algorithm = Algorithm::Multiplication;
        QString factor; // as typed; empty stays empty (the converter reads it as 1)
        QString toUnit;
    };

    bool enabled = false;
    std::array<Row, RowCount> rows;

    // Defines the subtree with its defaults (CommonUnitConvert's table); keys already defined
    // keep their values, so the dialog can call it every time it opens.
    static void DefineTree(QTXConfiguration& config);

    // Fills the fields from the store; false when a key of the subtree is not defined.
    bool Load(const QTXConfiguration& config);

    // A multiplication row whose factor is neither empty nor a number of 0 or more: the
    // converter would take -1 or -2 for a temperature formula, drop any other negative factor and
    // read a text as 1, none of which the operator asked for. Returns the message that names the
    // first such row (shown under InvalidFactorTitle), empty when every row is sound.
    QString Validate() const;

    // Validates, then stores the switch and every row ("TRUE"/"FALSE", the from unit trimmed,
    // FACTOR -1 / -2 for the formulas or the factor as typed, the to unit). Nothing is stored when
    // validation fails (message set) or a key is not defined (message empty); returns false then.
    bool Apply(QTXConfiguration& config, QString& message) const;
};
