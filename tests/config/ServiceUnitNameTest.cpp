#include "CommonFiles/config/ServiceUnitName.h"

#include <gtest/gtest.h>

namespace {

TEST(ServiceUnitName, TheBuiltInDefaultNamesTheUnitThePackageInstallsForTheFolder) {
    ASSERT_EQ(PackageServiceHome(), "/var/lib/k48213");
    const struct {
        const char* configured;
        const char* folder;
        const char* unit;
    } cases[] = {
        // The key as start-up writes it, in any letter case and with blanks around it.
        {"Vesk_DRAQ_K48213_Interface", "/var/lib/k48213", "k48213"},
        {" vesk_draq_k48213_interface\t", "/var/lib/k48213/", "k48213"},
        {"Vesk_DRAQ_K48213_Interface", "/var/lib/k48213/north", "k48213@north"},
        {"Vesk_DRAQ_K48213_Interface", "/var/lib/k48213/./north/", "k48213@north"},
        {"Vesk_DRAQ_K48213_Interface", "/var/lib/k48213/demo.2", "k48213@demo.2"},
        // systemd names an escaped instance's folder with the escaped name: not escaped again.
        {"Vesk_DRAQ_K48213_Interface", "/var/lib/k48213/North\\x20Plant", "k48213@North\\x20Plant.service"},
        // Deeper, beside, or elsewhere: install.sh's k48213.service is the only unit for it.
        {"Vesk_DRAQ_K48213_Interface", "/var/lib/k48213/north/sub", "k48213"},
        {"Vesk_DRAQ_K48213_Interface", "/var/lib/k48213-north", "k48213"},
        {"Vesk_DRAQ_K48213_Interface", "/srv/collector", "k48213"},
        // What an operator set is kept as it stands, an empty name too (the windows say so).
        {"k48213@south", "/var/lib/k48213/north", "k48213@south"},
        {"collector.service", "/var/lib/k48213", "collector.service"},
        {"", "/var/lib/k48213", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServiceUnitName(QString::fromUtf8(c.configured), QString::fromUtf8(c.folder)),
                  QString::fromUtf8(c.unit))
            << c.configured << " in " << c.folder;
}

} // namespace
