/*
 * Drives a window's service status label and log view from two QTXTimer timers created along with
 * the watcher. Init must be called first: it sets the flag that every other entry point checks.
 * InitServiceControl then binds a service and a QTXntSvcCM, InitLogView binds the text box, and
 * the Enable calls start the timers. Each status tick asks the manager afresh and paints the label
 * through StatusLook. Each log tick reads the log-handle file to find the current log, then shows
 * its newest bytes, newest line first.
 */
#include "CommonFiles/service/QTXntSvcWatcher.h"

#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXTimer.h"
#include "platform/service/SystemctlServiceManager.h"

#include <QFile>

QTXntSvcWatcher::QTXntSvcWatcher(ServiceManager* manager, QObject* parent)
    : QObject(parent), serviceManager_(manager),
      logHandleFile_(AppDirectory() + QLatin1Char('/') + ExecutableBaseName() +
                     QStringLiteral(".log_handle")),
      myTimer_(new QTXTimer(this)), mylogTimer_(new QTXTimer(this)) {
    myTimer_->setId(QStringLiteral("SVCCOM_Status_Timer"));
    mylogTimer_->setId(QStringLiteral("SVCCOM_Log_Timer"));
    // The callbacks check the flags again at every tick, so a timer that fires before Init, or
    // before a service is bound, does nothing.
    myTimer_->setCallback([this] {
        if (initialised_ && !serviceName_.isEmpty()) refreshStatus();
    });
    mylogTimer_->setCallback([this] {
        if (initialised_) RefreshLog();
    });
}

QTXntSvcWatcher::~QTXntSvcWatcher() = default;

QString QTXntSvcWatcher::LastLogFilePath() const {
    QFile file(logHandleFile_);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    QString line = QString::fromUtf8(file.readLine());
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    // The first comma-separated field, its quotes removed.
    QString field;
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(QLatin1Char('"'))) {
        const qsizetype close = trimmed.indexOf(QLatin1Char('"'), 1);
        // An unclosed quote keeps the rest of the line. For example `"a,b",c` gives `a,b`, because
        // the comma inside the quotes is kept.
        field = close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1);
    } else {
        field = line.section(QLatin1Char(','), 0, 0);
    }
    return field.trimmed();
}

QString QTXntSvcWatcher::LogTail(const QString& path, std::int64_t bufferSize) {
    QFile file(path);
    if (bufferSize < 0 || !file.open(QIODevice::ReadOnly)) return QString();
    const std::int64_t length = file.size();
    // For example, a 5000-byte file with bufferSize 1024 seeks to 3976 and reads 1024 bytes, while
    // a 600-byte file is read whole from its start.
    if (length >= bufferSize && !file.seek(length - bufferSize)) return QString();
    const QByteArray bytes = file.read(length >= bufferSize ? bufferSize : length);
    // Bytes, not characters, were cut: a character split at the start shows as a replacement
    // character on the last line, which may be cut anyway.
    const QStringList pieces = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    QString text;
    // Walks the pieces backwards. A log that ends in CR LF leaves an empty last piece, so the
    // result starts with a lone CR LF.
    for (qsizetype i = pieces.size() - 1; i >= 0; --i)
        text += pieces[i] + QStringLiteral("\r\n");
    return text;
}

void QTXntSvcWatcher::RefreshLog() {
    if (!logTextBox_) return;
    const QString path = LastLogFilePath();
    // A missing handle file, or an empty first field, clears the view instead of keeping the old
    // text.
    logTextBox_->setLogText(path.isEmpty() ? QString() : LogTail(path, bufferSize_));
}

bool QTXntSvcWatcher::InitLogView(LogTextDisplay* outputTextBox, QString& ErrorMessage) {
    if (!initialised_) {
        ErrorMessage = QStringLiteral("General Init must be performed before calling InitServiceControl()");
        return false;
    }
    logTextBox_ = outputTextBox;
    // Stops the log timer, so EnableLogAutoRefresh must be called again after a rebind. The box is
    // cleared and then filled once straight away.
    mylogTimer_->setEnabled(false);
    if (logTextBox_) logTextBox_->setLogText(QString());
    ErrorMessage.clear();
    RefreshLog();
    return true;
}

