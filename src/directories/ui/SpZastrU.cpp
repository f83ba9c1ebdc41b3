/*
 * Shows the insured population in a QTableView through PopulationModel, which reads rows lazily
 * from a PopulationView and caches their text. TFSpZastr adds a search by surname or policy, a
 * date, and four jobs that share one JobRunner. These jobs rebuild the data, index it, list the
 * persons attached to the clinic, and make the reconciliation act. Reopening the view and undoing
 * the act's wait label run from one-shot finished handlers. m_captioned names the button whose
 * caption follows the progress phases while a job runs.
 */
#include "directories/ui/SpZastrU.h"

#include "db/ClinicDatabase.h"
#include "db/PolicyKey.h"
#include "db/PolisFile.h"
#include "directories/PopulationAct.h"
#include "directories/PopulationRebuild.h"
#include "directories/PopulationView.h"
#include "platform/Clock.h"
#include "platform/Dbf.h"
#include "platform/TableSet.h"
#include "widgets/Fields.h"
#include "widgets/JobRunner.h"
#include "widgets/OpenWorkbook.h"
#include "widgets/ProgressPanel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <utility>

// ---------------------------------------------------------------- PopulationModel

namespace {

// This is the QCache's total cost. Rows are inserted at the default cost of 1, so at most 1024
// rows are kept, and evicted ones are read again from the view.
constexpr int kCachedRows = 1024;

} // namespace

PopulationModel::PopulationModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_rows(kCachedRows)
{
}

PopulationModel::~PopulationModel() = default;

void PopulationModel::setView(std::unique_ptr<PopulationView> view)
{
    // The reset tells attached views to drop their indexes. The cache is cleared because its rows
    // belonged to the old view.
    beginResetModel();
    m_view = std::move(view);
    m_rows.clear();
    endResetModel();
}

void PopulationModel::reset()
{
    // Keeps the view but drops cached rows. search() calls it when the view's order has changed.
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int PopulationModel::rowCount(const QModelIndex &parent) const
{
    // With no view the table has no rows.
    return parent.isValid() || !m_view ? 0 : m_view->rowCount();
}

int PopulationModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(PopulationView::headings().size());
}

QVariant PopulationModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !m_view || !index.isValid())
        return {};
    // A cache miss reads the whole row once. The cache takes ownership of the new list.
    QStringList *row = m_rows.object(index.row());
    if (!row) {
        row = new QStringList(m_view->row(index.row()));
        m_rows.insert(index.row(), row);
    }
    // value() gives an empty string for a column past the row's end.
    return row->value(index.column());
}

QVariant PopulationModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return PopulationView::headings().value(section);
    // Rows are numbered from 1, so section 0 shows 1.
    return section + 1;
}

// ---------------------------------------------------------------- TFSpZastr

