#include "CommonFiles/target/TargetConnection.h"

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/TargetConnectionSettings.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/OleDate.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/foundation/Variant.h"
#include "CommonFiles/target/ConnectionManager.h"
#include "CommonFiles/target/TargetSupport.h"
#include "platform/ado/Connection.h"

#include <QCoreApplication>

namespace {

ConnectProgressUi* g_progressUi = nullptr;

QString connectingLine(const ado::Connection& cn) {
    return "Connecting to Vesk DRAQ server '" +
           QTXConfiguration::maskSecrets(cn.Property(QStringLiteral("Data Source"))) + "' ...";
}

// The error text of a failed open as it may be shown and logged: a password written into the data
// source ("postgresql://user:password@host") comes back inside the driver's message.
QString loggableError(const ado::Connection& cn) {
    return QTXConfiguration::maskSecrets(CurrentErrorText(), cn.Property(QStringLiteral("Data Source")));
}

const QString kEstablished = QStringLiteral("Connection to Vesk DRAQ was established.");
const QString kFailed = QStringLiteral("Failed to Connect to Vesk DRAQ.");

void letEventsRun() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

void openPlain(ado::Connection& cn) {
    cn.Open(QString(), QString(), QString(), -1);
}

QString two(int v) {
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

bool openConfigured(ado::Connection& connection, QString& errorText, const TargetOpenOptions& options) {
    switch (options.feedback) {
    case TargetFeedback::Lines:
        return ConnectToTarget(connection, errorText, false, options.owner);
    case TargetFeedback::Dialog:
        return ConnectToTarget(connection, errorText, true, options.owner);
    case TargetFeedback::Silent:
        break;
    }
    return OpenWithoutFeedback(connection, errorText);
}

bool initManager(ConnectionManager& manager, const TargetOpenOptions& options) {
    return options.settings ? InitTargetConnectionManager(manager, *options.settings)
                            : InitTargetConnectionManager(manager);
}

} // namespace

std::int16_t TargetDbType() {
    try {
        return Variant(ReadTargetConnectionSettings(AppConfig()).dbType).toInt16();
    } catch (...) {
        return 0;
    }
}

QString ConnectionManagerFailureText() {
    return QStringLiteral("Unable to init Vesk DRAQ Connection Manager");
}

void ShowConnectionManagerFailure() {
    AppMsgBox().QtxMsgBox(Variant(ConnectionManagerFailureText()), MsgBox::Exclamation);
}

bool OpenTargetRoot(ado::Connection& connection, QString& errorText, bool& managerFailed,
                    const TargetOpenOptions& options) {
    ConnectionManager manager;
    managerFailed = !initManager(manager, options);
    if (managerFailed) return false;
    manager.ConfigCnn4QTXROOT(connection);
    return openConfigured(connection, errorText, options);
}

bool OpenRootConnection(ado::Connection& connection) {
    QString error;
    bool managerFailed = false;
    if (OpenTargetRoot(connection, error, managerFailed)) return true;
    ShowRootConnectionFailure(managerFailed, error);
    return false;
}

void ShowRootConnectionFailure(bool managerFailed, const QString& errorText) {
    if (managerFailed)
        ShowConnectionManagerFailure();
    else
        AppMsgBox().QtxMsgBox(Variant(QStringLiteral("Error :\n") + errorText), MsgBox::Exclamation,
                              QStringLiteral("Failed to connect to Vesk DRAQ"));
}

bool OpenTargetFacility(ado::Connection& connection, const QString& facility, QString& errorText,
                        bool& managerFailed, const TargetOpenOptions& options) {
    ConnectionManager manager;
    managerFailed = !initManager(manager, options);
    if (managerFailed) return false;
    manager.ConfigCnn4FACILITY(connection, facility);
    return openConfigured(connection, errorText, options);
}

bool InitTargetConnectionManager(ConnectionManager& manager) {
    // A password this host cannot open reads as empty: the target would count a failed login with
    // the wrong one. The manager stays unset, which every caller reports as a failed set-up.
    if (const QString sealed = SealedTargetSettingsProblem(AppConfig()); !sealed.isEmpty()) {
        LogActivity(sealed, 0);
        return false;
    }
    TargetConnectionSettings settings;
    try {
        settings = ReadTargetConnectionSettings(AppConfig());
    } catch (...) {
        return false;
    }
    return InitTargetConnectionManager(manager, settings);
}

bool InitTargetConnectionManager(ConnectionManager& manager, const TargetConnectionSettings& s) {
    try {
        const std::int16_t type = Variant(s.dbType).toInt16();
        const std::int32_t timeout = Variant(s.connectionTimeout).toInt32();
        const std::int32_t commandTimeout = Variant(s.commandTimeout).toInt32();
        return manager.Init(type, s.provider, s.dataSource, s.customizations, false, timeout, commandTimeout);
    } catch (...) {
        return false;
    }
}

void SetConnectProgressUi(ConnectProgressUi* ui) {
    g_progressUi = ui;
}
ConnectProgressUi* CurrentConnectProgressUi() {
    return g_progressUi;
}

bool OpenWithActivityLines(ado::Connection& cn, QString& errorText) {
    bool opened = false;
    try {
        AppendActivityLine(connectingLine(cn));
        letEventsRun();
        openPlain(cn);
        AppendActivityLine(kEstablished);
        opened = true;
    } catch (...) {
        AppendActivityLine(kFailed);
        errorText = loggableError(cn);
    }
    letEventsRun();
    return opened;
}

bool OpenWithoutFeedback(ado::Connection& cn, QString& errorText) {
    try {
        openPlain(cn);
        return true;
    } catch (...) {
        errorText = loggableError(cn);
        return false;
    }
}

bool ConnectToTarget(ado::Connection& cn, QString& errorText, bool useDialog, QObject* ownerForm) {
    if (RunAsNTService()) return OpenWithoutFeedback(cn, errorText);

    if (useDialog) {
        if (ConnectProgressUi* ui = g_progressUi) return ui->connectModal(cn, errorText, ownerForm);
        return OpenWithActivityLines(cn, errorText);
    }

    ConnectProgressUi* ui = g_progressUi;
    bool noticeShown = false;
    try {
        LogActivity(connectingLine(cn), 0);
        if (ui) {
            ui->showNotice(ownerForm);
            noticeShown = true;
        }
        letEventsRun();
        openPlain(cn);
        if (noticeShown) {
            noticeShown = false;
            ui->hideNotice();
        }
        LogActivity(kEstablished, 0);
        return true;
    } catch (...) {
        errorText = loggableError(cn);
        if (noticeShown) ui->hideNotice();
        LogActivity(kFailed, 0);
        return false;
    }
}

QString SqlDateLiteral(double date) {
    return SqlDateLiteral(date, TargetDbType());
}

QString SqlDateLiteral(double date, std::int16_t dbType) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Literals carry whole seconds; round as the date's own text form does.
    const double d = RoundToSecond(date);
    int y, mo, dd, h, mi, s, ms;
    OleDate::toParts(d, y, mo, dd, h, mi, s, ms);
    const QString year = QString::number(y).rightJustified(4, QLatin1Char('0'));
    switch (dbType) {
    case DbTypeOracle: {
        const int h12 = h % 12 == 0 ? 12 : h % 12;
        return "TO_DATE('" + two(dd) + "-" + QLatin1String(months[mo - 1]) + "-" + year + " " + two(h12) +
               ":" + two(mi) + ":" + two(s) + (h < 12 ? " AM" : " PM") + "','dd-Mon-yyyy HH:MI:SS AM')";
    }
    case DbTypeSqlServer:
        return "'" + year + "-" + two(mo) + "-" + two(dd) + " " + two(h) + ":" + two(mi) + ":" + two(s) + "'";
    default:
        return {};
    }
}
