/*
 * Turns a FreshnessSnapshot into a health verdict. Evaluate rules Unknown for an unreadable or
 * empty journal; otherwise it judges runs, then facilities, then source signals, and each finding
 * is added as a Problem that can only raise the overall state. judgeFacilities reads the
 * failedRunsInRow_ that judgeRuns sets, and judgeSignals indexes variables_, which Evaluate fills
 * first. Lines gives plugin-style text, a status line with performance data followed by one line
 * per problem, and Json gives the same findings as an object. Dates are OLE days, and their
 * differences are turned into minutes.
 */
#include "CommonFiles/monitoring/HealthCheck.h"

#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/monitoring/FreshnessSnapshot.h"

#include <QJsonArray>
#include <QMap>

#include <algorithm>

namespace {

// The summary line holds at most three problem texts, and the rest are counted as "and N more".
constexpr int LinesInSummary = 3;

// Empty or unparsable text gives nullopt, which every caller treats as no date.
std::optional<double> dateOf(const QString& text) {
    double d = 0;
    if (text.isEmpty() || !OleDate::parse(text, d)) return std::nullopt;
    return d;
}

// OLE dates count days, so 1440 turns a difference into minutes, for example 0.5 days into 720
// minutes.
double minutesBetween(double from, double to) {
    return (to - from) * 1440.0;
}

QString shown(double date) {
    return OleDate::toMmDdYyyyHhNnSs(date);
}

// A missing date is ignored, and when both are missing the result is nullopt.
std::optional<double> later(std::optional<double> a, std::optional<double> b) {
    if (!a) return b;
    if (!b) return a;
    return std::max(*a, *b);
}

// The variables that read one source signal, judged together: a daily variable sees its readings a
// day late, the signal's 15-minute variable on time.
struct Signal {
    QString tag;
    std::optional<double> newest;
    std::optional<double> changed;
    std::optional<double> checked;
    // The slot length starts at 1440 and drops to the shortest positive slot among the members,
    // for example to 15 for a signal with a daily and a 15-minute variable.
    std::int64_t slotMinutes = 1440;
    // These are indexes into variables_.
    QList<qsizetype> members; // indexes into the variables
};

QString variableName(const RunJournalReader::VariableFreshness& v) {
    // Gives "facility~id", for example "F1~7". The same text is the key into thresholds.variables.
    return v.facility + QLatin1Char('~') + QString::number(v.id);
}

} // namespace

// Unknown, and any value the switch does not cover, give "UNKNOWN".
QString HealthCheck::StateName(HealthState state) {
    switch (state) {
    case HealthState::Ok:
        return QStringLiteral("OK");
    case HealthState::Warning:
        return QStringLiteral("WARNING");
    case HealthState::Critical:
        return QStringLiteral("CRITICAL");
    case HealthState::Unknown:
        break;
    }
    return QStringLiteral("UNKNOWN");
}

// The overall state is raised only when the new severity's numeric enum value is higher, so a
// problem never lowers it.
void HealthCheck::add(Problem::Kind kind, HealthState severity, const QString& facility,
                      const QString& variable, double since, const QString& text) {
    problems_.append({kind, severity, facility, variable, since, text});
    if (static_cast<int>(severity) > static_cast<int>(state_)) state_ = severity;
}

HealthCheck HealthCheck::Evaluate(const FreshnessSnapshot& snapshot, const HealthThresholds& thresholds,
                                  double now) {
    HealthCheck h;
    h.now_ = now;
    // When the journal cannot be read, nothing is judged, and the reason becomes the summary.
    if (!snapshot.error.isEmpty()) {
        h.state_ = HealthState::Unknown;
        h.unknownReason_ = QStringLiteral("the run journal cannot be read: ") + snapshot.error;
        return h;
    }
    // With neither real runs nor facilities there is nothing to judge, so the state stays Unknown.
    if (snapshot.realRuns.isEmpty() && snapshot.facilities.isEmpty()) {
        h.state_ = HealthState::Unknown;
        h.unknownReason_ = QStringLiteral("no import is recorded in the run journal yet");
        return h;
    }
    // The interval is at least one minute, so a setting of 0 becomes 1 and a facility stalls after
    // 2 minutes rather than at once.
    const double interval = std::max(1.0, thresholds.intervalMinutes);
    h.judgeRuns(snapshot);
    h.judgeFacilities(snapshot, 2 * interval);
    // Every variable starts as not frozen, and judgeSignals marks them by index.
    for (const RunJournalReader::VariableFreshness& v : snapshot.variables)
        h.variables_.append({v, false});
    h.judgeSignals(thresholds);
    return h;
}

