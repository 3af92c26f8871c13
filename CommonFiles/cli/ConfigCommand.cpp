/*
 * Runs k48213ctl's config command: it shows, gets, sets, unsets and checks keys, turns password
 * protection on, changes or off, and seals or unseals stored passwords with a per-host key. run
 * strips the password-file options, checks the verb and argument count, starts up for reading or
 * writing, then dispatches. Each change follows the same order: unlock checks the configuration
 * password when protection is on, the change is made in memory, and save writes it once. Any
 * refusal returns 1 before save is reached.
 */
#include "CommonFiles/cli/ConfigCommand.h"

#include "CommonFiles/cli/LogMirror.h"
#include "CommonFiles/cli/TestSourceCommand.h"
#include "CommonFiles/cli/TestTargetCommand.h"
#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/ConfigPasswordHash.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/HostKey.h"
#include "CommonFiles/config/MonitoringSettings.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/config/VariableSettings.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/settings/AutomatedImportSettings.h"
#include "CommonFiles/settings/ConfigPasswordCheck.h"
#include "CommonFiles/startup/ProgramEntryPoint.h"
#include "custom/CustomConfiguration.h"

#include <QFile>

#include <cstdio>
#include <utility>
#include <termios.h>
#include <unistd.h>

namespace {

// Message shared by every path that finds protection on but cannot read a password.
const QString ProtectedRefusal =
    QStringLiteral("The configuration is password-protected: give its password on a terminal or with "
                   "--config-password-file FILE. Nothing was saved.");

// Keys whose values go through AutomatedImportSettings instead of being stored directly, so their
// range and schedule rules apply.
bool isScheduleKey(const QString& key) {
    for (const char* k : {AutomatedImportSettings::KeyDaily, AutomatedImportSettings::KeyHourly,
                          AutomatedImportSettings::KeyMinutely, AutomatedImportSettings::KeyDailyHour,
                          AutomatedImportSettings::KeyDailyMinute, AutomatedImportSettings::KeyHourlyMinute,
                          AutomatedImportSettings::KeyMinutelyMinute, AutomatedImportSettings::KeyShift,
                          AutomatedImportSettings::KeyDefaultLastRun, AutomatedImportSettings::KeyCalcRequest,
                          AutomatedImportSettings::KeyRealMode})
        if (key == QLatin1String(k)) return true;
    return false;
}

// A sealed secret this host cannot open shows the mask and the reason, a secret key shows only the
// mask, and any other value is shown with secrets inside it masked.
QString shown(const QTXConfiguration& config, const QString& key) {
    if (config.SecretUnopened(key))
        return QTXConfiguration::MaskedValue + QStringLiteral(" (sealed; this host lacks its per-host key)");
    const QString value = config.item(key);
    return QTXConfiguration::isSecretKey(key) ? QTXConfiguration::MaskedValue
                                              : QTXConfiguration::maskSecrets(value);
}

// The default of a key as start-up defines it.
QString defaultOf(const QString& key) {
    // A fresh configuration given the start-up keys, the program trees and the key's group, so the
    // value read is the built-in default and not the one on file.
    QTXConfiguration defaults;
    DefineStartupKeys(defaults);
    DefineProgramTrees(defaults);
    defaults.DefineGroupOf(key);
    return defaults.item(key);
}

// A line typed on the terminal without echo; false when there is no terminal to ask on.
bool readHidden(const QString& prompt, QString& typed) {
    // Without a terminal on stdin there is nowhere to ask; callers then point to a password file
    // instead.
    if (!isatty(STDIN_FILENO)) return false;
    // The prompt goes to stderr, so stdout carries only the command's output.
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    termios saved{};
    // Echo is turned off only when the terminal settings can be read; otherwise the line is read
    // with echo on.
    const bool echoOff = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (echoOff) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH discards input typed before the prompt, so stray keystrokes do not become part
        // of the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    // At most 1023 bytes are read; a longer line is cut there and the rest stays unread in stdin.
    char line[1024];
    const bool got = std::fgets(line, sizeof line, stdin) != nullptr;
    // Echo is restored before the result is checked, so a failed read still leaves the terminal as
    // it was.
    if (echoOff) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // Prints the newline the user's Enter did not echo.
    std::fputs("\n", stderr);
    if (!got) return false;
    typed = QString::fromLocal8Bit(line);
    // Strips LF and CRLF line ends.
    while (typed.endsWith(QLatin1Char('\n')) || typed.endsWith(QLatin1Char('\r')))
        typed.chop(1);
    return true;
}

} // namespace

