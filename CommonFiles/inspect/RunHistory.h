#pragma once

#include "CommonFiles/import/RunJournalReader.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

// The Run History window's logic, also the words of k48213ctl's runs command: the journal's runs,
// one run's facilities and variables, and its log lines, as rows of texts under column titles.
// Loading and formatting live here, so the window only shows what this class gives it.
class RunHistory {
public:
    // path: the journal file ("" for the application folder's).
    explicit RunHistory(QString path = QString());

    QString path() const { return path_; }

    // The newest runs first (last 0: all). False with `error` set when the journal cannot be read;
    // a journal that does not exist yet has no runs and is no error.
    bool LoadRuns(int last, QString& error);
    // One run's facilities, variables and lines; false when the journal has no such run.
    bool LoadRun(std::int64_t id, QString& error);

    const QList<RunJournalReader::Run>& runs() const { return runs_; }
    const RunJournalReader::Run& run() const { return run_; }
    const QList<RunJournalReader::Facility>& facilities() const { return facilities_; }
    const QList<RunJournalReader::Variable>& variables() const { return variables_; }
    const QStringList& lines() const { return lines_; }
    // The loaded run's null and refused slots of one variable, oldest first.
    QList<RunJournalReader::Span> spansOf(const QString& facility, std::int64_t id) const;
    // The variables of one facility of the loaded run.
    QList<RunJournalReader::Variable> variablesOf(const QString& facility) const;

    static QStringList RunColumns();
    static QStringList RunRow(const RunJournalReader::Run& run);
    static QStringList FacilityColumns();
    static QStringList FacilityRow(const RunJournalReader::Facility& facility);
    // A test run's variables would have written what the column counts.
    static QStringList VariableColumns(bool testRun = false);
    static QStringList VariableRow(const RunJournalReader::Variable& variable);

private:
    QString path_;
    QList<RunJournalReader::Run> runs_;
    RunJournalReader::Run run_;
    QList<RunJournalReader::Facility> facilities_;
    QList<RunJournalReader::Variable> variables_;
    QStringList lines_;
    QList<RunJournalReader::Span> spans_;
};
