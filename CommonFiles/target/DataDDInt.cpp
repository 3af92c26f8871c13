/*
 * Reads and writes one facility's interval values and their comments through stored procedures
 * whose names end in a suffix chosen from the intervals-per-day count. ConnectTo must run first:
 * it fixes the interval length and prepares seven commands with their parameter lists, and every
 * later call only sets values by name and executes. Most calls pass just a slot start and derive
 * the slot end by adding the interval minutes. Seeks report found or not through noMatch_. A
 * staging object can hold prefetched seek results and deferred writes. SeekData uses a staged row
 * before asking the database, and WriteData queues while staging defers until FlushWrites sends
 * the queue.
 */
#include "CommonFiles/target/DataDDInt.h"

#include "CommonFiles/foundation/AppError.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/VarTypeFunctions.h"
#include "CommonFiles/foundation/Variant.h"
#include "CommonFiles/target/TargetSupport.h"

using namespace ado;

namespace {

// Parameters are appended in call order, so the add sequence in ConnectTo fixes the order of each
// procedure's arguments.
void add(Command& cmd, const char* name, int type, int direction, int size = 0) {
    cmd.appendParameter(cmd.CreateParameter(QString::fromLatin1(name), type, direction, size));
}

void set(Command& cmd, const char* name, const Variant& value) {
    cmd.Parameters(QLatin1StringView(name)).setValue(value);
}

// Read after Execute; for an output parameter this is the value the procedure returned.
Variant out(Command& cmd, const char* name) {
    return cmd.Parameters(QLatin1StringView(name)).Value();
}

// Null becomes an empty string; other text goes through TrimBlanks.
QString trimmedText(const Variant& v) {
    return v.isNull() ? QString() : TrimBlanks(v.toText());
}

// A null date becomes 0.0, so callers never receive a null timestamp.
double dateOrZero(const Variant& v) {
    return v.isNull() ? 0.0 : v.toDate();
}

} // namespace

// Maps the intervals-per-day count to the table and procedure suffix. Example: 24 gives H, so
// ConnectTo prepares WRITEDDH, SEEKFDDH and so on. Any count not listed also gives H.
QString DataDDInt::SuffixFor(std::int32_t intervalsPerDay) {
    switch (intervalsPerDay) {
    case 6:
        return QStringLiteral("4");
    case 24:
        return QStringLiteral("H");
    case 48:
        return QStringLiteral("3");
    case 96:
        return QStringLiteral("F");
    case 288:
        return QStringLiteral("5");
    case 1440:
        return QStringLiteral("1");
    default:
        return QStringLiteral("H");
    }
}

const QStringList& DataDDInt::DataTables() {
    // Built once, on first call: DATATBL, then one DATADD table per count in the order 6, 24, 48,
    // 96, 288, 1440, giving DATADD4, DATADDH, DATADD3, DATADDF, DATADD5, DATADD1.
    static const QStringList tables = [] {
        QStringList out{QStringLiteral("DATATBL")};
        for (std::int32_t intervals : {6, 24, 48, 96, 288, 1440})
            out.append(QStringLiteral("DATADD") + SuffixFor(intervals));
        return out;
    }();
    return tables;
}

// Lists every row one audit user wrote in the given table, with the variable's name and units from
// VarDesc. Rows are ordered by variable id, newest stamp first. The user is bound as a parameter
// rather than placed in the text.
ado::Recordset DataDDInt::OpenWrittenBy(const ado::Connection& cn, const QString& table,
                                        const QString& auditUser) {
    // The daily table stamps its rows by date, the interval tables by slot start.
    const QString stamp =
        table == QLatin1String("DATATBL") ? QStringLiteral("d.datestamp") : QStringLiteral("d.slotstarttime");
    ado::Command cmd;
    cmd.setActiveConnection(cn);
    cmd.setCommandType(ado::adCmdText);
    cmd.setCommandText(QStringLiteral("select v.name, v.units, ") + stamp +
                       QStringLiteral(", d.curvalue, d.textvalue, d.audituser, d.varid from ") + table +
                       QStringLiteral(" d join VarDesc v on v.varid = d.varid where d.audituser = ? order by "
                                      "d.varid, ") +
                       stamp + QStringLiteral(" desc"));
    cmd.appendParameter(
        cmd.CreateParameter(QStringLiteral("p1"), ado::adVarWChar, ado::adParamInput, 0, Variant(auditUser)));
    ado::Recordset rs;
    rs.Open(cmd, ado::adOpenStatic, ado::adLockReadOnly);
    return rs;
}