int ConfigCommand::run(const QStringList& arguments) {
    QStringList args = arguments;
    QString passwordFile;
    QString newPasswordFile;
    // Each option takes the next argument as its file, and both are removed so the verb and its
    // arguments sit at the front. Only the first occurrence of each option is taken.
    for (const auto& [option, file] :
         {std::pair<QString, QString*>{QStringLiteral("--config-password-file"), &passwordFile},
          std::pair<QString, QString*>{QStringLiteral("--new-password-file"), &newPasswordFile}}) {
        const qsizetype at = args.indexOf(option);
        if (at < 0) continue;
        if (at + 1 >= args.size()) return badUsage(option + QStringLiteral(" needs a file"));
        *file = args[at + 1];
        args.remove(at, 2);
    }
    const QString verb = args.value(0);
    const bool sealVerb = verb == QLatin1String("seal") || verb == QLatin1String("unseal");
    // The expected argument count includes the verb: 'set KEY VALUE' is 3 and 'password on' is 2.
    // An unknown verb gives -1.
    const qsizetype wanted = verb == QLatin1String("show") || verb == QLatin1String("check") || sealVerb ? 1
                             : verb == QLatin1String("get") || verb == QLatin1String("unset")            ? 2
                             : verb == QLatin1String("password")                                         ? 2
                             : verb == QLatin1String("set")                                              ? 3
                                                                                                         : -1;
    if (wanted < 0)
        return badUsage(QStringLiteral("config needs 'show', 'get KEY', 'set KEY VALUE', "
                                       "'unset KEY', 'password on|change|off', 'seal', 'unseal' or 'check'"));
    if (args.size() != wanted)
        return badUsage(QStringLiteral("wrong number of arguments for config ") + verb);
    if (verb == QLatin1String("password") &&
        !QStringList{QStringLiteral("on"), QStringLiteral("change"), QStringLiteral("off")}.contains(args[1]))
        return badUsage(QStringLiteral("config password needs 'on', 'change' or 'off'"));
    // show, get and check only read; every other verb starts up for writing.
    if (!startUp(verb == QLatin1String("show") || verb == QLatin1String("get") ||
                         verb == QLatin1String("check")
                     ? Access::Reads
                     : Access::Writes))
        return 1;
    mirror().flush();
    QTXConfiguration& config = AppConfig();
    if (verb == QLatin1String("show")) {
        // Sorted, so a group's keys stand together.
        QStringList keys = config.TreeHash().Keys();
        keys.sort();
        for (const QString& key : keys)
            out(key + QStringLiteral(" = ") + shown(config, key));
        return 0;
    }
    if (verb == QLatin1String("check")) {
        // Both checks always run, so each reports its own result even when the other fails.
        const bool target = TestTargetCommand::check();
        const bool source = TestSourceCommand::check();
        out(target && source ? QStringLiteral("Configuration check passed.")
                             : QStringLiteral("Configuration check failed."));
        return target && source ? 0 : 1;
    }
    if (sealVerb) return seal(config, verb == QLatin1String("seal"), passwordFile);
    if (verb == QLatin1String("password")) {
        // Changing protection needs the current password first when protection is on.
        if (!unlock(config, passwordFile)) return 1;
        if (args[1] == QLatin1String("off")) {
            // Turning protection off changes only the flag; the stored hash stays in place.
            config.setItem(Keys::PasswordProtectConfig, QStringLiteral("NO"));
        } else {
            QString password;
            if (!newPassword(newPasswordFile, password)) return 1;
            const QString hash = ConfigPasswordHash::Hash(password);
            // An empty hash means hashing failed, and protection is not switched on without a
            // hash.
            if (hash.isEmpty()) {
                err(QStringLiteral(
                    "error: the new password could not be hashed (not enough memory). Nothing was "
                    "saved."));
                return 1;
            }
            config.setItem(Keys::PasswordProtectConfigPassword, hash);
            config.setItem(Keys::PasswordProtectConfig, QStringLiteral("YES"));
        }
        const int code = save();
        if (code == 0)
            out(args[1] == QLatin1String("off") ? QStringLiteral("Password protection is off.")
                                                : QStringLiteral("Password protection is on."));
        return code;
    }
    const QString key = QTXConfiguration::normalizedKey(args[1]);
    // A key of a group the file does not hold yet (monitoring, single variables) is set all the same.
    if (!config.ItemExists(key)) config.DefineGroupOf(key);
    // The key is still unknown after its group was defined, so neither the file nor any group
    // holds it.
    if (!config.ItemExists(key)) {
        err(QStringLiteral("error: unknown key: ") + args[1]);
        return 1;
    }
    if (verb == QLatin1String("get")) {
        out(shown(config, key));
        return 0;
    }
    // get needs no password, but set and unset do.
    if (!unlock(config, passwordFile)) return 1;
    // unset stores the start-up default, found through defaultOf.
    const QString value = verb == QLatin1String("set") ? args[2] : defaultOf(key);
    // A non-empty refusal from store means the value was not accepted, and the command stops
    // before saving.
    const QString refusal = store(config, key, value);
    if (!refusal.isEmpty()) {
        err(QStringLiteral("error: ") + key + QStringLiteral(": ") + refusal +
            QStringLiteral(" Nothing was saved."));
        return 1;
    }
    const int code = save();
    // Echoes the stored value the way get shows it, so secrets stay masked.
    if (code == 0) out(key + QStringLiteral(" = ") + shown(config, key));
    return code;
}

