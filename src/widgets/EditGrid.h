#pragma once

#include <QTableView>
#include <QWidget>

class EditableRows;
class QToolButton;

// The grid of an editable directory: Enter commits a cell and moves to the
// next one (past the last column, to the next row), Ins adds a row, Ctrl+Del
// deletes the current row after "Удалить запись?" (OK / No), Esc drops the
// changes of the row in edit, and leaving that row posts it. A refused cell
// or row reaches the window's catch site and the row stays in edit. A grid
// whose rows are read-only only shows them.
class EditGrid : public QTableView
{
    Q_OBJECT
public:
    explicit EditGrid(QWidget *parent = nullptr);

    void setRows(EditableRows *rows); // hides the hidden columns; rows stay the caller's
    EditableRows *rows() const { return m_rows; }

    // The operations of the keys and the navigation bar, on the current row.
    void insertRow();
    void askAndDeleteRow();
    bool post(); // false when the row was refused (it stays in edit)
    void cancel();
    void refresh();
    void editCell();
    // Selects a row, keeping the column.
    void goToRow(int row);

Q_SIGNALS:
    void rowChanged(int row); // after every move to another row, and after a refresh

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void moveToNextCell();
    int firstEditableColumn() const;

    EditableRows *m_rows = nullptr;
    bool m_posting = false;
    QPersistentModelIndex m_edited; // the cell of the open editor
};

// The navigation bar of an "edit and bar" directory: first, previous, next,
// last, insert, delete, edit, post, cancel and refresh, on the grid's rows.
class NavigationBar : public QWidget
{
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
    NavigationBar(EditGrid *grid, QWidget *parent = nullptr);
    QToolButton *button(Button which) const;

private:
    void updateButtons();
    EditGrid *m_grid;
    QList<QToolButton *> m_buttons;
};