std::int32_t DataDDInt::MinutesPerIntervalFor(std::int32_t intervalsPerDay) {
    if (intervalsPerDay < 1)
        throw AppError(
            AppError::InvalidArgument,
            QStringLiteral("Invalid procedure call or argument: %1 intervals per day").arg(intervalsPerDay));
    // Rounds 1440 / intervals half to even. Example: 96 gives 15, 7 gives 205.71 and so 206, and
    // 1441 gives 0.9993 and so 1.
    return static_cast<std::int32_t>(Variant::roundHalfEven(1440.0 * (1.0 / intervalsPerDay)));
}

ado::Command DataDDInt::prepare(const QString& name) {
    Command cmd;
    cmd.setActiveConnection(cn_);
    cmd.setCommandText(name);
    cmd.setCommandType(adCmdStoredProc);
    return cmd;
}

void DataDDInt::ConnectTo(const ado::Connection& cn, std::int32_t intervalsPerDay,
                          const QString& writingUser) {
    // Computed before any member changes, so a count below 1 throws and leaves the previous
    // binding and commands intact.
    const std::int32_t minutes = MinutesPerIntervalFor(intervalsPerDay);
    cn_ = cn;
    writingUser_ = writingUser;
    intervalsPerDay_ = intervalsPerDay;
    suffix_ = SuffixFor(intervalsPerDay);
    minutesPerInterval_ = minutes;
    const QString s = suffix_;

    write_ = prepare("WRITEDD" + s);
    add(write_, "date", adDate, adParamInput);
    add(write_, "varid", adInteger, adParamInput);
    add(write_, "value", adDouble, adParamInput);
    add(write_, "textvalue", adVarWChar, adParamInput, 255);
    add(write_, "audituser", adVarChar, adParamInput, 50);
    add(write_, "slotstarttime", adDate, adParamInput);
    add(write_, "slotendtime", adDate, adParamInput);
    add(write_, "status", adInteger, adParamInput);

    // The seek takes the slot start twice, as datestamp_1 and as slotstarttime; setSeekInputs
    // fills both with the same value.
    seek_ = prepare("SEEKFDD" + s);
    add(seek_, "datestamp_1", adDate, adParamInput);
    add(seek_, "varid_2", adInteger, adParamInput);
    add(seek_, "curvalue_3", adDouble, adParamOutput);
    add(seek_, "textvalue_4", adVarWChar, adParamOutput, 255);
    add(seek_, "varid_5", adInteger, adParamOutput);
    add(seek_, "audituser", adVarChar, adParamOutput, 50);
    add(seek_, "audittimestamp", adDate, adParamOutput);
    add(seek_, "datestamp_out", adDate, adParamOutput);
    add(seek_, "slotstarttime", adDate, adParamInput);
    add(seek_, "slotendtime", adDate, adParamInput);
    add(seek_, "status", adInteger, adParamOutput);
    add(seek_, "forced", adInteger, adParamOutput);

    seekNext_ = prepare("SEEKNEXTDD" + s);
    add(seekNext_, "varid_in", adInteger, adParamInput);
    add(seekNext_, "slotstart_in", adDate, adParamInput);
    add(seekNext_, "slotend_in", adDate, adParamInput);
    add(seekNext_, "topnum_in", adInteger, adParamInput);
    add(seekNext_, "varid_out", adInteger, adParamOutput);
    add(seekNext_, "datestamp_out", adDate, adParamOutput);
    add(seekNext_, "curvalue_out", adDouble, adParamOutput);
    add(seekNext_, "textvalue_out", adVarWChar, adParamOutput, 255);
    add(seekNext_, "audituser_out", adVarChar, adParamOutput, 50);
    add(seekNext_, "audittimestamp_out", adDate, adParamOutput);
    add(seekNext_, "status_out", adInteger, adParamOutput);
    add(seekNext_, "forced_out", adInteger, adParamOutput);

    delete_ = prepare("DELETEDD" + s);
    add(delete_, "slotstarttime", adDate, adParamInput);
    add(delete_, "varid", adInteger, adParamInput);
    add(delete_, "audituser", adVarChar, adParamInput, 50);
    add(delete_, "slotendtime", adDate, adParamInput);

    setForced_ = prepare("SETFDD" + s);
    add(setForced_, "slotstarttime", adDate, adParamInput);
    add(setForced_, "slotendtime", adDate, adParamInput);
    add(setForced_, "varid", adInteger, adParamInput);
    add(setForced_, "audituser", adVarChar, adParamInput, 50);
    add(setForced_, "forced", adInteger, adParamInput);

    // The comment procedures add _C to the same suffix. Example: for 24 they are SEEKDDH_C,
    // WRITEDDH_C and DELETEDDH_C.
    seekComment_ = prepare("SEEKDD" + s + "_C");
    add(seekComment_, "varid_in", adInteger, adParamInput);
    add(seekComment_, "comment_out", adVarWChar, adParamOutput, 2000);
    add(seekComment_, "audituser", adVarChar, adParamOutput, 50);
    add(seekComment_, "audittimestamp", adDate, adParamOutput);
    add(seekComment_, "slotstarttime", adDate, adParamInput);
    add(seekComment_, "slotendtime", adDate, adParamInput);

    writeComment_ = prepare("WRITEDD" + s + "_C");
    add(writeComment_, "datestamp_1", adDate, adParamInput);
    add(writeComment_, "varid_2", adInteger, adParamInput);
    add(writeComment_, "comment_in", adVarWChar, adParamInput, 2000);
    add(writeComment_, "audituser", adVarChar, adParamInput, 50);
    add(writeComment_, "slotstarttime", adDate, adParamInput);
    add(writeComment_, "slotendtime", adDate, adParamInput);

    deleteComment_ = prepare("DELETEDD" + s + "_C");
    add(deleteComment_, "slotstarttime", adDate, adParamInput);
    add(deleteComment_, "varid_2", adInteger, adParamInput);
    add(deleteComment_, "slotendtime", adDate, adParamInput);
    add(deleteComment_, "audituser", adVarChar, adParamInput, 50);
}

