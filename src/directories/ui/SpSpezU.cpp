/*
 * Builds three directory windows on DirectoryWindow's grid and layout: specialties with print and
 * a hidden load, territories beside the insurers of the current territory, and holidays with a
 * date field. Long tasks go through a JobRunner tied to a ProgressPanel, where the first lambda
 * does the work on a TableSet with Feedback and the second receives its result. Values the work
 * needs are captured by value when the button is clicked. In the insurers window, the territory
 * grid's current row decides which insurers are shown.
 */
#include "directories/ui/SpSpezU.h"

#include "directories/DirectoryLoads.h"
#include "platform/EditableRows.h"
#include "directories/PlainDirectories.h"
#include "platform/TableSet.h"
#include "widgets/EditGrid.h"
#include "widgets/Fields.h"
#include "widgets/JobRunner.h"
#include "widgets/OpenWorkbook.h"
#include "widgets/ProgressPanel.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

// ---------------------------------------------------------------- TFSpSpez

TFSpSpez::TFSpSpez(QWidget *parent)
    : DirectoryWindow(QStringLiteral("TFSpSpez"), parent)
    , m_print(new QPushButton(QStringLiteral("Печать"), this))
    , m_load(new QPushButton(QStringLiteral("Загрузить специальности"), this))
    , m_progress(new ProgressPanel(this))
    , m_runner(new JobRunner(this, m_progress))
{
    requireRows();
    // Buttons sit in row 3 under the grid. The progress panel spans all four columns of row 4 and,
    // like the load button, starts hidden.
    layoutGrid()->addWidget(m_print, 3, 0);
    layoutGrid()->addWidget(m_load, 3, 1);
    layoutGrid()->addWidget(m_progress, 4, 0, 1, 4);
    m_load->hide();
    m_progress->hide();
    // Not auto-default, so pressing Enter in the window does not click them.
    for (QPushButton *b : { m_print, m_load })
        b->setAutoDefault(false);
    connect(m_print, &QPushButton::clicked, this, &TFSpSpez::print);
    connect(m_load, &QPushButton::clicked, this, &TFSpSpez::load);
}

void TFSpSpez::print()
{
    m_runner->start<QString>(
        config(),
        [start = config().startDir()](
            TableSet &db, Feedback &feedback) { return printSpecialties(db, start, feedback); },
        [this](const QString &path) {
            // The path is kept before the file is opened, so printedPath() reports it.
            m_printed = path;
            openWorkbook(path);
        });
}

void TFSpSpez::load()
{
    // Loads from the process's current directory, not from config(). The returned count is ignored
    // and only the grid is refreshed.
    m_runner->start<int>(
        config(),
        [dir = QDir::currentPath()](
            TableSet &db, Feedback &feedback) { return loadSpecialties(db, dir, feedback); },
        [this](const int &) { grid()->refresh(); });
}

// ---------------------------------------------------------------- TFStrCom

TFStrCom::TFStrCom(QWidget *parent)
    : DirectoryWindow(QStringLiteral("TFStrCom"), parent)
    , m_insurers(insurerRows(database(), QString()))
    , m_insurersGrid(new EditGrid(this))
    , m_loadTerritories(new QPushButton(QStringLiteral("Загрузить территории"), this))
    , m_loadInsurers(new QPushButton(QStringLiteral("Загрузить справочник страховых компаний"), this))
    , m_progress(new ProgressPanel(this))
    , m_runner(new JobRunner(this, m_progress))
{
    requireRows();
    m_insurersGrid->setRows(m_insurers.get());
    // The main grid is taken out and put back over columns 0 and 1, so the insurer grid can take
    // columns 2 and 3 of the same row.
    layoutGrid()->removeWidget(grid());
    layoutGrid()->addWidget(grid(), 2, 0, 1, 2);
    layoutGrid()->addWidget(m_insurersGrid, 2, 2, 1, 2);
    layoutGrid()->addWidget(m_loadTerritories, 3, 0, 1, 2);
    layoutGrid()->addWidget(m_loadInsurers, 3, 2, 1, 2);
    layoutGrid()->addWidget(m_progress, 4, 0, 1, 4);
    m_progress->hide();
    for (QPushButton *b : { m_loadTerritories, m_loadInsurers })
        b->setAutoDefault(false);
    connect(grid(), &EditGrid::rowChanged, this, &TFStrCom::showInsurersOf);
    connect(m_loadTerritories, &QPushButton::clicked, this, &TFStrCom::loadTerritories);
    connect(m_loadInsurers, &QPushButton::clicked, this, &TFStrCom::loadInsurers);
    // m_insurers was built for an empty territory, so the current territory's insurers are shown
    // now.
    showInsurersOf(grid()->currentIndex().row());
}

