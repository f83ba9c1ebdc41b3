/*
 * Implements person directory windows that add a search row above the grid. PersonWindow holds the
 * choice of search kind, two fields whose captions, mask and visibility follow that kind, and a
 * search button. Subclasses supply the mapping of choice to kind, the normalisers applied when a
 * field is left, the lookup, the field order and the table. When the choice group is left,
 * choose() sets up the fields; search() then posts the grid, looks up an id, reorders the table by
 * that kind and moves to the id's row. TFSpNerP and TFSpRabot also load a chosen .dbf file through
 * the job runner and show a count in the label.
 */
#include "directories/ui/RegStU.h"

#include "db/Catalogue.h"
#include "platform/EditableRows.h"
#include "directories/PlainDirectories.h"
#include "platform/TableSet.h"
#include "widgets/EditGrid.h"
#include "widgets/Fields.h"
#include "widgets/JobRunner.h"
#include "widgets/ProgressPanel.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

// ---------------------------------------------------------------- PersonWindow

PersonWindow::PersonWindow(const QString &windowClass, const QStringList &choices, QWidget *parent)
    : DirectoryWindow(windowClass, parent)
    , m_searchBy(new ChoiceGroup(QStringLiteral("Поиск по"), choices, this))
    , m_firstLabel(new QLabel(this))
    , m_first(new QLineEdit(this))
    , m_secondLabel(new QLabel(this))
    , m_second(new QLineEdit(this))
    , m_search(new QPushButton(QStringLiteral("Искать"), this))
    , m_progress(new ProgressPanel(this))
    , m_runner(new JobRunner(this, m_progress))
{
    // Checked first, since the windows read rows() as they are built.
    requireRows();
    auto *row = new QHBoxLayout;
    row->addWidget(m_searchBy);
    auto *fields = new QGridLayout;
    fields->addWidget(m_firstLabel, 0, 0);
    fields->addWidget(m_first, 1, 0);
    fields->addWidget(m_secondLabel, 0, 1);
    fields->addWidget(m_second, 1, 1);
    row->addLayout(fields);
    row->addWidget(m_search);
    row->addStretch();
    // The kind choice, the two captioned fields and the search button share one horizontal row in
    // layout row 3.
    layoutGrid()->addLayout(row, 3, 0, 1, 4);
    layoutGrid()->addWidget(m_progress, 5, 0, 1, 4);
    m_progress->hide();
    // The fields and the button stay hidden until a kind is chosen.
    for (QWidget *w : { static_cast<QWidget *>(m_firstLabel), static_cast<QWidget *>(m_first),
             static_cast<QWidget *>(m_secondLabel), static_cast<QWidget *>(m_second),
             static_cast<QWidget *>(m_search) })
        w->hide();
    m_search->setAutoDefault(false);
    setTabOrder(m_searchBy, m_first);
    setTabOrder(m_first, m_second);
    setTabOrder(m_second, m_search);
    // On leaving the group, the fields are set up only if a kind is checked; the callback always
    // returns true.
    checkOnLeave(m_searchBy, [this] {
        if (m_searchBy->currentIndex() >= 0)
            choose();
        return true;
    });
    connect(m_first, &QLineEdit::editingFinished, this, &PersonWindow::leftFirst);
    connect(m_second, &QLineEdit::editingFinished, this, &PersonWindow::leftSecond);
    connect(m_search, &QPushButton::clicked, this, &PersonWindow::search);
}

PersonWindow::~PersonWindow() = default;

SearchBy PersonWindow::searchKind() const
{
    // The subclass maps the checked index; in all three subclasses any index other than 1 or 2,
    // including -1 when nothing is checked, becomes Name.
    return kindOf(m_searchBy->currentIndex());
}

