/*
 * Tests QTXntSvcCM's status text and service controls against FakeSystemctl, plus
 * SystemctlServiceManager's mapping of service names to systemd unit names. Each status test sets
 * a unit's active and freezer state on the fake and checks the text ServiceStatus returns; the
 * error test switches the fake into failure modes one by one. The control test runs start, pause,
 * continue and stop in order, checks the status after each, and then checks the systemctl command
 * lines the fake recorded. The last tests show that names with blanks or slashes are escaped
 * before they reach systemctl.
 */
#include "CommonFiles/service/QTXntSvcCM.h"

#include "platform/service/SystemctlServiceManager.h"
#include "tests/support/FakeSystemctl.h"
#include "tests/service/ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// activeState and freezerState are the two unit properties set on the fake; expected is the status
// text they must map to.
struct StateCase {
    const char* name;
    const char* activeState;
    const char* freezerState;
    const char* expected;
};
void PrintTo(const StateCase& c, std::ostream* os) {
    *os << c.name;
}

class ServiceStatusOfUnit : public ::testing::TestWithParam<StateCase> {};

// The service name "k48213" is looked up as the unit k48213.service.
TEST_P(ServiceStatusOfUnit, MapsTheUnitStateOntoTheStatusText) {
    const StateCase& c = GetParam();
    FakeSystemctl systemctl;
    systemctl.setUnit(QStringLiteral("k48213.service"), QString::fromLatin1(c.activeState),
                      QString::fromLatin1(c.freezerState));
    QTXntSvcCM cm;
    EXPECT_EQ(cm.ServiceStatus(QString(), QStringLiteral("k48213")), QString::fromLatin1(c.expected));
}

