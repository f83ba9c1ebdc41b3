/*
 * Builds the reference directory windows that add buttons and extra widgets under the grid
 * inherited from DirectoryWindow. LoadingDirectoryWindow gives each one a hidden progress panel
 * and a JobRunner. Each button starts a job as two lambdas: a work lambda that gets the database
 * and a Feedback, and a completion lambda that takes its result. The work lambdas copy the values
 * they need, such as directories from config(), the chosen order or the date, and never capture
 * the window. Completion lambdas mostly reload the rows or open the workbook the job produced.
 * Changes made directly on the window, such as swapping a row source, run inside guarded(); later
 * methods test its false result to stop. TFUsl_n is an OperationWindow with its own vertical
 * layout and no grid.
 */
#include "directories/ui/ReferenceWindows.h"

#include "directories/ui/StaffCodeButtons.h"
#include "rmis/StaffCodes.h"

#include "db/Catalogue.h"
#include "directories/MesDirectory.h"
#include "directories/PlainDirectories.h"
#include "directories/ReferenceLoads.h"
#include "directories/StaffDirectory.h"
#include "directories/TariffDirectories.h"
#include "platform/Config.h"
#include "platform/EditableRows.h"
#include "platform/TableSet.h"
#include "widgets/EditGrid.h"
#include "widgets/Fields.h"
#include "widgets/JobRunner.h"
#include "widgets/OpenWorkbook.h"
#include "widgets/ProgressPanel.h"

#include <QButtonGroup>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Layout row under the grid where addButton puts buttons; the windows place their own widgets in
// row 3 and from row 5 down.
constexpr int buttonRow = 4;
// Below every row the windows in this file use (the lowest is row 7 in TFSp_st_obr), so the panel
// always sits at the bottom.
constexpr int progressRow = 9;

} // namespace

// ---------------------------------------------------------------- common

LoadingDirectoryWindow::LoadingDirectoryWindow(const QString &windowClass, QWidget *parent)
    : DirectoryWindow(windowClass, parent)
    , m_progress(new ProgressPanel(this))
    , m_runner(new JobRunner(this, m_progress))
{
    // Runs before anything is built, because the subclasses read rows() in their constructors
    // (TFSpVr and TFSpMES read row 0 at once). Under DirectoryWindow's rule, a window with more
    // than its grid cannot open without its rows.
    requireRows();
    // The panel spans all four columns and starts hidden.
    layoutGrid()->addWidget(m_progress, progressRow, 0, 1, 4);
    m_progress->hide();
}

// Every button passes through here so that all of them get the same settings. Several buttons may
// share one cell, as in column 3 of TFSpVr, and the visible flag decides which one shows.
QPushButton *LoadingDirectoryWindow::addButton(const QString &text, int column, bool visible)
{
    auto *button = new QPushButton(text, this);
    // With autoDefault off, Return in the grid or in a field does not press this button.
    button->setAutoDefault(false);
    layoutGrid()->addWidget(button, buttonRow, column);
    button->setVisible(visible);
    return button;
}

// Called after a job has changed the table: the row set is read again first, so that the refresh
// shows the new contents.
void LoadingDirectoryWindow::reloadRows()
{
    rows()->reload();
    grid()->refresh();
}

// ---------------------------------------------------------------- TFSpVr

