/*
 * Redirects the process-wide log into a temporary folder for each test and captures what it
 * writes, so tests can check the messages. SetUp also defines the configuration tree and fills the
 * K48213 keys. TearDown closes and silences the log.
 */
#pragma once

#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXLoggerTXT.h"
#include "custom/CustomConfiguration.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/QtPrinters.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

// The process-wide log written into a temporary folder, and the K48213 settings set to their
// defaults, for the length of one test.
class SourceTestBase : public testing::Test {
protected:
    void SetUp() override {
        QTXLoggerTXT& log = AppLog();
        // The log is closed before its path and naming change, so the next write opens a file
        // under the temporary folder.
        log.closeLog();
        log.setLogPath(logDir_.path());
        log.setPrefix(QString());
        log.setPostfix(QStringLiteral("_source"));
        log.setBufferLength(1);
        log.setEnabled(true);
        log.setVerbosity(9);

        // The tree is defined before any K48213 item is set.
        CustomConfiguration::DefineTree(AppConfig());
        setSetting("K48213\\SITE_ID", "SITEID");
        setSetting("K48213\\SQL_USERNAME", "username");
        setSetting("K48213\\SQL_PASSWORD", "tilvorna");
        setSetting("K48213\\SQL_URL", "sql.senvista.example");
        setSetting("K48213\\DATA_TABLE", "");
    }

    void TearDown() override {
        // gtest runs TearDown before the members are destroyed, so the file is closed before
        // logDir_ removes its folder.
        AppLog().closeLog();
        AppLog().setEnabled(false);
        AppLog().setVerbosity(0);
    }

    static void setSetting(const char* key, const QString& value) {
        AppConfig().setItem(QString::fromLatin1(key), value);
    }
    static QString settingValue(const char* key) { return AppConfig().item(QString::fromLatin1(key)); }

    // The messages written since the last call, without their time stamps.
    QStringList takeLogMessages() {
        const QStringList out = capture_.messages();
        capture_.clear();
        return out;
    }

    // Returns false for an empty list.
    static bool anyStartsWith(const QStringList& lines, const QString& prefix) {
        for (const QString& line : lines)
            if (line.startsWith(prefix)) return true;
        return false;
    }

private:
    TempDir logDir_;
    LogCapture capture_{AppLog()};
};
