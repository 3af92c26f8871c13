#pragma once

#include <QStringList>
#include <QStyledItemDelegate>

// A grid column whose cells take one of a fixed set of texts: the editor is a drop-down list,
// created only while a cell is edited, so a grid of hundreds of rows holds no widget per cell.
class ChoiceDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ChoiceDelegate(QStringList choices, QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    QStringList choices_;
};
