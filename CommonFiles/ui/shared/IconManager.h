#pragma once

#include <QIcon>
#include <QString>

#include <cstdint>
#include <vector>

class QAbstractButton;
class QAction;
class QToolBar;
class QWidget;

// Gives every toolbar, button and window of the program its picture, by symbolic key word. The
// pictures (numbered from 1) are embedded in the program, so a fresh machine shows them too.
class IconManager {
public:
    static constexpr int PictureCount = 135;

    // The picture number of a key word in any letter case; 0 (no picture) for any other text.
    static std::int16_t ImageIndexOf(const QString& iconKey);

    // The key a toolbar action carries: its data when that is a non-empty text, else its property
    // "key" (set by the forms), else its objectName.
    static QString ToolbarKeyOf(const QAction* action);

    // The embedded file of picture `index` (1..PictureCount).
    static QString PicturePath(int index);
    // Picture `index` (1..PictureCount); a null icon for any other number.
    QIcon picture(int index) const;

    // Every action of the toolbar gets the picture of its key; a key without picture (a
    // separator, an unknown key) leaves that button without one and the loop goes on.
    void initToolbar(QToolBar* toolbar) const;
    // The button's picture is the key word's. A key word without picture raises AppError 9.
    void initButton(QAbstractButton* button, const QString& iconKey) const;
    // The same for the picture buttons of the About box and the login and password dialogs.
    void initCtlUniButtonImageXP(QAbstractButton* button, const QString& iconKey) const;
    // The window's icon is the key word's picture; raises AppError 9 for a key word without one.
    void InitForm(QWidget* window, const QString& iconKey) const;

private:
    QIcon pictureOf(const QString& iconKey) const;

    // Filled with the first picture asked for: loading needs a running GUI application, and a
    // service never asks.
    mutable std::vector<QIcon> iconCentral_;
};

// The process's icon manager: the first singleton start-up creates.
IconManager& AppIcons();
