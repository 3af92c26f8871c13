/*
 * Reads the run journal through a new RunJournalReader for each load and keeps what it read in
 * members: the list of runs, and one run with its facilities, variables, lines and spans.
 * variablesOf and spansOf filter those held lists, so they give results only after a successful
 * LoadRun. The static Columns/Row pairs turn journal records into rows of text, and each row's
 * order must match the titles of its pair.
 */
#include "CommonFiles/inspect/RunHistory.h"

#include "CommonFiles/foundation/VarTypeFunctions.h"
#include "CommonFiles/import/RunJournal.h"

namespace {

QString dateOrDash(const QString& date) {
    return date.isEmpty() ? QStringLiteral("-") : date;
}

QString number(std::int64_t n) {
    return QString::number(n);
}

} // namespace

// An empty path means the journal at RunJournal::DefaultPath().
RunHistory::RunHistory(QString path) : path_(path.isEmpty() ? RunJournal::DefaultPath() : std::move(path)) {}

// runs_ is replaced even when reading fails, and success is decided only by the reader's error
// text.
bool RunHistory::LoadRuns(int last, QString& error) {
    RunJournalReader reader(path_);
    runs_ = reader.runs(last);
    error = reader.error();
    return error.isEmpty();
}

// Every detail list and run_ are cleared first, so a missing run or a failed read leaves nothing
// from the run loaded before. The details are read only when the run itself was found.
bool RunHistory::LoadRun(std::int64_t id, QString& error) {
    RunJournalReader reader(path_);
    facilities_.clear();
    variables_.clear();
    lines_.clear();
    spans_.clear();
    run_ = {};
    const bool found = reader.run(id, run_);
    if (found) {
        facilities_ = reader.facilities(id);
        variables_ = reader.variables(id);
        lines_ = reader.lines(id);
        spans_ = reader.spans(id);
    }
    error = reader.error();
    // A run that is simply absent gets its own message, for example "no run 42 in the journal".
    if (error.isEmpty() && !found)
        error = QStringLiteral("no run ") + number(id) + QStringLiteral(" in the journal");
    return found && reader.error().isEmpty();
}

// A linear filter on an exact facility match, which keeps the journal's order.
QList<RunJournalReader::Variable> RunHistory::variablesOf(const QString& facility) const {
    QList<RunJournalReader::Variable> out;
    for (const RunJournalReader::Variable& v : variables_)
        if (v.facility == facility) out.append(v);
    return out;
}

// Both facility and variable id must match, because a variable id is only taken together with its
// facility.
QList<RunJournalReader::Span> RunHistory::spansOf(const QString& facility, std::int64_t id) const {
    QList<RunJournalReader::Span> out;
    for (const RunJournalReader::Span& s : spans_)
        if (s.facility == facility && s.id == id) out.append(s);
    return out;
}

// The column order here must match the order of RunRow's texts.
QStringList RunHistory::RunColumns() {
    // What a run wrote, what a test run would have written, and what the target already held are
    // three numbers: one column each. The user last: the one free text of a row takes the rest of
    // a window's width.
    return {QStringLiteral("Run"),     QStringLiteral("Started"),     QStringLiteral("Ended"),
            QStringLiteral("Mode"),    QStringLiteral("Origin"),      QStringLiteral("From"),
            QStringLiteral("To"),      QStringLiteral("Outcome"),     QStringLiteral("Variables"),
            QStringLiteral("Written"), QStringLiteral("Would Write"), QStringLiteral("Unchanged"),
            QStringLiteral("Refused"), QStringLiteral("Failed"),      QStringLiteral("User")};
}

// changed is written minus unchanged, for example 10 - 4 = 6. It appears under Written for a real
// run and under Would Write for a test run, with "-" in the other column. Refused adds up the
// lock-date and approval refusals.
QStringList RunHistory::RunRow(const RunJournalReader::Run& r) {
    const QString changed = number(r.written - r.unchanged);
    const QString none = QStringLiteral("-");
    return {number(r.id),
            r.started,
            dateOrDash(r.ended),
            r.mode,
            r.origin,
            r.rangeStart,
            r.rangeEnd,
            r.status(),
            number(r.variables),
            r.isTest() ? none : changed,
            r.isTest() ? changed : none,
            number(r.unchanged),
            number(r.lockDate + r.approval),
            number(r.failures),
            r.user};
}

QStringList RunHistory::FacilityColumns() {
    return {QStringLiteral("Facility"),       QStringLiteral("Name"),
            QStringLiteral("From"),           QStringLiteral("To"),
            QStringLiteral("Lock Date"),      QStringLiteral("Last Run Before"),
            QStringLiteral("Last Run After"), QStringLiteral("Outcome")};
}

// Any empty date is shown as "-" so the cell is not blank.
QStringList RunHistory::FacilityRow(const RunJournalReader::Facility& f) {
    return {f.facility, f.name, dateOrDash(f.rangeStart), dateOrDash(f.rangeEnd), dateOrDash(f.lockDate),
            dateOrDash(f.lastRunBefore), dateOrDash(f.lastRunAfter),
            // The run ended inside the facility without closing it: it was killed there.
            f.outcome.isEmpty() ? QStringLiteral("unfinished") : f.outcome};
}

// Only the eighth title depends on testRun, and it heads the written-minus-unchanged count of
// VariableRow.
QStringList RunHistory::VariableColumns(bool testRun) {
    return {
        QStringLiteral("Facility"),    QStringLiteral("Variable"),
        QStringLiteral("#"),           QStringLiteral("Name"),
        QStringLiteral("Track Every"), QStringLiteral("Type"),
        QStringLiteral("Slots"),       testRun ? QStringLiteral("Would Write") : QStringLiteral("Written"),
        QStringLiteral("Unchanged"),   QStringLiteral("Null"),
        QStringLiteral("Lock Date"),   QStringLiteral("Approval"),
        QStringLiteral("Retries"),     QStringLiteral("Failure")};
}

// Both Track Every and Type come from the single varType through VarTypeFunctions, and the texts
// follow the order of VariableColumns.
QStringList RunHistory::VariableRow(const RunJournalReader::Variable& v) {
    // The journal counts the unchanged values among the written ones.
    return {v.facility,
            number(v.id),
            number(v.number),
            v.name,
            VarTypeFunctions::IntervalName(v.varType),
            VarTypeFunctions::VarKindName(v.varType),
            number(v.slotCount),
            number(v.written - v.unchanged),
            number(v.unchanged),
            number(v.nulls),
            number(v.lockDate),
            number(v.approval),
            number(v.retries),
            v.failure};
}
