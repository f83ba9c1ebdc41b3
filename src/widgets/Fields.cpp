/*
 * Widgets for the entry windows: a filter that makes Enter move through fields, checks run when
 * focus leaves a field, line edits that rewrite typed letters or complete a date's year, a lookup
 * list and a radio group that Delete or Backspace can empty, a read-only grid filled from a query,
 * period layouts and the catch site for errors. EnterMovesOn filters each widget's key presses
 * before that widget's own keyPressEvent sees them, so LookupCombo and ChoiceGroup only get Enter
 * when the filter lets it through. LeaveCheck works the same way on FocusOut. runGuarded wraps
 * operations that may throw and turns the failure into a message box.
 */
#include "widgets/Fields.h"

#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/GridQuery.h"
#include "platform/Letters.h"
#include "platform/TableSet.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QStandardItemModel>
#include <QTextEdit>
#include <QTimer>

// ---- Enter moves on --------------------------------------------------------

void EnterMovesOn::install(QWidget *window)
{
    // A filter already parented directly to the window is reused, so installing on the same window
    // again creates no second filter object.
    auto *filter = window->findChild<EnterMovesOn *>(QString(), Qt::FindDirectChildrenOnly);
    if (!filter)
        filter = new EnterMovesOn(window);
    // The window and every child carry the filter, so ChildAdded on any of them hands the filter
    // to widgets created later.
    window->installEventFilter(filter);
    const auto children = window->findChildren<QWidget *>();
    for (QWidget *w : children)
        w->installEventFilter(filter);
}

// Walks the focus chain from the widget and focuses the first widget that takes Tab focus and is
// visible and enabled in the same window. It stops after a full circle and returns false when none
// qualifies.
bool EnterMovesOn::moveToNextField(QWidget *from)
{
    QWidget *w = from->nextInFocusChain();
    while (w && w != from) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(from->window()) && w->isEnabled()
            && w->window() == from->window()) {
            w->setFocus(Qt::TabFocusReason);
            return true;
        }
        w = w->nextInFocusChain();
    }
    return false;
}

bool EnterMovesOn::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ChildAdded) {
        if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
            child->installEventFilter(this);
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // The keypad modifier is masked off, so keypad Enter counts; Enter with Shift, Ctrl or Alt
    // passes through untouched.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    auto *w = qobject_cast<QWidget *>(watched);
    // A key the focus widget ignores travels up to its parents, which carry the filter too; only
    // the widget with focus acts, so a passed-on Enter is not handled twice.
    if (!w || !w->hasFocus())
        return false;
    // Multi-line texts and grids keep Enter for their own use (a new line, cell editing).
    if (qobject_cast<QTextEdit *>(w) || qobject_cast<QPlainTextEdit *>(w)
        || qobject_cast<QAbstractItemView *>(w))
        return false;
    // A cell editor of a grid (a child of the grid's viewport) commits with Enter.
    if (QWidget *viewport = w->parentWidget();
        viewport && qobject_cast<QAbstractItemView *>(viewport->parentWidget()))
        return false;
    if (auto *combo = qobject_cast<QComboBox *>(w); combo && combo->view()->isVisible())
        return false; // an open list selects with Enter
    // The button is pressed visibly; the focus stays on it.
    if (auto *button = qobject_cast<QPushButton *>(w)) {
        button->animateClick();
        return true;
    }
    // The filter swallows the key, so the line edit would never emit returnPressed itself; it is
    // emitted by hand before moving on.
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        Q_EMIT edit->returnPressed();
    // Enter is consumed even when no next field is found.
    moveToNextField(w);
    return true;
}

// ---- checks on leaving -----------------------------------------------------

