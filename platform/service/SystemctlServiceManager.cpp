/*
 * Runs systemctl as a child process for each request and turns its output and exit code into a
 * UnitState or a success flag. run() is the only place that starts the process, with a fixed
 * environment and a time limit. query() parses `systemctl show` and sorts failures into NoManager
 * and QueryFailed, while the four controls report whether systemctl exited with 0.
 */
#include "platform/service/SystemctlServiceManager.h"

#include <QProcess>

namespace {

// Tested on stderr whatever the exit code, and it only works because run() sets LC_ALL=C:
// translated messages would not hold these phrases.
bool noManager(const QByteArray& err) {
    // What systemctl says when there is no systemd to talk to (a container, a chroot) or its bus
    // is gone.
    return err.contains("Failed to connect to bus") || err.contains("not been booted with systemd") ||
           err.contains("Failed to connect to system scope bus") || err.contains("Host is down");
}

} // namespace

// A bare suffix such as ".service" is not taken as a unit: its leading dot is escaped, giving
// "\x2eservice.service". Bytes are tested in UTF-8 form, so "é" becomes "\xc3\xa9" and "a/b"
// becomes "a\x2fb.service".
QString SystemctlServiceManager::UnitNameOf(const QString& serviceName) {
    QString name = serviceName.trimmed();
    static const char* suffixes[] = {".service", ".socket", ".timer", ".target", ".scope", ".slice"};
    for (const char* s : suffixes)
        if (name.endsWith(QLatin1String(s)) && name.size() > int(qstrlen(s))) return name;
    QString unit;
    const QByteArray bytes = name.toUtf8();
    for (int i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == ':' || c == '_' || c == '-' || c == '@' || (c == '.' && i > 0);
        if (plain)
            unit += QLatin1Char(char(c));
        else
            unit += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
    }
    return unit + QStringLiteral(".service");
}

SystemctlServiceManager::Run SystemctlServiceManager::run(const QStringList& arguments) {
    Run r;
    QProcess p;
    p.setProgram(QStringLiteral("systemctl"));
    p.setArguments(arguments);
    // Plain, untranslated output without a pager.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL=C keeps the messages noManager looks for in English, and the pager and colour
    // settings keep escape codes out of what query parses.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("SYSTEMD_PAGER"), QString());
    env.insert(QStringLiteral("SYSTEMD_COLORS"), QStringLiteral("0"));
    p.setProcessEnvironment(env);
    p.start(QIODevice::ReadOnly);
    // Not starting leaves started false, which query reports as NoManager.
    if (!p.waitForStarted(TimeoutMs)) return r;
    r.started = true;
    // On a timeout the child is killed and reaped for up to a second; started is true and finished
    // false, so the call counts as failed, not as no manager.
    if (!p.waitForFinished(TimeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        return r;
    }
    r.finished = p.exitStatus() == QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

UnitState SystemctlServiceManager::query(const QString& unit) {
    UnitState state;
    const Run r = run({QStringLiteral("show"), QStringLiteral("--no-pager"),
                       QStringLiteral("--property=LoadState,ActiveState,SubState,FreezerState"),
                       QStringLiteral("--"), unit});
    // Checked before the exit code, so a bus failure reads as NoManager whatever code it comes
    // with.
    if (!r.started || noManager(r.err)) {
        state.outcome = UnitState::Outcome::NoManager;
        return state;
    }
    if (!r.finished || r.exitCode != 0) {
        state.outcome = UnitState::Outcome::QueryFailed;
        return state;
    }
    QString load;
    // Only the first '=' splits a line, so a value may hold more; a line without '=' or with an
    // empty key is skipped. "ActiveState=active" sets activeState to "active".
    for (const QByteArray& raw : r.out.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        const QString key = line.left(eq), value = line.mid(eq + 1);
        if (key == QLatin1String("LoadState"))
            load = value;
        else if (key == QLatin1String("ActiveState"))
            state.activeState = value;
        else if (key == QLatin1String("SubState"))
            state.subState = value;
        else if (key == QLatin1String("FreezerState"))
            state.freezerState = value;
    }
    // systemd answers for any name, known or not; "not-found" (and a name it refuses, "bad-setting"
    // or "error") says no such service is installed.
    if (load == QLatin1String("not-found") || load == QLatin1String("bad-setting") ||
        load == QLatin1String("error")) {
        state.outcome = UnitState::Outcome::NotFound;
        return state;
    }
    state.outcome = (load.isEmpty() || state.activeState.isEmpty()) ? UnitState::Outcome::QueryFailed
                                                                    : UnitState::Outcome::Ok;
    return state;
}

// With --no-block, true means the job was accepted, not that the unit got there; "--" keeps a unit
// name beginning with '-' from being read as an option.
bool SystemctlServiceManager::control(const char* verb, const QString& unit) {
    const Run r = run({QString::fromLatin1(verb), QStringLiteral("--no-block"),
                       QStringLiteral("--no-ask-password"), QStringLiteral("--"), unit});
    return r.started && r.finished && r.exitCode == 0;
}

bool SystemctlServiceManager::start(const QString& unit) {
    return control("start", unit);
}

bool SystemctlServiceManager::stop(const QString& unit) {
    return control("stop", unit);
}

bool SystemctlServiceManager::freeze(const QString& unit) {
    // freeze and thaw wait for the cgroup; --no-block is not theirs, but they return quickly.
    const Run r =
        run({QStringLiteral("freeze"), QStringLiteral("--no-ask-password"), QStringLiteral("--"), unit});
    return r.started && r.finished && r.exitCode == 0;
}

bool SystemctlServiceManager::thaw(const QString& unit) {
    const Run r =
        run({QStringLiteral("thaw"), QStringLiteral("--no-ask-password"), QStringLiteral("--"), unit});
    return r.started && r.finished && r.exitCode == 0;
}
