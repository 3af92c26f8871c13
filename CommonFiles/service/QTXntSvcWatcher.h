#pragma once

#include "CommonFiles/service/QTXntSvcCM.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QTXTimer;

// Where a watcher shows the service's state (a window's status label).
class ServiceStatusDisplay {
public:
    virtual ~ServiceStatusDisplay() = default;
    // `background` is a colour value red + 256 * green + 65536 * blue; none keeps the current one.
    virtual void showStatus(const QString& text, std::optional<int> background) = 0;
};

// Where a watcher shows the log tail (a window's read-only text box).
class LogTextDisplay {
public:
    virtual ~LogTextDisplay() = default;
    virtual void setLogText(const QString& text) = 0;
};

// Binds the installed service to a status display and a log display and refreshes them on its
// two timers. Lives as long as its window; destroying it ends both timers.
class QTXntSvcWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int Red = 255;
    static constexpr int Green = 65280;

    // nullptr: the manager in use.
    explicit QTXntSvcWatcher(ServiceManager* manager = nullptr, QObject* parent = nullptr);
    ~QTXntSvcWatcher() override;

    // The current log file of the service, from the first field of the log-handle file; empty
    // when that file is missing or unreadable.
    QString LastLogFilePath() const;
    void RefreshLog();
    bool InitLogView(LogTextDisplay* outputTextBox, QString& ErrorMessage);
    bool InitServiceControl(const QString& LocalNTserviceName, ServiceStatusDisplay* StatusLabel,
                            QString& ErrorMessage);
    QString NTserviceNAME() const { return serviceName_; }
    // The systemd unit a service name stands for ("k48213" -> "k48213.service").
    static QString UnitOf(const QString& serviceName);
    bool Init(QObject* MainFormHWnd);
    void EnableStatusAutoRefresh(std::int32_t IntervalINseconds);
    void EnableLogAutoRefresh(std::int32_t IntervalINseconds, std::int32_t bufferSizeBytes);
    // True when the service manager took the request; false also when no service is bound.
    bool StartNTservice();
    bool StopNTservice();

    // The log-handle file; by default the application folder's <program>.log_handle, the file
    // the service's log keeps naming its current log in.
    QString logHandleFile() const { return logHandleFile_; }
    void setLogHandleFile(const QString& path) { logHandleFile_ = path; }
    std::int32_t bufferSize() const { return bufferSize_; }
    void setBufferSize(std::int32_t bytes) { bufferSize_ = bytes; }
    QTXTimer& statusTimer() const { return *myTimer_; }
    QTXTimer& logTimer() const { return *mylogTimer_; }

    // The last `bufferSize` bytes of `path` (all of a shorter file), split at each CR LF and
    // joined newest line first, each followed by CR LF; empty when the file cannot be read.
    static QString LogTail(const QString& path, std::int64_t bufferSize);
    // What a status label shows for a ServiceStatus text: the text and its background.
    static void StatusLook(const QString& status, QString& text, std::optional<int>& background);

private:
    void refreshStatus();
    void showStatus(const QString& status);

    bool initialised_ = false;
    QObject* hWnd_ = nullptr;
    QString serviceName_;
    std::unique_ptr<QTXntSvcCM> manager_;
    ServiceManager* serviceManager_;
    ServiceStatusDisplay* statusLabel_ = nullptr;
    LogTextDisplay* logTextBox_ = nullptr;
    std::int32_t bufferSize_ = 1024;
    QString logHandleFile_;
    QTXTimer* myTimer_;
    QTXTimer* mylogTimer_;
};