namespace {

// The widget is the field or belongs to it (as a drop-down list's view does,
// in a window of its own).
bool isPartOf(const QObject *widget, const QObject *field)
{
    // Climbs the parent chain; a null widget, such as no focus widget at all, gives false.
    for (; widget; widget = widget->parent()) {
        if (widget == field)
            return true;
    }
    return false;
}

class LeaveCheck : public QObject
{
public:
    LeaveCheck(QWidget *field, std::function<bool()> check)
        : QObject(field)
        , m_check(std::move(check))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // m_busy stops the check from running again on a FocusOut raised while it runs, for
        // example by a message box it opens.
        if (event->type() != QEvent::FocusOut || m_busy)
            return false;
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        auto *field = static_cast<QWidget *>(watched);
        // Focus going to a popup, the window losing activation, or focus moving into a part of the
        // field itself does not count as leaving.
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason
            || isPartOf(QApplication::focusWidget(), field))
            return false;
        m_busy = true;
        const bool ok = m_check();
        m_busy = false;
        // Focus is given back on a zero-delay timer, after the current focus change has finished.
        // The FocusOut itself is never swallowed.
        if (!ok)
            QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
        return false;
    }

private:
    std::function<bool()> m_check;
    bool m_busy = false;
};

} // namespace

void checkOnLeave(QWidget *field, std::function<bool()> check)
{
    // The filter is parented to the field and dies with it; each call adds one more check on the
    // same field.
    field->installEventFilter(new LeaveCheck(field, std::move(check)));
}

// ---- letter fields ---------------------------------------------------------

LetterField::LetterField(Rule rule, QWidget *parent)
    : QLineEdit(parent)
    , m_rule(rule)
{
    // textEdited fires only on the operator's edits, not on setText, so the rewrite's own setText
    // does not call rewrite again.
    connect(this, &QLineEdit::textEdited, this, &LetterField::rewrite);
}

void LetterField::rewrite(const QString &typed)
{
    QString out = typed;
    switch (m_rule) {
    case UpperRussian32:
        out = Letters::upperRussian32(typed);
        break;
    case LatinCapitals:
        // Character by character, so the length is kept: "j45,1" becomes "J45.1".
        for (QChar &c : out) {
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                c = c.toUpper();
            else if (c == QLatin1Char(','))
                c = QLatin1Char('.');
        }
        break;
    case LatinOnSameKey:
        out = Letters::latinOnSameKeys(typed);
        break;
    case Plain:
    // These rules leave typing alone; CapitaliseOnLeave acts in focusOutEvent.
    case CapitaliseOnLeave:
        return;
    }
    // setText puts the cursor at the end, so its position is saved and restored.
    if (out != typed) {
        const int pos = cursorPosition();
        setText(out);
        setCursorPosition(pos);
    }
}

void LetterField::focusOutEvent(QFocusEvent *event)
{
    // A popup such as a context menu over the field is not leaving it.
    if (m_rule == CapitaliseOnLeave && event->reason() != Qt::PopupFocusReason)
        setText(Letters::capitaliseFirst(text().trimmed()));
    QLineEdit::focusOutEvent(event);
}

// ---- dates -----------------------------------------------------------------

DateField::DateField(QWidget *parent)
    : QLineEdit(parent)
{
    // Ten positions with '_' as the blank; displayText shows the blanks, which is why completeYear
    // reads it.
    setInputMask(QStringLiteral("00.00.0000;_"));
    // The default rule ignores the month and gives the clock's current year.
    m_yearRule = [](int) { return Clock::today().year(); };
    connect(this, &QLineEdit::textEdited, this, &DateField::completeYear);
}

void DateField::setYearRule(std::function<int(int)> rule)
{
    m_yearRule = std::move(rule);
}

void DateField::completeYear()
{
    if (!m_yearRule)
        return;
    const QString t = displayText(); // with the mask's blanks: "05.03.____"
    if (t.size() < 10)
        return;
    // Positions 0, 1 and 3, 4 are day and month. Positions 2 and 5 hold the mask's dots.
    const bool dayMonthTyped = t[0].isDigit() && t[1].isDigit() && t[3].isDigit() && t[4].isDigit();
    // Any typed year digit stops the completion, so the operator can still type a year of their
    // own.
    const bool yearBlank = t.mid(6).trimmed().remove(QLatin1Char('_')).isEmpty();
    if (!dayMonthTyped || !yearBlank)
        return;
    // Typing "0503" shows "05.03.____"; the rule gets month 3, and the year it returns is
    // appended, padded to four digits (987 becomes "0987"). The cursor goes to the end.
    setText(t.left(6) + QString::number(m_yearRule(t.mid(3, 2).toInt())).rightJustified(4, QLatin1Char('0')));
    setCursorPosition(10);
}

