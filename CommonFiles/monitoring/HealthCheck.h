#pragma once

#include "CommonFiles/config/VariableSettings.h"
#include "CommonFiles/import/RunJournalReader.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct FreshnessSnapshot;

// The monitoring-plugins states, in their exit codes.
enum class HealthState { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };

// What makes something stale: the schedule's interval and the monitoring settings.
struct HealthThresholds {
    double intervalMinutes = 1440;              // the schedule's: daily, hourly or every N minutes
    int frozenAfterMinutes = 120;               // a signal without a newer reading for this long is frozen
    QHash<QString, VariableSettings> variables; // per variable: a value unchanged for this long
};

// The verdict on the collector's freshness, computed from the run journal alone at one instant:
//   - a facility is stalled when its last-run date has not moved on for two schedule intervals;
//   - a facility fails when runs in a row did not finish it, and the runs fail when the newest
//     runs (not tests) ended in failure;
//   - a source signal is frozen when its newest reading is older than the frozen-after time (never
//     less than two schedule intervals, nor than its finest variable's slot plus one interval:
//     a slot's readings are read once the slot is over), or when a variable's value has not
//     changed for the time set for that variable. Signals are judged at the time of their last
//     read plus one interval at most: a signal nobody could read (the target was away) is not
//     frozen, its facility is stalled.
// Stalled facilities are CRITICAL; failing runs and frozen signals WARNING; a journal that cannot
// be read, or holds no run yet, UNKNOWN.
class HealthCheck {
public:
    struct Problem {
        enum class Kind { RunsFailing, Stalled, Failing, NoNewReading, Unchanged };
        Kind kind = Kind::Stalled;
        HealthState severity = HealthState::Warning;
        QString facility;
        QString variable; // FACILITY~ID, or the signal's variables
        double since = 0;
        QString text;
    };
    struct FacilityState {
        RunJournalReader::FacilityFreshness row;
        bool stalled = false;
    };
    struct VariableState {
        RunJournalReader::VariableFreshness row;
        bool frozen = false;
    };

    static HealthCheck Evaluate(const FreshnessSnapshot& snapshot, const HealthThresholds& thresholds,
                                double now);

    HealthState state() const { return state_; }
    int exitCode() const { return static_cast<int>(state_); }
    const QList<Problem>& problems() const { return problems_; }
    const QList<FacilityState>& facilities() const { return facilities_; }
    const QList<VariableState>& variables() const { return variables_; }
    int failedRunsInRow() const { return failedRunsInRow_; }
    std::optional<double> lastSuccessfulRun() const { return lastSuccess_; }
    QString unknownReason() const { return unknownReason_; }
    double now() const { return now_; }

    static QString StateName(HealthState state);
    // "K48213 STATE - summary | performance data", then one line per problem.
    QStringList Lines() const;
    QJsonObject Json() const;

private:
    void judgeRuns(const FreshnessSnapshot& snapshot);
    void judgeFacilities(const FreshnessSnapshot& snapshot, double twoIntervals);
    void judgeSignals(const HealthThresholds& thresholds);
    void add(Problem::Kind kind, HealthState severity, const QString& facility, const QString& variable,
             double since, const QString& text);
    QString PerformanceData() const;

    HealthState state_ = HealthState::Ok;
    QString unknownReason_;
    double now_ = 0;
    QList<Problem> problems_;
    QList<FacilityState> facilities_;
    QList<VariableState> variables_;
    int failedRunsInRow_ = 0;
    std::optional<double> failingSince_;
    std::optional<double> lastSuccess_;
};