TFSpVr::TFSpVr(QWidget *parent)
    : LoadingDirectoryWindow(QStringLiteral("TFSpVr"), parent)
    , m_surname(new QLabel(this))
    , m_orders(new QButtonGroup(this))
{
    // Unlike a plain directory window, this window shows the inherited label.
    label()->show();
    // The surname of the current row spans the four columns of row 0, next to the inherited label.
    layoutGrid()->addWidget(m_surname, 0, 0, 1, 4);
    auto *box = new QGroupBox(QStringLiteral("Текущий индекс по"), this);
    auto *boxLayout = new QHBoxLayout(box);
    // Alt and the underlined letter choose an item: Tab reaches no item of a group none of which is chosen.
    const QStringList items { "&Фамилии", "&Специальности", "&Шифру" };
    // The button ids 0, 1 and 2 follow the order of the items and are the values that
    // chosenOrder() passes to StaffOrder.
    for (int i = 0; i < items.size(); ++i) {
        auto *item = new QRadioButton(items[i], box);
        m_orders->addButton(item, i);
        boxLayout->addWidget(item);
    }
    layoutGrid()->addWidget(box, 3, 0, 1, 3);
    // addButton gives it the common button settings; the next line moves it from row 4 to row 3,
    // beside the order box.
    m_sort = addButton(QStringLiteral("Сортировать"), 3);
    layoutGrid()->addWidget(m_sort, 3, 3);
    m_print = addButton(QStringLiteral("Печать"), 0);
    m_export = addButton(QStringLiteral("Выгрузить участковых"), 1);
    // Hidden: the load of staff from the current directory has no visible button.
    m_load = addButton(QStringLiteral("Загрузить "), 2, false);
    m_rmisCodes = addButton(StaffCodes::loadCaption(), 3);
    m_rmisCodes->setToolTip(StaffCodes::loadHint());
    // Added in column 3 like the codes button, then moved to row 5 so the two do not share a cell.
    m_rmisRecode = addButton(StaffCodes::recodeCaption(), 3);
    m_rmisRecode->setToolTip(StaffCodes::recodeHint());
    layoutGrid()->addWidget(m_rmisRecode, 5, 3);
    // The two export labels sit in rows 5 and 6 and stay hidden until an export finishes.
    for (int i = 0; i < 2; ++i) {
        m_exported[i] = new QLabel(this);
        layoutGrid()->addWidget(m_exported[i], 5 + i, 0, 1, 3);
        m_exported[i]->hide();
    }
    connect(grid(), &EditGrid::rowChanged, this, &TFSpVr::showSurname);
    connect(m_sort, &QPushButton::clicked, this, &TFSpVr::sort);
    connect(m_print, &QPushButton::clicked, this, &TFSpVr::print);
    connect(m_export, &QPushButton::clicked, this, &TFSpVr::exportDistrict);
    connect(m_load, &QPushButton::clicked, this, &TFSpVr::load);
    // The rows are read again only when the codes step reports true.
    connect(m_rmisCodes, &QPushButton::clicked, this, [this] {
        if (StaffCodeButtons::loadCodes(this, config()))
            reloadRows();
    });
    connect(m_rmisRecode, &QPushButton::clicked, this, [this] {
        if (StaffCodeButtons::recodeCodes(this, config()))
            reloadRows();
    });
    // Fills the surname for row 0 at once, because rowChanged only fires on a later move.
    showSurname(0);
}

QRadioButton *TFSpVr::orderButton(int i) const
{
    // Null for any index that is not 0, 1 or 2.
    return qobject_cast<QRadioButton *>(m_orders->button(i));
}

void TFSpVr::showSurname(int row)
{
    m_surname->setText(Stored::toText(rows()->stored(row, QStringLiteral("Fiovi"))));
}

int TFSpVr::chosenOrder() const
{
    // -1 while no order button is checked, since QButtonGroup returns -1 when nothing is checked.
    return m_orders->checkedId();
}

void TFSpVr::sort()
{
    // With no order chosen, sorting does nothing.
    if (chosenOrder() < 0)
        return;
    guarded([&] {
        // The row in edit is posted first, because the row source it belongs to is replaced just
        // after.
        grid()->post();
        // The staff table ffiov is read again with no filter and no parameters, ordered by the
        // fields of the chosen StaffOrder.
        rows()->setSource(
            std::make_unique<TableRowSource>(database(), Catalogue::table(QStringLiteral("ffiov")), QString(),
                QVariantList(), staffOrder(StaffOrder(chosenOrder()))));
        grid()->refresh();
    });
}

