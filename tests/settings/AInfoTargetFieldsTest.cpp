// The target fields of the additional-information dialog, read from a real target: what is listed,
// and what each way of failing says and whether the dialog still opens.
#include "CommonFiles/collector/CommonAInfoFields.h"
#include "CommonFiles/config/AppConfig.h"
#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"
#include "CommonFiles/settings/AInfoTargetFields.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/target/TargetTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class AInfoTargetFieldsTest : public ::testing::Test {
protected:
    void SetUp() override {
        site.target().addFacility({QStringLiteral("PLANT1"), QStringLiteral("Plant One")});
        site.target().exec(QStringLiteral("PLANT1"),
                           QStringLiteral("CREATE TABLE DATATBL_I (varid INTEGER, datestamp DATETIME, "
                                          "SAMPLER VARCHAR(20));"));
    }
    bool load(AInfoTargetFields& fields) {
        return fields.Load(nullptr, [this](const SettingsMessage& m) { messages.append(m); });
    }

    RunMode interactive{false};
    AppLogCapture log;
    RecordingPresenter boxes;
    TempDir home;
    TargetSite site{fixtures::Engine::SQLite};
    QList<SettingsMessage> messages;
};

TEST_F(AInfoTargetFieldsTest, ListsTheFacilitiesFields) {
    AInfoTargetFields fields;
    EXPECT_TRUE(load(fields));
    EXPECT_EQ(messages, QList<SettingsMessage>());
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site.configure();
        messages.clear();
        c.breakIt();
        AInfoTargetFields fields;
        EXPECT_EQ(load(fields), c.dialogOpens);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].text.startsWith(c.textStart)) << messages[0].text.toStdString();
        EXPECT_EQ(messages[0].buttons, SettingsBox::Exclamation);
        EXPECT_EQ(messages[0].title, c.title);
    }
}

} // namespace
