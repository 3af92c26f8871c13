/*
 * Checks the additional-information map settings against a real configuration. DefineTree lays out
 * two switches plus three keys per row, Load reads them into the settings object, and Apply checks
 * the enabled rows before it writes anything. Store defines the tree and loads it once, so each
 * test starts from the defaults. ApplyMap fills chosen rows, runs Apply, and compares the Problem
 * it reports, or, when it stores, the keys it wrote.
 */
#include "CommonFiles/settings/AInfoSettings.h"

#include "CommonFiles/config/ConfigurationKeys.h"
#include "CommonFiles/config/QTXConfiguration.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

using S = AInfoSettings;

// Builds the key for one field of row n, with rows numbered from 1; for row 7's target id this
// gives TARGET\AINFO\MAP7\TARGETID.
QString entry(int n, QLatin1String field) {
    return S::EntryKey(n, field);
}

// A configuration with the subtree defined and settings loaded from it; Load must succeed on the
// bare defaults, or every test built on Store starts from a failed read.
struct Store {
    Store() {
        S::DefineTree(config);
        EXPECT_TRUE(settings.Load(config));
    }
    QTXConfiguration config;
    S settings;
};

// Two switches plus three keys per row make the count, so any key added or lost changes it; rows 1
// and 512 stand for both ends, and row 513 must not exist.
TEST(AInfoSettings, DefinesTheSubtreeWithItsDefaultsInOrder) {
    QTXConfiguration config;
    S::DefineTree(config);
    const QStringList keys = config.TreeHash().Keys();
    ASSERT_EQ(keys.size(), 2 + 3 * S::RowCount);
    EXPECT_EQ(config.item(Keys::AInfoEnabled), QStringLiteral("FALSE"));
    EXPECT_EQ(config.item(Keys::AInfoLogNumberWrites), QStringLiteral("FALSE"));
    for (int n : {1, 512}) {
        EXPECT_EQ(config.item(entry(n, Keys::AInfoMapEnabled)), QStringLiteral("FALSE"));
        EXPECT_EQ(config.item(entry(n, Keys::AInfoMapTargetId)), QString());
        EXPECT_EQ(config.item(entry(n, Keys::AInfoMapSourceId)), QString());
    }
    EXPECT_EQ(entry(7, Keys::AInfoMapTargetId), QStringLiteral("TARGET\\AINFO\\MAP7\\TARGETID"));
    EXPECT_FALSE(config.ItemExists(entry(513, Keys::AInfoMapEnabled)));
}

TEST(AInfoSettings, LoadsTheSwitchesAndRows) {
    Store s;
    s.config.setItem(Keys::AInfoEnabled, QStringLiteral("TRUE"));
    s.config.setItem(Keys::AInfoLogNumberWrites, QStringLiteral("true")); // only exactly "TRUE" counts
    s.config.setItem(entry(512, Keys::AInfoMapEnabled), QStringLiteral("TRUE"));
    s.config.setItem(entry(512, Keys::AInfoMapSourceId), QStringLiteral("SRC"));
    s.config.setItem(entry(512, Keys::AInfoMapTargetId), QStringLiteral("TGT"));
    // Row 512 lands at index 511, because keys number rows from 1 and the array from 0.
    ASSERT_TRUE(s.settings.Load(s.config));
    EXPECT_TRUE(s.settings.enabled);
    EXPECT_FALSE(s.settings.logNumberWrites);
    EXPECT_TRUE(s.settings.rows[511].enabled);
    EXPECT_EQ(s.settings.rows[511].sourceId, QStringLiteral("SRC"));
    EXPECT_EQ(s.settings.rows[511].targetId, QStringLiteral("TGT"));

    // The start-up keys alone do not define this subtree, so Load reports failure rather than
    // filling in defaults.
    QTXConfiguration undefined;
    DefineStartupKeys(undefined);
    EXPECT_FALSE(S().Load(undefined));
}

// A map and what Apply makes of it: the message box, or nothing when it stores.
struct MapCase {
    const char* name;
    std::vector<std::pair<int, S::Row>> rows; // row number from 1
    // Null when Apply must store; otherwise the title of the one message box expected.
    const char* title;
    QString text;
};
void PrintTo(const MapCase& c, std::ostream* os) {
    *os << c.name;
}

