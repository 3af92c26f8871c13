#pragma once

#include <QString>

#include <optional>

namespace ado {
class Connection;
}

// The check of the super-user login before a protected interactive import: the typed name and
// password against the target's "USER" table.
class SuperUserCheck {
public:
    enum class Outcome {
        Passed,
        EmptyField, // a name or password left empty: a plain warning box
        Refused,    // a warning box through the program's message boxes
        Failed,     // the check could not be made (database, stored password): no message
    };
    struct Result {
        Outcome outcome = Outcome::Failed;
        QString message; // empty for Passed and Failed
    };

    static QString InvalidCredentialsText() {
        return QStringLiteral("Access Denied - Invalid Username or Password");
    }
    static QString NotSuperText() {
        return QStringLiteral("Access Denied - You need to have Super User priviledges");
    }

    // Checks, in this order: both fields filled, the user exists (the trimmed, upper-cased name,
    // bound as a parameter), the decoded stored password equals the typed one (trimmed, any
    // letter case), the user type is exactly "Super".
    static Result Check(ado::Connection& con, const QString& userName, const QString& password);

    // The password a "USER" row keeps in its encoded form; nothing when the text is too short
    // or decodes to a character code above 255.
    static std::optional<QString> DecodeStoredPassword(const QString& stored);
};