int ConfigCommand::seal(QTXConfiguration& config, bool sealing, const QString& passwordFile) {
    // Moving the passwords needs every one of them: one this host cannot open would stay under a
    // key that is not there, or could not be written in clear.
    if (const QString unopened = config.UnopenedSecretsMessage(); !unopened.isEmpty()) {
        err(QStringLiteral("error: ") + unopened + QStringLiteral(" Nothing was saved."));
        return 1;
    }
    if (!unlock(config, passwordFile)) return 1;
    QString sealedWith;
    if (sealing) {
        const HostKey::Found keys = HostKey::Load();
        if (keys.keys.isEmpty()) {
            err(QStringLiteral("error: there is no per-host key to seal the passwords with (") +
                keys.describe() + QStringLiteral("). Nothing was saved."));
            return 1;
        }
        // The key this host holds first, also when the file is sealed with another one already:
        // sealing again moves the passwords to it.
        const HostKey& key = keys.keys.first();
        config.setSealKeyId(key.id());
        sealedWith = key.id() + QStringLiteral(" (") + key.source() + QLatin1Char(')');
    }
    // The change flag is set explicitly, so save writes the file even though no item's value
    // changed.
    config.setSealed(sealing);
    config.setChangeWasMade(true);
    const int code = save();
    if (code != 0) return code;
    out(sealing ? QStringLiteral("The configuration's passwords are sealed with the per-host key ") +
                      sealedWith + QLatin1Char('.')
                : QStringLiteral("The configuration's passwords are no longer sealed."));
    return 0;
}

QString ConfigCommand::store(QTXConfiguration& config, const QString& key, const QString& value) {
    // Monitoring rules, then variable rules, are checked first; the first refusal from either
    // stops the store.
    for (const QString& refusal :
         {MonitoringSettings::Refusal(key, value), VariableSettings::Refusal(key, value)})
        if (!refusal.isEmpty()) return refusal;
    // Any key other than a schedule key is stored as given.
    if (!isScheduleKey(key)) {
        config.setItem(key, value);
        return {};
    }
    // Schedule keys are changed in the loaded settings and written back by Apply, so the settings'
    // own checks see the whole schedule.
    AutomatedImportSettings settings;
    settings.Load(config);
    const QString upper = value.trimmed().toUpper();
    const bool yesNo = upper == QLatin1String("YES") || upper == QLatin1String("NO");
    using S = AutomatedImportSettings::Schedule;
    const struct {
        const char* key;
        S schedule;
    } schedules[] = {{AutomatedImportSettings::KeyDaily, S::Daily},
                     {AutomatedImportSettings::KeyHourly, S::Hourly},
                     {AutomatedImportSettings::KeyMinutely, S::Minutely}};
    int min = 0;
    int max = 0;
    // Numeric keys must be whole numbers within NumberRange's bounds, and are stored in canonical
    // form; ' 07 ' becomes '7'.
    if (AutomatedImportSettings::NumberRange(key, min, max)) {
        bool isNumber = false;
        const int n = value.trimmed().toInt(&isNumber);
        if (!isNumber) return QStringLiteral("'") + value + QStringLiteral("' is not a whole number.");
        if (n < min || n > max)
            return QStringLiteral("%1 is out of range: the value must lie between %2 and %3.")
                .arg(value.trimmed())
                .arg(min)
                .arg(max);
        const QString text = QString::number(n);
        if (key == QLatin1String(AutomatedImportSettings::KeyDailyHour)) settings.dailyHour = text;
        if (key == QLatin1String(AutomatedImportSettings::KeyDailyMinute)) settings.dailyMinute = text;
        if (key == QLatin1String(AutomatedImportSettings::KeyHourlyMinute)) settings.hourlyMinute = text;
        if (key == QLatin1String(AutomatedImportSettings::KeyMinutelyMinute)) settings.minutelyMinute = text;
        if (key == QLatin1String(AutomatedImportSettings::KeyShift)) settings.startDateShift = text;
    } else if (key == QLatin1String(AutomatedImportSettings::KeyDefaultLastRun)) {
        double date = 0;
        // The default last run must parse as an OLE date and is stored as that date's number.
        if (!OleDate::parse(value.trimmed(), date)) return notADate(value) + QLatin1Char('.');
        settings.defaultLastRun = date;
    } else {
        // Every remaining key takes YES or NO, in any case and with surrounding spaces allowed.
        if (!yesNo) return QStringLiteral("the value must be YES or NO.");
        const bool yes = upper == QLatin1String("YES");
        if (key == QLatin1String(AutomatedImportSettings::KeyCalcRequest)) settings.submitCalcRequest = yes;
        if (key == QLatin1String(AutomatedImportSettings::KeyRealMode)) settings.realOperationMode = yes;
        // Setting DAILY, HOURLY or MINUTELY to YES selects that schedule. NO is refused for the
        // schedule in force, since one must stay selected; NO for another one is accepted and
        // changes nothing.
        for (const auto& s : schedules) {
            if (key != QLatin1String(s.key)) continue;
            if (yes)
                settings.schedule = s.schedule;
            else if (settings.schedule == s.schedule)
                return QStringLiteral(
                    "one schedule must be YES: set DAILY, HOURLY or MINUTELY to YES instead.");
        }
    }
    QStringList warnings;
    // Apply writes the settings back into config. Any warnings it gives are returned as a refusal,
    // so nothing is saved in that case either.
    if (!settings.Apply(config, warnings)) return QStringLiteral("a stored schedule value is out of range.");
    if (!warnings.isEmpty()) return warnings.join(QLatin1Char(' '));
    return {};
}

