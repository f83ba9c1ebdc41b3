/*
 * Provides a table view over EditableRows with record-style editing. Moving to another row posts
 * the edited row, deferred by one event-loop turn. Enter steps across the visible cells, Insert
 * adds a row, Ctrl+Delete asks before deleting, and Escape cancels. Model errors go through
 * runGuarded, so a failed post keeps the cursor on the edited row. NavigationBar drives the same
 * grid methods from tool buttons and enables them according to the rows' editing state. m_posting
 * stops the grid's own cursor moves from starting another post.
 */
#include "widgets/EditGrid.h"

#include "platform/EditableRows.h"
#include "widgets/Fields.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>

namespace {

// Writes a typed cell at the window's catch site: a text the field cannot
// take is shown and the cell keeps its value.
class GuardedDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The typed text is written inside runGuarded. If the model rejects it, the window shows the
    // error and the cell keeps its old value.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        QWidget *window = editor->window();
        runGuarded(window, [&] { QStyledItemDelegate::setModelData(editor, model, index); });
    }
};

} // namespace

EditGrid::EditGrid(QWidget *parent)
    : QTableView(parent)
{
    // Every cell is edited through the guarded delegate.
    setItemDelegate(new GuardedDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::AnyKeyPressed);
    // Tab leaves the grid. Enter is what moves from cell to cell.
    setTabKeyNavigation(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setDefaultSectionSize(120);
}

void EditGrid::setRows(EditableRows *rows)
{
    m_rows = rows;
    setModel(rows);
    // Columns are hidden per their description, and the other navigation code skips hidden ones.
    for (int c = 0; c < rows->columns().size(); ++c)
        setColumnHidden(c, rows->columns()[c].hidden);
    horizontalHeader()->setMaximumSectionSize(320);
    resizeColumnsToContents();
    // An empty set leaves no current cell.
    if (rows->rowCount() > 0)
        goToRow(0);
}

int EditGrid::firstEditableColumn() const
{
    // Falls back to column 0 when there are no rows or no visible editable column.
    for (int c = 0; m_rows && c < m_rows->columnCount(); ++c) {
        if (!isColumnHidden(c) && !m_rows->columns()[c].readOnly)
            return c;
    }
    return 0;
}

void EditGrid::goToRow(int row)
{
    if (!m_rows || row < 0 || row >= m_rows->rowCount())
        return;
    // The current column is kept when moving between rows, unless it is hidden or there is none.
    const int column = currentIndex().isValid() && !isColumnHidden(currentIndex().column())
        ? currentIndex().column()
        : firstEditableColumn();
    setCurrentIndex(m_rows->index(row, column));
    scrollTo(currentIndex());
}

void EditGrid::insertRow()
{
    if (!m_rows || m_rows->isReadOnly() || !post())
        return;
    // The new row goes at the cursor, or at the end when there is no cursor. This happens only
    // after the current edit has posted.
    const int row = m_rows->insertRowAt(currentIndex().isValid() ? currentIndex().row() : m_rows->rowCount());
    m_posting = true; // moving onto the new row posts nothing
    setCurrentIndex(m_rows->index(row, firstEditableColumn()));
    m_posting = false;
    scrollTo(currentIndex());
}

void EditGrid::askAndDeleteRow()
{
    if (!m_rows || m_rows->isReadOnly() || !currentIndex().isValid())
        return;
    if (QMessageBox::question(window(), window()->windowTitle(), QStringLiteral("Удалить запись?"),
            QMessageBox::Ok | QMessageBox::No)
        != QMessageBox::Ok)
        return;
    // Deleting the last of 5 rows (row 4) leaves 4 rows, so the cursor goes to row 3. When the
    // only row is deleted, goToRow(-1) does nothing.
    const int row = currentIndex().row();
    runGuarded(window(), [&] { m_rows->deleteRow(row); });
    goToRow(std::min(row, m_rows->rowCount() - 1));
    Q_EMIT rowChanged(currentIndex().row());
}

bool EditGrid::post()
{
    if (!m_rows || !m_rows->isEditing())
        return true;
    // An open cell editor is committed first, so its text is part of the post.
    if (state() == QAbstractItemView::EditingState)
        commitData(indexWidget(currentIndex()) ? indexWidget(currentIndex()) : focusWidget());
    const int column = currentIndex().isValid() ? currentIndex().column() : firstEditableColumn();
    int row = -1;
    // A failed post is shown by runGuarded and returns false. Callers then stay where they are.
    if (!runGuarded(window(), [&] { row = m_rows->post(); }))
        return false;
    // post returns where the row now sits, which may differ after sorting. Moving there must not
    // start another post.
    m_posting = true;
    if (row >= 0)
        setCurrentIndex(m_rows->index(row, column));
    m_posting = false;
    return true;
}

void EditGrid::cancel()
{
    if (!m_rows)
        return;
    // The row is remembered before cancel, which may remove an inserted row and shrink the count.
    const int row = currentIndex().row();
    m_rows->cancel();
    goToRow(std::min(row, m_rows->rowCount() - 1));
}

void EditGrid::refresh()
{
    if (!m_rows || !post())
        return;
    const int row = currentIndex().row();
    // The rows are reloaded only after a successful post, and the cursor then returns to the same
    // row number.
    runGuarded(window(), [&] { m_rows->reload(); });
    goToRow(std::clamp(row, 0, m_rows->rowCount() - 1));
    Q_EMIT rowChanged(currentIndex().row());
}

void EditGrid::editCell()
{
    // Read-only cells do not open an editor.
    if (currentIndex().isValid() && (model()->flags(currentIndex()) & Qt::ItemIsEditable))
        QTableView::edit(currentIndex());
}

void EditGrid::moveToNextCell()
{
    const QModelIndex at = currentIndex();
    if (!at.isValid() || !m_rows)
        return;
    // Hidden columns are skipped. After the last visible column, the cursor moves to the next
    // row's first editable column. On the last row's last column it stays put.
    for (int c = at.column() + 1; c < m_rows->columnCount(); ++c) {
        if (!isColumnHidden(c)) {
            setCurrentIndex(m_rows->index(at.row(), c));
            return;
        }
    }
    if (at.row() + 1 < m_rows->rowCount())
        setCurrentIndex(m_rows->index(at.row() + 1, firstEditableColumn()));
}

bool EditGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    const bool opened = QTableView::edit(index, trigger, event);
    // The edited cell is remembered so closeEditor can tell whether the cursor moved while
    // editing.
    if (opened && state() == QAbstractItemView::EditingState)
        m_edited = index;
    return opened;
}

void EditGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    const QModelIndex edited = m_edited;
    m_edited = QPersistentModelIndex();
    // NoHint is passed so the base view does not move on its own. The real hint is handled below.
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    // Enter in the editor moves on, unless the grid has moved already.
    if (hint == QAbstractItemDelegate::SubmitModelCache && edited == currentIndex())
        moveToNextCell();
    else if (hint == QAbstractItemDelegate::RevertModelCache && m_rows && m_rows->isEditing())
        cancel();
}

void EditGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (m_posting || !m_rows)
        return;
    // Leaving the edited row does not post at once. The post runs after Qt finishes the current
    // change, and the cursor is then set to its final place.
    if (m_rows->isEditing() && current.row() != m_rows->editRow()) {
        const int target = current.row();
        const int column = current.column();
        const int editRow = m_rows->editRow();
        const bool inserting = m_rows->isInserting();
        QTimer::singleShot(0, this, [this, target, column, editRow, inserting] {
            // By the time the timer fires, the edit may already have been posted or cancelled.
            if (!m_rows->isEditing())
                return;
            int posted = -1;
            m_posting = true;
            const bool ok = runGuarded(window(), [&] { posted = m_rows->post(); });
            if (!ok) {
                // On failure the cursor goes back to the edited row, in the column the user was
                // heading for.
                setCurrentIndex(m_rows->index(m_rows->editRow(), column));
            } else {
                // A new row left for a row after it: the rows below it moved down by one.
                const int row = inserting && target > editRow ? target - 1 : target;
                // For example, with a new row at 3 and a click on row 5, the cursor lands on row
                // 4.
                setCurrentIndex(m_rows->index(std::clamp(row, 0, m_rows->rowCount() - 1), column));
                Q_UNUSED(posted);
            }
            m_posting = false;
            Q_EMIT rowChanged(currentIndex().row());
        });
        return;
    }
    // Column moves within a row do not emit rowChanged.
    if (current.row() != previous.row())
        Q_EMIT rowChanged(current.row());
}

