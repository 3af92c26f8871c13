// The target fields of the additional-information dialog, read from a real target: what is listed,
// and what each way of failing says and whether the dialog still opens.
#include "CommonFiles/collector/CommonAInfoFields.h"
#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/settings/AInfoTargetFields.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/RunMode.h"
#include "tests/support/TargetSite.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each test starts with one facility, PLANT1, whose DATATBL_I table has a SAMPLER column, in an
// SQLite target site. The recording presenter collects message boxes instead of showing them.
class AInfoTargetFieldsTest : public ::testing::Test {
protected:
    void SetUp() override {
        site.target().addFacility({QStringLiteral("PLANT1"), QStringLiteral("Plant One")});
        site.target().exec(QStringLiteral("PLANT1"),
                           QStringLiteral("CREATE TABLE DATATBL_I (varid INTEGER, datestamp DATETIME, "
                                          "SAMPLER VARCHAR(20));"));
    }

    RunMode interactive{false};
    AppLogCapture log;
    RecordingPresenter boxes;
    TempDir home;
    TargetSite site{fixtures::Engine::SQLite};
};

// Load with no parent opens without any box. Of the table's three columns, only SAMPLER is listed,
// so varid and datestamp are left out.
TEST_F(AInfoTargetFieldsTest, ListsTheFacilitiesFields) {
    AInfoTargetFields fields;
    EXPECT_TRUE(fields.Load(nullptr));
    EXPECT_TRUE(boxes.boxes.isEmpty());
    QStringList listed;
    for (const CommonAInfoFields::Field& f : CommonAInfoFields::List(fields.gatherer()))
        listed << f.facility + QLatin1Char(' ') + f.fieldId;
    EXPECT_EQ(listed, QStringList{QStringLiteral("PLANT1 SAMPLER")});
}

TEST_F(AInfoTargetFieldsTest, EachFailureSaysWhy) {
    struct Case {
        const char* name;
        std::function<void()> breakIt;
        bool dialogOpens;
        QString textStart;
        QString title;
    };
    const Case cases[] = {
        {"settings the connection manager refuses",
         [] { AppConfig().setItem(Keys::TargetProvider, QStringLiteral("  ")); },
         false,
         QStringLiteral("Unable to init Vesk DRAQ Connection Manager"),
         {}},
        {"a target that cannot be reached",
         [this] { AppConfig().setItem(Keys::TargetDataSource, home.file(QStringLiteral("no/such/folder"))); },
         false, QStringLiteral("Error :\n"), QStringLiteral("Failed to connect to Vesk DRAQ")},
        {"a root without its facility list",
         [this] { site.target().exec(QStringLiteral("QTXROOT"), QStringLiteral("DROP TABLE Facility;")); },
         true,
         QStringLiteral("Failed to read Vesk DRAQ list of available additional info fields."),
         {}},
    };
    // Each case reconfigures the site, breaks one thing, and expects exactly one box. A refused
    // connection setting or an unreachable target keeps the dialog shut, while a missing facility
    // list still lets it open after the warning.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site.configure();
        boxes.boxes.clear();
        c.breakIt();
        // A fresh object per case, so nothing from an earlier Load carries over.
        AInfoTargetFields fields;
        EXPECT_EQ(fields.Load(nullptr), c.dialogOpens);
        ASSERT_EQ(boxes.boxes.size(), 1);
        // Only the start of the prompt is fixed, because the rest carries whatever detail the
        // failure adds after it.
        EXPECT_TRUE(boxes.boxes[0].prompt.startsWith(c.textStart)) << boxes.boxes[0].prompt.toStdString();
        EXPECT_EQ(boxes.boxes[0].buttons, 48);
        EXPECT_EQ(boxes.boxes[0].title, c.title);
    }
}

} // namespace
