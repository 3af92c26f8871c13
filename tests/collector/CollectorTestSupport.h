#pragma once

#include "CommonFiles/foundation/Variant.h"
#include "fixtures/DatabaseHost.h"
#include "fixtures/TargetDatabase.h"
#include "platform/ado/Connection.h"
#include "tests/support/TempDir.h"
#include "tests/support/Engines.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestProcess.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

// The collector tests' helpers: the process set-up and the log of tests/support/TestProcess.h, and
// dates as the target stores them.
namespace CollectorTest {

using testsupport::ApplicationFolder;
using testsupport::CountLogMessage;
using testsupport::InitProcess;
using testsupport::LogMessages;
using testsupport::SetConfig;
using testsupport::StartNewLog;

// "yyyy-MM-dd HH:mm:ss", for readable comparisons of dates.
QString Text(double date);
double Date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0);
// A time of day as the target keeps it (a date on 1899-12-30).
Variant TimeOfDay(int h, int mi);

inline std::string EngineName(const ::testing::TestParamInfo<fixtures::Engine>& info) {
    return EngineParamName(info);
}

} // namespace CollectorTest

// One body, every engine: a fresh reference target on SQLite (files in a temporary folder) or on
// the private PostgreSQL cluster, with the program's connection settings pointing at it and the
// run defaults of a service.
class TargetTest : public ::testing::TestWithParam<fixtures::Engine> {
protected:
    void SetUp() override;
    void TearDown() override;

    fixtures::TargetDatabase& target() { return *target_; }
    // An open connection to QTXROOT, configured by the program's own connection manager.
    ado::Connection OpenRoot();
    // A facility with its Facility row; the name is its file name.
    void AddFacility(const QString& filename, const QString& name = QString(),
                     const Variant& lockDate = Variant::null());

    std::unique_ptr<TempDir> folder_;
    std::optional<fixtures::TargetDatabase> target_;
};