void TFSpVr::print()
{
    // No order chosen gives -1, which becomes 0, so the print falls back to the first order.
    const StaffOrder order = StaffOrder(qMax(0, chosenOrder()));
    // The job returns the path of the printed file, and the completion opens that workbook.
    runner()->start<QString>(
        config(),
        [order, start = config().startDir()](
            TableSet &db, Feedback &feedback) { return printStaff(db, start, order, feedback); },
        [](const QString &path) { openWorkbook(path); });
}

void TFSpVr::exportDistrict()
{
    const StaffOrder order = StaffOrder(qMax(0, chosenOrder()));
    // The export goes into the Отчеты subfolder of the reports directory.
    const QString folder = joinPath(config().reportsDir(), QStringLiteral("Отчеты"));
    runner()->start<int>(
        config(),
        [order, folder](
            TableSet &db, Feedback &feedback) { return exportDistrictDoctors(db, folder, order, feedback); },
        [this](const int &count) {
            // Two labels are expected from the count; each is shown in its own export label.
            const QStringList labels = districtExportLabels(count);
            for (int i = 0; i < 2; ++i) {
                m_exported[i]->setText(labels[i]);
                m_exported[i]->show();
            }
        });
}

void TFSpVr::load()
{
    // The current working directory is captured when the button is clicked, not when the job runs.
    runner()->start<int>(
        config(),
        [dir = QDir::currentPath()](
            TableSet &db, Feedback &feedback) { return loadStaff(db, dir, feedback); },
        [this](const int &) { reloadRows(); });
}

// ---------------------------------------------------------------- TFSpMES

namespace {

// Builds the service rows of one MES from a table filtered by "Id" = ? with id bound, ordered by
// Id, with three edit columns. For id "A12", only the rows of that table whose Id is "A12" appear.
std::unique_ptr<EditableRows> servicesOf(const TableSet &db, const QString &table, const QString &id)
{
    auto rows = std::make_unique<EditableRows>(
        std::make_unique<TableRowSource>(db, Catalogue::table(table), QStringLiteral("\"Id\" = ?"),
            QVariantList { id }, QStringList { QStringLiteral("Id") }),
        QList<EditColumn> { EditColumn::of(QStringLiteral("Kod_us"), QStringLiteral("Код услуги")),
            EditColumn::of(QStringLiteral("Count"), QStringLiteral("Количество")),
            EditColumn::of(QStringLiteral("Zvezda"), QStringLiteral("Флаг \"по показаниям\"")) });
    // A row added in the grid gets this Id, so it belongs to the same MES as the rows it joins.
    rows->setNewRowValues({ { QStringLiteral("Id"), id } });
    return rows;
}

} // namespace