void PersonWindow::choose()
{
    const SearchBy by = searchKind();
    m_search->show();
    m_first->clear();
    m_second->clear();
    // Only SNILS gets a mask of digit positions; an empty mask removes it for the other kinds.
    m_first->setInputMask(by == SearchBy::Snils ? QStringLiteral("000-000-000 00") : QString());
    // Name and Policy use both fields; Card and SNILS use only the first, so the second field is
    // hidden.
    const bool two = by == SearchBy::Name || by == SearchBy::Policy;
    switch (by) {
    case SearchBy::Name:
        m_firstLabel->setText(QStringLiteral("Фамилия"));
        m_secondLabel->setText(QStringLiteral("Имя"));
        break;
    case SearchBy::Policy:
        m_firstLabel->setText(QStringLiteral("Серия"));
        m_secondLabel->setText(QStringLiteral("№ полиса"));
        break;
    case SearchBy::Card:
        m_firstLabel->setText(QStringLiteral("№ ам/карты"));
        break;
    case SearchBy::Snils:
        m_firstLabel->setText(QStringLiteral("СНИЛС"));
        break;
    }
    m_firstLabel->show();
    m_first->show();
    m_secondLabel->setVisible(two);
    m_second->setVisible(two);
    // Focus is deferred to the event loop, so that it lands after the focus change that caused the
    // leave.
    QTimer::singleShot(0, m_first, [this] { m_first->setFocus(); });
}

void PersonWindow::leftFirst()
{
    // An empty field is left as it is; only typed text is normalised.
    if (!m_first->text().isEmpty())
        m_first->setText(leaveFirst(searchKind(), m_first->text()));
}

void PersonWindow::leftSecond()
{
    const SearchBy by = searchKind();
    // The number is normalised before the series, because leaveSeries rebuilds the series from the
    // normalised number.
    if (!m_second->text().isEmpty())
        m_second->setText(leaveSecond(by, m_second->text()));
    if (by == SearchBy::Policy && !m_first->text().isEmpty())
        m_first->setText(leaveSeries(m_first->text(), m_second->text()));
}

void PersonWindow::showOrder(const QStringList &order)
{
    // The whole table, with no filter, is read again in the given field order.
    rows()->setSource(std::make_unique<TableRowSource>(
        database(), Catalogue::table(table()), QString(), QVariantList(), order));
}

void PersonWindow::search()
{
    // If the row in edit is refused, no search happens.
    if (!grid()->post())
        return;
    guarded([&] {
        const SearchBy by = searchKind();
        const std::optional<QVariant> id = find(PersonSearch { by, m_first->text(), m_second->text() });
        if (!id)
            return; // the selection stays where it was
        // The table is reordered only once an id is found, and the position of that id is then
        // looked up in the same order.
        showOrder(orderOf(by));
        grid()->goToRow(positionInOrder(database(), table(), orderOf(by), *id));
        grid()->setFocus();
    });
}

// ---------------------------------------------------------------- TFRegSt

TFRegSt::TFRegSt(QWidget *parent)
    : PersonWindow(QStringLiteral("TFRegSt"),
        { QStringLiteral("Фамилии"), QStringLiteral("Серии и № полиса"), QStringLiteral("По а/карте") },
        parent)
    , m_person(new QLabel(this))
    , m_count(new QLabel(this))
    , m_fix(new QPushButton(QStringLiteral("Проверка полиса иногородних"), this))
{
    layoutGrid()->addWidget(m_person, 4, 0, 1, 3);
    layoutGrid()->addWidget(m_count, 4, 3);
    layoutGrid()->addWidget(m_fix, 6, 0);
    m_fix->hide();
    m_fix->setAutoDefault(false);
    connect(grid(), &EditGrid::rowChanged, this, &TFRegSt::showRow);
    connect(m_fix, &QPushButton::clicked, this, &TFRegSt::fixPolicies);
    // Fills the person line for the starting row, because rowChanged fires only on later moves.
    showRow(grid()->currentIndex().row());
    resize(1100, 650);
}

