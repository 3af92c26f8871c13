/*
 * Implements Command, the handle that runs a stored procedure or parameterised SQL text through
 * its connection's backend. The command's text, type, parameters and batch live in shared Data,
 * and its connection is held through the connection's shared data, so copies of a Command share
 * one state. Each run goes through the connection's guarded call: it requires an open connection,
 * checks text inputs against their sizes, tells the fault hook of the call, then hands it to the
 * backend. Inputs are converted to their parameter types before binding, except binary ones. A
 * batch records input values per call, runs them together through callProcedureBatch and hands the
 * outputs back one call at a time.
 */
#include "platform/ado/Command.h"

#include "platform/ado/Batching.h"
#include "platform/ado/ConnectionData.h"

namespace ado {

namespace {

bool isText(int type) {
    return type == adVarChar || type == adVarWChar;
}

// A text longer than the parameter's size is an error, never a silent cut.
void checkSizes(const QList<Parameter>& params) {
    for (const Parameter& p : params) {
        // A parameter is skipped if it is an output only, has no positive Size, or is not text, so
        // a Size of 0 means no limit is checked. Null and Empty values are skipped as well.
        if (!p.isInput() || p.Size() <= 0 || !isText(p.Type())) continue;
        const Variant& v = p.valueRef();
        if (v.isNull() || v.isEmpty()) continue;
        // The length counts UTF-16 units, so a Size of 10 accepts a 10-unit text and rejects an
        // 11-unit one.
        const qsizetype length = v.toText().size();
        if (length > p.Size())
            throw AdoError(LayerError::ParameterTooLong,
                           QStringLiteral("Parameter '%1': the text has %2 characters, more than its size %3")
                               .arg(p.Name())
                               .arg(length)
                               .arg(p.Size()));
    }
}

// Builds the bind list from the input parameters only, in appended order, to match the '?'
// placeholders. A binary parameter keeps its value unconverted and is flagged as a blob.
std::vector<BindValue> inputs(const QList<Parameter>& params) {
    std::vector<BindValue> out;
    out.reserve(size_t(params.size()));
    for (const Parameter& p : params)
        if (p.isInput())
            out.push_back(
                {p.Type() == adLongVarBinary ? p.valueRef() : toParameterType(p.valueRef(), p.Type()),
                 p.Type() == adLongVarBinary});
    return out;
}

} // namespace

Command::Command() : d_(std::make_shared<Data>()) {
    d_->params.reserve(16);
}

void Command::setActiveConnection(const Connection& cn) {
    d_->conn = cn.d_;
}

Connection Command::ActiveConnection() const {
    // Without a connection, an empty Connection is returned.
    return d_->conn ? Connection(d_->conn) : Connection();
}

void Command::setCommandText(const QString& text) {
    d_->text = text;
}
QString Command::CommandText() const {
    return d_->text;
}
void Command::setCommandType(int type) {
    d_->type = type;
}
int Command::CommandType() const {
    return d_->type;
}

Parameter Command::CreateParameter(const QString& name, int type, int direction, int size,
                                   const Variant& value) {
    return Parameter(name, type, direction, size, value);
}

void Command::appendParameter(const Parameter& parameter) {
    d_->params.append(parameter);
}

int Command::ParameterCount() const {
    return int(d_->params.size());
}

Parameter& Command::Parameters(int index) {
    // A bad index throws ItemNotFound instead of reaching the list.
    if (index < 0 || index >= d_->params.size())
        throw AdoError(LayerError::ItemNotFound,
                       QStringLiteral("Item cannot be found in the collection: parameter %1").arg(index));
    return d_->params[index];
}

namespace {

// Case folding maps one UTF-16 unit to one, so names of another length never match: the length
// test spares the folding compare on almost every parameter of a call.
template <class Name> Parameter& parameterNamed(QList<Parameter>& params, Name name) {
    for (Parameter& p : params) {
        const QString& n = p.nameRef();
        // The exact compare runs before the case-insensitive one. When two names differ only in
        // case, the first appended parameter wins.
        if (n.size() == name.size() && (n == name || n.compare(name, Qt::CaseInsensitive) == 0)) return p;
    }
    throw AdoError(LayerError::ItemNotFound,
                   "Item cannot be found in the collection: parameter '" + name.toString() + "'");
}

} // namespace

Parameter& Command::Parameters(const QString& name) {
    return parameterNamed(d_->params, QStringView(name));
}

Parameter& Command::Parameters(QLatin1StringView name) {
    return parameterNamed(d_->params, name);
}

void Command::clearParameters() {
    d_->params.clear();
}

void Command::Execute(std::int64_t* recordsAffected) {
    // Checked first, since nothing can be guarded without a connection.
    if (!d_->conn) throw AdoError(LayerError::ConnectionFailed, "The command has no active connection");
    auto& conn = *d_->conn;
    // Set to -1 first, so a stored procedure call or a throw leaves it at unknown.
    if (recordsAffected) *recordsAffected = -1;
    conn.guarded([&] {
        // The open check and the size check come before the fault hook and the backend, so a
        // closed connection or an oversized text is refused before anything runs.
        conn.requireOpen();
        checkSizes(d_->params);
        if (d_->type == adCmdStoredProc) {
            conn.fault(CallInfo::Procedure, d_->text);
            // The name is trimmed, and the backend writes the outputs into the command's own
            // parameters.
            conn.backend->callProcedure(d_->text.trimmed(), d_->params);
        } else {
            conn.fault(CallInfo::Statement, d_->text);
            const ResultSet rs = conn.backend->execute(d_->text, inputs(d_->params));
            if (recordsAffected) *recordsAffected = rs.affected;
        }
    });
}

void Command::AddToBatch() {
    // After ExecuteBatch, the next AddToBatch starts a fresh batch instead of adding to the one
    // already run.
    if (d_->batchRan) ClearBatch();
    if (d_->type != adCmdStoredProc)
        throw AdoError(LayerError::NotSupported, "Only a stored procedure call can be batched");
    checkSizes(d_->params);
    std::vector<Variant> call;
    call.reserve(size_t(d_->params.size()));
    for (const Parameter& p : std::as_const(d_->params))
        call.push_back(p.isInput() ? p.valueRef() : Variant());
    d_->batch.push_back(std::move(call));
}

int Command::BatchCount() const {
    // A batch that has run counts as empty until a new one is started.
    return d_->batchRan ? 0 : int(d_->batch.size());
}

void Command::ExecuteBatch() {
    if (!d_->conn) throw AdoError(LayerError::ConnectionFailed, "The command has no active connection");
    auto& conn = *d_->conn;
    d_->batchNext = 0;
    // The batch is marked as run even when it is empty or fails. BatchCount then reads 0, and
    // NextBatchResult starts from the first call.
    d_->batchRan = true;
    if (d_->batch.empty()) return;
    conn.guarded([&] {
        conn.requireOpen();
        // The hook sees every call, as it would one at a time: a test fails the n-th call
        // whatever the batching.
        for (size_t i = 0; i < d_->batch.size(); ++i)
            conn.fault(CallInfo::Procedure, d_->text);
        conn.backend->callProcedureBatch(d_->text.trimmed(), d_->params, d_->batch);
    });
}

bool Command::NextBatchResult() {
    // Returns false before ExecuteBatch and after the last call's outputs have been handed over.
    if (!d_->batchRan || d_->batchNext >= d_->batch.size()) return false;
    const std::vector<Variant>& call = d_->batch[d_->batchNext++];
    for (qsizetype i = 0; i < d_->params.size(); ++i)
        if (d_->params[i].isOutput()) d_->params[i].setValue(call[size_t(i)]);
    return true;
}

void Command::ClearBatch() {
    d_->batch.clear();
    d_->batchNext = 0;
    d_->batchRan = false;
}

Recordset Command::ExecuteQuery() {
    return query(false);
}

Recordset Command::query(bool streamed) {
    if (!d_->conn) throw AdoError(LayerError::ConnectionFailed, "The command has no active connection");
    auto& conn = *d_->conn;
    Recordset rs;
    rs.d_ = std::make_shared<Recordset::Data>();
    // The recordset keeps the command's connection and SQL text.
    rs.d_->conn = d_->conn;
    rs.d_->sql = d_->text;
    // Both read paths share this wrapper, so they are refused the same way for a closed
    // connection, a stored procedure or an oversized text before the fault hook and the backend
    // run.
    const auto run = [&](auto&& call) {
        return conn.guarded([&] {
            conn.requireOpen();
            if (d_->type == adCmdStoredProc)
                throw AdoError(LayerError::NotSupported,
                               "A stored procedure returns its results through output parameters");
            checkSizes(d_->params);
            conn.fault(CallInfo::Statement, d_->text);
            return call();
        });
    };
    // A streamed read hands the backend's RowStream to the recordset; otherwise the whole
    // ResultSet is loaded at once.
    if (streamed)
        rs.d_->loadStream(run([&] { return conn.backend->stream(d_->text, inputs(d_->params)); }));
    else
        rs.d_->load(run([&] { return conn.backend->execute(d_->text, inputs(d_->params)); }));
    return rs;
}

bool BatchesInOneRoundTrip(const Connection& cn) {
    // Returns false when the connection is not open or has no backend, whatever the engine.
    return cn.State() == adStateOpen && cn.d_->backend && cn.d_->backend->batchesInOneRoundTrip();
}

} // namespace ado