TFSpMES::TFSpMES(QWidget *parent)
    : LoadingDirectoryWindow(QStringLiteral("TFSpMES"), parent)
    , m_treatmentGrid(new EditGrid(this))
    , m_diagnosisGrid(new EditGrid(this))
    , m_byMkb(new QRadioButton(QStringLiteral("&МКБ"), this))
    , m_byMes(new QRadioButton(QStringLiteral("М&ЭС"), this))
    , m_searchLabel(new QLabel(this))
    , m_search(new QLineEdit(this))
{
    // Captions in row 3 and the two service grids in row 4, treatment on the left (columns 0–1)
    // and diagnosis on the right (columns 2–3).
    layoutGrid()->addWidget(new QLabel(QStringLiteral("Услуги, оказываемые при лечении"), this), 3, 0, 1, 2);
    layoutGrid()->addWidget(
        new QLabel(QStringLiteral("Услуги, оказываемые при диагностике"), this), 3, 2, 1, 2);
    layoutGrid()->addWidget(m_treatmentGrid, 4, 0, 1, 2);
    layoutGrid()->addWidget(m_diagnosisGrid, 4, 2, 1, 2);
    auto *box = new QGroupBox(QStringLiteral("Поиск по"), this);
    auto *boxLayout = new QHBoxLayout(box);
    boxLayout->addWidget(m_byMkb);
    boxLayout->addWidget(m_byMes);
    layoutGrid()->addWidget(box, 5, 0);
    layoutGrid()->addWidget(m_searchLabel, 5, 1);
    layoutGrid()->addWidget(m_search, 5, 2);
    m_find = new QPushButton(QStringLiteral("Искать"), this);
    layoutGrid()->addWidget(m_find, 5, 3);
    m_load = new QPushButton(QStringLiteral("ЗагрузитьМЭСы"), this);
    m_print = new QPushButton(QStringLiteral("Печать МЭСа"), this);
    layoutGrid()->addWidget(m_load, 6, 0);
    layoutGrid()->addWidget(m_print, 6, 1);
    for (QPushButton *b : { m_find, m_load, m_print })
        b->setAutoDefault(false);
    // The search label and field stay hidden until chooseSearch picks MKB or MES.
    m_searchLabel->hide();
    m_search->hide();
    // The filter catches Return and the loss of focus in the search field; see eventFilter.
    m_search->installEventFilter(this);
    // Row 4 takes the extra height, so the service grids grow with the window.
    layoutGrid()->setRowStretch(4, 1);
    connect(grid(), &EditGrid::rowChanged, this, &TFSpMES::showServicesOf);
    connect(m_byMkb, &QRadioButton::clicked, this, [this] { chooseSearch(true); });
    connect(m_byMes, &QRadioButton::clicked, this, [this] { chooseSearch(false); });
    connect(m_find, &QPushButton::clicked, this, &TFSpMES::find);
    connect(m_load, &QPushButton::clicked, this, &TFSpMES::load);
    connect(m_print, &QPushButton::clicked, this, &TFSpMES::print);
    // Loads the services of row 0 now, because rowChanged fires only on a later move.
    showServicesOf(0);
    resize(1000, 640);
}

// Defined here, where EditableRows is complete; the header only declares it, and the unique_ptr
// members need the full type to be destroyed.
TFSpMES::~TFSpMES() = default;

void TFSpMES::showServicesOf(int row)
{
    // The Id of the MES in the given row selects its services in both tables.
    const QString id = Stored::toText(rows()->stored(row, QStringLiteral("Id")));
    guarded([&] {
        // Both service grids are posted first, because the assignments below destroy the row sets
        // they still show.
        m_treatmentGrid->post();
        m_diagnosisGrid->post();
        m_treatment = servicesOf(database(), QStringLiteral("usl_lec"), id);
        m_diagnosis = servicesOf(database(), QStringLiteral("usl_diag"), id);
        // The grids get the new row sets only after both are built, and the window keeps owning
        // them.
        m_treatmentGrid->setRows(m_treatment.get());
        m_diagnosisGrid->setRows(m_diagnosis.get());
    });
}

void TFSpMES::chooseSearch(bool byMkb)
{
    // The label names the chosen kind, and the field starts empty each time a kind is picked.
    m_searchLabel->setText(byMkb ? QStringLiteral("МКБ") : QStringLiteral("МЭС"));
    m_searchLabel->show();
    m_search->show();
    m_search->clear();
    m_search->setFocus();
}

bool TFSpMES::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Return or Enter moves focus to the next widget and is consumed, so it never reaches
            // the dialog.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                focusNextChild();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving the field puts its text through leaveMesSearch; the event still goes on to
            // the base filter.
            m_search->setText(leaveMesSearch(m_search->text()));
        }
    }
    return LoadingDirectoryWindow::eventFilter(watched, event);
}

