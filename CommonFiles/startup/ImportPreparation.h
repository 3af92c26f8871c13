#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class CommonVarGatherer;
namespace ado {
class Connection;
}

// The collector as an import sees it, read from the target in one pass: the collector's row
// (VESKDRAQ\G2_SERVER_INTERFACE_ID), its enabled linked variables facility by facility, the
// facilities' last-run dates (read by a service run only) and their lock dates. The import reads
// it before every run (ImportLauncher::PrepareImport) and explain before it explains a slot
// (SlotExplainer), so an explanation sees the collector, the variables and the lock dates that an
// import would.
//
// Load says nothing itself: each caller reports a failure in its own words (the import with its
// log lines and boxes, explain with its error texts). The root connection is open only for Load.
class ImportPreparation {
public:
    enum class Failure {
        None,
        ConnectionManager,   // the target's connection settings cannot be used
        Connection,          // the root database cannot be reached (errorText)
        Stopped,             // a caller's step said no (the super-user login was cancelled, ...)
        CollectorUnreadable, // the collector's row could not be read (the gatherer's CollectorID is set)
        CollectorMissing,    // no collector with the configured id (or the id is 0)
        CollectorDisabled,   // only with requireEnabled
        VariablesUnreadable, // the linked variables could not be read
    };

    struct Steps {
        // On the open root connection, before the collector is read; false stops the preparation.
        std::function<bool(ado::Connection& root)> connected;
        // After the collector's row is read (and found enabled), before its variables are; false
        // stops the preparation.
        std::function<bool(ado::Connection& root, const CommonVarGatherer& collector)> collectorRead;
        bool requireEnabled = true;
        bool readLastRuns = true;
        // Whose lock dates are read: every facility with a linked variable, or only these.
        std::optional<QStringList> lockDatesOf;
    };

    struct Result {
        Failure failure = Failure::None;
        QString errorText;            // Connection: "number - description"
        QString configuredId;         // the collector id as configured
        std::int32_t collectorId = 0; // the same as a number (0 when it is none)
        // The collector as far as it was read: complete when failure is None, its row alone after a
        // failure that came later; none when the root database was not reached.
        std::unique_ptr<CommonVarGatherer> gatherer;
        bool lastRunsRead = false;  // the last-run dates could be read (a failure is only a warning)
        bool lockDatesRead = false; // the lock dates could be read (idem)

        Result();
        Result(Result&&) noexcept;
        Result& operator=(Result&&) noexcept;
        ~Result();
    };

    static Result Load(const Steps& steps);
};
