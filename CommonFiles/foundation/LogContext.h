#pragma once

#include <QString>

#include <cstdint>

// What the program is on while it writes a line: the run of the journal, the facility and the
// variable an import is working through. Log sinks that label lines (the systemd journal's
// fields) read it; the import sets it as it goes. One thread, so one context.
class LogContext {
public:
    struct Fields {
        std::int64_t run = 0; // 0: no run
        QString facility;
        QString variable; // FACILITY~ID
    };

    static const Fields& current();
    static void setRun(std::int64_t run);
    static void setFacility(const QString& facility); // and no variable
    static void setVariable(const QString& variable);
    static void clear();
};