void TFSpMES::find()
{
    // Nothing happens until one of the two search kinds is checked.
    if (!m_byMkb->isChecked() && !m_byMes->isChecked())
        return;
    const MesSearchBy by = m_byMkb->isChecked() ? MesSearchBy::Mkb : MesSearchBy::Mes;
    // The text is run through leaveMesSearch again here, so a search started without leaving the
    // field still uses the same form.
    const QString text = leaveMesSearch(m_search->text());
    // The return statements inside this lambda leave only the lambda. By then the table has
    // already been reordered for the chosen kind.
    guarded([&] {
        grid()->post();
        rows()->setSource(std::make_unique<TableRowSource>(database(),
            Catalogue::table(QStringLiteral("amb_mes")), QString(), QVariantList(), mesOrder(by)));
        grid()->refresh();
        // An empty search still reorders the table; it just does not move the selection.
        if (text.isEmpty())
            return;
        // Without a matching MES, or when positionInOrder returns a negative row, the current row
        // stays where it is.
        const std::optional<QVariant> id = findMes(database(), by, text);
        if (!id)
            return;
        const int row = positionInOrder(database(), QStringLiteral("amb_mes"), mesOrder(by), *id);
        if (row >= 0)
            grid()->goToRow(row);
    });
}

void TFSpMES::load()
{
    runner()->start<MesLoad>(
        config(),
        [dbDir = config().dbDir(), here = QDir::currentPath()](
            TableSet &db, Feedback &feedback) { return loadMes(db, dbDir, here, feedback); },
        [this](const MesLoad &) {
            // After the load, the rows are read again and the service grids follow row 0, as they
            // do when the window opens.
            reloadRows();
            showServicesOf(0);
        });
}

void TFSpMES::print()
{
    // With no valid current cell, the print uses row 0.
    const int row = grid()->currentIndex().isValid() ? grid()->currentIndex().row() : 0;
    const QString id = Stored::toText(rows()->stored(row, QStringLiteral("Id")));
    const QString mkb = Stored::toText(rows()->stored(row, QStringLiteral("Mkb")));
    runner()->start<QString>(
        config(),
        [id, mkb, start = config().startDir()](
            TableSet &db, Feedback &feedback) { return printMes(db, start, id, mkb, feedback); },
        [](const QString &path) { openWorkbook(path); });
}

// ---------------------------------------------------------------- TFNoz, TFLPU, TFSpLic

TFNoz::TFNoz(QWidget *parent)
    : LoadingDirectoryWindow(QStringLiteral("TFNoz"), parent)
    , m_load(addButton(QStringLiteral("Загрузить нозологии"), 0))
{
    // Loads diagnoses from the database directory, then reads the rows again.
    connect(m_load, &QPushButton::clicked, this, [this] {
        runner()->start<int>(
            config(),
            [dir = config().dbDir()](
                TableSet &db, Feedback &feedback) { return loadDiagnoses(db, dir, feedback); },
            [this](const int &) { reloadRows(); });
    });
}

TFLPU::TFLPU(QWidget *parent)
    : LoadingDirectoryWindow(QStringLiteral("TFLPU"), parent)
    , m_load(addButton(QStringLiteral("Загрузить"), 0, false))
{
    connect(m_load, &QPushButton::clicked, this, [this] {
        runner()->start<int>(
            config(),
            [dir = config().dbDir()](
                TableSet &db, Feedback &feedback) { return loadClinics(db, dir, feedback); },
            [this](const int &) { reloadRows(); });
    });
}

TFSpLic::TFSpLic(QWidget *parent)
    : LoadingDirectoryWindow(QStringLiteral("TFSpLic"), parent)
    , m_load(addButton(QStringLiteral("Обновить лицензии"), 0))
    , m_message(new QLabel(this))
{
    // The message spans row 5 and is shown only when a load returns a non-empty label.
    layoutGrid()->addWidget(m_message, 5, 0, 1, 4);
    m_message->hide();
    connect(m_load, &QPushButton::clicked, this, [this] {
        runner()->start<ForeignRecordsLoad>(
            config(),
            [dir = config().dbDir()](
                TableSet &db, Feedback &feedback) { return loadLicences(db, dir, feedback); },
            [this](const ForeignRecordsLoad &load) {
                m_message->setText(load.label);
                // An empty label hides the message left by an earlier load.
                m_message->setVisible(!load.label.isEmpty());
                reloadRows();
            });
    });
}