TFSpZastr::TFSpZastr(QWidget *parent)
    : OperationWindow(QStringLiteral("База застрахованного населения"), parent)
    , m_model(new PopulationModel(this))
    , m_grid(new QTableView(this))
    , m_searchBy(new ChoiceGroup(QStringLiteral("Поиск по"),
          { QStringLiteral("Фамилии"), QStringLiteral("Серии и № полиса") }, this, 2))
    , m_firstLabel(new QLabel(this))
    , m_first(new QLineEdit(this))
    , m_secondLabel(new QLabel(this))
    , m_second(new QLineEdit(this))
    , m_search(new QPushButton(QStringLiteral("Искать"), this))
    , m_date(new DateField(this))
    , m_wait(new QLabel(QStringLiteral("Формирование началось. Ждите..."), this))
    , m_rebuild(new QPushButton(QStringLiteral("Пополнить данные"), this))
    , m_index(new QPushButton(QStringLiteral("Индексировать "), this))
    , m_list(new QPushButton(QStringLiteral("Список прикрепленных к ЛПУ "), this))
    , m_act(new QPushButton(QStringLiteral("Акт сверки со СМО"), this))
    , m_progress(new ProgressPanel(this))
    , m_runner(new JobRunner(this, m_progress))
{
    auto *layout = new QGridLayout(this);
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(m_searchBy);
    searchRow->addWidget(m_firstLabel);
    searchRow->addWidget(m_first);
    searchRow->addWidget(m_secondLabel);
    searchRow->addWidget(m_second);
    searchRow->addWidget(m_search);
    searchRow->addStretch();
    searchRow->addWidget(new QLabel(QStringLiteral("на дату"), this));
    searchRow->addWidget(m_date);
    layout->addLayout(searchRow, 0, 0, 1, 4);
    layout->addWidget(m_wait, 1, 0, 1, 4);
    layout->addWidget(m_grid, 2, 0, 1, 4);
    layout->addWidget(m_rebuild, 3, 0);
    layout->addWidget(m_index, 3, 1);
    layout->addWidget(m_list, 3, 2);
    layout->addWidget(m_act, 3, 3);
    layout->addWidget(m_progress, 4, 0, 1, 4);
    layout->setRowStretch(2, 1);
    m_wait->hide();
    m_progress->hide();

    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setTabKeyNavigation(false);
    // Each row has a fixed height of font height plus 6 pixels, and the user cannot resize it.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->horizontalHeader()->setDefaultSectionSize(110);
    m_date->setDate(Clock::today());

    for (QPushButton *button : { m_search, m_rebuild, m_index, m_list, m_act })
        button->setAutoDefault(false);
    connect(m_searchBy, &ChoiceGroup::chosen, this, &TFSpZastr::chooseSearch);
    connect(m_first, &QLineEdit::editingFinished, this, &TFSpZastr::leaveFirst);
    connect(m_second, &QLineEdit::editingFinished, this, &TFSpZastr::leaveSecond);
    connect(m_search, &QPushButton::clicked, this, &TFSpZastr::search);
    connect(m_rebuild, &QPushButton::clicked, this, &TFSpZastr::rebuild);
    connect(m_index, &QPushButton::clicked, this, &TFSpZastr::index);
    connect(m_list, &QPushButton::clicked, this, &TFSpZastr::listAttached);
    connect(m_act, &QPushButton::clicked, this, &TFSpZastr::makeAct);
    // Only a job that set m_captioned (rebuild) shows its phases on that button.
    connect(m_progress, &ProgressPanel::phaseShown, this, [this](const QString &phase) {
        if (m_captioned)
            m_captioned->setText(phase);
    });
    // Cleared when any job finishes, so later phases go nowhere.
    connect(m_runner, &JobRunner::finished, this, [this] { m_captioned = nullptr; });
    m_searchBy->setCurrentIndex(0);
    // Called directly so the labels are set even if setCurrentIndex emits nothing.
    chooseSearch(0);
    resize(1100, 700);
}

TFSpZastr::~TFSpZastr() = default;

void TFSpZastr::showEvent(QShowEvent *event)
{
    OperationWindow::showEvent(event);
    // The population file is opened on the first show only.
    if (!std::exchange(m_shown, true))
        guarded([this] { openFile(); });
}

void TFSpZastr::openFile()
{
    // The old view is destroyed before the new one is constructed.
    m_model->setView(nullptr);
    m_model->setView(std::make_unique<PopulationView>(config().dbDir()));
}

void TFSpZastr::chooseSearch(int index)
{
    // Any index other than 1, including -1, means search by name.
    const bool byName = index != 1;
    m_firstLabel->setText(byName ? QStringLiteral("Фамилия") : QStringLiteral("Серия"));
    m_secondLabel->setText(byName ? QStringLiteral("Имя") : QStringLiteral("№ полиса"));
    m_first->clear();
    m_second->clear();
}

void TFSpZastr::leaveFirst()
{
    const bool byName = m_searchBy->currentIndex() != 1;
    m_first->setText(
        byName ? PopulationSearch::family(m_first->text()) : PopulationSearch::series(m_first->text()));
}

void TFSpZastr::leaveSecond()
{
    // Acts only in policy search with a non-blank number. PolicyKey rebuilds series and number
    // from both fields, and both are rewritten.
    if (m_searchBy->currentIndex() != 1 || m_second->text().trimmed().isEmpty())
        return;
    const PolicyKey key(m_first->text(), m_second->text());
    m_first->setText(key.series());
    m_second->setText(key.number());
}

