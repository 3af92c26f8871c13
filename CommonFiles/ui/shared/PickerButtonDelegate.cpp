/*
 * Every override measures the button through buttonRect, so the painted button, its click area and
 * the editor's right edge agree.
 */
#include "CommonFiles/ui/shared/PickerButtonDelegate.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

PickerButtonDelegate::PickerButtonDelegate(std::function<void(const QModelIndex&)> clicked, QObject* parent)
    : QStyledItemDelegate(parent), clicked_(std::move(clicked)) {}

// A 200×24 cell at the origin gives width = min(30, 100) = 30, so the button is at x 170, y 1 and
// 29×22, one pixel inside the cell's right, top and bottom edges; a 40-wide cell caps the width at
// 20.
QRect PickerButtonDelegate::buttonRect(const QRect& cell) {
    const int width = qMin(cell.height() + 6, cell.width() / 2);
    return QRect(cell.right() - width + 1, cell.top() + 1, width - 1, cell.height() - 2);
}

void PickerButtonDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QStyleOptionViewItem text = option;
    // The text stops one pixel left of the button, so it never runs under it.
    text.rect.setRight(buttonRect(option.rect).left() - 1);
    QStyledItemDelegate::paint(painter, text, index);
    QStyleOptionButton button;
    button.rect = buttonRect(option.rect);
    button.text = QStringLiteral("...");
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    const QWidget* widget = option.widget;
    // Without a view widget, the application style draws the button.
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
}

bool PickerButtonDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                       const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            buttonRect(option.rect).contains(mouse->position().toPoint())) {
            if (clicked_) clicked_(index);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

void PickerButtonDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                const QModelIndex&) const {
    QRect r = option.rect;
    r.setRight(buttonRect(option.rect).left() - 1);
    // The button stays visible and clickable while the cell is edited.
    editor->setGeometry(r);
}
