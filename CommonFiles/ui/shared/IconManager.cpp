/*
 * Maps toolbar key words to numbered pictures compiled into resources, and hands out those
 * pictures as icons. ImageIndexOf turns a key into a picture number, with 0 meaning unknown.
 * picture loads all PictureCount images on first use and returns one by number. initToolbar,
 * initButton and InitForm apply the pictures to actions, buttons and windows. Forms share one
 * manager through AppIcons.
 */
#include "CommonFiles/ui/shared/IconManager.h"

#include "CommonFiles/foundation/AppError.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeySequence>
#include <QHash>
#include <QPixmap>
#include <QToolBar>
#include <QWidget>

#include <utility>

// The pictures are compiled into this static library; its resources must be registered by name.
static void registerPictures() {
    // The static local runs the lambda once, on the first call only, so later calls do not
    // register the resources again.
    static const bool done = [] {
        Q_INIT_RESOURCE(TangoPictures);
        return true;
    }();
    (void)done;
}

namespace {

// The error number that AppError carries when pictureOf is given a key word with no picture.
constexpr int SubscriptOutOfRange = 9;

// The toolbar keys a form names its buttons by, and the picture number of each.
const std::pair<const char*, std::int16_t> KeyWordPictures[] = {
    {"FIRST", 1},
    {"PREV", 2},
    {"NEXT", 3},
    {"LAST", 4},
    {"ADDNEW", 5},
    {"DEL", 6},
    {"CUT", 7},
    {"COPY", 8},
    {"COPYBLOCK", 8},
    {"NEWDEF", 8},
    {"PASTE", 9},
    {"PRINTPREVIEW", 10},
    {"OPEN", 11},
    {"LOAD", 11},
    {"NEW", 12},
    {"PRINT", 13},
    {"PRINTTRANS", 13},
    {"PRINTPAGE", 13},
    {"PRINTLO", 13},
    {"SAVE", 14},
    {"FIND", 15},
    {"LAUNCHBROWSER", 15},
    {"CENTER", 16},
    {"JUSTIFY", 17},
    {"LEFT", 18},
    {"RIGHT", 19},
    {"BOLD", 20},
    {"ITALIC", 21},
    {"UNDERLINE", 22},
    {"ROTATE", 23},
    {"ROTATETEXT", 23},
    {"MAIL", 24},
    {"EMAIL", 24},
    {"PAGE", 25},
    {"REFRESH", 26},
    {"ERASE", 27},
    {"EDITVARNUM", 27},
    {"UNMARK", 27},
    {"EXIT", 28},
    {"CLOSE", 28},
    {"BOOK_EDIT", 29},
    {"BOOK", 30},
    {"WIZARD", 31},
    {"UNMERGE", 32},
    {"UNMERGECELLS", 32},
    {"MERGE", 33},
    {"MERGECELLS", 33},
    {"CLEARCONTENTS", 34},
    {"CLEARALL", 35},
    {"DATE", 36},
    {"LOCDATES", 36},
    {"REPORTDATES", 37},
    {"INSERT", 38},
    {"INSVAR", 38},
    {"ACCEPT", 39},
    {"OK", 39},
    {"CANCEL", 40},
    {"ADD", 41},
    {"TICK", 42},
    {"CHECK", 42},
    {"STOP", 43},
    {"HELP", 44},
    {"DELETE", 45},
    {"EXCLAMATION", 46},
    {"ERROR", 47},
    {"VIEW", 48},
    {"COLOR", 49},
    {"COLORS", 49},
    {"REDO", 50},
    {"REPEAT", 50},
    {"UNDO", 51},
    {"EXCEL", 52},
    {"EXPORTTRANS", 52},
    {"EXPORTALL", 52},
    {"ATTACH", 53},
    {"NPDES", 54},
    {"DAILYDETAIL", 55},
    {"DAILY", 56},
    {"LOCVAR", 56},
    {"LOCATEVARIABLE", 56},
    {"REPORT", 57},
    {"MONTHLY", 58},
    {"SAVEANSWERS", 59},
    {"LOADANSWERS", 60},
    {"SPELLCHECK", 61},
    {"ZOOMIN", 62},
    {"ZOOMOUT", 63},
    {"EXPORT", 64},
    {"SHAPE", 65},
    {"PRINTALL", 66},
    {"PRINTLIST", 66},
    {"HOME", 67},
    {"BACK", 68},
    {"FORWARD", 69},
    {"HOURLY", 70},
    {"LOCATEHOURLY", 70},
    {"SIGMA", 71},
    {"BRIEFCASE", 72},
    {"BARCHART", 73},
    {"GRAPH", 73},
    {"ZIP", 74},
    {"ACROBAT", 75},
    {"PDF", 75},
    {"ZIPPAGE", 76},
    {"HTML", 77},
    {"CONNECT", 78},
    {"DISCONNECT", 79},
    {"DBBACKUP", 80},
    {"DISKMULTIPLE", 81},
    {"SAVEALL", 81},
    {"KEYBOARD", 82},
    {"ENTRYPOINT", 82},
    {"LOCK", 83},
    {"PROTECT", 83},
    {"UNLOCK", 84},
    {"UNPROTECT", 84},
    {"DEFAULT", 85},
    {"BORDER", 86},
    {"INCREASEDECIMAL", 87},
    {"DECREASEDECIMAL", 88},
    {"ACTIVE", 89},
    {"INACTIVE", 90},
    {"ALLRECORDS", 91},
    {"SETUP", 92},
    {"SETTINGS", 92},
    {"SIZE", 92},
    {"CLOCK", 93},
    {"CLOCK_RED", 94},
    {"HISTORY", 94},
    {"TIME", 95},
    {"SORT", 96},
    {"FILTER", 97},
    {"INFO", 98},
    {"INFORMATION", 98},
    {"LIGHTBULB_ON", 99},
    {"LIGHTBULB_OFF", 100},
    {"MULTI", 100},
    {"PLUS", 101},
    {"MINUS", 102},
    {"MULTIPLY", 103},
    {"DIVIDE", 104},
    {"OPENPAREN", 105},
    {"CLOSEPAREN", 106},
    {"SELECTVAR", 107},
    {"BROWSE", 107},
    {"ORDER", 108},
    {"INSCOL", 109},
    {"EDIT", 110},
    {"RECEIVE", 111},
    {"LCCLOSE", 112},
    {"SKIP", 113},
    {"CREATE", 114},
    {"RUN", 115},
    {"PRINTVIEW", 116},
    {"OVERDUE", 117},
    {"RECEIVED", 118},
    {"ANALYZED", 119},
    {"LCDEL", 120},
    {"FILTERON", 121},
    {"NEWBOTTLE", 122},
    {"NEWSAMPLE", 123},
    {"READINITIALS", 124},
    {"READFINALS", 125},
    {"MARK", 126},
    {"UP", 127},
    {"DOWN", 128},
    {"ADDONE", 129},
    {"ADDALL", 130},
    {"REMOVEONE", 131},
    {"REMOVEALL", 132},
    {"EXCLUDE", 133},
    {"ADVANCED", 133},
    {"INCLUDE", 134},
    {"VDRAQ", 135},
};

const QHash<QString, std::int16_t>& keyWords() {
    // The hash is built once from the table on first use; keys are stored exactly as written
    // there, in upper case.
    static const QHash<QString, std::int16_t> table = [] {
        QHash<QString, std::int16_t> t;
        for (const auto& [word, index] : KeyWordPictures)
            t.insert(QString::fromLatin1(word), index);
        return t;
    }();
    return table;
}

} // namespace

