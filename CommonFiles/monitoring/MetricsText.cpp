/*
 * Renders the collector's metrics as Prometheus text in one pass. Render calls the section writers
 * in a fixed order, and each one announces a metric family with its HELP and TYPE lines, then
 * writes that family's samples through one shared Writer. Values come from the health verdict (its
 * state, facility and variable rows, and run counts), from the snapshot's counters and runs, and
 * from the service state. Every date is turned from the journal's date form into whole seconds
 * since the epoch. A date that is empty or does not parse yields no sample rather than a zero.
 */
#include "CommonFiles/monitoring/MetricsText.h"

#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/monitoring/FreshnessSnapshot.h"
#include "CommonFiles/monitoring/HealthCheck.h"
#include "CommonFiles/monitoring/ServiceState.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>

namespace {

// Empty or unparsable journal dates give nullopt, so callers skip the sample instead of writing
// the epoch.
std::optional<qint64> epochOf(const QString& journalDate) {
    double d = 0;
    if (journalDate.isEmpty() || !OleDate::parse(journalDate, d)) return std::nullopt;
    return OleDate::toDateTime(d).toSecsSinceEpoch();
}

qint64 epochAt(double date) {
    return OleDate::toDateTime(date).toSecsSinceEpoch();
}

// A label value as the format writes it: backslash, double quote and line feed escaped.
QString escaped(QString value) {
    // Backslashes must be escaped first: with the quote done first, a"b would become a\\"b instead
    // of a\"b.
    value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    value.replace(QLatin1Char('"'), QLatin1String("\\\""));
    value.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return value;
}

class Writer {
public:
    // The name is used twice (%1), so family("x","gauge","H") writes "# HELP x H" then "# TYPE x
    // gauge". It also sets the name that every later sample() uses, so family() must come before
    // its samples.
    void family(const char* name, const char* type, const char* help) {
        out_ += QStringLiteral("# HELP %1 %2\n# TYPE %1 %3\n")
                    .arg(QLatin1String(name), QLatin1String(help), QLatin1String(type));
        name_ = QLatin1String(name);
    }
    // With labels facility="A" and value 3, this writes x{facility="A"} 3. With no labels, the
    // braces are left out.
    void sample(qint64 value, const QString& labels = QString()) {
        out_ += name_ + (labels.isEmpty() ? QString() : QLatin1Char('{') + labels + QLatin1Char('}')) +
                QLatin1Char(' ') + QString::number(value) + QLatin1Char('\n');
    }
    QByteArray bytes() const { return out_.toUtf8(); }

private:
    QString out_;
    QString name_;
};

QString facilityLabel(const QString& facility) {
    return QStringLiteral("facility=\"") + escaped(facility) + QLatin1Char('"');
}

// For facility F, id 7 and name Flow, this gives facility="F",variable="F~7",name="Flow".
QString variableLabels(const RunJournalReader::VariableFreshness& v) {
    return facilityLabel(v.facility) + QStringLiteral(",variable=\"") +
           escaped(v.facility + QLatin1Char('~') + QString::number(v.id)) + QStringLiteral("\",name=\"") +
           escaped(v.name) + QLatin1Char('"');
}

void serviceMetrics(Writer& w, const HealthCheck& health, const ServiceState& service) {
    w.family("k48213_health_status", "gauge", "The health verdict: 0 OK, 1 warning, 2 critical, 3 unknown.");
    w.sample(health.exitCode());
    w.family("k48213_importing", "gauge", "1 while an import is under way.");
    w.sample(service.importing ? 1 : 0);
    // When no next import is known, the whole family is left out, header included, instead of
    // writing an empty family.
    if (service.nextImport) {
        w.family("k48213_next_import_timestamp_seconds", "gauge", "When the next scheduled import is due.");
        w.sample(epochAt(*service.nextImport));
    }
}

void runMetrics(Writer& w, const FreshnessSnapshot& s, const HealthCheck& health) {
    if (health.lastSuccessfulRun()) {
        w.family("k48213_last_success_timestamp_seconds", "gauge",
                 "When the last import that succeeded ended.");
        w.sample(epochAt(*health.lastSuccessfulRun()));
    }
    w.family("k48213_runs_failed_in_row", "gauge", "Imports in a row (tests aside) that failed.");
    w.sample(health.failedRunsInRow());
    w.family("k48213_runs_total", "counter", "Imports (tests aside) by outcome.");
    w.sample(s.counter(QStringLiteral("runs_succeeded")), QStringLiteral("outcome=\"succeeded\""));
    w.sample(s.counter(QStringLiteral("runs_failed")), QStringLiteral("outcome=\"failed\""));
    // This takes the first entry of realRuns whose start and end both parse; the break stops after
    // that one. If none parses, the family is never announced.
    for (const RunJournalReader::Run& r : s.realRuns) {
        const std::optional<qint64> started = epochOf(r.started), ended = epochOf(r.ended);
        if (!started || !ended) continue;
        w.family("k48213_last_run_duration_seconds", "gauge", "How long the newest finished import took.");
        w.sample(*ended - *started);
        break;
    }
}

void facilityMetrics(Writer& w, const FreshnessSnapshot& s, const HealthCheck& health) {
    // Lag is measured against the verdict's own instant, so it agrees with the stalled flags
    // computed at that moment.
    const qint64 now = epochAt(health.now());
    w.family("k48213_facility_last_run_timestamp_seconds", "gauge", "The facility's last-run date.");
    for (const auto& f : health.facilities())
        if (const auto t = epochOf(f.row.lastRun)) w.sample(*t, facilityLabel(f.row.facility));
    w.family("k48213_facility_lag_seconds", "gauge", "How far the facility's last-run date lies behind now.");
    for (const auto& f : health.facilities())
        if (const auto t = epochOf(f.row.lastRun)) w.sample(now - *t, facilityLabel(f.row.facility));
    w.family("k48213_facility_last_success_timestamp_seconds", "gauge",
             "When an import last finished the facility.");
    for (const auto& f : health.facilities())
        if (const auto t = epochOf(f.row.lastSuccess)) w.sample(*t, facilityLabel(f.row.facility));
    w.family("k48213_facility_failed_runs_in_row", "gauge",
             "Imports in a row that did not finish the facility.");
    for (const auto& f : health.facilities())
        w.sample(f.row.failures, facilityLabel(f.row.facility));
    w.family("k48213_facility_stalled", "gauge",
             "1 when the facility's last run has not moved on for two intervals.");
    for (const auto& f : health.facilities())
        w.sample(f.stalled ? 1 : 0, facilityLabel(f.row.facility));
    (void)s;
}

void slotCounters(Writer& w, const FreshnessSnapshot& s) {
    // Only facilities named by some counter get slot samples. Sorting keeps the output order the
    // same from one scrape to the next, since QSet order is unspecified.
    QSet<QString> facilities;
    for (const auto& c : s.counters)
        if (!c.facility.isEmpty()) facilities.insert(c.facility);
    QStringList sorted(facilities.begin(), facilities.end());
    sorted.sort();
    // An entry with a null metric writes no header and keeps the previous family's name. So the
    // approval entry must stay right after lock_date: its samples become
    // k48213_slots_refused_total{facility="A",reason="approval"}.
    const struct {
        const char* metric;
        const char* help;
        const char* counter;
        const char* reason;
    } families[] = {
        {"k48213_slots_written_total", "Slot values written to the target (the unchanged ones too).",
         "written", nullptr},
        {"k48213_slots_unchanged_total", "Slot values written that the target already held.", "unchanged",
         nullptr},
        {"k48213_slots_null_total", "Slots without a value, so nothing written.", "null", nullptr},
        {"k48213_slots_refused_total",
         "Slot values refused by the lock date or the approval level of the stored row.", "lock_date",
         "lock_date"},
        {nullptr, nullptr, "approval", "approval"},
    };
    for (const auto& f : families) {
        // Each facility gets a sample in every family, whatever the counter holds.
        if (f.metric) w.family(f.metric, "counter", f.help);
        for (const QString& facility : sorted)
            w.sample(s.counter(QLatin1String(f.counter), facility),
                     facilityLabel(facility) +
                         (f.reason ? QStringLiteral(",reason=\"") + QLatin1String(f.reason) + QLatin1Char('"')
                                   : QString()));
    }
}

void variableMetrics(Writer& w, const HealthCheck& health) {
    const struct {
        const char* metric;
        const char* help;
        // This is a pointer to the member date field, so one loop writes all three timestamp
        // families from the same variable rows.
        QString RunJournalReader::VariableFreshness::*date;
    } families[] = {
        {"k48213_variable_newest_reading_timestamp_seconds", "The newest source reading an import saw.",
         &RunJournalReader::VariableFreshness::newestReading},
        {"k48213_variable_value_changed_timestamp_seconds",
         "The source reading at which the value last changed.",
         &RunJournalReader::VariableFreshness::valueChanged},
        {"k48213_variable_newest_slot_timestamp_seconds", "The newest slot an import wrote.",
         &RunJournalReader::VariableFreshness::newestSlot},
    };
    for (const auto& f : families) {
        w.family(f.metric, "gauge", f.help);
        for (const auto& v : health.variables())
            if (const auto t = epochOf(v.row.*f.date)) w.sample(*t, variableLabels(v.row));
    }
    w.family("k48213_variable_frozen", "gauge", "1 when the variable's source counts as frozen.");
    for (const auto& v : health.variables())
        w.sample(v.frozen ? 1 : 0, variableLabels(v.row));
}

} // namespace

const char* MetricsText::ContentType() {
    return "text/plain; version=0.0.4; charset=utf-8";
}

// Each family appears once, in the order of these calls.
QByteArray MetricsText::Render(const FreshnessSnapshot& snapshot, const HealthCheck& health,
                               const ServiceState& service) {
    Writer w;
    serviceMetrics(w, health, service);
    runMetrics(w, snapshot, health);
    facilityMetrics(w, snapshot, health);
    slotCounters(w, snapshot);
    variableMetrics(w, health);
    return w.bytes();
}