void TFRegSt::showRow(int row)
{
    // Each field of the row is turned into text with Stored::toText.
    auto text = [&](const char *field) { return Stored::toText(rows()->stored(row, QLatin1String(field))); };
    m_person->setText(QStringLiteral("полис ") + text("SNPOL") + QLatin1Char(' ') + text("Family")
        + QLatin1Char(' ') + text("Name") + QLatin1Char(' ') + text("Father")
        + QStringLiteral(" № амб.карты ") + text("NubKar"));
    // The count covers all the rows in the current row set.
    m_count->setText(QStringLiteral("В файле ") + QString::number(rows()->rowCount()));
}

SearchBy TFRegSt::kindOf(int choice) const
{
    // Choice 1 is policy, 2 is the card number, and 0 or -1 is the surname.
    return choice == 1 ? SearchBy::Policy : choice == 2 ? SearchBy::Card : SearchBy::Name;
}

QString TFRegSt::leaveFirst(SearchBy by, const QString &text) const
{
    return RegistrySearch::leaveFirst(by, text);
}

QString TFRegSt::leaveSecond(SearchBy by, const QString &text) const
{
    return RegistrySearch::leaveSecond(by, text);
}

QString TFRegSt::leaveSeries(const QString &series, const QString &number) const
{
    return RegistrySearch::leaveSeries(series, number);
}

std::optional<QVariant> TFRegSt::find(const PersonSearch &search) const
{
    return RegistrySearch::find(database(), search);
}

QStringList TFRegSt::orderOf(SearchBy by) const
{
    // Name and Card have their own orders; Policy, and any other kind, uses the policy order.
    return registryOrderFields(by == SearchBy::Name ? RegistryOrder::ByName
            : by == SearchBy::Card                  ? RegistryOrder::ByCard
                                                    : RegistryOrder::ByPolicy);
}

void TFRegSt::fixPolicies()
{
    // The row in edit is posted before the job changes the policies.
    if (!grid()->post())
        return;
    runner()->start<int>(
        config(), [](TableSet &db, Feedback &feedback) { return fixNonResidentPolicies(db, feedback); },
        [this](const int &) {
            grid()->refresh();
            // The button itself is hidden at build time; after the run, its caption becomes Все.
            m_fix->setText(QStringLiteral("Все"));
        });
}

// ---------------------------------------------------------------- TFSpNerP

namespace {

QString chooseFile(QWidget *window, const QString &dir, const QString &filter)
{
    // The dialog takes the window's title; cancelling returns an empty path, which loadFile treats
    // as nothing to do.
    return QFileDialog::getOpenFileName(window, window->windowTitle(), dir, filter);
}

} // namespace

TFSpNerP::TFSpNerP(QWidget *parent)
    : PersonWindow(QStringLiteral("TFSpNerP"),
        { QStringLiteral("Фамилии"), QStringLiteral("Серии и № полиса"), QStringLiteral("СНИЛС") }, parent)
    , m_load(new QPushButton(QStringLiteral("Загрузить"), this))
    , m_clear(new QPushButton(QStringLiteral("Очистить"), this))
{
    label()->show();
    layoutGrid()->addWidget(m_load, 4, 0);
    layoutGrid()->addWidget(m_clear, 4, 1);
    for (QPushButton *b : { m_load, m_clear })
        b->setAutoDefault(false);
    // The file is chosen in the database directory, filtered to .dbf files.
    connect(m_load, &QPushButton::clicked, this,
        [this] { loadFile(chooseFile(this, config().dbDir(), QStringLiteral("Участники ВОВ (*.dbf)"))); });
    connect(m_clear, &QPushButton::clicked, this, [this] {
        // Clears the table and refreshes the grid; the label then says the directory is empty.
        guarded([this] {
            clearVeterans(database());
            grid()->refresh();
            label()->setText(QStringLiteral("справочник пустой"));
        });
    });
    showCount();
}

void TFSpNerP::showCount()
{
    guarded([this] { label()->setText(veteransCountText(database())); });
}

