/*
 * Checks IconManager's mapping from key words to picture numbers, its embedded pictures, and how
 * it puts them on toolbar actions, buttons and windows. The key-word table is parsed from a
 * readable copy of the documented list, and every word is looked up in three letter cases.
 * Separate tests check the lookup against near misses, load every picture from its resource path
 * and scan it for visible pixels, and apply pictures by key through the manager's init methods.
 * The icons set on widgets are compared by QIcon::cacheKey, so they must be the manager's own
 * QIcon objects and not just equal images. A key word without a picture raises AppError from the
 * button and window methods.
 */
#include "CommonFiles/foundation/AppError.h"
#include "CommonFiles/ui/shared/IconManager.h"
#include "tests/ui/UiTestApp.h"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QSet>
#include <QStringList>
#include <QToolBar>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The key-word table as the program's documentation gives it: picture number, then its words.
const char* const kDocumentedTable =
    "1 FIRST; 2 PREV; 3 NEXT; 4 LAST; 5 ADDNEW; 6 DEL; 7 CUT; 8 COPY, COPYBLOCK, NEWDEF; 9 PASTE; 10 "
    "PRINTPREVIEW; 11 OPEN, LOAD; 12 NEW; 13 PRINT, PRINTTRANS, PRINTPAGE, PRINTLO; 14 SAVE; 15 FIND, "
    "LAUNCHBROWSER; 16 CENTER; 17 JUSTIFY; 18 LEFT; 19 RIGHT; 20 BOLD; 21 ITALIC; 22 UNDERLINE; 23 "
    "ROTATE, ROTATETEXT; 24 MAIL, EMAIL; 25 PAGE; 26 REFRESH; 27 ERASE, EDITVARNUM, UNMARK; 28 EXIT, "
    "CLOSE; 29 BOOK_EDIT; 30 BOOK; 31 WIZARD; 32 UNMERGE, UNMERGECELLS; 33 MERGE, MERGECELLS; 34 "
    "CLEARCONTENTS; 35 CLEARALL; 36 DATE, LOCDATES; 37 REPORTDATES; 38 INSERT, INSVAR; 39 ACCEPT, OK; "
    "40 CANCEL; 41 ADD; 42 TICK, CHECK; 43 STOP; 44 HELP; 45 DELETE; 46 EXCLAMATION; 47 ERROR; 48 "
    "VIEW; 49 COLOR, COLORS; 50 REDO, REPEAT; 51 UNDO; 52 EXCEL, EXPORTTRANS, EXPORTALL; 53 ATTACH; "
    "54 NPDES; 55 DAILYDETAIL; 56 DAILY, LOCVAR, LOCATEVARIABLE; 57 REPORT; 58 MONTHLY; 59 "
    "SAVEANSWERS; 60 LOADANSWERS; 61 SPELLCHECK; 62 ZOOMIN; 63 ZOOMOUT; 64 EXPORT; 65 SHAPE; 66 "
    "PRINTALL, PRINTLIST; 67 HOME; 68 BACK; 69 FORWARD; 70 HOURLY, LOCATEHOURLY; 71 SIGMA; 72 "
    "BRIEFCASE; 73 BARCHART, GRAPH; 74 ZIP; 75 ACROBAT, PDF; 76 ZIPPAGE; 77 HTML; 78 CONNECT; 79 "
    "DISCONNECT; 80 DBBACKUP; 81 DISKMULTIPLE, SAVEALL; 82 KEYBOARD, ENTRYPOINT; 83 LOCK, PROTECT; 84 "
    "UNLOCK, UNPROTECT; 85 DEFAULT; 86 BORDER; 87 INCREASEDECIMAL; 88 DECREASEDECIMAL; 89 ACTIVE; 90 "
    "INACTIVE; 91 ALLRECORDS; 92 SETUP, SETTINGS, SIZE; 93 CLOCK; 94 CLOCK_RED, HISTORY; 95 TIME; 96 "
    "SORT; 97 FILTER; 98 INFO, INFORMATION; 99 LIGHTBULB_ON; 100 LIGHTBULB_OFF, MULTI; 101 PLUS; 102 "
    "MINUS; 103 MULTIPLY; 104 DIVIDE; 105 OPENPAREN; 106 CLOSEPAREN; 107 SELECTVAR, BROWSE; 108 "
    "ORDER; 109 INSCOL; 110 EDIT; 111 RECEIVE; 112 LCCLOSE; 113 SKIP; 114 CREATE; 115 RUN; 116 "
    "PRINTVIEW; 117 OVERDUE; 118 RECEIVED; 119 ANALYZED; 120 LCDEL; 121 FILTERON; 122 NEWBOTTLE; 123 "
    "NEWSAMPLE; 124 READINITIALS; 125 READFINALS; 126 MARK; 127 UP; 128 DOWN; 129 ADDONE; 130 ADDALL; "
    "131 REMOVEONE; 132 REMOVEALL; 133 EXCLUDE, ADVANCED; 134 INCLUDE; 135 VDRAQ. ";