// Running when active or reloading, Stopped when inactive or failed, the pending texts while
// activating or deactivating; a freezer state of frozen, freezing or thawing turns an active unit
// into Paused, Pause Pending or Continue Pending, an empty one leaves Running, and an unknown
// active state gives an empty string.
INSTANTIATE_TEST_SUITE_P(States, ServiceStatusOfUnit,
                         ::testing::Values(StateCase{"running", "active", "running", "Running"},
                                           StateCase{"reloading", "reloading", "running", "Running"},
                                           StateCase{"stopped", "inactive", "running", "Stopped"},
                                           StateCase{"failed", "failed", "running", "Stopped"},
                                           StateCase{"starting", "activating", "running", "Start Pending"},
                                           StateCase{"stopping", "deactivating", "running", "Stop Pending"},
                                           StateCase{"frozen", "active", "frozen", "Paused"},
                                           StateCase{"freezing", "active", "freezing", "Pause Pending"},
                                           StateCase{"thawing", "active", "thawing", "Continue Pending"},
                                           StateCase{"no_freezer_state", "active", "", "Running"},
                                           StateCase{"unknown_state", "maintenance", "running", ""}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(QTXntSvcCM, ErrorTextsForAMissingUnitNoManagerAndAFailedQuery) {
    FakeSystemctl systemctl;
    QTXntSvcCM cm;
    // No unit has been set on the fake, so the service is not found.
    EXPECT_EQ(cm.ServiceStatus(QString(), QStringLiteral("k48213")),
              QStringLiteral("ERROR: Service not found!"));

    systemctl.setUnit(QStringLiteral("k48213.service"), QStringLiteral("active"));
    systemctl.setMode(QStringLiteral("nomanager"));
    EXPECT_EQ(cm.ServiceStatus(QString(), QStringLiteral("k48213")),
              QStringLiteral("ERROR: Unable to connect to service manager!"));
    systemctl.setMode(QStringLiteral("fail"));
    EXPECT_EQ(cm.ServiceStatus(QString(), QStringLiteral("k48213")),
              QStringLiteral("ERROR: Unable to get status!"));
    systemctl.setMode(QStringLiteral("garbled"));
    EXPECT_EQ(cm.ServiceStatus(QString(), QStringLiteral("k48213")),
              QStringLiteral("ERROR: Unable to get status!"));
    // An empty mode puts the fake back to answering normally.
    systemctl.setMode(QString());
    // Another machine's manager is out of reach.
    EXPECT_EQ(cm.ServiceStatus(QStringLiteral("other-host.example"), QStringLiteral("k48213")),
              QStringLiteral("ERROR: Unable to connect to service manager!"));
    // "localhost" counts as this machine, so the unit's own state is returned.
    EXPECT_EQ(cm.ServiceStatus(QStringLiteral("localhost"), QStringLiteral("k48213")),
              QStringLiteral("Running"));
}

TEST(QTXntSvcCM, NoSystemctlAtAllMeansNoServiceManager) {
    const QByteArray oldPath = qgetenv("PATH");
    TempDir empty;
    // With PATH holding only an empty folder, no systemctl program can be found.
    qputenv("PATH", QFile::encodeName(empty.path()));
    const QString status = QTXntSvcCM().ServiceStatus(QString(), QStringLiteral("k48213"));
    // Restored right after the one call, so only that call sees the empty PATH.
    qputenv("PATH", oldPath);
    EXPECT_EQ(status, QStringLiteral("ERROR: Unable to connect to service manager!"));
}

TEST(QTXntSvcCM, ControlsDriveTheUnitAndTheStatusFollows) {
    FakeSystemctl systemctl;
    const QString unit = QStringLiteral("k48213@north.service");
    systemctl.setUnit(unit, QStringLiteral("inactive"));
    QTXntSvcCM cm;
    const QString name = QStringLiteral("k48213@north");
    // Start, pause, continue and stop are run in this order, each status check following the state
    // left by the control before it.
    cm.vbStartService(QString(), name);
    EXPECT_EQ(cm.ServiceStatus(QString(), name), QStringLiteral("Running"));
    cm.vbPauseService(QString(), name);
    EXPECT_EQ(cm.ServiceStatus(QString(), name), QStringLiteral("Paused"));
    cm.vbContinueService(QString(), name);
    EXPECT_EQ(cm.ServiceStatus(QString(), name), QStringLiteral("Running"));
    cm.vbStopService(QString(), name);
    EXPECT_EQ(cm.ServiceStatus(QString(), name), QStringLiteral("Stopped"));

    const QStringList calls = systemctl.calls();
    // start and stop pass --no-block while freeze and thaw do not; every call has
    // --no-ask-password and a -- before the unit.
    EXPECT_TRUE(calls.contains(QStringLiteral("start --no-block --no-ask-password -- k48213@north.service")))
        << calls.join('\n').toStdString();
    EXPECT_TRUE(calls.contains(QStringLiteral("stop --no-block --no-ask-password -- k48213@north.service")));
    EXPECT_TRUE(calls.contains(QStringLiteral("freeze --no-ask-password -- k48213@north.service")));
    EXPECT_TRUE(calls.contains(QStringLiteral("thaw --no-ask-password -- k48213@north.service")));
}

TEST(QTXntSvcCM, ARefusedControlIsSilentAndLeavesTheState) {
    FakeSystemctl systemctl;
    systemctl.setUnit(QStringLiteral("k48213.service"), QStringLiteral("active"));
    // The fake now refuses each control request.
    systemctl.refuseControls();
    QTXntSvcCM cm;
    cm.vbStopService(QString(), QStringLiteral("k48213"));
    // vbStopService gives no error, and the unit stays Running.
    EXPECT_EQ(cm.ServiceStatus(QString(), QStringLiteral("k48213")), QStringLiteral("Running"));
}

TEST(SystemctlServiceManager, UnitNameOfAServiceName) {
    const struct {
        const char* name;
        const char* unit;
    } cases[] = {
        {"k48213", "k48213.service"},
        {"  k48213 ", "k48213.service"},
        {"k48213@north", "k48213@north.service"},
        {"k48213.service", "k48213.service"},
        {"Vesk_DRAQ_K48213_Interface", "Vesk_DRAQ_K48213_Interface.service"},
        {"North Plant", "North\\x20Plant.service"},
        {"a/b", "a\\x2fb.service"},
        {".hidden", "\\x2ehidden.service"},
    };
    // Blanks at the ends are trimmed, ".service" is added unless present, an @ instance is kept,
    // and a space, a slash or a leading dot become \x20, \x2f and \x2e.
    for (const auto& c : cases)
        EXPECT_EQ(SystemctlServiceManager::UnitNameOf(QString::fromUtf8(c.name)), QString::fromUtf8(c.unit))
            << c.name;
}

TEST(QTXntSvcCM, ANameWithBlanksReachesItsEscapedUnit) {
    FakeSystemctl systemctl;
    // The unit is set under its escaped name, so the status is found only if ServiceStatus escapes
    // "North Plant" the same way.
    systemctl.setUnit(QStringLiteral("North\\x20Plant.service"), QStringLiteral("activating"));
    EXPECT_EQ(QTXntSvcCM().ServiceStatus(QString(), QStringLiteral("North Plant")),
              QStringLiteral("Start Pending"));
}

} // namespace
