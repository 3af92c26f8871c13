#pragma once

#include "CommonFiles/settings/SettingsMessage.h"

#include <QString>

class QTXConfiguration;

// The source connection as the "Source Configuration" dialog edits it: the site id and the
// account (user, password, server address), texts as typed. The test connects with these texts
// before they are applied, exactly as the source reader would with them stored.
class SourceConnectionSettings {
public:
    QString siteId;
    QString userName;
    QString password;
    QString url;
    // Set by Load when a part of the stored account is sealed under a per-host key this host does
    // not hold (the field then shows empty): what a test of the fields left empty would meet.
    QString sealedProblem;

    // Fills the fields from the store; false when a key could not be read.
    bool Load(const QTXConfiguration& config);
    // Stores the site id, user and address trimmed and the password as typed; false when a key
    // could not be written.
    bool Apply(QTXConfiguration& config) const;

    // Opens the source with the fields as typed (not trimmed) and looks the site up in SYSTEMS,
    // the site id bound. The outcome is logged at level 0 and shown; a failure's log line carries
    // the driver's error with any password masked. True when the site exists. Refused without a
    // connection while a field stands empty for a sealed value this host cannot open.
    bool TestConnection(const ShowSettingsMessage& show) const;
};
