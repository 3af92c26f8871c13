#pragma once

#include <QHash>
#include <QString>

#include <cstdint>

class QTXConfiguration;

// Settings of single variables, in numbered entries under TARGET\VARIABLES: each names its
// variable FACILITY~ID (the facility's file name, the variable's id after the last '~') and holds
// that variable's settings. A setting is one more key of the entry; an entry without a name, or a
// variable without an entry, has every setting at its default. The group stays out of a
// configuration file until an operator sets one of its keys.
struct VariableSettings {
    QString facility; // upper case
    std::int32_t id = 0;
    // Its source counts as frozen when the value has not changed for this long; 0: never.
    int unchangedMinutes = 0;

    static constexpr int EntryCount = 100;
    static constexpr int LongestMinutes = 525600;

    static QString EntryKey(int n, const QString& field);
    static void DefineTree(QTXConfiguration& config);
    // Why `value` cannot be stored under `key` ("" when it can, and for a key of another group).
    static QString Refusal(const QString& key, const QString& value);
    // "FACILITY~ID" split; false when the text names no variable.
    static bool ParseName(const QString& text, QString& facility, std::int32_t& id);
    static QString NameOf(const QString& facility, std::int32_t id);
};

// Every named entry, by NameOf(facility, id); the first entry of a variable wins. Entries whose
// keys are not defined, or hold what Refusal would refuse, are left out.
QHash<QString, VariableSettings> ReadVariableSettings(const QTXConfiguration& config);