QDate DateField::date() const
{
    // Parsing is strict: a partial text such as "05.03." gives an invalid date.
    return QDate::fromString(text(), QStringLiteral("dd.MM.yyyy"));
}

void DateField::setDate(const QDate &date)
{
    setText(date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString());
}

void DateField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    // A mouse click keeps the clicked position; a popup closing or the window being activated
    // keeps the cursor where it was.
    if (reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason
        && reason != Qt::ActiveWindowFocusReason)
        setCursorPosition(firstEmptyPosition());
}

int DateField::firstEmptyPosition() const
{
    // indexOf gives -1 when no blank is left, which is clamped to the start.
    return std::max(0, int(displayText().indexOf(QLatin1Char('_'))));
}

bool DateField::isBlank() const
{
    QString digits = text();
    // Dots, mask blanks and spaces removed, the field is blank when no digit was typed.
    digits.remove(QLatin1Char('.')).remove(QLatin1Char('_')).remove(QLatin1Char(' '));
    return digits.isEmpty();
}

// ---- lookup lists ----------------------------------------------------------

namespace {

// Delete or Backspace: a list or choice that may be absent is emptied again.
bool isEmptyingKey(const QKeyEvent *key)
{
    return (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace)
        && key->modifiers() == Qt::NoModifier;
}

} // namespace

LookupCombo::LookupCombo(QWidget *parent)
    : QComboBox(parent)
{
    // StrongFocus makes the list a Tab stop, so Tab and Enter stop on it.
    setFocusPolicy(Qt::StrongFocus);
    // After the open list's own filter is in place, so this one sees the keys first.
    view()->installEventFilter(this);
}

void LookupCombo::setRows(const QList<std::pair<QString, QString>> &rows)
{
    // Each item's data is its code. Index -1 leaves a fresh list with no value until selectCode.
    clear();
    for (const auto &[code, text] : rows)
        addItem(text, code);
    setCurrentIndex(-1);
}

void LookupCombo::fillFromQuery(const TableSet &db, const QString &sql, const QVariantList &params)
{
    QList<std::pair<QString, QString>> rows;
    // Columns are read by position: 0 the code, 1 the text; further columns are ignored.
    QSqlQuery q = db.exec(sql, params);
    while (q.next())
        rows.append({ q.value(0).toString(), q.value(1).toString() });
    setRows(rows);
}

QString LookupCombo::currentCode() const
{
    // With no current item the code is empty rather than some row's data.
    return currentIndex() < 0 ? QString() : currentData().toString();
}

bool LookupCombo::selectCode(const QString &code)
{
    // An unknown code gives -1 and so empties the list, and false is returned; with duplicate
    // codes the first one wins.
    const int i = findData(code);
    setCurrentIndex(i);
    return i >= 0;
}

void LookupCombo::setMayBeEmpty(bool mayBeEmpty)
{
    m_mayBeEmpty = mayBeEmpty;
}

void LookupCombo::showPopup()
{
    // The highlight is set after the base opens the list, so it replaces whatever row the base
    // left current.
    QComboBox::showPopup();
    highlightValue();
}

void LookupCombo::highlightValue()
{
    const QModelIndex value
        = currentIndex() < 0 ? QModelIndex() : model()->index(currentIndex(), modelColumn());
    // Through the view, so that taking the focus does not highlight the first row instead.
    view()->setCurrentIndex(value);
    // With no value the view has no current index, which eventFilter reads as nothing highlighted;
    // the selection is cleared too, so no row looks chosen.
    if (!value.isValid())
        view()->selectionModel()->clearSelection();
}

void LookupCombo::empty()
{
    hidePopup();
    setCurrentIndex(-1);
}

