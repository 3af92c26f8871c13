/*
 * Checks a typed super-user name and password against the target's "USER" row. The stored password
 * is decoded by undoing a character shift, then compared with the typed one, ignoring surrounding
 * blanks and letter case. The row's user type must then read exactly "Super". Any std::exception
 * from the query or the field reads becomes a Failed result with no message.
 */
#include "CommonFiles/importchoices/SuperUserCheck.h"

#include "CommonFiles/collector/CollectorQueries.h"
#include "CommonFiles/foundation/Variant.h"

#include <exception>

std::optional<QString> SuperUserCheck::DecodeStoredPassword(const QString& stored) {
    // Fewer than five characters leave nothing between the two leading and the three trailing
    // characters that the decoding drops.
    if (stored.size() < 5) return std::nullopt;
    const QString s = stored.mid(2, stored.size() - 5);
    const qsizetype n = s.size();
    QString out;
    out.reserve(n);
    // Reads s from its end and raises each code by 27 plus the step. For a three-character s, k=1
    // takes s[2] plus 28 and k=3 takes s[0] plus 30, so the result is s reversed and shifted.
    for (qsizetype k = 1; k <= n; ++k) {
        const int code = s.at(n - k).unicode() + 27 + int(k);
        if (code > 255) return std::nullopt;
        out.append(QChar(code));
    }
    return out;
}

SuperUserCheck::Result SuperUserCheck::Check(ado::Connection& con, const QString& userName,
                                             const QString& password) {
    if (userName.isEmpty() || password.isEmpty()) return {Outcome::EmptyField, InvalidCredentialsText()};
    try {
        // The name is bound, never pasted: a quote in it is part of the name.
        ado::Recordset rs =
            CollectorQueries::OpenBound(con, QStringLiteral("select * from \"USER\" WHERE USERNAME=?"),
                                        {Variant(userName.trimmed().toUpper())});
        if (rs.Eof()) return {Outcome::Refused, InvalidCredentialsText()};
        const Variant stored = rs.Fields(QStringLiteral("Password"));
        const Variant type = rs.Fields(QStringLiteral("usertype"));
        rs.Close();
        if (stored.isNull()) return {Outcome::Failed, {}};
        const std::optional<QString> decoded = DecodeStoredPassword(stored.toText());
        if (!decoded) return {Outcome::Failed, {}};
        if (decoded->trimmed().toUpper() != password.trimmed().toUpper())
            return {Outcome::Refused, InvalidCredentialsText()};
        // Checked after the password, so a wrong password gives the invalid-credentials text
        // whatever the user's type.
        if (type.isNull() || type.toText() != QLatin1String("Super"))
            return {Outcome::Refused, NotSuperText()};
        return {Outcome::Passed, {}};
    } catch (const std::exception&) {
        return {Outcome::Failed, {}};
    }
}
