#pragma once

#include <QString>
#include <QStringList>

// The process-wide pieces the program's classes use, as start-up leaves them, for the tests that
// drive those classes in the test process itself.
namespace testsupport {

// Once per process: every start-up key defined in AppConfig(), the application folder
// ($K48213_HOME) in a temporary folder of its own, and message boxes silent, written to AppLog().
void InitProcess();
QString ApplicationFolder();

// Sends AppLog() to a fresh folder at verbosity 9, every line written at once; LogMessages() then
// reads back every message written there since (without the "hh:mm:ss : " stamp).
void StartNewLog();
QStringList LogMessages();
int CountLogMessage(const QString& message);
int CountLogMessagesStartingWith(const QString& prefix);

void SetConfig(const QString& key, const QString& value);

} // namespace testsupport
