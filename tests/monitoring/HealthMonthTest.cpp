// A month of every-15-minutes service runs recorded in a real run journal on a fake clock, with
// faults injected, and what the health verdict and the metrics say about it at every tick.
#include "CommonFiles/config/VariableSettings.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/import/RunJournal.h"
#include "CommonFiles/monitoring/FreshnessSnapshot.h"
#include "CommonFiles/monitoring/HealthCheck.h"
#include "CommonFiles/monitoring/MetricsText.h"
#include "CommonFiles/monitoring/ServiceState.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TempDir.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double Interval = 15; // minutes between the service's runs

struct Var {
    const char* facility;
    int id;
    const char* name;
    const char* tag;
    int slotMinutes;
};
const Var Vars[] = {{"NORTHWTP", 1, "Flow", "N:FLOW", 15},
                    {"NORTHWTP", 2, "Level", "N:LEVEL", 60},
                    {"SOUTHWWTP", 3, "Inflow", "S:INFLOW", 15}};
const char* const Facilities[] = {"NORTHWTP", "SOUTHWWTP"};

double at(int day, int hour, int minute = 0) {
    return OleDate::fromParts(2026, 11, day, hour, minute);
}

// What goes wrong, from when to when (the end is the first moment it is right again).
struct Fault {
    enum class Kind { ValueFrozen, SourceStops, TargetDown, VariablesUnreadable };
    Kind kind;
    const char* subject; // the signal or facility it hits
    double start;
    double end;
    QSet<QString> alerts; // what health and metrics must say while it lasts
};

// One service run at `now`, as the import records it: each facility from its last run to now,
// each variable with the readings its signal delivered over that range.
class Plant {
public:
    Plant(QString journal, const QList<Fault>& faults) : journal_(std::move(journal)), faults_(faults) {}

    void run(double now) {
        RunJournal journal(journal_);
        RunJournal::Run run{QStringLiteral("real"), QStringLiteral("service"), QStringLiteral("k48213"),
                            lastRun_.value(QString::fromLatin1(Facilities[0]), now), now};
        if (active(Fault::Kind::TargetDown, QString(), now)) {
            journal.RecordUnstartedRun(run, 40, QStringLiteral("The import could not start: no connection"));
            return;
        }
        journal.BeginRun(run, 40);
        for (const char* f : Facilities) {
            const QString facility = QString::fromLatin1(f);
            const double from = lastRun_.value(facility, OleDate::addMinutes(now, -Interval));
            journal.BeginFacility(facility, facility.toLower(), from, now, lastRun_.value(facility), 0);
            if (active(Fault::Kind::VariablesUnreadable, facility, now)) {
                journal.EndFacility(facility, lastRun_.value(facility), QStringLiteral("incomplete"));
                continue;
            }
            for (const Var& v : Vars) {
                if (facility != QLatin1String(v.facility)) continue;
                journal.RecordVariable(variable(v, from, now));
            }
            lastRun_[facility] = now;
            journal.EndFacility(facility, now, QStringLiteral("done"));
        }
        journal.EndRun(QStringLiteral("succeeded"));
    }

private:
    bool active(Fault::Kind kind, const QString& subject, double t) const {
        for (const Fault& f : faults_)
            if (f.kind == kind && (subject.isEmpty() || subject == QLatin1String(f.subject)) &&
                t >= f.start && t < f.end)
                return true;
        return false;
    }

    // A reading a minute, whose value moves unless the signal is frozen, none while it stopped.
    RunJournal::Variable variable(const Var& v, double from, double to) const {
        RunJournal::Variable row;
        row.facility = QString::fromLatin1(v.facility);
        row.id = row.number = v.id;
        row.name = QString::fromLatin1(v.name);
        row.sourceTag = QString::fromLatin1(v.tag);
        row.slotMinutes = v.slotMinutes;
        row.sourceChecked = true;
        const QString tag = row.sourceTag;
        const int minutes = int(std::lround((to - from) * 1440));
        for (int m = 1; m <= minutes; ++m) {
            const double t = OleDate::addMinutes(from, m);
            if (active(Fault::Kind::SourceStops, tag, t)) continue;
            const bool frozen = active(Fault::Kind::ValueFrozen, tag, t);
            row.readings.see(t, Variant(frozen ? 7.0 : 10.0 + std::fmod(t * 1440, 97.0)));
        }
        const double slot =
            std::floor(to * 1440 / v.slotMinutes) * v.slotMinutes / 1440 - double(v.slotMinutes) / 1440;
        if (row.readings.any()) {
            row.written = 1;
            row.newestSlot = slot;
        } else {
            row.nulls = 1;
            row.failure = QStringLiteral("no data in the source");
        }
        return row;
    }