void EditGrid::keyPressEvent(QKeyEvent *event)
{
    const bool editable = m_rows && !m_rows->isReadOnly();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // In a cell editor Enter commits the cell, and closing the editor moves on.
        if (state() != QAbstractItemView::EditingState && !m_edited.isValid())
            moveToNextCell();
        return;
    case Qt::Key_Insert:
        if (editable) {
            insertRow();
            return;
        }
        break;
    case Qt::Key_Delete:
        // A plain Delete goes to the base view. Only Ctrl+Delete asks to delete the row.
        if (editable && (event->modifiers() & Qt::ControlModifier)) {
            askAndDeleteRow();
            return;
        }
        break;
    case Qt::Key_Escape:
        if (m_rows && m_rows->isEditing()) {
            cancel();
            return;
        }
        break;
    default:
        break;
    }
    // Other keys, and these keys when their condition fails, get the base view's handling.
    QTableView::keyPressEvent(event);
}

// ---------------------------------------------------------------- NavigationBar

NavigationBar::NavigationBar(EditGrid *grid, QWidget *parent)
    : QWidget(parent)
    , m_grid(grid)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    // Buttons are appended in this order and then looked up in m_buttons by Button value.
    const QList<std::pair<QString, QString>> buttons = {
        { QStringLiteral("|◀"), QStringLiteral("Первая запись") },
        { QStringLiteral("◀"), QStringLiteral("Предыдущая запись") },
        { QStringLiteral("▶"), QStringLiteral("Следующая запись") },
        { QStringLiteral("▶|"), QStringLiteral("Последняя запись") },
        { QStringLiteral("+"), QStringLiteral("Вставить запись") },
        { QStringLiteral("−"), QStringLiteral("Удалить запись") },
        { QStringLiteral("▲"), QStringLiteral("Изменить запись") },
        { QStringLiteral("✓"), QStringLiteral("Сохранить изменения") },
        { QStringLiteral("✗"), QStringLiteral("Отменить изменения") },
        { QStringLiteral("↻"), QStringLiteral("Обновить данные") },
    };
    for (const auto &[text, hint] : buttons) {
        auto *b = new QToolButton(this);
        b->setText(text);
        b->setToolTip(hint);
        b->setAccessibleName(hint);
        // The buttons take no focus, so clicking one leaves focus in the grid.
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumWidth(28);
        layout->addWidget(b);
        m_buttons << b;
    }
    layout->addStretch();
    // Each move posts first. If the post fails, the cursor stays on the edited row.
    auto go = [this](int row) {
        if (m_grid->post())
            m_grid->goToRow(row);
    };
    auto rows = [this] { return m_grid->rows() ? m_grid->rows()->rowCount() : 0; };
    connect(m_buttons[First], &QToolButton::clicked, this, [=] { go(0); });
    // With no current cell the row is -1, so Prior goes to row 0.
    connect(m_buttons[Prior], &QToolButton::clicked, this,
        [=, this] { go(std::max(0, m_grid->currentIndex().row() - 1)); });
    // On the last row Next stays there. With no rows, the target -1 is ignored by goToRow.
    connect(m_buttons[Next], &QToolButton::clicked, this,
        [=, this] { go(std::min(rows() - 1, m_grid->currentIndex().row() + 1)); });
    connect(m_buttons[Last], &QToolButton::clicked, this, [=] { go(rows() - 1); });
    connect(m_buttons[Insert], &QToolButton::clicked, m_grid, &EditGrid::insertRow);
    connect(m_buttons[Delete], &QToolButton::clicked, m_grid, &EditGrid::askAndDeleteRow);
    connect(m_buttons[Edit], &QToolButton::clicked, m_grid, &EditGrid::editCell);
    connect(m_buttons[Post], &QToolButton::clicked, m_grid, &EditGrid::post);
    connect(m_buttons[Cancel], &QToolButton::clicked, m_grid, &EditGrid::cancel);
    connect(m_buttons[Refresh], &QToolButton::clicked, m_grid, &EditGrid::refresh);
    // State updates follow the rows set at construction. A set attached later is not connected
    // here.
    if (m_grid->rows())
        connect(m_grid->rows(), &EditableRows::editingChanged, this, &NavigationBar::updateButtons);
    updateButtons();
}

QToolButton *NavigationBar::button(Button which) const
{
    // An index outside the list gives nullptr.
    return m_buttons.value(which);
}

void NavigationBar::updateButtons()
{
    const EditableRows *rows = m_grid->rows();
    const bool editable = rows && !rows->isReadOnly();
    const bool editing = rows && rows->isEditing();
    m_buttons[Insert]->setEnabled(editable);
    m_buttons[Delete]->setEnabled(editable);
    // Edit is off while a row is being edited, and Post and Cancel are on only then.
    m_buttons[Edit]->setEnabled(editable && !editing);
    m_buttons[Post]->setEnabled(editing);
    m_buttons[Cancel]->setEnabled(editing);
}