// One word of the documented table and the picture number it must map to; a picture with several
// words gives one KeyWord per word.
struct KeyWord {
    QString word;
    int picture;
};

// Splits the table on ';' into entries, then each entry at its first blank into the number and a
// comma-separated word list. For example "8 COPY, COPYBLOCK, NEWDEF" gives three KeyWords, all
// with picture 8.
std::vector<KeyWord> documentedKeyWords() {
    std::vector<KeyWord> words;
    // Trimming comes first because the table ends in ". ", so the period is only the last
    // character once the blank is gone.
    QString table = QString::fromLatin1(kDocumentedTable).trimmed();
    // Without the chop, the last entry would give the word "VDRAQ." with its period.
    if (table.endsWith(QLatin1Char('.'))) table.chop(1);
    for (const QString& entry : table.split(QLatin1Char(';'))) {
        const QString e = entry.trimmed();
        // The number is everything before the first blank, and the word list is everything after
        // it.
        const int blank = e.indexOf(QLatin1Char(' '));
        const int picture = e.left(blank).toInt();
        // Words are trimmed because the table separates them with ", ".
        for (const QString& w : e.mid(blank + 1).split(QLatin1Char(',')))
            words.push_back({w.trimmed(), picture});
    }
    return words;
}

// Every word must resolve in its table spelling, all lower case, and with only the first letter
// kept, so "BOOK_EDIT" is also tried as "book_edit" and "Book_edit".
TEST(IconManagerTest, EveryDocumentedKeyWordGivesItsPictureInAnyLetterCase) {
    const std::vector<KeyWord> words = documentedKeyWords();
    // The word count is fixed so that a parse that quietly drops or merges words fails here and
    // not in the per-word checks.
    ASSERT_EQ(words.size(), 174u);
    QSet<int> pictures;
    for (const KeyWord& k : words) {
        pictures.insert(k.picture);
        // left(1) keeps the first letter as the table writes it (upper case), and mid(1) lowers
        // the rest.
        const QString mixed = k.word.left(1) + k.word.mid(1).toLower();
        for (const QString& spelling : {k.word, k.word.toLower(), mixed})
            EXPECT_EQ(IconManager::ImageIndexOf(spelling), k.picture) << spelling.toStdString();
    }
    // The table's distinct picture numbers must equal PictureCount, so each picture has at least
    // one word.
    EXPECT_EQ(pictures.size(), IconManager::PictureCount);
}

// Zero means "no picture". "31" is a picture number but not a word, so the lookup goes by word
// only, and "HELP\n" shows that surrounding whitespace is not trimmed.
TEST(IconManagerTest, TextsOutsideTheTableGiveNoPicture) {
    // Near misses of real key words (the file names of the pictures, a blank, a plural) as well as
    // plain strangers: only the exact words count.
    for (const char* key : {"", " ", "wizard ", " help", "nothing", "edit_book", "zoom_in", "delete_all",
                            "lightbulb", "CLOCKRED", "VDRAQ1", "0", "31", "HELP\n"})
        EXPECT_EQ(IconManager::ImageIndexOf(QString::fromLatin1(key)), 0) << '"' << key << '"';
}

