#pragma once

#include "CommonFiles/settings/SettingsMessage.h"

#include <QString>

#include <cstdint>
#include <optional>

class QObject;
class QTXConfiguration;

// How the program reaches the target, as the "Connection To Vesk DRAQ" dialog edits it: the
// database type, provider, data source, customizations and the two time-outs (texts as typed).
// The connection test uses these values, not the stored ones, so a setting can be tried before
// it is applied; Apply stores nothing unless the test succeeds.
class VeskDraqConnectionSettings {
public:
    static constexpr int OracleIndex = 0;
    static constexpr int SqlServerIndex = 1;
    static constexpr int DefaultConnectionTimeout = 15;
    static constexpr int DefaultCommandTimeout = 30;
    static constexpr const char* TestFailedTitle = "Connection test failed";
    static constexpr const char* ValidationTitle = "Validation failed";

    int dbTypeIndex = SqlServerIndex;
    QString provider;
    QString datasource;
    QString customization;
    QString connectionTimeout;
    QString commandTimeout;

    // Fills the fields from the store; false when a key could not be read.
    bool Load(const QTXConfiguration& config);

    // Choosing a database type writes its provider, whatever was typed before.
    void ChooseDbType(int index);
    static QString ProviderFor(int dbTypeIndex);

    // A time-out text as the program uses it: the number rounded to a whole one (halves to even)
    // and held to 1..99 seconds; nullopt for a text that is no number.
    static std::optional<std::int32_t> TimeoutOf(const QString& text);

    // Opens the target's root database with the fields' values through the connection window
    // owned by `owner`, and says how it went. A time-out that is no number is refused with the
    // validation message and replaced by the stored value, which the test then uses.
    bool TestConnection(const QTXConfiguration& config, QObject* owner, const ShowSettingsMessage& show);

    // The test, then (only when it succeeded) every key: the type, the three texts trimmed, the
    // time-outs as TimeoutOf gives them (and shown so in the fields).
    bool Apply(QTXConfiguration& config, QObject* owner, const ShowSettingsMessage& show);

private:
    // Replaces a time-out that is no number by its stored value, with the validation message.
    void refuseNonNumericTimeouts(const QTXConfiguration& config, const ShowSettingsMessage& show);
};
