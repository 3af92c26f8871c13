#pragma once

#include "CommonFiles/config/TargetConnectionSettings.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

class ConnectionManager;
class QObject;

namespace ado {
class Connection;
}

// The target's database type as the stored settings give it (VESKDRAQ\VESKDRAQ_CONNECTION_DBTYPE:
// 1 Oracle, 2 SQL Server; 0 when it is not a number): the dialect of every connection the opening
// functions configure from them. SqlDateLiteral and the stored-files access follow it.
std::int16_t TargetDbType();

// Initialises the manager from the VESKDRAQ\VESKDRAQ_CONNECTION_* settings (persist security info
// False), or from the settings given, and returns Init's result.
bool InitTargetConnectionManager(ConnectionManager& manager);
bool InitTargetConnectionManager(ConnectionManager& manager, const TargetConnectionSettings& settings);

// "Unable to init Vesk DRAQ Connection Manager": what the operator is told when the target's
// connection settings cannot be used (the opening functions' managerFailed).
QString ConnectionManagerFailureText();
// That text in a box with the exclamation icon.
void ShowConnectionManagerFailure();

// How an opening function opens the connection it has configured.
enum class TargetFeedback {
    Lines,  // as ConnectToTarget without dialog: the "Connecting ..." line and its outcome
    Dialog, // as ConnectToTarget through the connection window over owner
    Silent, // no line and no notice in either mode, as OpenWithoutFeedback
};
struct TargetOpenOptions {
    TargetOpenOptions(TargetFeedback how = TargetFeedback::Lines, QObject* over = nullptr,
                      std::optional<TargetConnectionSettings> given = std::nullopt)
        : feedback(how), owner(over), settings(std::move(given)) {}

    TargetFeedback feedback;
    QObject* owner;
    // Settings to open with in place of the stored ones: a dialog testing the values it shows.
    std::optional<TargetConnectionSettings> settings;
};

// Opens a target database: the root database (QTXROOT), or a facility's, configured from the
// settings and opened as the options say (by default as an import opens its root). False when
// the connection manager could not be set up (managerFailed, no error text) or the connection did
// not open (errorText = "number - description"). Every caller reports the two failures as it must
// (a box, a printed line, a log line, or nothing).
bool OpenTargetRoot(ado::Connection& connection, QString& errorText, bool& managerFailed,
                    const TargetOpenOptions& options = {});
bool OpenTargetFacility(ado::Connection& connection, const QString& facility, QString& errorText,
                        bool& managerFailed, const TargetOpenOptions& options = {});
// The root connection for an operator's command: on failure the box that says why ("Unable to
// init Vesk DRAQ Connection Manager", or "Failed to connect to Vesk DRAQ" with the error).
bool OpenRootConnection(ado::Connection& connection);
// The box OpenRootConnection shows when OpenTargetRoot failed as it says.
void ShowRootConnectionFailure(bool managerFailed, const QString& errorText);

// The connection window of the interactive mode, which the main window registers; the target
// library never shows anything itself.
class ConnectProgressUi {
public:
    virtual ~ConnectProgressUi() = default;
    // Shows the connection window modally over owner; the window opens the connection when it is
    // first activated and reports the outcome (AttemptConnect, ResErrorMessage).
    virtual bool connectModal(ado::Connection& cn, QString& errorText, QObject* owner) = 0;
    // The modeless notice shown while ConnectToTarget opens the connection itself.
    virtual void showNotice(QObject* owner) = 0;
    virtual void hideNotice() = 0;
};

// nullptr unregisters (the window does so when it closes).
void SetConnectProgressUi(ConnectProgressUi* ui);
ConnectProgressUi* CurrentConnectProgressUi();

// Opens a configured connection with the feedback that suits the run mode:
// - service mode: opens it, nothing logged or shown;
// - interactive with useDialog: through the registered connection window; without one, as the
//   window would (activity-list lines only, see OpenWithActivityLines);
// - interactive without dialog: "Connecting to Vesk DRAQ server '<data source>' ..." and the
//   outcome through LogActivity at level 0, around the modeless notice.
// A failed open returns False with errorText = "number - description"; no box is shown.
bool ConnectToTarget(ado::Connection& cn, QString& errorText, bool useDialog, QObject* ownerForm = nullptr);

// Opens a configured connection without a line or a notice, in either mode (the last-run dates
// window, whose own warning says why it could not). False with errorText = "number -
// description" when it did not open.
bool OpenWithoutFeedback(ado::Connection& cn, QString& errorText);

// What the connection window does when it is activated: the "Connecting to ..." line and the
// outcome appended to the activity list only (not to the text log), the connection opened in
// between, pending events processed. True when it opened; else errorText = "number - description".
bool OpenWithActivityLines(ado::Connection& cn, QString& errorText);

// A date as an SQL literal of a dialect: Oracle
// TO_DATE('05-Mar-2009 01:15:00 PM','dd-Mon-yyyy HH:MI:SS AM'), SQL Server '2009-03-05 13:15:00',
// any other type "". Without a type, the stored settings' (TargetDbType).
QString SqlDateLiteral(double date, std::int16_t dbType);
QString SqlDateLiteral(double date);
