#pragma once

#include <QDialog>
#include <QStringList>

class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

// What the two field pickers of the additional-information dialog share: a list of fields, one
// line each, and the choice they hand back. boolCancel is True until a field is chosen ("check"
// on a selected line, or a double click); ReturnValue is the chosen field id.
class AInfoFieldPicker : public QDialog {
    Q_OBJECT
public:
    bool boolCancel = true;
    QString ReturnValue;

    // A toolbar button by its key; the key is compared in lower case.
    void toolbarClick(const QString& key);
    // The listed fields, each line its columns joined by tabs.
    QStringList Lines() const;

protected:
    explicit AInfoFieldPicker(QWidget* parent);
    // After setupUi: the form's toolbar and list, and the column that holds the field id.
    void init(QToolBar* toolbar, QTreeWidget* list, int idColumn);
    void addLine(const QStringList& columns);

private:
    void choose(const QTreeWidgetItem* item);

    QTreeWidget* list_ = nullptr;
    int idColumn_ = 0;
};
