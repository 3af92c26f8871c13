/*
 * Supplies a drop-down editor for a grid column whose cells hold one of a fixed list of texts. The
 * view calls createEditor when a cell is edited, setEditorData to select the cell's text, and
 * setModelData to write the chosen text back.
 */
#include "CommonFiles/ui/shared/ChoiceDelegate.h"

#include <QComboBox>

ChoiceDelegate::ChoiceDelegate(QStringList choices, QObject* parent)
    : QStyledItemDelegate(parent), choices_(std::move(choices)) {}

QWidget* ChoiceDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                      const QModelIndex&) const {
    auto* box = new QComboBox(parent);
    box->addItems(choices_);
    // The choice is taken as soon as it is made, not when the cell loses the focus.
    auto* self = const_cast<ChoiceDelegate*>(this);
    connect(box, &QComboBox::activated, self, [self, box] { emit self->commitData(box); });
    // The editor's parent is the view's viewport widget, and the view destroys the editor when
    // editing ends.
    return box;
}

void ChoiceDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* box = static_cast<QComboBox*>(editor);
    const int at = box->findText(index.data(Qt::EditRole).toString());
    // A text that is not in the list, including an empty cell, selects the first choice; saving
    // then writes that choice.
    box->setCurrentIndex(at < 0 ? 0 : at);
}

void ChoiceDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                  const QModelIndex& index) const {
    // The text is stored, not the index, so the cell holds one of the choices exactly as listed.
    model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
}