    QString journal_;
    QList<Fault> faults_;
    QMap<QString, double> lastRun_;
};

// The alerts the health verdict raises: "stalled NORTHWTP", "failing NORTHWTP", "runs failing",
// "frozen NORTHWTP~1".
QSet<QString> healthAlerts(const HealthCheck& h) {
    QSet<QString> out;
    for (const HealthCheck::Problem& p : h.problems()) {
        switch (p.kind) {
        case HealthCheck::Problem::Kind::RunsFailing:
            out.insert(QStringLiteral("runs failing"));
            break;
        case HealthCheck::Problem::Kind::Stalled:
            out.insert(QStringLiteral("stalled ") + p.facility);
            break;
        case HealthCheck::Problem::Kind::Failing:
            out.insert(QStringLiteral("failing ") + p.facility);
            break;
        case HealthCheck::Problem::Kind::NoNewReading:
        case HealthCheck::Problem::Kind::Unchanged:
            break;
        }
    }
    for (const HealthCheck::VariableState& v : h.variables())
        if (v.frozen)
            out.insert(QStringLiteral("frozen ") + v.row.facility + '~' + QString::number(v.row.id));
    return out;
}

// The same alerts as the metrics text shows them.
QSet<QString> metricAlerts(const QByteArray& text) {
    QSet<QString> out;
    static const QRegularExpression sample(QStringLiteral(R"(^(k48213_\w+)(?:\{([^}]*)\})? (-?\d+)$)"),
                                           QRegularExpression::MultilineOption);
    static const QRegularExpression label(QStringLiteral(R"((\w+)="([^"]*)\")"));
    for (auto m = sample.globalMatch(QString::fromUtf8(text)); m.hasNext();) {
        const QRegularExpressionMatch s = m.next();
        QMap<QString, QString> labels;
        for (auto l = label.globalMatch(s.captured(2)); l.hasNext();) {
            const QRegularExpressionMatch one = l.next();
            labels[one.captured(1)] = one.captured(2);
        }
        const qint64 value = s.captured(3).toLongLong();
        const QString name = s.captured(1);
        if (name == QLatin1String("k48213_runs_failed_in_row") && value > 0)
            out.insert(QStringLiteral("runs failing"));
        else if (name == QLatin1String("k48213_facility_stalled") && value > 0)
            out.insert(QStringLiteral("stalled ") + labels.value(QStringLiteral("facility")));
        else if (name == QLatin1String("k48213_facility_failed_runs_in_row") && value > 0 &&
                 !out.contains(QStringLiteral("runs failing")))
            out.insert(QStringLiteral("failing ") + labels.value(QStringLiteral("facility")));
        else if (name == QLatin1String("k48213_variable_frozen") && value > 0)
            out.insert(QStringLiteral("frozen ") + labels.value(QStringLiteral("variable")));
    }
    return out;
}

QString shown(double t) {
    return OleDate::toMmDdYyyyHhNnSs(t);
}

} // namespace

// Each fault is reported by the health verdict and the metrics within two intervals of its start
// and for as long as it lasts, cleared within two intervals of its end, and nothing is reported
// in the rest of the month.
TEST(HealthMonth, FaultsAreReportedAndClearedWithinTwoIntervalsAndNothingElseIs) {
    using K = Fault::Kind;
    const QList<Fault> faults{
        {K::ValueFrozen, "N:FLOW", at(4, 9), at(4, 12), {QStringLiteral("frozen NORTHWTP~1")}},
        {K::SourceStops, "S:INFLOW", at(9, 6, 10), at(10, 6, 10), {QStringLiteral("frozen SOUTHWWTP~3")}},
        {K::TargetDown,
         "",
         at(15, 22),
         at(16, 0),
         {QStringLiteral("runs failing"), QStringLiteral("stalled NORTHWTP"),
          QStringLiteral("stalled SOUTHWWTP")}},
        {K::VariablesUnreadable,
         "NORTHWTP",
         at(21, 13),
         at(21, 17, 30),
         {QStringLiteral("failing NORTHWTP"), QStringLiteral("stalled NORTHWTP")}},
    };
    TempDir dir{TempDir::Place::MemoryWhenRoom};
    const QString path = dir.file(QStringLiteral("journal.sqlite"));
    FakeClock clock(at(1, 0));
    Plant plant(path, faults);
    HealthThresholds thresholds;
    thresholds.intervalMinutes = Interval;
    thresholds.frozenAfterMinutes = 30;
    VariableSettings flow;
    flow.facility = QStringLiteral("NORTHWTP");
    flow.id = 1;
    flow.unchangedMinutes = 30;
    thresholds.variables.insert(VariableSettings::NameOf(flow.facility, flow.id), flow);

    struct Seen {
        std::optional<double> first, last;
        bool gap = false; // missing for a tick while its fault lasted
    };
    QMap<int, Seen> seen; // per fault
    QStringList falseAlerts;
    const double twoIntervals = 2 * Interval / 1440;
    const int ticks = 30 * 24 * 4;
    for (int tick = 0; tick < ticks; ++tick) {
        const double now = OleDate::addMinutes(at(1, 0), tick * Interval);
        clock.set(now);
        plant.run(now);
        // Checks between two runs too: a verdict is due then as well, and must not flicker.
        const FreshnessSnapshot snapshot = FreshnessSnapshot::Load(path);
        ASSERT_EQ(snapshot.error, "");
        for (const double when : {now, OleDate::addMinutes(now, 5), OleDate::addMinutes(now, 10)}) {
            const HealthCheck health = HealthCheck::Evaluate(snapshot, thresholds, when);
            const QSet<QString> alerts = healthAlerts(health);
            ASSERT_EQ(metricAlerts(MetricsText::Render(snapshot, health, ServiceState())), alerts)
                << "at " << qPrintable(shown(when));
            EXPECT_EQ(health.state() == HealthState::Ok, alerts.isEmpty()) << qPrintable(shown(when));
            for (const QString& alert : alerts) {
                bool explained = false;
                for (qsizetype i = 0; i < faults.size(); ++i) {
                    const Fault& f = faults[i];
                    if (!f.alerts.contains(alert) || when < f.start || when > f.end + twoIntervals) continue;
                    explained = true;
                    Seen& s = seen[int(i)];
                    if (!s.first) s.first = when;
                    s.last = when;
                }
                if (!explained) falseAlerts.append(shown(when) + QStringLiteral(" ") + alert);
            }
            for (qsizetype i = 0; i < faults.size(); ++i) {
                const Fault& f = faults[i];
                bool any = false;
                for (const QString& a : f.alerts)
                    any = any || alerts.contains(a);
                if (!any && when >= f.start + twoIntervals && when < f.end) seen[int(i)].gap = true;
            }
        }
    }
    EXPECT_TRUE(falseAlerts.isEmpty()) << qPrintable(falseAlerts.mid(0, 10).join(QStringLiteral("\n")));
    for (qsizetype i = 0; i < faults.size(); ++i) {
        const Fault& f = faults[i];
        const Seen& s = seen.value(int(i));
        SCOPED_TRACE(qPrintable(QStringList(f.alerts.begin(), f.alerts.end()).join(QStringLiteral(", ")) +
                                QStringLiteral(" from ") + shown(f.start) + QStringLiteral(" to ") +
                                shown(f.end)));
        ASSERT_TRUE(s.first.has_value()) << "never reported";
        EXPECT_LE(*s.first, f.start + twoIntervals + 1e-9)
            << "first reported " << qPrintable(shown(*s.first));
        EXPECT_FALSE(s.gap) << "not reported for a while as it lasted";
        EXPECT_GE(*s.last, f.end - Interval / 1440 - 1e-9) << "last reported " << qPrintable(shown(*s.last));
        EXPECT_LE(*s.last, f.end + twoIntervals + 1e-9) << "last reported " << qPrintable(shown(*s.last));
    }
}

// Without a run yet, and with a journal that is not one, the verdict is UNKNOWN; a journal whose
// runs all succeed on time is OK, its performance data counting the facilities.
TEST(HealthMonth, AnEmptyOrUnreadableJournalIsUnknown) {
    TempDir dir;
    const QString path = dir.file(QStringLiteral("journal.sqlite"));
    HealthThresholds thresholds;
    EXPECT_EQ(HealthCheck::Evaluate(FreshnessSnapshot::Load(path), thresholds, at(1, 0)).state(),
              HealthState::Unknown);
    const QString notADatabase = dir.file(QStringLiteral("other.sqlite"));
    {
        QFile f(notADatabase);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
    }
    const HealthCheck broken =
        HealthCheck::Evaluate(FreshnessSnapshot::Load(notADatabase), thresholds, at(1, 0));
    EXPECT_EQ(broken.state(), HealthState::Unknown);
    EXPECT_TRUE(
        broken.Lines().first().startsWith(QStringLiteral("K48213 UNKNOWN - the run journal cannot be read")))
        << qPrintable(broken.Lines().first());

    FakeClock clock(at(1, 0));
    Plant plant(path, {});
    plant.run(at(1, 0));
    const HealthCheck ok = HealthCheck::Evaluate(FreshnessSnapshot::Load(path), thresholds, at(1, 0, 5));
    EXPECT_EQ(ok.state(), HealthState::Ok);
    EXPECT_TRUE(
        ok.Lines().first().startsWith(QStringLiteral("K48213 OK - 2 facilities and 3 variables fresh")))
        << qPrintable(ok.Lines().first());
    EXPECT_TRUE(
        ok.Lines().first().contains(QStringLiteral("| facilities=2;;;0 stalled=0;;1;0 frozen=0;1;;0")))
        << qPrintable(ok.Lines().first());
}

// When a stopped source counts as frozen: after the frozen-after time, never before two schedule
// intervals, nor before its slot and one interval have passed; and not at all while nobody reads
// it (a service that stopped is seen as stalled facilities, not as frozen sources).
TEST(HealthMonth, AStoppedSourceIsFrozenAfterItsTimeAndNeverBeforeTwoIntervals) {
    TempDir dir{TempDir::Place::MemoryWhenRoom};
    const QString path = dir.file(QStringLiteral("journal.sqlite"));
    const double stop = at(1, 1);
    FakeClock clock(at(1, 0));
    Plant plant(path, {{Fault::Kind::SourceStops, "S:INFLOW", stop, at(2, 0), {}}});
    const double lastRun = at(1, 6);
    for (double t = at(1, 0); t <= lastRun + 1e-9; t = OleDate::addMinutes(t, Interval)) {
        clock.set(t);
        plant.run(t);
    }
    // The newest reading is 00:59; the runs read it every 15 minutes up to 06:00.
    const double newest = OleDate::addMinutes(stop, -1);
    struct Case {
        double interval;
        int frozenAfter;
        double minutes; // after the newest reading
        bool frozen;
    };
    const Case cases[] = {
        {15, 120, 119, false},       {15, 120, 121, true}, // the default
        {15, 30, 29, false},         {15, 30, 31, true},   // two intervals
        {15, 10, 29, false},         {15, 10, 31, true},   // less than two intervals is two intervals
        {120, 30, 239, false},       {120, 30, 241, true}, // two intervals of a two-hour schedule
        {15, 30, 5 * 60 + 14, true},                       // read at 06:00, judged then
        {15, 320, 8 * 60, false},                          // nobody read it after 06:00: judged at 06:15
    };
    const FreshnessSnapshot snapshot = FreshnessSnapshot::Load(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "every " << c.interval << " min, frozen after " << c.frozenAfter
                                        << " min, " << c.minutes << " min after its newest reading");
        HealthThresholds thresholds;
        thresholds.intervalMinutes = c.interval;
        thresholds.frozenAfterMinutes = c.frozenAfter;
        const double when = OleDate::addMinutes(newest, c.minutes);
        const HealthCheck h = HealthCheck::Evaluate(snapshot, thresholds, when);
        EXPECT_EQ(healthAlerts(h).contains(QStringLiteral("frozen SOUTHWWTP~3")), c.frozen);
    }
}