TFStrCom::~TFStrCom() = default;

void TFStrCom::showInsurersOf(int territoryRow)
{
    // The code is read before posting. If the insurer grid cannot post its pending edit, the old
    // insurers stay shown.
    const QString territory = Stored::toText(rows()->stored(territoryRow, QStringLiteral("Kod")));
    if (!m_insurersGrid->post())
        return;
    guarded([&] {
        // New insurer rows get this territory's code in Kod_ter, so they belong to the territory
        // selected on the left.
        m_insurers->setNewRowValues({ { QStringLiteral("Kod_ter"), territory } });
        m_insurers->setSource(insurerSource(database(), territory));
    });
}

void TFStrCom::afterLoad()
{
    grid()->refresh();
    grid()->goToRow(0); // the first territory
    // Called directly after the move, so the insurers follow the first territory.
    showInsurersOf(grid()->currentIndex().row());
}

void TFStrCom::loadTerritories()
{
    // A failed post of the pending territory edit cancels the load. The leading :: calls the free
    // function, not this member.
    if (!grid()->post())
        return;
    m_runner->start<int>(
        config(),
        [dir = config().dbDir()](
            TableSet &db, Feedback &feedback) { return ::loadTerritories(db, dir, feedback); },
        [this](const int &) { afterLoad(); });
}

void TFStrCom::loadInsurers()
{
    if (!m_insurersGrid->post())
        return;
    m_runner->start<int>(
        config(),
        [dir = config().dbDir()](
            TableSet &db, Feedback &feedback) { return ::loadInsurers(db, dir, feedback); },
        [this](const int &) { afterLoad(); });
}

// ---------------------------------------------------------------- TFSpPraz

TFSpPraz::TFSpPraz(QWidget *parent)
    : DirectoryWindow(QStringLiteral("TFSpPraz"), parent)
    , m_date(new DateField(this))
    , m_add(new QPushButton(QStringLiteral("Добавить дни переноса"), this))
    , m_delete(new QPushButton(QStringLiteral("Удалить дни переноса"), this))
{
    requireRows();
    layoutGrid()->addWidget(m_date, 3, 0);
    layoutGrid()->addWidget(m_add, 3, 1);
    layoutGrid()->addWidget(m_delete, 3, 2);
    setTabOrder(m_date, m_add);
    setTabOrder(m_add, m_delete);
    setTabOrder(m_delete, grid());
    for (QPushButton *b : { m_add, m_delete })
        b->setAutoDefault(false);
    connect(m_add, &QPushButton::clicked, this, &TFSpPraz::addDay);
    connect(m_delete, &QPushButton::clicked, this, &TFSpPraz::deleteDay);
    resize(420, 520);
}

void TFSpPraz::showEvent(QShowEvent *event)
{
    DirectoryWindow::showEvent(event);
    // The zero-delay timer sets focus after the show has been processed, so the field keeps it.
    QTimer::singleShot(0, m_date, [this] { m_date->setFocus(); });
}

void TFSpPraz::addDay()
{
    const QDate day = m_date->date();
    if (!day.isValid()) {
        m_date->setFocus();
        return;
    }
    if (!grid()->post())
        return;
    // The day is stored and the rows are re-read. The new day's row identity is then looked up by
    // date, and positionInOrder turns it into its row in DaPrazd order.
    guarded([&] {
        addHoliday(database(), day);
        rows()->reload();
        const int row = positionInOrder(database(), QStringLiteral("Prazd"), { QStringLiteral("DaPrazd") },
            database().scalar(
                QStringLiteral("SELECT %1 FROM Prazd WHERE DaPrazd = ?").arg(database().rowIdentity()),
                { Stored::date(day) }));
        grid()->goToRow(row);
    });
}

void TFSpPraz::deleteDay()
{
    const int row = grid()->currentIndex().row();
    // With no current row (-1), nothing is asked or deleted.
    if (row < 0)
        return;
    grid()->askAndDeleteRow();
}