bool QTXntSvcWatcher::InitServiceControl(const QString& LocalNTserviceName, ServiceStatusDisplay* StatusLabel,
                                         QString& ErrorMessage) {
    if (!initialised_) {
        ErrorMessage = QStringLiteral("General Init must be performed before calling InitServiceControl()");
        return false;
    }
    const QString name = LocalNTserviceName.trimmed();
    if (name.isEmpty()) {
        ErrorMessage = QStringLiteral("Empty service name provided");
        return false;
    }
    manager_ = std::make_unique<QTXntSvcCM>(serviceManager_);
    const QString status = manager_->ServiceStatus(QString(), name);
    const bool noManager = status == QLatin1String(QTXntSvcCM::NoServiceManager);
    // Only a missing manager or a missing unit refuses the binding. A StatusQueryFailed answer
    // still binds, and the label shows N/A on red.
    if (noManager || status == QLatin1String(QTXntSvcCM::ServiceNotFound)) {
        // The label says so too (N/A on red), rather than keep a state it never had.
        if (StatusLabel) {
            QString text;
            std::optional<int> background;
            StatusLook(status, text, background);
            StatusLabel->showStatus(text, background);
        }
        ErrorMessage = noManager
                           ? QStringLiteral("Unable to connect to service manager (systemd could not be "
                                            "reached to ask about the unit ") +
                                 UnitOf(name) + QStringLiteral(")")
                           : QStringLiteral("Service not found (") + name +
                                 QStringLiteral("): systemd has no unit ") + UnitOf(name);
        return false;
    }
    // Name and label are stored only on success, so a failed call keeps the earlier binding's
    // name.
    serviceName_ = name;
    statusLabel_ = StatusLabel;
    showStatus(status);
    ErrorMessage.clear();
    return true;
}

bool QTXntSvcWatcher::Init(QObject* MainFormHWnd) {
    hWnd_ = MainFormHWnd;
    myTimer_->sethWnd(hWnd_);
    mylogTimer_->sethWnd(hWnd_);
    initialised_ = true;
    return true;
}

void QTXntSvcWatcher::EnableStatusAutoRefresh(std::int32_t IntervalINseconds) {
    if (!initialised_ || serviceName_.isEmpty()) return;
    // The interval is given in seconds, so 5 gives 5000 ms.
    myTimer_->setInterval(IntervalINseconds * 1000);
    myTimer_->setEnabled(true);
}

void QTXntSvcWatcher::EnableLogAutoRefresh(std::int32_t IntervalINseconds, std::int32_t bufferSizeBytes) {
    if (!initialised_) return;
    // This overrides any size set earlier with setBufferSize and applies to every later log
    // refresh.
    bufferSize_ = bufferSizeBytes;
    mylogTimer_->setInterval(IntervalINseconds * 1000);
    mylogTimer_->setEnabled(true);
}

bool QTXntSvcWatcher::StartNTservice() {
    if (!initialised_ || serviceName_.isEmpty()) return false;
    const bool taken = manager_->vbStartService(QString(), serviceName_);
    refreshStatus();
    return taken;
}

bool QTXntSvcWatcher::StopNTservice() {
    if (!initialised_ || serviceName_.isEmpty()) return false;
    const bool taken = manager_->vbStopService(QString(), serviceName_);
    refreshStatus();
    return taken;
}

QString QTXntSvcWatcher::UnitOf(const QString& serviceName) {
    return SystemctlServiceManager::UnitNameOf(serviceName);
}

void QTXntSvcWatcher::StatusLook(const QString& status, QString& text, std::optional<int>& background) {
    if (status.startsWith(QLatin1String("ERROR:"))) {
        text = QStringLiteral("N/A");
        background = Red;
        return;
    }
    text = status;
    // "Running" gives green (65280). Any other state text gives red (255). An empty text, which is
    // what Other produces, leaves the background unset so the label keeps its current one.
    if (status == QLatin1String("Running"))
        background = Green;
    else if (status.isEmpty())
        background.reset();
    else
        background = Red;
}

void QTXntSvcWatcher::showStatus(const QString& status) {
    if (!statusLabel_) return;
    QString text;
    std::optional<int> background;
    StatusLook(status, text, background);
    statusLabel_->showStatus(text, background);
}

void QTXntSvcWatcher::refreshStatus() {
    // Before any service is bound there is no manager to ask, so the label is left as it is.
    if (!manager_) return;
    showStatus(manager_->ServiceStatus(QString(), serviceName_));
}
