#pragma once

#include "CommonFiles/cli/CtlCommand.h"

class QTXConfiguration;

// config show | get KEY | set KEY VALUE | unset KEY | password on|change|off | seal | unseal | check:
// the configuration store read and written as the settings dialogs do it, through the settings
// classes where a key has one, with the store's cipher, seal, atomic save and password protection.
class ConfigCommand : public CtlCommand {
public:
    QString name() const override { return QStringLiteral("config"); }
    int run(const QStringList& args) override;

private:
    // Refuses a value its settings class would not store as given; empty when it was stored.
    static QString store(QTXConfiguration& config, const QString& key, const QString& value);
    // The password of a protected configuration, from passwordFile or the terminal; true when
    // the configuration is unprotected or the password matches. Says why it refused.
    static bool unlock(const QTXConfiguration& config, const QString& passwordFile);
    static int save();
    // config seal | unseal: the passwords moved under the per-host key, or back into the file.
    static int seal(QTXConfiguration& config, bool sealing, const QString& passwordFile);
    // The first line of a password file, without its line end.
    static bool readPasswordFile(const QString& path, QString& password);
    // A new password from passwordFile, or typed twice on the terminal; never empty.
    static bool newPassword(const QString& passwordFile, QString& password);
};
