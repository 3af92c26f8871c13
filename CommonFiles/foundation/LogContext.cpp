/*
 * Keeps one process-wide Fields record behind a function-local static; setters edit it in place,
 * and current returns a reference that sees later changes.
 */
#include "CommonFiles/foundation/LogContext.h"

namespace {

LogContext::Fields& fields() {
    static LogContext::Fields f;
    return f;
}

} // namespace

const LogContext::Fields& LogContext::current() {
    return fields();
}

void LogContext::setRun(std::int64_t run) {
    fields().run = run;
}

void LogContext::setFacility(const QString& facility) {
    fields().facility = facility;
    // A new facility drops the old variable, so no line pairs a variable with another facility.
    fields().variable.clear();
}

void LogContext::setVariable(const QString& variable) {
    fields().variable = variable;
}

void LogContext::clear() {
    fields() = Fields();
}