// The titles of the two failed checks, compared as text with what Apply puts in Problem.
const char* const Empty = S::EmptyFieldsTitle;
const char* const Duplicate = S::DuplicateTitle;
// Text for an empty source or target in an enabled row, naming the row by its number from 1.
QString emptyText(int row) {
    return QStringLiteral("You may not have an empty field in your enabled map\nROW ") +
           QString::number(row) + QStringLiteral("\nFill in the empty fields and try Apply again");
}
// Text for a target used by more than one enabled row; the duplicate_ignores_blanks_and_case case
// shows the id reported trimmed and upper case, LAB1 for lab1 and " LAB1 ".
QString duplicateText(const QString& id) {
    return QStringLiteral("You may not have more than 1 source fields mapped to a single target field.\n") +
           id + QStringLiteral("\nRemove the duplicate entry and try Apply again");
}

class ApplyMap : public ::testing::TestWithParam<MapCase> {};

// Rows a case does not name keep Store's defaults, disabled and empty; enabled is set so a stored
// result shows as TRUE and a refused one leaves the default FALSE.
TEST_P(ApplyMap, ChecksThenStores) {
    const MapCase& c = GetParam();
    Store s;
    s.settings.enabled = true;
    for (const auto& [n, row] : c.rows)
        s.settings.rows[static_cast<size_t>(n - 1)] = row;
    S::Problem problem;
    const bool stored = s.settings.Apply(s.config, problem);
    EXPECT_EQ(problem.title, c.title ? QString::fromLatin1(c.title) : QString());
    EXPECT_EQ(problem.text, c.text);
    EXPECT_EQ(stored, c.title == nullptr);
    EXPECT_EQ(s.config.item(Keys::AInfoEnabled), stored ? QStringLiteral("TRUE") : QStringLiteral("FALSE"))
        << "nothing is stored when a check fails";
    // Row keys are compared only after a store, since a failed check writes nothing.
    if (!stored) return;
    for (const auto& [n, row] : c.rows) {
        EXPECT_EQ(s.config.item(entry(n, Keys::AInfoMapEnabled)),
                  row.enabled ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        EXPECT_EQ(s.config.item(entry(n, Keys::AInfoMapSourceId)), row.sourceId);
        EXPECT_EQ(s.config.item(entry(n, Keys::AInfoMapTargetId)), row.targetId);
    }
}

// A thousand-character id, to show that length puts no limit on what is stored.
const QString Long = QString(1000, QLatin1Char('F'));

// Empty fields in enabled rows are reported before duplicates, even when the empty row comes
// later. Disabled rows take part in neither check. Targets are compared after trimming and without
// regard to case. Stored ids keep their quotes, blanks and non-ASCII characters exactly as typed.
INSTANTIATE_TEST_SUITE_P(
    Maps, ApplyMap,
    ::testing::Values(MapCase{"empty_map_stores", {}, nullptr, {}},
                      MapCase{"two_fields_store",
                              {{1, {true, "PH", "PH_LAB"}}, {512, {true, "TEMP", "TEMP_LAB"}}},
                              nullptr,
                              {}},
                      MapCase{
                          "duplicate_target_in_enabled_rows",
                          {{3, {true, "A", "LAB1"}}, {9, {true, "B", "LAB2"}}, {200, {true, "C", "LAB1"}}},
                          Duplicate,
                          duplicateText("LAB1")},
                      MapCase{"duplicate_target_in_a_disabled_row_counts_not",
                              {{3, {true, "A", "LAB1"}}, {200, {false, "C", "LAB1"}}},
                              nullptr,
                              {}},
                      MapCase{"duplicate_ignores_blanks_and_case",
                              {{3, {true, "A", "lab1"}}, {4, {true, "B", " LAB1 "}}},
                              Duplicate,
                              duplicateText("LAB1")},
                      MapCase{"empty_source_in_an_enabled_row",
                              {{1, {true, "A", "X"}}, {17, {true, "  ", "Y"}}},
                              Empty,
                              emptyText(17)},
                      MapCase{"empty_target_in_an_enabled_row", {{5, {true, "A", ""}}}, Empty, emptyText(5)},
                      MapCase{"empty_fields_come_before_duplicates",
                              {{2, {true, "A", "D"}}, {3, {true, "B", "D"}}, {400, {true, "", "E"}}},
                              Empty,
                              emptyText(400)},
                      MapCase{"empty_fields_in_a_disabled_row_count_not",
                              {{5, {false, "", ""}}, {6, {false, "A", ""}}},
                              nullptr,
                              {}},
                      MapCase{"odd_ids_kept_as_typed",
                              {{1, {true, "it's \"x\"", Long}},
                               {2, {true, QStringLiteral("\u00B5S/cm \u6C34"), " Dur\u00E9e "}}},
                              nullptr,
                              {}}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