void LookupCombo::keyPressEvent(QKeyEvent *event)
{
    if (m_mayBeEmpty && isEmptyingKey(event)) {
        empty();
        return;
    }
    QComboBox::keyPressEvent(event);
}

bool LookupCombo::eventFilter(QObject *watched, QEvent *event)
{
    // Both ShortcutOverride and KeyPress from the open list's view come here; everything else goes
    // to the base filter.
    if (watched != view() || (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress))
        return QComboBox::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && !view()->currentIndex().isValid()) {
        hidePopup(); // nothing highlighted: the list stays as it was
        key->accept();
        return true;
    }
    // Emptying only on KeyPress, so one key press empties once.
    if (event->type() == QEvent::KeyPress && m_mayBeEmpty && isEmptyingKey(key)) {
        empty();
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

void LookupCombo::focusInEvent(QFocusEvent *event)
{
    QComboBox::focusInEvent(event);
    // Tab, Backtab and the program's focus open the list; a mouse click opens it by itself. The
    // delay lets the focus change finish, and hasFocus is checked again in case focus moved on
    // meanwhile. An empty list stays closed.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::OtherFocusReason)
        QTimer::singleShot(0, this, [this] {
            if (hasFocus() && count() > 0)
                showPopup();
        });
}

// ---- choice groups ---------------------------------------------------------

ChoiceGroup::ChoiceGroup(const QString &title, const QStringList &choices, QWidget *parent, int columns)
    : QGroupBox(title, parent)
    , m_group(new QButtonGroup(this))
{
    // The group takes focus and its buttons take none, so Tab stops on it once.
    setFocusPolicy(Qt::StrongFocus);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(1);
    // Rounded up, and buttons fill column by column: 5 choices in 2 columns give 3 rows, and
    // choice 3 lands in row 0, column 1.
    const int rows = (int(choices.size()) + columns - 1) / columns;
    for (int i = 0; i < choices.size(); ++i) {
        auto *b = new QRadioButton(choices[i], this);
        b->setFocusPolicy(Qt::NoFocus);
        // The id is the position in choices, so checkedId is the index.
        m_group->addButton(b, i);
        grid->addWidget(b, i % rows, i / rows);
        // A click moves focus to the group, so the arrow keys and the focus frame follow.
        connect(b, &QRadioButton::clicked, this, [this] { setFocus(Qt::MouseFocusReason); });
    }
    // idToggled fires for the unchecked button too; only the checked one emits chosen. Clearing
    // emits nothing.
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on)
            Q_EMIT chosen(id);
    });
}

int ChoiceGroup::count() const
{
    return int(m_group->buttons().size());
}

int ChoiceGroup::currentIndex() const
{
    return m_group->checkedId();
}

void ChoiceGroup::setCurrentIndex(int index)
{
    if (index >= 0 && index < count()) {
        m_group->button(index)->setChecked(true);
        return;
    }
    // An exclusive group will not let its checked button be unchecked, so exclusivity is switched
    // off to clear it and restored afterwards.
    m_group->setExclusive(false);
    for (QAbstractButton *b : m_group->buttons())
        b->setChecked(false);
    m_group->setExclusive(true);
}

QRadioButton *ChoiceGroup::button(int index) const
{
    return static_cast<QRadioButton *>(m_group->button(index));
}

void ChoiceGroup::setMayBeEmpty(bool mayBeEmpty)
{
    m_mayBeEmpty = mayBeEmpty;
}

void ChoiceGroup::keyPressEvent(QKeyEvent *event)
{
    if (m_mayBeEmpty && isEmptyingKey(event)) {
        setCurrentIndex(-1);
        return;
    }
    // Down and Right step forward, Up and Left back; any other key goes to the base class.
    const int step = (event->key() == Qt::Key_Down || event->key() == Qt::Key_Right) ? 1
        : (event->key() == Qt::Key_Up || event->key() == Qt::Key_Left)               ? -1
                                                                                     : 0;
    if (step == 0 || count() == 0) {
        QGroupBox::keyPressEvent(event);
        return;
    }
    const int current = currentIndex();
    // Wraps around: with 3 choices, 2 plus 1 gives 0, and 0 minus 1 gives (0 - 1 + 3) % 3 = 2.
    // With no choice, any arrow picks the first.
    setCurrentIndex(current < 0 ? 0 : (current + step + count()) % count());
}

