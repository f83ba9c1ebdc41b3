#pragma once

#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QLineEdit>
#include <QTableView>
#include <functional>

class QButtonGroup;
class QGridLayout;
class QGroupBox;
class QRadioButton;
class QStandardItemModel;
class GridQuery;
class TableSet;

// Enter moves to the next field that takes Tab focus (in a closed drop-down
// list too; an open list selects with it); a push button is pressed by it.
// Installed on a window and every widget in it.
class EnterMovesOn : public QObject
{
    Q_OBJECT
public:
    static void install(QWidget *window);
    static bool moveToNextField(QWidget *from);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};

// A check run when the operator leaves a field: when it returns false the
// focus goes back to the field.
void checkOnLeave(QWidget *field, std::function<bool()> check);

// A text field that rewrites what is typed by one of the fixed letter rules.
class LetterField : public QLineEdit
{
    Q_OBJECT
public:
    enum Rule {
        Plain,
        UpperRussian32,   // the 32 lower-case Russian letters become capitals, as typed
        LatinCapitals,    // Latin lower-case letters become capitals, a comma a full stop (diagnosis codes)
        LatinOnSameKey,   // a Russian letter becomes the Latin capital on the same key
        CapitaliseOnLeave // leaving trims the text and capitalises its first letter (names)
    };
    explicit LetterField(Rule rule = Plain, QWidget *parent = nullptr);
    Rule rule() const { return m_rule; }

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    void rewrite(const QString &typed);
    Rule m_rule;
};

// A date typed as dd.mm.yyyy; once day and month are typed the year is
// completed by the year rule (by default the current year of the clock; an
// empty rule completes nothing).
class DateField : public QLineEdit
{
    Q_OBJECT
public:
    explicit DateField(QWidget *parent = nullptr);
    QDate date() const; // invalid when empty or not a date
    void setDate(const QDate &date);
    bool isBlank() const;
    // The year appended once day and month are complete, given the typed month.
    void setYearRule(std::function<int(int month)> rule);

protected:
    // Entering the field by keys or by the program puts the cursor at its
    // first empty position (the start when the date is complete).
    void focusInEvent(QFocusEvent *event) override;

private:
    void completeYear();
    int firstEmptyPosition() const;
    std::function<int(int)> m_yearRule;
};

// The period row of an operation window: "За период" from "по" to, in the
// first four columns of a grid row.
void addPeriodRow(QGridLayout *grid, int row, DateField *from, DateField *to);
// The period as a framed group "За период": "С" from "по" to, in one line.
QGroupBox *periodBox(QWidget *owner, DateField *from, DateField *to);

// A lookup list of code and text that drops down when the operator enters it.
// The open list highlights the list's value (nothing when it has none), so
// Enter in it keeps what the operator sees unless the highlight was moved;
// Enter with nothing highlighted closes the list as it is.
class LookupCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit LookupCombo(QWidget *parent = nullptr);
    // Rows of (code, shown text); the code is the item's data.
    void setRows(const QList<std::pair<QString, QString>> &rows);
    // Rows from a query whose first column is the code and second the text.
    void fillFromQuery(const TableSet &db, const QString &sql, const QVariantList &params = {});
    QString currentCode() const;
    bool selectCode(const QString &code);
    // A list whose value may be absent: Delete or Backspace empties it again
    // (open or closed), as it stands before anything is chosen.
    void setMayBeEmpty(bool mayBeEmpty);
    void showPopup() override;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void highlightValue();
    void empty();
    bool m_mayBeEmpty = false;
};

// A titled group of exclusive choices taken as one field: Tab and Enter stop
// on it once, the arrow keys move the choice, and it may hold no choice at all.
class ChoiceGroup : public QGroupBox
{
    Q_OBJECT
public:
    ChoiceGroup(const QString &title, const QStringList &choices, QWidget *parent = nullptr, int columns = 1);
    int count() const;
    int currentIndex() const;        // -1 when nothing is chosen
    void setCurrentIndex(int index); // -1 clears the choice
    QRadioButton *button(int index) const;
    // A choice that may be absent: Delete or Backspace clears it again.
    void setMayBeEmpty(bool mayBeEmpty);

Q_SIGNALS:
    void chosen(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QButtonGroup *m_group;
    bool m_mayBeEmpty = false;
};

// The keyboard layout switch of the entry windows ("English (United States)"):
// the fields map the letters themselves, so switching does nothing here.
namespace KeyboardLayout {
inline void selectEnglishUs() { }
} // namespace KeyboardLayout

// A read-only grid showing the rows of a query built in core: each value as
// the query shows it, the stored values kept beside.
class TableGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TableGrid(QWidget *parent = nullptr);
    // Reads the rows anew; an Error leaves the rows shown before.
    void showQuery(const TableSet &db, const GridQuery &query);
    int rowCount() const;
    QVariant value(int row, int column) const; // as shown
    QVariant currentValue(int column) const;   // as shown, of the current row
    QVariantList currentRow() const;           // the stored values of the current row; empty when none

private:
    QStandardItemModel *m_model;
};

// The one place an operation's error reaches the operator: runs the action
// and shows an Error (or any exception) in a message box with its own text.
// Returns false when the action failed; the window stays open.
bool runGuarded(QWidget *window, const std::function<void()> &action);