// Walks the real runs newest first, counting runs that did not succeed until the first success,
// whose end becomes lastSuccess_. failingSince_ ends as the start of the oldest failure counted.
// Example: unfinished, failed, failed, succeeded gives 2 failures in a row, since the start of the
// third run.
void HealthCheck::judgeRuns(const FreshnessSnapshot& snapshot) {
    for (qsizetype i = 0; i < snapshot.realRuns.size(); ++i) {
        const RunJournalReader::Run& run = snapshot.realRuns[i];
        const QString status = run.status();
        // The newest run without an end is the one under way.
        if (i == 0 && status == QLatin1String("unfinished")) continue;
        if (status == QLatin1String("succeeded")) {
            lastSuccess_ = dateOf(run.ended);
            break;
        }
        ++failedRunsInRow_;
        failingSince_ = dateOf(run.started);
    }
    // If a start date does not parse, the problem is dated now.
    if (failedRunsInRow_ > 0)
        add(Problem::Kind::RunsFailing, HealthState::Warning, QString(), QString(),
            failingSince_.value_or(now_),
            QString::number(failedRunsInRow_) + QStringLiteral(" import(s) in a row failed, since ") +
                shown(failingSince_.value_or(now_)));
}

// A facility stalls when its advanced date is at least two intervals old. For example, with a
// 15-minute interval, advanced 40 minutes ago is stalled (40 ≥ 30). A facility without an advanced
// date never stalls.
void HealthCheck::judgeFacilities(const FreshnessSnapshot& snapshot, double twoIntervals) {
    for (const RunJournalReader::FacilityFreshness& f : snapshot.facilities) {
        FacilityState state{f, false};
        const std::optional<double> advanced = dateOf(f.advanced);
        state.stalled = advanced && minutesBetween(*advanced, now_) >= twoIntervals;
        const QString label =
            f.facility + (f.name.isEmpty() ? QString() : QStringLiteral(" (") + f.name + QLatin1Char(')'));
        if (state.stalled)
            add(Problem::Kind::Stalled, HealthState::Critical, f.facility, QString(), *advanced,
                label + QStringLiteral(" stalled: its last run (") +
                    (dateOf(f.lastRun) ? shown(*dateOf(f.lastRun)) : QStringLiteral("none")) +
                    QStringLiteral(") has not moved on since ") + shown(*advanced));
        // Per-facility failures are reported only when no whole run failed, so a series of failed
        // runs is not repeated for every facility.
        if (f.failures > 0 && failedRunsInRow_ == 0) {
            const std::optional<double> success = dateOf(f.lastSuccess);
            add(Problem::Kind::Failing, HealthState::Warning, f.facility, QString(), success.value_or(now_),
                label + QStringLiteral(": ") + QString::number(f.failures) +
                    QStringLiteral(" import(s) in a row did not finish it (") + f.lastOutcome +
                    QStringLiteral("), last complete import ") +
                    (success ? shown(*success) : QStringLiteral("none")));
        }
        // Every facility is kept, stalled or not, so PerformanceData counts them all.
        facilities_.append(state);
    }
}