void ChoiceGroup::focusInEvent(QFocusEvent *event)
{
    QGroupBox::focusInEvent(event);
    // Repaints so the focus frame in paintEvent appears or goes.
    update();
}

void ChoiceGroup::focusOutEvent(QFocusEvent *event)
{
    QGroupBox::focusOutEvent(event);
    update();
}

void ChoiceGroup::paintEvent(QPaintEvent *event)
{
    QGroupBox::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
    // Shrunk by one pixel so the right and bottom lines fall inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- grids -----------------------------------------------------------------

namespace {

// The stored value sits under UserRole; the display role holds the shown text.
constexpr int storedRole = Qt::UserRole;

} // namespace

TableGrid::TableGrid(QWidget *parent)
    : QTableView(parent)
    , m_model(new QStandardItemModel(this))
{
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
}

void TableGrid::showQuery(const TableSet &db, const GridQuery &query)
{
    // Read before clearing, so an exception from read leaves the old rows shown.
    const QList<QVariantList> rows = query.read(db);
    m_model->clear();
    QStringList captions;
    for (const GridColumn &c : query.columns())
        captions << c.caption;
    m_model->setHorizontalHeaderLabels(captions);
    for (const QVariantList &row : rows) {
        QList<QStandardItem *> items;
        for (int column = 0; column < row.size(); ++column) {
            auto *item = new QStandardItem(query.shown(column, row[column]));
            item->setData(row[column], storedRole);
            item->setEditable(false);
            items << item;
        }
        m_model->appendRow(items);
    }
    resizeColumnsToContents();
}

int TableGrid::rowCount() const
{
    return m_model->rowCount();
}

QVariant TableGrid::value(int row, int column) const
{
    // The display role, so this is the shown text, not the stored value.
    return m_model->data(m_model->index(row, column));
}

QVariant TableGrid::currentValue(int column) const
{
    return currentIndex().isValid() ? value(currentIndex().row(), column) : QVariant();
}

QVariantList TableGrid::currentRow() const
{
    QVariantList stored;
    if (!currentIndex().isValid())
        return stored;
    const int row = currentIndex().row();
    // The stored values of each model column, taken from storedRole.
    for (int column = 0; column < m_model->columnCount(); ++column)
        stored << m_model->data(m_model->index(row, column), storedRole);
    return stored;
}

void addPeriodRow(QGridLayout *grid, int row, DateField *from, DateField *to)
{
    // The labels belong to the layout's widget; adding from and to to the layout gives them the
    // same parent.
    QWidget *owner = grid->parentWidget();
    grid->addWidget(new QLabel(QStringLiteral("За период"), owner), row, 0);
    grid->addWidget(from, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("по"), owner), row, 2);
    grid->addWidget(to, row, 3);
}

QGroupBox *periodBox(QWidget *owner, DateField *from, DateField *to)
{
    auto *box = new QGroupBox(QStringLiteral("За период"), owner);
    auto *dates = new QHBoxLayout(box);
    dates->addWidget(new QLabel(QStringLiteral("С"), box));
    dates->addWidget(from);
    dates->addWidget(new QLabel(QStringLiteral("по"), box));
    dates->addWidget(to);
    return box;
}

// ---- the catch site --------------------------------------------------------

bool runGuarded(QWidget *window, const std::function<void()> &action)
{
    QString text;
    try {
        action();
        return true;
    } catch (const Error &e) {
        // Error is caught before std::exception; any other thrown type passes through.
        text = e.text();
    } catch (const std::exception &e) {
        text = QString::fromLocal8Bit(e.what());
    }
    // Undoes one override cursor, such as a wait cursor the action set before it failed.
    QApplication::restoreOverrideCursor();
    // Without a window the box has no parent and an empty title.
    QMessageBox::critical(window, window ? window->windowTitle() : QString(), text);
    return false;
}
