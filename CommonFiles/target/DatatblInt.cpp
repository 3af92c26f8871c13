#include "CommonFiles/target/DatatblInt.h"

#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/Variant.h"
#include "CommonFiles/target/TargetSupport.h"

using namespace ado;

namespace {

void add(Command& cmd, const char* name, int type, int direction, int size = 0) {
    cmd.appendParameter(cmd.CreateParameter(QString::fromLatin1(name), type, direction, size));
}

void set(Command& cmd, const char* name, const Variant& value) {
    cmd.Parameters(QLatin1StringView(name)).setValue(value);
}

Variant out(Command& cmd, const char* name) {
    return cmd.Parameters(QLatin1StringView(name)).Value();
}

} // namespace

ado::Command DatatblInt::prepare(const QString& name) {
    Command cmd;
    cmd.setActiveConnection(cn_);
    cmd.setCommandText(name);
    cmd.setCommandType(adCmdStoredProc);
    return cmd;
}

void DatatblInt::Connect(const ado::Connection& cn, const QString& writingUser) {
    cn_ = cn;
    writingUser_ = writingUser;

    seek_ = prepare(QStringLiteral("seekddatevarid"));
    add(seek_, "datestamp_1", adDate, adParamInput);
    add(seek_, "varid_2", adInteger, adParamInput);
    add(seek_, "curvalue_3", adDouble, adParamOutput);
    add(seek_, "textvalue_4", adVarWChar, adParamOutput, 255);
    add(seek_, "varid_5", adInteger, adParamOutput);
    add(seek_, "audituser", adVarChar, adParamOutput, 50);
    add(seek_, "audittimestamp", adDate, adParamOutput);
    add(seek_, "forced", adInteger, adParamOutput);
    add(seek_, "status", adInteger, adParamOutput);

    delete_ = prepare(QStringLiteral("deletedtbl"));
    add(delete_, "date", adDate, adParamInput);
    add(delete_, "varid", adInteger, adParamInput);
    add(delete_, "audituser", adVarChar, adParamInput, 50);

    write_ = prepare(QStringLiteral("writedtbl"));
    add(write_, "date", adDate, adParamInput);
    add(write_, "varid", adInteger, adParamInput);
    add(write_, "value", adDouble, adParamInput);
    add(write_, "textvalue", adVarWChar, adParamInput, 255);
    add(write_, "audituser", adVarChar, adParamInput, 50);
    add(write_, "status", adInteger, adParamInput);

    setForced_ = prepare(QStringLiteral("SETFORCED"));
    add(setForced_, "date", adDate, adParamInput);
    add(setForced_, "varid", adInteger, adParamInput);
    add(setForced_, "audituser", adVarChar, adParamInput, 50);
    add(setForced_, "forced", adInteger, adParamInput);
}

DatatblInt::StoredRow DatatblInt::seekOutputs() {
    StoredRow row;
    if (out(seek_, "varid_5").isNull()) return row;
    row.found = true;
    row.value = out(seek_, "curvalue_3").toDouble();
    const Variant t = out(seek_, "textvalue_4");
    row.text = t.isNull() ? QString() : TrimBlanks(t.toText());
    row.auditUser = TrimBlanks(out(seek_, "audituser").toText());
    const Variant stamp = out(seek_, "audittimestamp");
    row.auditTimestamp = stamp.isNull() ? 0.0 : stamp.toDate();
    row.forced = out(seek_, "forced").toInt32();
    row.status = out(seek_, "status").toInt32();
    return row;
}

void DatatblInt::SeekDateVarId(double date, std::int32_t varId, double& value, QString& text,
                               QString* auditUser, double* auditTimestamp, std::int32_t* forced,
                               std::int32_t* status) {
    StoredRow row;
    if (!staging_.take(date, varId, row)) {
        setSeekInputs(date, varId);
        seek_.Execute();
        row = seekOutputs();
    }
    if (forced) *forced = 0;
    if (!row.found) {
        noMatch_ = true;
        return;
    }
    noMatch_ = false;
    value = row.value;
    text = row.text;
    if (auditUser) *auditUser = row.auditUser;
    if (auditTimestamp) *auditTimestamp = row.auditTimestamp;
    if (forced) *forced = row.forced;
    if (status) *status = row.status;
}

void DatatblInt::setSeekInputs(double date, std::int32_t varId) {
    set(seek_, "datestamp_1", Variant::fromDate(date));
    set(seek_, "varid_2", varId);
}

std::vector<DatatblInt::StoredRow> DatatblInt::SeekBatch(const std::vector<double>& dates,
                                                         std::int32_t varId) {
    return StagedCalls<StoredRow, DayWrite>::Seek(
        seek_, dates, [&](double date) { setSeekInputs(date, varId); }, [&] { return seekOutputs(); });
}

void DatatblInt::setWriteInputs(const DayWrite& w) {
    set(write_, "date", Variant::fromDate(w.date));
    set(write_, "varid", w.varId);
    set(write_, "value", w.value);
    set(write_, "textvalue", w.text);
    set(write_, "audituser", writingUser_);
    set(write_, "status", w.status);
}

void DatatblInt::WriteDataBatch(const std::vector<DayWrite>& writes) {
    StagedCalls<StoredRow, DayWrite>::Execute(write_, writes, [&](const DayWrite& w) { setWriteInputs(w); });
}

void DatatblInt::StageSeeks(const std::vector<double>& dates, std::int32_t varId) {
    staging_.stage(dates, varId, SeekBatch(dates, varId));
}

void DatatblInt::FlushWrites() {
    const std::vector<DayWrite> writes = staging_.takeDeferred();
    if (!writes.empty()) WriteDataBatch(writes);
}

void DatatblInt::DropStaged() {
    staging_.drop();
}

void DatatblInt::deletedtbl(double date, std::int32_t varId) {
    set(delete_, "date", Variant::fromDate(date));
    set(delete_, "varid", varId);
    set(delete_, "audituser", writingUser_);
    delete_.Execute();
}

void DatatblInt::WriteData(double date, std::int32_t varId, double value, const QString& text,
                           std::int32_t status) {
    DayWrite w{date, varId, value, text, status};
    if (staging_.deferring()) {
        staging_.defer(std::move(w));
        return;
    }
    setWriteInputs(w);
    write_.Execute();
}

void DatatblInt::SetForced(double date, std::int32_t varId, std::int32_t forced) {
    set(setForced_, "date", Variant::fromDate(date));
    set(setForced_, "varid", varId);
    set(setForced_, "audituser", writingUser_);
    set(setForced_, "forced", forced);
    setForced_.Execute();
}

void DatatblInt::SetStatus(double date, std::int32_t varId, std::int32_t status) {
    double value = 0;
    QString text;
    QString auditUser;
    double auditTimestamp = 0;
    std::int32_t forced = 0;
    std::int32_t oldStatus = 0;
    SeekDateVarId(date, varId, value, text, &auditUser, &auditTimestamp, &forced, &oldStatus);
    if (!noMatch_ && oldStatus != status) WriteData(date, varId, value, text, status);
}
