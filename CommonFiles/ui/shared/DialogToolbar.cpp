/*
 * Builds a fixed toolbar at the top of an import dialog and reports each click as the button's
 * lower-cased key. The key is stored as the action's data, where IconManager::ToolbarKeyOf looks
 * first.
 */
#include "CommonFiles/ui/shared/DialogToolbar.h"

#include "CommonFiles/ui/shared/IconManager.h"

#include <QAction>
#include <QBoxLayout>
#include <QToolBar>

QToolBar* AddDialogToolbar(QBoxLayout* layout, std::initializer_list<DialogToolbarButton> buttons,
                           const std::function<void(const QString& key)>& clicked) {
    // The layout's widget is the parent, so the toolbar lives and dies with that dialog.
    auto* toolbar = new QToolBar(layout->parentWidget());
    toolbar->setObjectName(QStringLiteral("Toolbar1"));
    toolbar->setMovable(false);
    toolbar->setIconSize(QSize(32, 32));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (const DialogToolbarButton& b : buttons) {
        QAction* action = toolbar->addAction(QString::fromLatin1(b.caption));
        // The key is stored as data so that ToolbarKeyOf returns it, ahead of the "tb_" object
        // name set below.
        action->setData(QString::fromLatin1(b.key));
        action->setObjectName(QStringLiteral("tb_") + QString::fromLatin1(b.key));
        // A null tooltip is skipped, and Qt's default tooltip, the caption, stays in place.
        if (b.toolTip) action->setToolTip(QString::fromLatin1(b.toolTip));
    }
    // Pictures are looked up after every action exists, because initToolbar works only on the
    // actions already on the toolbar.
    AppIcons().initToolbar(toolbar);
    QObject::connect(toolbar, &QToolBar::actionTriggered, toolbar,
                     [clicked](QAction* a) { clicked(IconManager::ToolbarKeyOf(a).toLower()); });
    // Index 0 puts the toolbar above everything already in the layout.
    layout->insertWidget(0, toolbar);
    return toolbar;
}