// ---------------------------------------------------------------- TFSp_st_obr

TFSp_st_obr::TFSp_st_obr(QWidget *parent)
    : LoadingDirectoryWindow(QStringLiteral("TFSp_st_obr"), parent)
    , m_date(new DateField(this))
{
    // The caption is split over two labels in column 0; the date sits in row 4 beside the buttons
    // in columns 2 and 3.
    layoutGrid()->addWidget(new QLabel(QStringLiteral("Начало действия"), this), 3, 0);
    layoutGrid()->addWidget(new QLabel(QStringLiteral("справочника"), this), 4, 0);
    layoutGrid()->addWidget(m_date, 4, 1);
    m_load = addButton(QStringLiteral("Загрузить справочник"), 2);
    m_print = addButton(QStringLiteral("Печать"), 3);
    // Hidden in the same cell as the print button.
    m_delete = addButton(QStringLiteral("Удалить справочник"), 3, false); // has no action
    // The caption in row 5 is followed by the two date lines in rows 6 and 7.
    layoutGrid()->addWidget(new QLabel(QStringLiteral("Загружены справочники на дату"), this), 5, 0, 1, 4);
    for (int i = 0; i < 2; ++i) {
        m_dates[i] = new QLabel(this);
        layoutGrid()->addWidget(m_dates[i], 6 + i, 0, 1, 4);
    }
    connect(m_load, &QPushButton::clicked, this, &TFSp_st_obr::load);
    connect(m_print, &QPushButton::clicked, this, &TFSp_st_obr::print);
    // If reading the loaded dates fails, the window still opens.
    guarded([this] { showDates(); });
}

void TFSp_st_obr::showDates()
{
    // Two lines are expected; the second is hidden when empty.
    const QStringList lines = loadedCaseCostDates(database());
    m_dates[0]->setText(lines[0]);
    m_dates[1]->setText(lines[1]);
    m_dates[1]->setVisible(!lines[1].isEmpty());
}

void TFSp_st_obr::load()
{
    const QDate date = m_date->date();
    // A date that is empty or invalid only returns focus to the field.
    if (!date.isValid()) {
        m_date->setFocus();
        return;
    }
    // Shared so that the work lambda holds the same plan after this method returns.
    auto plan = std::make_shared<DatedLoadPlan>();
    // The plan is made before anything runs; if it fails, no question is asked and no job starts.
    if (!guarded([&] { *plan = planCaseCostLoad(database(), config().dbDir(), date); }))
        return;
    bool again = false;
    // Here, answering No to the plan's question ends the load; Ok runs it with again set.
    if (plan->asks()) {
        again
            = QMessageBox::question(this, windowTitle(), plan->question(), QMessageBox::Ok | QMessageBox::No)
            == QMessageBox::Ok;
        if (!again)
            return;
    }
    runner()->start<int>(
        config(),
        [plan, again](TableSet &db, Feedback &feedback) { return runDatedLoad(db, *plan, again, feedback); },
        [this](const int &appended) {
            // The load button's caption becomes the number of rows appended; the rows and the
            // loaded dates are then read again.
            m_load->setText(QString::number(appended));
            reloadRows();
            guarded([this] { showDates(); });
        });
}

void TFSp_st_obr::print()
{
    const QDate date = m_date->date();
    if (!date.isValid()) {
        m_date->setFocus();
        return;
    }
    // Prints the costs for the chosen date and opens the workbook the job returns.
    runner()->start<QString>(
        config(),
        [date, start = config().startDir()](
            TableSet &db, Feedback &feedback) { return printCaseCosts(db, start, date, feedback); },
        [](const QString &path) { openWorkbook(path); });
}

// ---------------------------------------------------------------- TFSpTarFed

