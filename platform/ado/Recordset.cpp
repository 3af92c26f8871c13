/*
 * Implements the ADO-style recordset on a Data block shared by every copy of the handle, holding
 * the columns, a RowStore of rows, the cursor position and any pending edit. Open runs the SQL
 * through the connection's backend and either loads the whole result or, for a forward-only
 * read-only cursor, keeps a RowStream and fetches it in batches as MoveNext passes the end of the
 * current one. While an edit is pending, field reads come from an edit buffer; otherwise they come
 * from the current row. setField and AddNew fill that buffer, and Update, which each Move method
 * also calls while an edit is pending, writes it as an INSERT or an UPDATE against the single
 * table the query names. Database work runs inside the connection's guarded call.
 */
#include "platform/ado/Recordset.h"

#include "platform/ado/Command.h"
#include "platform/ado/ConnectionData.h"
#include "platform/ado/SqlText.h"

#include "CommonFiles/foundation/OleDate.h"

namespace ado {

// Resets the name index, position, edit state and table resolution so that a reused Data describes
// only the new result. The column count must be set on the rows, because RowStore::size divides
// its cell count by it; with zero columns the recordset has no rows.
void Recordset::Data::load(ResultSet&& rs) {
    columns = std::move(rs.columns);
    rows = std::move(rs.rows);
    rows.setColumnCount(int(columns.size()));
    index.clear();
    indexed = false;
    pos = 0;
    open = true;
    edit = Edit::None;
    tableResolved = false;
}

// Goes through load with an empty result carrying the stream's columns, so the same state is
// reset, then keeps the stream and reads the first batch. From here on, rows holds only the
// current batch and pos counts from its start.
void Recordset::Data::loadStream(std::unique_ptr<RowStream> s) {
    ResultSet empty;
    empty.columns = s->columns();
    empty.hasRows = true;
    load(std::move(empty));
    stream = std::move(s);
    streaming = true;
    fetchBatch();
}

// Replaces the rows with up to kBatchRows more and restarts pos at 0. Once the stream is gone the
// rows stay empty, so pos 0 equals size 0 and Eof turns true.
void Recordset::Data::fetchBatch() {
    // Big enough that a fetch costs little per row, small enough to stay a few kilobytes.
    constexpr int kBatchRows = 512;
    rows.clear();
    pos = 0;
    if (!stream) return;
    bool more = false;
    try {
        more = conn->guarded([&] { return stream->fetch(rows, kBatchRows); });
    } catch (...) {
        // A stream whose fetch failed is dropped before rethrowing, so a later MoveNext does not
        // step it again.
        stream.reset();
        throw;
    }
    if (!more) stream.reset(); // exhausted: its statement is released at once
}

// Case-insensitive because both the stored keys and the looked-up name are lower-cased. For
// example, columns "Id" and "ID" both map to "id", and emplace keeps index 0. Returns -1 when no
// column matches.
int Recordset::Data::columnOf(const QString& name) const {
    if (!indexed) {
        // Built on the first lookup by name: most recordsets are read by position only.
        for (int i = 0; i < columns.size(); ++i) {
            const QString key = columns[i].name.toLower();
            index.emplace(key, i); // the first of two equal names wins, as in ADO
        }
        indexed = true;
    }
    auto it = index.find(name.toLower());
    return it == index.end() ? -1 : it->second;
}

// Same lookup as columnOf, but a missing name throws ItemNotFound instead of returning -1.
int Recordset::Data::requireColumn(const QString& name) const {
    const int c = columnOf(name);
    if (c < 0)
        throw AdoError(LayerError::ItemNotFound,
                       "Item cannot be found in the collection: field '" + name + "'");
    return c;
}

void Recordset::Data::requireOpen() const {
    if (!open)
        throw AdoError(LayerError::ObjectClosed, "Operation is not allowed when the recordset is closed");
}

// Runs once per load, because load clears tableResolved. A throw leaves the flag false, so the
// next call tries again. The key is kept only when every key column was fetched; otherwise
// primaryKey stays empty and Update and Resync fall back. For example, with a key (A, B) on a
// query that selected only A, no key is used.
void Recordset::Data::resolveTable() {
    if (tableResolved) return;
    table = SqlText::singleTable(sql);
    if (table.isEmpty())
        throw AdoError(LayerError::NotSupported,
                       "The recordset cannot be updated: its query does not name one table");
    primaryKey.clear();
    const QStringList key = conn->backend->primaryKey(table);
    bool allFetched = !key.isEmpty();
    for (const QString& k : key)
        if (columnOf(k) < 0) allFetched = false;
    if (allFetched) primaryKey = key;
    tableResolved = true;
}

namespace {

// The handle itself, not a copy: the calls below run for every field of every row.
const std::shared_ptr<Recordset::Data>& requireData(const std::shared_ptr<Recordset::Data>& d) {
    // Both a handle that was never opened and a closed recordset give ObjectClosed.
    if (!d || !d->open)
        throw AdoError(LayerError::ObjectClosed, "Operation is not allowed when the recordset is closed");
    return d;
}

// A value assigned to a field takes the column's type where the layer knows it, as ADO's
// field conversion does: a date column accepts a date text or day count.
Variant coerce(const Variant& v, ColumnKind kind) {
    // Only Date columns convert. Null, Empty and values that are already dates pass unchanged, and
    // so does any value for another kind of column. Text is tried first as timestamp text, then as
    // OleDate text, and a failure throws TypeMismatch. Any other value is read as a day count and
    // normalised.
    if (kind != ColumnKind::Date || v.isNull() || v.isEmpty() || v.isDateType()) return v;
    double d = 0;
    if (v.isText()) {
        if (TimestampText::parse(v.toText(), d) || OleDate::parse(v.toText(), d)) return Variant::fromDate(d);
        throw AdoError(AppError::TypeMismatch, "'" + v.toText() + "' is not a date");
    }
    return Variant::fromDate(OleDate::normalize(v.toDouble()));
}

} // namespace

Recordset::Recordset() = default;

// The new Data is assigned to d_ only after loading succeeds, so a failed Open leaves the handle
// as it was.
void Recordset::Open(const QString& sql, const Connection& cn, int cursorType, int lockType, int options) {
    if (!cn.d_) throw AdoError(LayerError::ConnectionFailed, "The connection is closed");
    auto d = std::make_shared<Data>();
    d->conn = cn.d_;
    d->sql = sql;
    d->cursorType = cursorType;
    d->lockType = lockType;
    // Streaming needs both adOpenForwardOnly and adLockReadOnly. Because the lock is read-only, a
    // streamed recordset never accepts edits.
    const bool forwardOnly = cursorType == adOpenForwardOnly && lockType == adLockReadOnly;
    const auto run = [&](auto&& call) {
        return d->conn->guarded([&] {
            d->conn->requireOpen();
            // options -1 skips the check. Otherwise the low byte is the command type, and
            // adCmdStoredProc is refused here.
            if (options != -1 && (options & 0xff) == adCmdStoredProc)
                throw AdoError(LayerError::NotSupported,
                               "A recordset opens SQL text; run procedures with a Command");
            d->conn->fault(CallInfo::Statement, sql);
            return call();
        });
    };
    if (forwardOnly)
        d->loadStream(run([&] { return d->conn->backend->stream(sql, {}); }));
    else
        d->load(run([&] { return d->conn->backend->execute(sql, {}); }));
    d_ = d;
}

// The command runs the query and gives its Data; cursor and lock types are then set on that Data,
// so setField, AddNew and the scroll checks see them.
void Recordset::Open(Command& cmd, int cursorType, int lockType) {
    const bool forwardOnly = cursorType == adOpenForwardOnly && lockType == adLockReadOnly;
    Recordset rs = cmd.query(forwardOnly);
    rs.d_->cursorType = cursorType;
    rs.d_->lockType = lockType;
    d_ = rs.d_;
}

// Copies share Data, so closing one closes all of them. Dropping the stream releases its
// statement. The rows remain but cannot be reached, because every reader goes through requireData.
void Recordset::Close() {
    if (!d_) return;
    d_->open = false;
    d_->stream.reset();
}

int Recordset::State() const {
    return d_ && d_->open ? adStateOpen : adStateClosed;
}

bool Recordset::Eof() const {
    const auto& d = requireData(d_);
    // A pending AddNew row counts as a current record even past the last row.
    return d->pos >= int(d->rows.size()) && d->edit != Data::Edit::Adding;
}

bool Recordset::Bof() const {
    const auto& d = requireData(d_);
    // An empty recordset reports both Bof and Eof.
    return d->pos < 0 || d->rows.empty();
}

std::int32_t Recordset::RecordCount() const {
    const auto& d = requireData(d_);
    if (d->streaming) return -1; // as ADO for a forward-only cursor: not known
    // For a static cursor this count includes rows appended by AddNew followed by Update.
    return std::int32_t(d->rows.size());
}

void Recordset::MoveNext() {
    const auto& d = requireData(d_);
    // Moving past Eof throws. A pending edit is written before moving. For example, on a streamed
    // 512-row batch at pos 511, ++pos makes 512, which fetches the next batch and sets pos back to
    // 0.
    if (d->pos >= int(d->rows.size()))
        throw AdoError(LayerError::NoCurrentRecord,
                       "Either BOF or EOF is True, or the current record has been deleted");
    if (d->edit != Data::Edit::None) Update();
    ++d->pos;
    if (d->pos >= int(d->rows.size()) && d->stream) d->fetchBatch();
}

namespace {
// A streamed recordset keeps only its current batch, so MoveFirst, MoveLast and MovePrevious all
// throw.
void requireScrollable(const Recordset::Data& d) {
    if (d.streaming) throw AdoError(LayerError::NotSupported, "Rowset does not support fetching backward.");
}
} // namespace

void Recordset::MoveFirst() {
    const auto& d = requireData(d_);
    requireScrollable(*d);
    if (d->edit != Data::Edit::None) Update();
    d->pos = 0;
}

void Recordset::MoveLast() {
    const auto& d = requireData(d_);
    requireScrollable(*d);
    if (d->edit != Data::Edit::None) Update();
    // On an empty recordset pos becomes 0, which equals the row count, so Eof is true.
    d->pos = d->rows.empty() ? 0 : int(d->rows.size()) - 1;
}

void Recordset::MovePrevious() {
    const auto& d = requireData(d_);
    requireScrollable(*d);
    // At the first row this throws rather than moving to a BOF position.
    if (d->pos <= 0)
        throw AdoError(LayerError::NoCurrentRecord,
                       "Either BOF or EOF is True, or the current record has been deleted");
    if (d->edit != Data::Edit::None) Update();
    --d->pos;
}

int Recordset::FieldCount() const {
    return int(requireData(d_)->columns.size());
}

QString Recordset::FieldName(int index) const {
    const auto& d = requireData(d_);
    if (index < 0 || index >= d->columns.size())
        throw AdoError(LayerError::ItemNotFound,
                       QStringLiteral("Item cannot be found in the collection: field %1").arg(index));
    return d->columns[index].name;
}

Variant Recordset::Fields(int index) const {
    const auto& d = requireData(d_);
    if (index < 0 || index >= d->columns.size())
        throw AdoError(LayerError::ItemNotFound,
                       QStringLiteral("Item cannot be found in the collection: field %1").arg(index));
    // While an edit is pending, reads come from the buffer, so values that were set but not yet
    // written read back, including those of an AddNew row positioned at Eof.
    if (d->edit != Data::Edit::None) return d->buffer[index];
    if (d->pos < 0 || d->pos >= int(d->rows.size()))
        throw AdoError(LayerError::NoCurrentRecord,
                       "Either BOF or EOF is True, or the current record has been deleted");
    return d->rows.value(size_t(d->pos), index);
}

Variant::Type Recordset::FieldNumber(int index, double& value) const {
    const auto& d = requireData(d_);
    // Any case the fast path cannot serve goes through Fields, which gives either the buffered
    // value or the same errors. For types other than Double, Date and Null, value is left
    // unchanged.
    if (d->edit != Data::Edit::None || index < 0 || index >= d->columns.size() || d->pos < 0 ||
        d->pos >= int(d->rows.size())) {
        const Variant v = Fields(index); // the edit buffer, or the error Fields gives
        if (v.type() == Variant::Type::Double || v.type() == Variant::Type::Date)
            value = v.toDouble();
        else if (v.isNull())
            value = 0.0;
        return v.type();
    }
    return d->rows.numberAt(size_t(d->pos), index, value);
}

void Recordset::FieldNumbers(int count, Variant::Type* types, double* values) const {
    const auto& d = requireData(d_);
    // The fast path needs count within the column count and a current row; otherwise each field
    // goes through FieldNumber. types and values must hold count entries.
    if (d->edit != Data::Edit::None || count > d->columns.size() || d->pos < 0 ||
        d->pos >= int(d->rows.size())) {
        for (int i = 0; i < count; ++i)
            types[i] = FieldNumber(i, values[i]);
        return;
    }
    for (int i = 0; i < count; ++i)
        types[i] = d->rows.numberAt(size_t(d->pos), i, values[i]);
}

Variant Recordset::Fields(const QString& name) const {
    const auto& d = requireData(d_);
    return Fields(d->requireColumn(name));
}

bool Recordset::hasField(const QString& name) const {
    // Unlike the other readers, this returns false for a null or closed recordset instead of
    // throwing.
    return d_ && d_->open && d_->columnOf(name) >= 0;
}

void Recordset::setField(const QString& name, const Variant& value) {
    const auto& d = requireData(d_);
    setField(d->requireColumn(name), value);
}

void Recordset::setField(int index, const Variant& value) {
    const auto& d = requireData(d_);
    // Read-only is checked before the index and the position.
    if (d->lockType == adLockReadOnly) throw AdoError(LayerError::NotSupported, "The recordset is read-only");
    if (index < 0 || index >= d->columns.size())
        throw AdoError(LayerError::ItemNotFound,
                       QStringLiteral("Item cannot be found in the collection: field %1").arg(index));
    // The first assignment on an existing row copies that row into the buffer and clears every
    // changed flag. Later assignments add to the same buffer. After AddNew the state is already
    // Adding, so no current row is needed.
    if (d->edit == Data::Edit::None) {
        if (d->pos < 0 || d->pos >= int(d->rows.size()))
            throw AdoError(LayerError::NoCurrentRecord,
                           "Either BOF or EOF is True, or the current record has been deleted");
        d->buffer = d->rows.row(size_t(d->pos));
        d->changed.assign(size_t(d->columns.size()), false);
        d->edit = Data::Edit::Editing;
    }
    d->buffer[index] = coerce(value, d->columns[index].kind);
    // Only flagged columns are written by Update.
    d->changed[size_t(index)] = true;
}

void Recordset::AddNew() {
    const auto& d = requireData(d_);
    if (d->lockType == adLockReadOnly)
        throw AdoError(LayerError::NotSupported,
                       "The recordset is read-only: open it with a lock type to add rows");
    // A pending edit is written first. The new row is then all Null with no column flagged, and
    // the position stays unchanged until Update appends the row.
    if (d->edit != Data::Edit::None) Update();
    d->buffer.clear();
    for (int i = 0; i < d->columns.size(); ++i)
        d->buffer.append(Variant::null());
    d->changed.assign(size_t(d->columns.size()), false);
    d->edit = Data::Edit::Adding;
}

void Recordset::CancelUpdate() {
    // Leaves the stored rows untouched and does nothing on a null handle.
    if (d_) d_->edit = Data::Edit::None;
}

// Does nothing when no edit is pending. edit goes back to None only at the end, so after any throw
// the buffer is still pending and can be retried or cancelled.
void Recordset::Update() {
    const auto& d = requireData(d_);
    if (d->edit == Data::Edit::None) return;
    auto& conn = *d->conn;
    conn.guarded([&] {
        conn.requireOpen();
        d->resolveTable();
        std::vector<BindValue> binds;
        QStringList names;
        const Backend& backend = *conn.backend;
        // Changed columns are collected in column order as quoted names, each with a bind flagged
        // as a blob for Blob columns.
        for (int i = 0; i < d->columns.size(); ++i) {
            if (!d->changed[size_t(i)]) continue;
            names << backend.quoteIdentifier(d->columns[i].name);
            binds.push_back({d->buffer[i], d->columns[i].kind == ColumnKind::Blob});
        }
        if (d->edit == Data::Edit::Adding) {
            // A single key column the caller left alone is the database's to assign.
            QString generatedKey;
            // resolveTable kept only keys whose columns were fetched, so c is never -1 here.
            // Composite keys are never passed as generated.
            if (d->primaryKey.size() == 1) {
                const int c = d->columnOf(d->primaryKey.front());
                if (!d->changed[size_t(c)]) generatedKey = backend.quoteIdentifier(d->columns[c].name);
            }
            conn.fault(CallInfo::Statement, "INSERT INTO " + d->table + " (" + names.join(',') + ")");
            ResultSet rs = conn.backend->insertRow(d->table, names, binds, generatedKey);
            // The appended row starts from the buffer. Each column that the backend returns
            // overwrites the recordset column of the same name, and returned columns that were not
            // fetched are ignored. The row becomes current.
            QList<Variant> row = d->buffer;
            if (rs.hasRows && !rs.rows.empty()) {
                // The row as the database completed it: assigned ids, defaults.
                for (int c = 0; c < rs.columns.size(); ++c) {
                    const int mine = d->columnOf(rs.columns[c].name);
                    if (mine >= 0) row[mine] = rs.rows.value(0, c);
                }
            }
            d->rows.append(row);
            d->pos = int(d->rows.size()) - 1;
        } else {
            // Nothing was changed: no statement is sent.
            if (names.isEmpty()) {
                d->edit = Data::Edit::None;
                return;
            }
            // The binds for the SET values come first and the WHERE values after them, matching
            // the order of the placeholders. For example, changing B with key A gives SET B=?
            // WHERE A=?, bound with the new B and then the original A.
            const QList<Variant> original = d->rows.row(size_t(d->pos));
            QStringList sets, where;
            for (const QString& n : std::as_const(names))
                sets << n + "=?";
            if (!d->primaryKey.isEmpty()) {
                for (const QString& k : std::as_const(d->primaryKey)) {
                    const int c = d->columnOf(k);
                    where << backend.quoteIdentifier(d->columns[c].name) + "=?";
                    binds.push_back({original[c], false});
                }
            } else {
                // No key: the row is the one that still holds every value we read.
                for (int c = 0; c < d->columns.size(); ++c) {
                    // Without a key, blob columns are left out of the match. A NULL original value
                    // needs IS NULL, since =? never matches NULL.
                    if (d->columns[c].kind == ColumnKind::Blob) continue;
                    const QString col = backend.quoteIdentifier(d->columns[c].name);
                    if (original[c].isNull()) {
                        where << col + " IS NULL";
                    } else {
                        where << col + "=?";
                        binds.push_back({original[c], false});
                    }
                }
            }
            const QString sql =
                "UPDATE " + d->table + " SET " + sets.join(',') + " WHERE " + where.join(" AND ");
            conn.fault(CallInfo::Statement, sql);
            ResultSet rs = conn.backend->execute(sql, binds);
            // Zero affected rows means the row changed or was deleted since it was read. More than
            // one is possible only without a key, when rows hold identical values.
            if (rs.affected == 0)
                throw AdoError(LayerError::NoCurrentRecord, "Row cannot be located for updating. Some values "
                                                            "may have been changed since it was last read");
            if (rs.affected > 1)
                throw AdoError(
                    LayerError::NotSupported,
                    QStringLiteral("The update changed %1 rows instead of one: the table has no key "
                                   "and several rows hold the same values")
                        .arg(rs.affected));
            // The cached row takes the values that were written. Defaults or triggers on the
            // database side show only after Resync.
            d->rows.setRow(size_t(d->pos), d->buffer);
        }
        d->edit = Data::Edit::None;
    });
}

void Recordset::Resync() {
    const auto& d = requireData(d_);
    // Does nothing while an edit is pending or with no current row. It also does nothing when the
    // table has no usable key, or when a key value is NULL.
    if (d->edit != Data::Edit::None || d->pos < 0 || d->pos >= int(d->rows.size())) return;
    auto& conn = *d->conn;
    conn.guarded([&] {
        conn.requireOpen();
        d->resolveTable();
        if (d->primaryKey.isEmpty()) return; // the row holds what the database gave back when it was written
        QStringList where;
        std::vector<BindValue> binds;
        const size_t row = size_t(d->pos);
        for (const QString& k : std::as_const(d->primaryKey)) {
            const int c = d->columnOf(k);
            const Variant key = d->rows.value(row, c);
            if (key.isNull()) return;
            where << conn.backend->quoteIdentifier(d->columns[c].name) + "=?";
            binds.push_back({key, false});
        }
        // Only columns the recordset already has are copied into the current row; other columns of
        // SELECT * are ignored. A row that no longer exists throws.
        const QString sql = "SELECT * FROM " + d->table + " WHERE " + where.join(" AND ");
        conn.fault(CallInfo::Statement, sql);
        ResultSet rs = conn.backend->execute(sql, binds);
        if (rs.rows.empty())
            throw AdoError(LayerError::NoCurrentRecord,
                           "Row cannot be located for refreshing: it was deleted");
        for (int c = 0; c < rs.columns.size(); ++c) {
            const int mine = d->columnOf(rs.columns[c].name);
            if (mine >= 0) d->rows.set(row, mine, rs.rows.value(0, c));
        }
    });
}

bool Recordset::isNull() const {
    // True only for a handle that was never opened. A closed recordset still holds its Data, so it
    // gives false.
    return !d_;
}

} // namespace ado
