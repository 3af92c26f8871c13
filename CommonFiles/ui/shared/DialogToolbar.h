#pragma once

#include <QString>

#include <functional>
#include <initializer_list>

class QBoxLayout;
class QToolBar;

// The toolbar the import dialogs start with: one button per entry, each action carrying its key
// as data, pictures from the icon manager, captions under the pictures. A click reports the
// clicked button's key lower-cased.
struct DialogToolbarButton {
    const char* caption;
    const char* key;
    const char* toolTip;
};
QToolBar* AddDialogToolbar(QBoxLayout* layout, std::initializer_list<DialogToolbarButton> buttons,
                           const std::function<void(const QString& key)>& clicked);