std::int16_t IconManager::ImageIndexOf(const QString& iconKey) {
    // The key is upper-cased to match the table. For example, "help" becomes "HELP" and yields 44,
    // while an unlisted key yields 0.
    return keyWords().value(iconKey.toUpper(), 0);
}

QString IconManager::ToolbarKeyOf(const QAction* action) {
    // Lookup order is the action's data, then its "key" property, then its object name; the first
    // non-empty one wins.
    QString data = action->data().toString();
    if (!data.isEmpty()) return data;
    // Forms give their toolbar buttons the key as a dynamic property.
    const QString key = action->property("key").toString();
    return key.isEmpty() ? action->objectName() : key;
}

QString IconManager::PicturePath(int index) {
    registerPictures();
    // The number is zero-padded to three digits: 42 gives ":/pictures/042.png" and 135 gives
    // ":/pictures/135.png".
    return QStringLiteral(":/pictures/%1.png").arg(index, 3, 10, QLatin1Char('0'));
}

QIcon IconManager::picture(int index) const {
    // Numbers outside 1..PictureCount, including 0 for an unknown key, give an empty icon rather
    // than an error.
    if (index < 1 || index > PictureCount) return {};
    if (iconCentral_.empty()) {
        registerPictures();
        // All pictures are loaded together on the first request, and after that every call is a
        // lookup by position, index - 1.
        iconCentral_.reserve(PictureCount);
        for (int i = 1; i <= PictureCount; ++i)
            iconCentral_.emplace_back(QPixmap(PicturePath(i)));
    }
    return iconCentral_[static_cast<std::size_t>(index - 1)];
}

QIcon IconManager::pictureOf(const QString& iconKey) const {
    const int index = ImageIndexOf(iconKey);
    // Unlike picture, an unknown key here is an error, so buttons and window icons must use listed
    // key words.
    if (index == 0)
        throw AppError(SubscriptOutOfRange, QStringLiteral("No picture for the key word '%1'").arg(iconKey));
    return picture(index);
}

void IconManager::initToolbar(QToolBar* toolbar) const {
    if (!toolbar) return;
    for (QAction* action : toolbar->actions()) {
        if (action->isSeparator()) continue;
        // A toolbar action whose key is not listed gets an empty icon instead of throwing.
        action->setIcon(picture(ImageIndexOf(ToolbarKeyOf(action))));
        // Every window's Help button also answers F1, the key an operator tries first (and the
        // one way to it from the keyboard: toolbar buttons take no focus).
        if (ToolbarKeyOf(action).compare(QLatin1String("help"), Qt::CaseInsensitive) == 0 &&
            action->shortcut().isEmpty())
            action->setShortcut(QKeySequence(Qt::Key_F1));
    }
}

void IconManager::initButton(QAbstractButton* button, const QString& iconKey) const {
    button->setIcon(pictureOf(iconKey));
}

void IconManager::initCtlUniButtonImageXP(QAbstractButton* button, const QString& iconKey) const {
    button->setIcon(pictureOf(iconKey));
}

void IconManager::InitForm(QWidget* window, const QString& iconKey) const {
    window->setWindowIcon(pictureOf(iconKey));
}

IconManager& AppIcons() {
    // A single manager, created on first use, serves every form, so the pictures are loaded once
    // for the whole application.
    static IconManager instance;
    return instance;
}
