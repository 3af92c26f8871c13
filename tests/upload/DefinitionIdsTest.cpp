/*
 * Tests three helpers from the upload code: ReadFirstField, which takes the first comma- or
 * line-ended field of a byte buffer decoded as UTF-8, DefinitionIdProblem, which returns an empty
 * string for an accepted id or an English sentence for the first rule it breaks, and
 * QtFileDialogFilter, which rewrites a bar-separated filter list in the form a Qt file dialog
 * takes. The table-driven tests run each case under SCOPED_TRACE so a failing assertion names its
 * input.
 */
#include "CommonFiles/upload/DefinitionFileChooser.h"
#include "CommonFiles/upload/DefinitionIds.h"

#include <gtest/gtest.h>

namespace {

// The cases show the field rules: blanks and tabs around the field are trimmed, a quoted field may
// hold a comma, an unclosed quote runs to the end, a leading UTF-8 byte order mark is skipped, and
// an empty first field (empty input or a leading comma) still succeeds with an empty result.
TEST(DefinitionIdsTest, FirstFieldIsReadAsAFreeFormatField) {
    const struct {
        QByteArray bytes;
        QString field;
    } cases[] = {
        {"42", "42"},
        {"42\r\nsecond line", "42"},
        {"42\nsecond line", "42"},
        {"  42  ,43", "42"},
        {"\t\"en-us\"\r\n", "en-us"},
        {"\"1,2\",3", "1,2"},
        {"\"unclosed", "unclosed"},
        {"\xEF\xBB\xBF"
         "7",
         "7"},
        {"", ""},
        {",x", ""},
        {"\xC3\xA9t\xC3\xA9", QString::fromUtf8("\xC3\xA9t\xC3\xA9")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        // Seeding the output with "before" proves the function overwrites it even when the field
        // is empty.
        QString field = "before";
        QString problem;
        ASSERT_TRUE(ReadFirstField(c.bytes, field, problem));
        EXPECT_EQ(field, c.field);
        EXPECT_TRUE(problem.isEmpty());
    }
    QString field;
    QString problem;
    // Bytes that are not valid UTF-8 make it fail, and the reason comes back in the problem
    // string.
    EXPECT_FALSE(ReadFirstField("caf\xE9", field, problem));
    EXPECT_EQ(problem, QStringLiteral("it is not UTF-8 text"));
}

// Length is counted in characters, so 64 passes and 65 fails; the long-id and control-character
// messages leave the id out, while the others quote it.
TEST(DefinitionIdsTest, IdsThatCannotNameAFolderAreRefused) {
    const struct {
        QString id;
        QString problem; // "" accepted
    } cases[] = {
        {"42", ""},
        {"en-us", ""},
        {"1.2.0", ""},
        {"v 1 (beta)", ""},
        {QString(64, 'x'), ""},
        {"", "The collector id is empty."},
        {QString(65, 'x'), "The collector id is longer than 64 characters."},
        {QString(10000, '9'), "The collector id is longer than 64 characters."},
        {"..", "The collector id '..' holds '..' or is '.'."},
        {".", "The collector id '.' holds '..' or is '.'."},
        {"1..2", "The collector id '1..2' holds '..' or is '.'."},
        {"a/b", "The collector id 'a/b' holds a slash."},
        {"a\\b", "The collector id 'a\\b' holds a slash."},
        {"/etc", "The collector id '/etc' holds a slash."},
        {QString("4") + QChar(0) + "2", "The collector id holds a control character."},
        {"4\t2", "The collector id holds a control character."},
        {QString("4") + QChar(0x85), "The collector id holds a control character."},
    };
    for (const auto& c : cases) {
        // Only the first 80 characters go into the trace, so the 10000-character case stays
        // readable.
        SCOPED_TRACE(c.id.left(80).toStdString());
        EXPECT_EQ(DefinitionIdProblem("collector", c.id), c.problem);
    }
}

// Each "name|pattern" pair becomes "name (pattern)", the blank before the bar is dropped, and
// pairs are joined with ";;".
TEST(DefinitionIdsTest, DialogFilterBecomesQtsForm) {
    EXPECT_EQ(QtFileDialogFilter("G2_Server_LU Files |*.g2_Server_lu"),
              "G2_Server_LU Files (*.g2_Server_lu)");
    EXPECT_EQ(QtFileDialogFilter("Packages|*.zip|All files|*"), "Packages (*.zip);;All files (*)");
}

} // namespace