// Example: with 96 intervals a day the interval is 15 minutes, so a slot starting at 10:00 ends at
// 10:15.
double DataDDInt::slotEnd(double slotStart) const {
    return OleDate::addMinutes(slotStart, minutesPerInterval_);
}

void DataDDInt::DeleteComment(double slotStart, std::int32_t varId) {
    set(deleteComment_, "slotstarttime", Variant::fromDate(slotStart));
    set(deleteComment_, "varid_2", varId);
    set(deleteComment_, "slotendtime", Variant::fromDate(slotEnd(slotStart)));
    set(deleteComment_, "audituser", writingUser_);
    deleteComment_.Execute();
}

void DataDDInt::WriteComment(double slotStart, double dateStamp, std::int32_t varId, const QString& comment) {
    set(writeComment_, "datestamp_1", Variant::fromDate(dateStamp));
    set(writeComment_, "varid_2", varId);
    set(writeComment_, "comment_in", comment);
    set(writeComment_, "audituser", writingUser_);
    set(writeComment_, "slotstarttime", Variant::fromDate(slotStart));
    set(writeComment_, "slotendtime", Variant::fromDate(slotEnd(slotStart)));
    writeComment_.Execute();
}

void DataDDInt::SeekComment(double slotStart, std::int32_t varId, QString& comment, QString* auditUser,
                            double* auditTimestamp) {
    set(seekComment_, "varid_in", varId);
    set(seekComment_, "slotstarttime", Variant::fromDate(slotStart));
    set(seekComment_, "slotendtime", Variant::fromDate(slotEnd(slotStart)));
    seekComment_.Execute();
    const Variant found = out(seekComment_, "comment_out");
    // A null or empty comment counts as no match and leaves comment and the optional outputs as
    // the caller passed them.
    if (found.isNull() || found.toText().isEmpty()) {
        noMatch_ = true;
        return;
    }
    noMatch_ = false;
    comment = found.toText();
    // Optional outputs are filled only when the caller passes a pointer.
    if (auditUser) *auditUser = out(seekComment_, "audituser").toText();
    if (auditTimestamp) *auditTimestamp = dateOrZero(out(seekComment_, "audittimestamp"));
}