// Groups variables by source tag and takes the latest dates and the shortest slot of each group. A
// variable without a tag is never judged frozen.
void HealthCheck::judgeSignals(const HealthThresholds& thresholds) {
    QMap<QString, Signal> signalsByTag;
    for (qsizetype i = 0; i < variables_.size(); ++i) {
        const RunJournalReader::VariableFreshness& v = variables_[i].row;
        if (v.tag.isEmpty()) continue;
        Signal& s = signalsByTag[v.tag];
        s.tag = v.tag;
        s.newest = later(s.newest, dateOf(v.newestReading));
        s.changed = later(s.changed, dateOf(v.valueChanged));
        s.checked = later(s.checked, dateOf(v.checked));
        if (v.slotMinutes > 0) s.slotMinutes = std::min(s.slotMinutes, v.slotMinutes);
        s.members.append(i);
    }
    const double interval = std::max(1.0, thresholds.intervalMinutes);
    for (const Signal& s : signalsByTag) {
        // A signal without both a checked date and a reading date is not judged.
        if (!s.checked || !s.newest) continue;
        // Nobody read it for longer than an interval: how fresh it is now is not known.
        const double judged = std::min(now_, OleDate::addMinutes(*s.checked, interval));
        // Example: with a 15-minute interval and a 1440-minute slot, the floor is max(30, 1455) =
        // 1455 minutes, so a daily signal is not frozen just for being a day behind.
        const double floor = std::max(2 * interval, double(s.slotMinutes) + interval);
        QStringList names;
        for (qsizetype i : s.members)
            names.append(variableName(variables_[i].row) + QLatin1Char(' ') + variables_[i].row.name);
        // A reading older than the larger of the setting and the floor makes one problem that
        // names every member and marks all of them frozen, and their per-variable checks are
        // skipped.
        if (minutesBetween(*s.newest, judged) >= std::max(double(thresholds.frozenAfterMinutes), floor)) {
            for (qsizetype i : s.members)
                variables_[i].frozen = true;
            add(Problem::Kind::NoNewReading, HealthState::Warning, variables_[s.members.first()].row.facility,
                names.join(QStringLiteral(", ")), *s.newest,
                QStringLiteral("source ") + s.tag + QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
                    QStringLiteral(") frozen: no reading after ") + shown(*s.newest));
            continue;
        }
        for (qsizetype i : s.members) {
            const RunJournalReader::VariableFreshness& v = variables_[i].row;
            // A variable without an entry gets a default-constructed setting, and a zero or
            // negative unchangedMinutes turns the check off.
            const VariableSettings setting = thresholds.variables.value(variableName(v));
            if (setting.unchangedMinutes <= 0 || !s.changed) continue;
            // The change date used is the signal's latest across its members, not this variable's
            // own date.
            if (minutesBetween(*s.changed, judged) < std::max(double(setting.unchangedMinutes), floor))
                continue;
            variables_[i].frozen = true;
            add(Problem::Kind::Unchanged, HealthState::Warning, v.facility, variableName(v), *s.changed,
                variableName(v) + QLatin1Char(' ') + v.name + QStringLiteral(" frozen: its value (source ") +
                    s.tag + QStringLiteral(") has not changed since ") + shown(*s.changed));
        }
    }
}

// Each item has the plugin performance-data form label=value;warn;crit;min: stalled is critical at
// 1, while frozen and failed_runs are warnings at 1.
QString HealthCheck::PerformanceData() const {
    qsizetype stalled = 0;
    for (const FacilityState& f : facilities_)
        stalled += f.stalled ? 1 : 0;
    qsizetype frozen = 0;
    for (const VariableState& v : variables_)
        frozen += v.frozen ? 1 : 0;
    // last_run_age is the oldest facility advance in whole seconds, for example 90.5 minutes gives
    // 5430.
    qint64 oldest = 0;
    for (const FacilityState& f : facilities_)
        if (const std::optional<double> a = dateOf(f.row.advanced))
            oldest = std::max<qint64>(oldest, qint64(minutesBetween(*a, now_) * 60));
    return QStringLiteral("facilities=%1;;;0 stalled=%2;;1;0 frozen=%3;1;;0 failed_runs=%4;1;;0 "
                          "last_run_age=%5s;;;0")
        .arg(facilities_.size())
        .arg(stalled)
        .arg(frozen)
        .arg(failedRunsInRow_)
        .arg(oldest);
}

