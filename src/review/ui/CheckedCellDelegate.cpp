/*
 * Gates the text of a line-edit cell editor behind a caller-supplied check. The base delegate
 * installs itself as each editor's event filter, so eventFilter sees focus loss and the Enter,
 * Return, Tab and Backtab keys. On those events it asks the check about the cell remembered in
 * createEditor. A refused text swallows the event, and the editor takes the focus back.
 */
#include "review/ui/CheckedCellDelegate.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

CheckedCellDelegate::CheckedCellDelegate(Check check, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_check(std::move(check))
{
}

QWidget *CheckedCellDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // A persistent index, so the check still reaches the same cell if rows move while the editor
    // is open.
    m_editing = index;
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void CheckedCellDelegate::setModelData(
    QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    m_busy = true;
    QStyledItemDelegate::setModelData(editor, model, index);
    m_busy = false;
}

bool CheckedCellDelegate::leavesEditor(const QEvent *event)
{
    if (event->type() == QEvent::FocusOut)
        return true;
    if (event->type() != QEvent::KeyPress)
        return false;
    switch (static_cast<const QKeyEvent *>(event)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    default:
        return false;
    }
}

bool CheckedCellDelegate::accepts(QLineEdit *editor)
{
    m_busy = true;
    // With no remembered cell there is nothing to check, and the text is accepted.
    const bool accepted = !m_editing.isValid() || m_check(m_editing, editor->text());
    m_busy = false;
    return accepted;
}

bool CheckedCellDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QLineEdit *>(object);
    if (!editor || !leavesEditor(event))
        return QStyledItemDelegate::eventFilter(object, event);
    if (m_busy)
        return true;
    if (accepts(editor))
        return QStyledItemDelegate::eventFilter(object, event);
    // Focus returns on a later event-loop pass, after the focus change now under way; with the
    // editor as context, the call is dropped if the editor is destroyed first.
    QTimer::singleShot(0, editor, [editor] { editor->setFocus(Qt::OtherFocusReason); });
    return true;
}