void DataDDInt::setSeekInputs(double slotStart, std::int32_t varId) {
    set(seek_, "datestamp_1", Variant::fromDate(slotStart));
    set(seek_, "slotstarttime", Variant::fromDate(slotStart));
    set(seek_, "slotendtime", Variant::fromDate(slotEnd(slotStart)));
    set(seek_, "varid_2", varId);
}

DataDDInt::StoredRow DataDDInt::seekOutputs() {
    StoredRow row;
    // varid_5 comes back null when no row exists. The remaining outputs are read only when it is
    // set, so a missing row keeps found false and the default values.
    if (out(seek_, "varid_5").isNull()) return row;
    row.found = true;
    row.value = out(seek_, "curvalue_3").toDouble();
    row.dateStamp = out(seek_, "datestamp_out").toDate();
    row.text = trimmedText(out(seek_, "textvalue_4"));
    row.auditUser = trimmedText(out(seek_, "audituser"));
    row.auditTimestamp = dateOrZero(out(seek_, "audittimestamp"));
    row.status = out(seek_, "status").toInt32();
    row.forced = out(seek_, "forced").toInt32();
    return row;
}

void DataDDInt::SeekData(double slotStart, std::int32_t varId, double& dateStamp, double& value,
                         QString& text, QString* auditUser, double* auditTimestamp, std::int32_t* status,
                         std::int32_t* forced) {
    StoredRow row;
    // When staging holds a row for this slot and variable, that row is used and no procedure runs.
    if (!staging_.take(slotStart, varId, row)) {
        setSeekInputs(slotStart, varId);
        seek_.Execute();
        row = seekOutputs();
    }
    // With no row, every output argument keeps the value the caller passed in.
    if (!row.found) {
        noMatch_ = true;
        return;
    }
    noMatch_ = false;
    value = row.value;
    dateStamp = row.dateStamp;
    text = row.text;
    if (auditUser) *auditUser = row.auditUser;
    if (auditTimestamp) *auditTimestamp = row.auditTimestamp;
    if (status) *status = row.status;
    if (forced) *forced = row.forced;
}

std::vector<DataDDInt::StoredRow> DataDDInt::SeekDataBatch(const std::vector<double>& slotStarts,
                                                           std::int32_t varId) {
    // The first callback fills seek_'s inputs for one slot start and the second reads its outputs;
    // StagedCalls drives both over seek_.
    return StagedCalls<StoredRow, SlotWrite>::Seek(
        seek_, slotStarts, [&](double slotStart) { setSeekInputs(slotStart, varId); },
        [&] { return seekOutputs(); });
}

void DataDDInt::WriteDataBatch(const std::vector<SlotWrite>& writes) {
    StagedCalls<StoredRow, SlotWrite>::Execute(write_, writes,
                                               [&](const SlotWrite& w) { setWriteInputs(w); });
}

void DataDDInt::StageSeeks(const std::vector<double>& slotStarts, std::int32_t varId) {
    // Prefetches rows for these slots so that later SeekData calls for the same variable can be
    // answered from staging.
    staging_.stage(slotStarts, varId, SeekDataBatch(slotStarts, varId));
}

void DataDDInt::FlushWrites() {
    // Deferred writes are taken out of staging and sent together; nothing runs when none were
    // queued.
    const std::vector<SlotWrite> writes = staging_.takeDeferred();
    if (!writes.empty()) WriteDataBatch(writes);
}

void DataDDInt::DropStaged() {
    staging_.drop();
}

void DataDDInt::DeleteData(double slotStart, std::int32_t varId) {
    set(delete_, "slotstarttime", Variant::fromDate(slotStart));
    set(delete_, "varid", varId);
    set(delete_, "audituser", writingUser_);
    set(delete_, "slotendtime", Variant::fromDate(slotEnd(slotStart)));
    delete_.Execute();
}