bool ConfigCommand::readPasswordFile(const QString& path, QString& password) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err(QStringLiteral("error: cannot read the password file ") + path + QStringLiteral(": ") +
            file.errorString() + QStringLiteral(". Nothing was saved."));
        return false;
    }
    // Its first line; the line end an editor adds is no part of the password.
    password = QString::fromUtf8(file.readLine());
    while (password.endsWith(QLatin1Char('\n')) || password.endsWith(QLatin1Char('\r')))
        password.chop(1);
    return true;
}

// The new password comes from a file when one is given, otherwise it is typed twice on the
// terminal. An empty password is refused either way.
bool ConfigCommand::newPassword(const QString& passwordFile, QString& password) {
    if (!passwordFile.isEmpty()) {
        if (!readPasswordFile(passwordFile, password)) return false;
    } else {
        QString again;
        if (!readHidden(QStringLiteral("New configuration password: "), password) ||
            !readHidden(QStringLiteral("Once more: "), again)) {
            err(QStringLiteral("error: give the new password on a terminal or with --new-password-file FILE. "
                               "Nothing was saved."));
            return false;
        }
        if (again != password) {
            err(QStringLiteral("error: the two passwords differ. Nothing was saved."));
            return false;
        }
    }
    if (password.isEmpty()) {
        err(QStringLiteral("error: the new password is empty. Nothing was saved."));
        return false;
    }
    return true;
}

bool ConfigCommand::unlock(const QTXConfiguration& config, const QString& passwordFile) {
    // Nothing to check when protection is off.
    if (config.item(Keys::PasswordProtectConfig) != QLatin1String("YES")) return true;
    // When SealedRefusal gives a reason, the stored password cannot be checked on this host, and
    // the command stops before asking for it.
    if (const QString sealed = ConfigPasswordCheck::SealedRefusal(config); !sealed.isEmpty()) {
        err(QStringLiteral("error: the configuration password cannot be checked. ") + sealed +
            QStringLiteral(" Nothing was saved."));
        return false;
    }
    QString given;
    if (!passwordFile.isEmpty()) {
        if (!readPasswordFile(passwordFile, given)) return false;
    } else if (!readHidden(QStringLiteral("Configuration password: "), given)) {
        err(QStringLiteral("error: ") + ProtectedRefusal);
        return false;
    }
    if (!ConfigPasswordCheck::CheckCurrent(ConfigPasswordCheck::StoredPassword(config), given)) {
        err(QStringLiteral("error: wrong configuration password. Nothing was saved."));
        return false;
    }
    return true;
}

int ConfigCommand::save() {
    // The password was checked before anything changed; the save does not ask again.
    SetConfigPasswordPrompt([] { return false; });
    const bool saved = SaveConfigurationIfChanged();
    // The prompt is reset right after the save, whatever its outcome.
    SetConfigPasswordPrompt({});
    mirror().flush();
    // On failure the message names the configuration's path.
    if (!saved) {
        err(QStringLiteral("error: the configuration could not be saved to ") + AppConfig().path() +
            QStringLiteral("; it is unchanged."));
        return 1;
    }
    return 0;
}
