/*
 * Default implementations of the Backend methods an engine may override: a streamed query, a batch
 * of procedure calls, inserting a row and quoting a name. It also converts an engine's output
 * value to a parameter's ADO type. The default stream runs execute for the whole result and wraps
 * it in a buffer that hands rows over in batches. The default batch calls callProcedure once per
 * recorded call, copying inputs in and outputs back.
 */
#include "platform/ado/Backend.h"

#include "platform/ado/AdoTypes.h"
#include "platform/ado/SqlText.h"

#include "CommonFiles/foundation/OleDate.h"

namespace ado {

namespace {

// A result read whole, handed over in batches.
class BufferedStream : public RowStream {
public:
    // The row store takes its column count from the result's columns, so fetch can read each cell
    // by row and column.
    explicit BufferedStream(ResultSet&& rs) : rs_(std::move(rs)) {
        rs_.rows.setColumnCount(int(rs_.columns.size()));
    }
    const QList<Column>& columns() const override { return rs_.columns; }
    bool fetch(RowStore& out, int maxRows) override {
        const int n = rs_.rows.columnCount();
        // Copies whole rows, cell by cell, up to maxRows, and next_ keeps the place where the next
        // call resumes. For example, with 5 rows and maxRows 2, three calls hand over 2, 2 and 1
        // rows and return true, true, false.
        for (int r = 0; r < maxRows && next_ < rs_.rows.size(); ++r, ++next_)
            for (int c = 0; c < n; ++c)
                out.push(rs_.rows.value(next_, c));
        if (next_ < rs_.rows.size()) return true;
        // Once the store is emptied, later calls copy nothing and return false.
        rs_.rows = RowStore(); // handed over: free it now
        return false;
    }

private:
    ResultSet rs_;
    std::size_t next_ = 0;
};

} // namespace

std::unique_ptr<RowStream> Backend::stream(const QString& sql, const std::vector<BindValue>& params) {
    return std::make_unique<BufferedStream>(execute(sql, params));
}

void Backend::callProcedureBatch(const QString& name, QList<Parameter>& params,
                                 std::vector<std::vector<Variant>>& calls) {
    for (std::vector<Variant>& call : calls) {
        // Only input parameters take the call's value, so calls[i] must hold one entry per
        // parameter, indexed the same way as params.
        for (qsizetype i = 0; i < params.size(); ++i)
            if (params[i].isInput()) params[i].setValue(call[size_t(i)]);
        callProcedure(name, params);
        // Outputs are written back into the call's own slots, so each entry ends up holding the
        // outputs of its call.
        for (qsizetype i = 0; i < params.size(); ++i)
            if (params[i].isOutput()) call[size_t(i)] = params[i].valueRef();
    }
}

ResultSet Backend::insertRow(const QString& table, const QStringList& columns,
                             const std::vector<BindValue>& values, const QString&) {
    QString sql = "INSERT INTO " + table;
    // With no columns, the engine fills the whole row from its defaults.
    if (columns.isEmpty()) {
        sql += " DEFAULT VALUES";
    } else {
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        sql += " (" + columns.join(',') + ") VALUES (" + marks.join(',') + ")";
    }
    // Only the Returning style adds RETURNING *. ScopeIdentity and None both get a plain INSERT
    // from this default, and generatedKey is not used here.
    if (returningStyle() == ReturningStyle::Returning) sql += " RETURNING *";
    return execute(sql, values);
}

QString Backend::quoteIdentifier(const QString& name) const {
    // Each embedded double quote is doubled, so a"b becomes "a""b".
    return '"' + QString(name).replace('"', "\"\"") + '"';
}

Variant toParameterType(const Variant& value, int adoType) {
    // Null and Empty both become Null before any type is considered.
    if (value.isNull() || value.isEmpty()) return Variant::null();
    switch (adoType) {
    case adDate: {
        if (value.isDateType()) return value;
        if (value.isText()) {
            double d = 0;
            // A text is tried first as timestamp text, then as an OLE date text. If neither parse
            // succeeds, the result is a type mismatch.
            if (TimestampText::parse(value.toText(), d) || OleDate::parse(value.toText(), d))
                return Variant::fromDate(d);
            throw AdoError(AppError::TypeMismatch, "'" + value.toText() + "' is not a date");
        }
        // Any other value is read as a number and normalized by OleDate.
        return Variant::fromDate(OleDate::normalize(value.toDouble()));
    }
    case adInteger:
        if (value.type() == Variant::Type::Integer) return value;
        return Variant(value.toInt32());
    case adDouble:
        if (value.type() == Variant::Type::Double) return value;
        return Variant(value.toDouble());
    case adVarChar:
    case adVarWChar:
        // A date going into a text parameter is written as timestamp text, not as its number.
        if (value.isDateType()) return Variant(TimestampText::format(value.toDate()));
        return Variant(value.toText());
    default:
        return value;
    }
}

} // namespace ado
