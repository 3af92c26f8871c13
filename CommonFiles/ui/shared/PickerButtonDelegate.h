#pragma once

#include <QStyledItemDelegate>

#include <functional>

// A grid column of text cells that each carry a small "..." button at their right edge. The
// button is painted, not a widget, so a grid of hundreds of rows opens at once; a click on it
// reports the cell, and the text stays editable as in any other cell.
class PickerButtonDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    PickerButtonDelegate(std::function<void(const QModelIndex&)> clicked, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // Where the button of a cell with this rectangle is drawn.
    static QRect buttonRect(const QRect& cell);

private:
    std::function<void(const QModelIndex&)> clicked_;
};
