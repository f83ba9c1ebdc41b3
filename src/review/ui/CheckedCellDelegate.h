#pragma once

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <functional>

class QLineEdit;

// The cell editor of a grid whose text the cell's rule must accept before the
// grid writes it. Leaving the editor (Enter, Tab, the focus going elsewhere)
// asks the check, which shows the rule's message itself when it refuses: a
// refused text is not written and stays in the editor, which keeps the focus.
// Escape leaves the cell as it was.
class CheckedCellDelegate : public QStyledItemDelegate
{
public:
    using Check = std::function<bool(const QModelIndex &index, const QString &text)>;
    CheckedCellDelegate(Check check, QObject *parent);

    QWidget *createEditor(
        QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    static bool leavesEditor(const QEvent *event);
    bool accepts(QLineEdit *editor);

    Check m_check;
    mutable QPersistentModelIndex m_editing;
    mutable bool m_busy = false; // checking or writing: a message shown takes the focus for a while
};