void TFSpNerP::loadFile(const QString &path)
{
    // A cancelled dialog, a missing file or a refused post only refreshes the count.
    if (path.isEmpty() || !QFileInfo::exists(path) || !grid()->post()) {
        showCount();
        return;
    }
    // During the job, the panel's phases appear in the label; UniqueConnection keeps repeated
    // loads from adding the connection again.
    connect(progressPanel(), &ProgressPanel::phaseShown, label(), &QLabel::setText, Qt::UniqueConnection);
    runner()->start<int>(
        config(), [path](TableSet &db, Feedback &feedback) { return loadVeterans(db, path, feedback); },
        [this](const int &) {
            // After the load, the grid is refreshed and the count is read again.
            grid()->refresh();
            showCount();
        });
}

SearchBy TFSpNerP::kindOf(int choice) const
{
    // Here choice 2 is SNILS rather than the card number.
    return choice == 1 ? SearchBy::Policy : choice == 2 ? SearchBy::Snils : SearchBy::Name;
}

QString TFSpNerP::leaveFirst(SearchBy by, const QString &text) const
{
    return VeteranSearch::leaveFirst(by, text);
}

QString TFSpNerP::leaveSecond(SearchBy by, const QString &text) const
{
    return VeteranSearch::leaveSecond(by, text);
}

QString TFSpNerP::leaveSeries(const QString &series, const QString &number) const
{
    return VeteranSearch::leaveSeries(series, number);
}

std::optional<QVariant> TFSpNerP::find(const PersonSearch &search) const
{
    return VeteranSearch::find(database(), search);
}

QStringList TFSpNerP::orderOf(SearchBy by) const
{
    return veteranOrders().of(by);
}

// ---------------------------------------------------------------- TFSpRabot

TFSpRabot::TFSpRabot(QWidget *parent)
    : PersonWindow(QStringLiteral("TFSpRabot"),
        { QStringLiteral("Фамилии"), QStringLiteral("Серии и № полиса"), QStringLiteral("СНИЛС") }, parent)
    , m_load(new QPushButton(QStringLiteral("Загрузить"), this))
{
    label()->show();
    layoutGrid()->addWidget(m_load, 4, 0);
    // The load button exists but stays hidden in this window.
    m_load->hide();
    m_load->setAutoDefault(false);
    connect(m_load, &QPushButton::clicked, this, [this] {
        loadFile(chooseFile(this, config().dbDir(), QStringLiteral("Работающие граждане (*.dbf)")));
    });
    showCount();
}

void TFSpRabot::showCount()
{
    guarded([this] { label()->setText(workersCountText(database())); });
}

void TFSpRabot::loadFile(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path) || !grid()->post()) {
        showCount();
        return;
    }
    connect(progressPanel(), &ProgressPanel::phaseShown, label(), &QLabel::setText, Qt::UniqueConnection);
    runner()->start<int>(
        config(), [path](TableSet &db, Feedback &feedback) { return loadWorkers(db, path, feedback); },
        [this](const int &) {
            grid()->refresh();
            showCount();
        });
}

SearchBy TFSpRabot::kindOf(int choice) const
{
    return choice == 1 ? SearchBy::Policy : choice == 2 ? SearchBy::Snils : SearchBy::Name;
}

// The kind is ignored: the first field is always normalised as a name.
QString TFSpRabot::leaveFirst(SearchBy, const QString &text) const
{
    return WorkerSearch::leaveName(text);
}

QString TFSpRabot::leaveSecond(SearchBy by, const QString &text) const
{
    // Both fields first go through the name rule; for a policy, the veterans' number rule is then
    // applied to that result.
    const QString upper = WorkerSearch::leaveName(text);
    return by == SearchBy::Policy ? VeteranSearch::leaveSecond(by, upper) : upper;
}

QString TFSpRabot::leaveSeries(const QString &series, const QString &number) const
{
    // The series uses the veterans' rule, since this window has its own rule only for names.
    return VeteranSearch::leaveSeries(series, number);
}

std::optional<QVariant> TFSpRabot::find(const PersonSearch &search) const
{
    return WorkerSearch::find(database(), search);
}

QStringList TFSpRabot::orderOf(SearchBy by) const
{
    return workerOrders().of(by);
}