// The summary is the unknown reason, or the fresh counts with the last import, or the first
// problem texts. Performance data is left out when the state is Unknown.
QStringList HealthCheck::Lines() const {
    QString summary;
    if (state_ == HealthState::Unknown) {
        summary = unknownReason_;
    } else if (problems_.isEmpty()) {
        summary = QString::number(facilities_.size()) + QStringLiteral(" facilities and ") +
                  QString::number(variables_.size()) + QStringLiteral(" variables fresh");
        if (lastSuccess_) summary += QStringLiteral(", last import ") + shown(*lastSuccess_);
    } else {
        QStringList first;
        for (qsizetype i = 0; i < problems_.size() && i < LinesInSummary; ++i)
            first.append(problems_[i].text);
        summary = first.join(QStringLiteral("; "));
        if (problems_.size() > LinesInSummary)
            summary += QStringLiteral("; and ") + QString::number(problems_.size() - LinesInSummary) +
                       QStringLiteral(" more");
    }
    // The plugins' performance data follows a '|', which a name in the text must not forge.
    summary.replace(QLatin1Char('|'), QLatin1Char('/'));
    QStringList lines{
        QStringLiteral("K48213 ") + StateName(state_) + QStringLiteral(" - ") + summary +
        (state_ == HealthState::Unknown ? QString() : QStringLiteral(" | ") + PerformanceData())};
    // Each problem also gets its own line, with '|' replaced in the same way.
    for (const Problem& p : problems_)
        lines.append(QString(p.text).replace(QLatin1Char('|'), QLatin1Char('/')));
    return lines;
}

QJsonObject HealthCheck::Json() const {
    // This array is indexed by the numeric value of Problem::Kind, so its order must follow that
    // enum.
    static const char* const kinds[] = {"runs failing", "stalled", "failing", "no new reading", "unchanged"};
    QJsonArray problems;
    // left(19) keeps the ISO date up to the seconds.
    for (const Problem& p : problems_)
        problems.append(QJsonObject{{"kind", kinds[static_cast<int>(p.kind)]},
                                    {"severity", StateName(p.severity)},
                                    {"facility", p.facility},
                                    {"variable", p.variable},
                                    {"since", OleDate::toIsoMs(p.since).left(19)},
                                    {"text", p.text}});
    QJsonArray facilities;
    for (const FacilityState& f : facilities_)
        facilities.append(QJsonObject{{"facility", f.row.facility},
                                      {"name", f.row.name},
                                      {"last_run", f.row.lastRun},
                                      {"advanced", f.row.advanced},
                                      {"last_success", f.row.lastSuccess},
                                      {"failures", qint64(f.row.failures)},
                                      {"stalled", f.stalled}});
    QJsonArray variables;
    for (const VariableState& v : variables_)
        variables.append(QJsonObject{{"variable", variableName(v.row)},
                                     {"name", v.row.name},
                                     {"source", v.row.tag},
                                     {"newest_slot", v.row.newestSlot},
                                     {"newest_reading", v.row.newestReading},
                                     {"value_changed", v.row.valueChanged},
                                     {"checked", v.row.checked},
                                     {"frozen", v.frozen}});
    // summary is Lines().first(), so it carries the performance data after '|' unless the state is
    // Unknown.
    return QJsonObject{
        {"state", StateName(state_)},
        {"code", exitCode()},
        {"summary", Lines().first()},
        {"now", OleDate::toIsoMs(now_).left(19)},
        {"failed_runs_in_row", failedRunsInRow_},
        {"last_successful_run", lastSuccess_ ? OleDate::toIsoMs(*lastSuccess_).left(19) : QString()},
        {"problems", problems},
        {"facilities", facilities},
        {"variables", variables}};
}
