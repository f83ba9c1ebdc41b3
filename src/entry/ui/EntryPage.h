#pragma once

#include "db/CodedValues.h"
#include "entry/FieldRules.h"

#include <QWidget>
#include <functional>

class CouponEntry;
class LookupCombo;
class QFormLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;
struct CouponDraft;

// One page of the coupon entry window: the patient's name in its header, the
// entry session it drives, and the two ways between its fields and the draft.
class EntryPage : public QWidget
{
    Q_OBJECT
public:
    EntryPage(CouponEntry &entry, bool withHeader, QWidget *parent = nullptr);

    virtual void load(const CouponDraft &draft) = 0;  // the fields show the draft
    virtual void store(CouponDraft &draft) const = 0; // the draft takes the fields
    void showPatientName(const QString &name);
    QString headerText() const;

Q_SIGNALS:
    void draftWanted(); // a rule is about to read the draft: every page stores its fields
    void draftFilled(); // a rule filled the draft: every page shows it

protected:
    CouponEntry &entry() const { return m_entry; }
    QVBoxLayout *pageLayout() const { return m_layout; }
    QFormLayout *addForm(QWidget *into = nullptr);

private:
    CouponEntry &m_entry;
    QLabel *m_header = nullptr;
    QVBoxLayout *m_layout;
};

// Small helpers the entry pages and dialogs share.
namespace EntryUi {

// The focus moves to the field once the focus change under way is over
// (a list that is entered this way drops down).
void focusLater(QWidget *field);
// A warning box with the text once the current event is handled.
void warnLater(QWidget *parent, const QString &text);
void fillList(LookupCombo *list, const QList<CodedValue> &values);
// The rule of leaving a line field: the field shows the rule's value and a
// refusal brings the focus back; the message goes to the label when one is
// given (emptied when there is none), else into a warning box.
void ruleOnLeave(QLineEdit *field, std::function<FieldCheck(const QString &)> rule, QLabel *label = nullptr);
// Runs an action each time the operator leaves the widget.
void onLeave(QWidget *field, std::function<void()> action);
// The text of a field; a date field with nothing typed gives an empty text.
QString fieldText(const QLineEdit *field);
// A label that wraps and shows messages in a dark red.
QLabel *messageLabel(QWidget *parent);
// "1".."n" of a choice, the text given for no choice.
QString choiceCode(int index, const QString &none = QString());
int choiceIndex(const QString &code); // -1 for an empty or zero code

} // namespace EntryUi
