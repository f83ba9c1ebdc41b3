/*
 * Base widget for the pages of the coupon entry window, plus EntryUi helpers that hang field rules
 * on focus-leave events. A page may show a bold header with the patient's name and stacks its
 * forms in one vertical layout. ruleOnLeave writes the rule's value back into the field and routes
 * the message; onLeave only runs an action and always lets the focus go. The deferred helpers use
 * a zero-delay timer and a guarded pointer, so nothing runs on a destroyed widget.
 */
#include "entry/ui/EntryPage.h"

#include "widgets/Fields.h"

#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

EntryPage::EntryPage(CouponEntry &entry, bool withHeader, QWidget *parent)
    : QWidget(parent)
    , m_entry(entry)
    , m_layout(new QVBoxLayout(this))
{
    if (withHeader) {
        m_header = new QLabel(this);
        m_header->setObjectName(QStringLiteral("patientHeader"));
        QFont bold = m_header->font();
        bold.setBold(true);
        m_header->setFont(bold);
        m_layout->addWidget(m_header);
    }
}

void EntryPage::showPatientName(const QString &name)
{
    // A page built without a header drops the name.
    if (m_header)
        m_header->setText(name);
}

QString EntryPage::headerText() const
{
    return m_header ? m_header->text() : QString();
}

QFormLayout *EntryPage::addForm(QWidget *into)
{
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    form->setVerticalSpacing(3);
    // Given a widget, the form becomes that widget's layout; otherwise it is appended to the page
    // layout.
    if (into)
        into->setLayout(form);
    else
        m_layout->addLayout(form);
    return form;
}

namespace EntryUi {

QString fieldText(const QLineEdit *field)
{
    auto *date = qobject_cast<const DateField *>(field);
    // A blank date field gives an empty text, so rules see nothing typed.
    return date && date->isBlank() ? QString() : field->text();
}

void focusLater(QWidget *field)
{
    QPointer<QWidget> target(field);
    // With the field as the timer's context, the call is dropped if the field is destroyed; a
    // hidden field is also skipped.
    QTimer::singleShot(0, field, [target] {
        if (target && target->isVisible())
            target->setFocus(Qt::OtherFocusReason);
    });
}

void warnLater(QWidget *parent, const QString &text)
{
    QPointer<QWidget> owner(parent);
    QTimer::singleShot(0, parent, [owner, text] {
        if (owner)
            QMessageBox::warning(owner, owner->window()->windowTitle(), text);
    });
}

void fillList(LookupCombo *list, const QList<CodedValue> &values)
{
    QList<std::pair<QString, QString>> rows;
    rows.reserve(values.size());
    for (const CodedValue &v : values)
        rows.append({ v.code, v.text });
    list->setRows(rows);
}

void ruleOnLeave(QLineEdit *field, std::function<FieldCheck(const QString &)> rule, QLabel *label)
{
    checkOnLeave(field, [field, rule = std::move(rule), label] {
        const QString typed = fieldText(field);
        const FieldCheck check = rule(typed);
        // The field is rewritten only when the rule changed the value.
        if (typed != check.value)
            field->setText(check.value);
        if (label)
            label->setText(check.message);
        else if (!check.message.isEmpty())
            warnLater(field, check.message);
        return check.accepted();
    });
}

void onLeave(QWidget *field, std::function<void()> action)
{
    checkOnLeave(field, [action = std::move(action)] {
        action();
        return true;
    });
}

QLabel *messageLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setWordWrap(true);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(0x99, 0, 0));
    label->setPalette(p);
    return label;
}

QString choiceCode(int index, const QString &none)
{
    // Index 0 gives "1" and index 2 gives "3"; -1, meaning no choice, gives the text passed for
    // none.
    return index < 0 ? none : QString::number(index + 1);
}

int choiceIndex(const QString &code)
{
    const int n = code.trimmed().toInt();
    // "3" gives 2, while "", "0" or text that isn't a number gives -1 because toInt returns 0.
    return n > 0 ? n - 1 : -1;
}

} // namespace EntryUi