// Pictures are numbered from 1 to PictureCount inclusive, and numbers outside that range give a
// null QIcon.
TEST(IconManagerTest, EveryPictureIsEmbeddedAndLoads) {
    // Called before any QImage or QPixmap work, because the pixmap() calls below need a GUI
    // application object.
    UiTestApp();
    IconManager icons;
    // A QImage built from a path that does not load is null, so the first assertion catches a
    // picture that is missing from the resources.
    for (int i = 1; i <= IconManager::PictureCount; ++i) {
        const QImage image(IconManager::PicturePath(i));
        ASSERT_FALSE(image.isNull()) << "picture " << i;
        EXPECT_GE(image.width(), 16) << "picture " << i;
        // A picture that is all transparent would show as a blank button.
        bool drawn = false;
        // Both loops stop at the first pixel with non-zero alpha, so a fully drawn picture costs
        // one pixel read.
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(drawn) << "picture " << i;
        // Checks that the QIcon the manager returns renders, not just that the file exists.
        EXPECT_FALSE(icons.picture(i).pixmap(24, 24).isNull()) << "picture " << i;
    }
    // Both neighbours of the valid range, 0 and PictureCount + 1, must give a null icon rather
    // than a wrong picture.
    EXPECT_TRUE(icons.picture(0).isNull());
    EXPECT_TRUE(icons.picture(IconManager::PictureCount + 1).isNull());
}

// initToolbar takes each action's key from data(), or otherwise from objectName(). The expected
// pictures follow the table: wizard is 31, help is 44, exit is 28.
TEST(IconManagerTest, ToolbarButtonsTakeThePictureOfTheirKey) {
    UiTestApp();
    IconManager icons;
    QToolBar bar;
    QAction* byData = bar.addAction(QStringLiteral("Import All"));
    byData->setData(QStringLiteral("wizard"));
    QAction* byName = bar.addAction(QStringLiteral("Help"));
    byName->setObjectName(QStringLiteral("help"));
    // The separator is one more action without a key, placed between the keyed buttons.
    bar.addSeparator();
    QAction* unknown = bar.addAction(QStringLiteral("Other"));
    unknown->setData(QStringLiteral("no-such-key"));
    QAction* after = bar.addAction(QStringLiteral("Exit"));
    after->setData(QStringLiteral("EXIT"));

    icons.initToolbar(&bar);

    // Equal cache keys show that the action holds the manager's own icon for that picture.
    EXPECT_EQ(byData->icon().cacheKey(), icons.picture(31).cacheKey());
    EXPECT_EQ(byName->icon().cacheKey(), icons.picture(44).cacheKey());
    // On a toolbar an unknown key leaves the icon empty instead of throwing, unlike initButton and
    // InitForm below.
    EXPECT_TRUE(unknown->icon().isNull());
    // An unknown key does not stop the buttons after it.
    EXPECT_EQ(after->icon().cacheKey(), icons.picture(28).cacheKey());
}

// All three init methods look keys up case-insensitively: EXIT gives 28, ok gives 39 and vdraq
// gives 135.
TEST(IconManagerTest, ButtonsAndWindowsTakeThePictureOrReportAMissingOne) {
    UiTestApp();
    IconManager icons;
    QPushButton button;
    icons.initCtlUniButtonImageXP(&button, QStringLiteral("EXIT"));
    EXPECT_EQ(button.icon().cacheKey(), icons.picture(28).cacheKey());
    icons.initButton(&button, QStringLiteral("ok"));
    EXPECT_EQ(button.icon().cacheKey(), icons.picture(39).cacheKey());
    QWidget window;
    icons.InitForm(&window, QStringLiteral("vdraq"));
    EXPECT_EQ(window.windowIcon().cacheKey(), icons.picture(135).cacheKey());

    // The failing call must throw before touching the button, which the check after the catch
    // confirms.
    try {
        icons.initButton(&button, QStringLiteral("nothing"));
        ADD_FAILURE() << "no error for a key word without picture";
    } catch (const AppError& e) {
        // AppError number 9 is the error these methods raise for a key without a picture, and its
        // description names the key.
        EXPECT_EQ(e.number(), 9);
        EXPECT_TRUE(e.description().contains(QLatin1String("nothing")));
    }
    // The button keeps the picture it had.
    EXPECT_EQ(button.icon().cacheKey(), icons.picture(39).cacheKey());
    // An empty key and an unknown one-letter key both fail the same way as an unknown word.
    EXPECT_THROW(icons.InitForm(&window, QString()), AppError);
    EXPECT_THROW(icons.initCtlUniButtonImageXP(&button, QStringLiteral("x")), AppError);
}

} // namespace