TFSpTarFed::TFSpTarFed(QWidget *parent)
    : LoadingDirectoryWindow(QStringLiteral("TFSpTarFed"), parent)
    , m_message(new QLabel(this))
    , m_date(new DateField(this))
    , m_dateLabel(new QLabel(QStringLiteral("Начало действия"), this))
{
    // The message is in row 3, both loads are hidden in row 4, and the hidden date and its label
    // are in row 5.
    layoutGrid()->addWidget(m_message, 3, 0, 1, 4);
    m_message->hide();
    m_load = addButton(QStringLiteral("Загрузить справочник"), 0, false);
    m_loadOnDate = addButton(QStringLiteral("Загрузить справочник по дате"), 1, false);
    layoutGrid()->addWidget(m_dateLabel, 5, 0);
    layoutGrid()->addWidget(m_date, 5, 1);
    m_dateLabel->hide();
    m_date->hide();
    // The plain load shows its result on its own button via showLoad.
    connect(m_load, &QPushButton::clicked, this, [this] {
        runner()->start<ForeignRecordsLoad>(
            config(),
            [dir = config().dbDir()](
                TableSet &db, Feedback &feedback) { return loadModernisationTariffs(db, dir, feedback); },
            [this](const ForeignRecordsLoad &load) { showLoad(m_load, load); });
    });
    connect(m_loadOnDate, &QPushButton::clicked, this, &TFSpTarFed::loadOnDate);
}

void TFSpTarFed::loadOnDate()
{
    const QDate date = m_date->date();
    if (!date.isValid()) {
        m_date->setFocus();
        return;
    }
    // The question of a date loaded before is asked first.
    bool again = false;
    // Here the plan serves only to decide the question; the job gets the directory, the date and
    // the answer, not the plan.
    DatedLoadPlan plan;
    if (!guarded([&] {
            // The plan is made from f_tarif.dbf and the f_tar table for the chosen date.
            plan = planDatedLoad(database(), config().dbDir(),
                { QStringLiteral("f_tarif.dbf"), QStringLiteral("f_tar"), {}, {}, {}, {} }, date);
        }))
        return;
    // Unlike TFSp_st_obr, a No here still starts the load, with again false.
    if (plan.asks())
        again = QMessageBox::question(this, windowTitle(), plan.question(), QMessageBox::Ok | QMessageBox::No)
            == QMessageBox::Ok;
    runner()->start<ForeignRecordsLoad>(
        config(),
        [dir = config().dbDir(), date, again](TableSet &db, Feedback &feedback) {
            return loadModernisationTariffsOn(db, dir, date, again, feedback);
        },
        [this](const ForeignRecordsLoad &load) { showLoad(m_loadOnDate, load); });
}

void TFSpTarFed::showLoad(QPushButton *button, const ForeignRecordsLoad &load)
{
    // The clicked button's caption shows the count written; the message shows the label, or hides
    // when it is empty.
    button->setText(QString::number(load.written));
    m_message->setText(load.label);
    m_message->setVisible(!load.label.isEmpty());
    reloadRows();
}

// ---------------------------------------------------------------- TFUsl_n

TFUsl_n::TFUsl_n(QWidget *parent)
    : OperationWindow(QStringLiteral("Изменение файла услуг"), parent)
    , m_run(new QPushButton(QStringLiteral("Выполнить"), this))
    , m_progress(new ProgressPanel(this))
    , m_runner(new JobRunner(this, m_progress))
{
    // This window has no directory grid; a vertical layout holds the text, the run button and the
    // progress panel.
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(QStringLiteral("Признак ночного приема добавляется во все услуги профиля клиники "
                                           "в статталонах, заполненных с 1 августа"),
        this);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addWidget(m_run);
    layout->addWidget(m_progress);
    m_progress->hide();
    m_run->setAutoDefault(false);
    // The job's count is not shown; the completion does nothing.
    connect(m_run, &QPushButton::clicked, this, [this] {
        m_runner->start<int>(
            config(), [](TableSet &db, Feedback &feedback) { return markNightReception(db, feedback); },
            [](const int &) {});
    });
    resize(520, 180);
}