void TFSpZastr::search()
{
    PopulationView *view = m_model->view();
    if (!view)
        return;
    guarded([&] {
        // A search may re-sort the view. Cached rows follow the old order, so the model is reset
        // when the order differs.
        const PopulationView::Order before = view->order();
        const std::optional<int> row = m_searchBy->currentIndex() != 1
            ? view->findName(m_first->text(), m_second->text())
            : view->findPolicy(m_first->text(), m_second->text());
        if (view->order() != before)
            m_model->reset();
        if (row) {
            // The found row becomes current and is scrolled to the middle.
            m_grid->setCurrentIndex(m_model->index(*row, 0));
            m_grid->scrollTo(m_model->index(*row, 0), QAbstractItemView::PositionAtCenter);
        }
    });
}

void TFSpZastr::rebuild()
{
    m_captioned = m_rebuild;
    m_runner->start<PopulationRebuild>(
        config(),
        [dir = config().dbDir()](TableSet &, Feedback &feedback) { return rebuildPopulation(dir, feedback); },
        [this](const PopulationRebuild &done) {
            // captions.last() needs a non-empty list of captions.
            m_rebuild->setText(done.captions.last());
            guarded([this] { openFile(); });
        });
}

void TFSpZastr::index()
{
    // The view is released before indexing. It is reopened by a one-shot handler on the runner's
    // next finished signal.
    m_model->setView(nullptr);
    m_runner->start<bool>(
        config(),
        [dir = config().dbDir()](TableSet &, Feedback &) {
            PolisFile::buildIndexes(dir);
            return true;
        },
        [this](const bool &) { m_index->setText(populationIndexedText()); });
    connect(
        m_runner, &JobRunner::finished, this, [this] { guarded([this] { openFile(); }); },
        Qt::SingleShotConnection);
}

void TFSpZastr::listAttached()
{
    m_runner->start<QList<quint32>>(
        config(),
        [dir = config().dbDir()](TableSet &db, Feedback &) {
            const DbfTable polis(joinPath(dir, PolisLayout::fileName()), CodePage::Cp866);
            return attachedPersons(polis, clinicCode(db));
        },
        [this](const QList<quint32> &persons) {
            QMessageBox::information(this, windowTitle(), attachedCountText(persons.size()));
            // writeList is queued so its job starts only after this done handler has returned.
            if (QMessageBox::question(
                    this, windowTitle(), attachedListQuestion(), QMessageBox::Ok | QMessageBox::No)
                == QMessageBox::Ok)
                QMetaObject::invokeMethod(
                    this, [this, persons] { writeList(persons); }, Qt::QueuedConnection);
        });
}

void TFSpZastr::writeList(const QList<quint32> &persons)
{
    m_runner->start<QString>(
        config(),
        [dir = config().dbDir(), start = config().startDir(), persons](TableSet &, Feedback &feedback) {
            const DbfTable polis(joinPath(dir, PolisLayout::fileName()), CodePage::Cp866);
            return writeAttachedList(start, polis, persons, feedback);
        },
        [this](const QString &path) {
            m_written = path;
            openWorkbook(path);
        });
}

void TFSpZastr::makeAct()
{
    const QDate on = m_date->date();
    if (!on.isValid()) {
        m_date->setFocus();
        return;
    }
    // The wait label replaces the grid until the runner's next finished signal.
    showActRunning(true);
    m_runner->start<AttachmentAct>(
        config(),
        [dir = config().dbDir(), start = config().startDir(), on](TableSet &db, Feedback &feedback) {
            return makeAttachmentAct(dir, start, clinicCode(db), on, feedback);
        },
        [this](const AttachmentAct &act) {
            // The act's path is kept in m_written and its message is shown.
            m_written = act.path;
            QMessageBox::information(this, windowTitle(), act.message);
        });
    connect(
        m_runner, &JobRunner::finished, this, [this] { showActRunning(false); }, Qt::SingleShotConnection);
}

void TFSpZastr::showActRunning(bool running)
{
    m_wait->setVisible(running);
    m_grid->setVisible(!running);
}