void DataDDInt::setWriteInputs(const SlotWrite& w) {
    set(write_, "date", Variant::fromDate(w.dateStamp));
    set(write_, "varid", w.varId);
    set(write_, "value", w.value);
    set(write_, "textvalue", w.text);
    set(write_, "audituser", writingUser_);
    set(write_, "slotstarttime", Variant::fromDate(w.slotStart));
    set(write_, "slotendtime", Variant::fromDate(slotEnd(w.slotStart)));
    set(write_, "status", w.status);
}

void DataDDInt::WriteData(double slotStart, double dateStamp, std::int32_t varId, double value,
                          const QString& text, std::int32_t status) {
    SlotWrite w{slotStart, dateStamp, varId, value, text, status};
    // While staging defers, the write is only queued and reaches the database through FlushWrites.
    if (staging_.deferring()) {
        staging_.defer(std::move(w));
        return;
    }
    setWriteInputs(w);
    write_.Execute();
}

void DataDDInt::SetStatus(double dateTime, std::int32_t varId, std::int32_t status) {
    try {
        const double slotStart = GetSlotStartDateTime(dateTime);
        double dateStamp = 0;
        double value = 0;
        QString text;
        QString auditUser;
        double auditTimestamp = 0;
        std::int32_t oldStatus = 0;
        std::int32_t forced = 0;
        // Because this goes through SeekData and WriteData, it also reads staged rows and queues
        // its write while staging defers.
        SeekData(slotStart, varId, dateStamp, value, text, &auditUser, &auditTimestamp, &oldStatus, &forced);
        // The row is rewritten only when it exists and its status differs; value, text and date
        // stamp are kept. Any exception, including one from the seek, is swallowed.
        if (!noMatch_ && oldStatus != status) WriteData(slotStart, dateStamp, varId, value, text, status);
    } catch (...) {
    }
}

void DataDDInt::SetForced(double dateTime, std::int32_t varId, std::int32_t forced) {
    // Unlike SetStatus, this method lets database errors reach the caller.
    const double slotStart = GetSlotStartDateTime(dateTime);
    set(setForced_, "slotstarttime", Variant::fromDate(slotStart));
    set(setForced_, "slotendtime", Variant::fromDate(slotEnd(slotStart)));
    set(setForced_, "varid", varId);
    set(setForced_, "audituser", writingUser_);
    set(setForced_, "forced", forced);
    setForced_.Execute();
}

double DataDDInt::GetSlotStartDateTime(double dateTime) const {
    double d = OleDate::normalize(dateTime);
    // The day as the date's text shows it (to the second) decides: an instant that rounds up to
    // the next midnight is taken as that midnight.
    if (OleDate::day(RoundToSecond(d)) != OleDate::day(OleDate::datePart(d))) d = OleDate::addSeconds(d, 1);
    return VarTypeFunctions::AlignToIntervals(d, intervalsPerDay_);
}

void DataDDInt::SeekNext(double slotStart, double slotEnd, std::int32_t varId, double& dateStamp,
                         double& value, QString& text, std::int32_t nthRecord, QString* auditUser,
                         double* auditTimestamp, std::int32_t* status, std::int32_t* forced) {
    set(seekNext_, "varid_in", varId);
    set(seekNext_, "slotstart_in", Variant::fromDate(slotStart));
    set(seekNext_, "slotend_in", Variant::fromDate(slotEnd));
    set(seekNext_, "topnum_in", nthRecord < 1 ? 1 : nthRecord);
    seekNext_.Execute();
    // A null varid_out means no row; the output arguments then keep the values the caller passed
    // in.
    if (out(seekNext_, "varid_out").isNull()) {
        noMatch_ = true;
        return;
    }
    noMatch_ = false;
    dateStamp = out(seekNext_, "datestamp_out").toDate();
    value = out(seekNext_, "curvalue_out").toDouble();
    text = trimmedText(out(seekNext_, "textvalue_out"));
    if (auditUser) *auditUser = trimmedText(out(seekNext_, "audituser_out"));
    if (auditTimestamp) *auditTimestamp = dateOrZero(out(seekNext_, "audittimestamp_out"));
    if (status) *status = out(seekNext_, "status_out").toInt32();
    if (forced) *forced = out(seekNext_, "forced_out").toInt32();
}
