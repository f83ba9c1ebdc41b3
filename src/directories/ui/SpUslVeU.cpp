/*
 * A window with its own database handle, a grid over the veterans' tariff query, and load and
 * clear buttons. Loading runs through the JobRunner and then renames the button and refreshes.
 * Clearing empties the table directly inside guarded(). The grid is first filled on the window's
 * first show.
 */
#include "directories/ui/SpUslVeU.h"

#include "db/ClinicDatabase.h"
#include "directories/DirectorySource.h"
#include "directories/TariffDirectories.h"
#include "platform/TableSet.h"
#include "widgets/Fields.h"
#include "widgets/JobRunner.h"
#include "widgets/ProgressPanel.h"

#include <QGridLayout>
#include <QPushButton>
#include <utility>

TFSpUslVe::TFSpUslVe(QWidget *parent)
    : OperationWindow(QStringLiteral("Дополнительный справочник услуг для участников ВОВ"), parent)
    , m_db(ClinicDatabase::open(config()))
    , m_load(new QPushButton(QStringLiteral("Загрузить справочник"), this))
    , m_clear(new QPushButton(QStringLiteral("Очистить справочник"), this))
    , m_grid(new TableGrid(this))
    , m_progress(new ProgressPanel(this))
    , m_runner(new JobRunner(this, m_progress))
{
    auto *layout = new QGridLayout(this);
    layout->addWidget(m_load, 0, 0);
    layout->addWidget(m_clear, 0, 1);
    layout->addWidget(m_grid, 1, 0, 1, 2);
    layout->addWidget(m_progress, 2, 0, 1, 2);
    layout->setRowStretch(1, 1);
    m_progress->hide();
    m_grid->setTabKeyNavigation(false);
    for (QPushButton *button : { m_load, m_clear })
        button->setAutoDefault(false);
    connect(m_load, &QPushButton::clicked, this, [this] {
        m_runner->start<int>(
            config(), [](TableSet &db, Feedback &feedback) { return loadVeteranTariffs(db, feedback); },
            [this](const int &) {
                // After a successful load the button reads "Все".
                m_load->setText(QStringLiteral("Все"));
                refresh();
            });
    });
    connect(m_clear, &QPushButton::clicked, this, [this] {
        guarded([this] {
            // Errors from clearing are caught by guarded(), and the grid is then shown anew.
            clearDirectory(*m_db, tariffTable(TariffKind::Veterans));
            refresh();
        });
    });
    resize(700, 500);
}

TFSpUslVe::~TFSpUslVe() = default;

void TFSpUslVe::showEvent(QShowEvent *event)
{
    OperationWindow::showEvent(event);
    // std::exchange returns the old flag, so only the first show fills the grid.
    if (!std::exchange(m_shown, true))
        guarded([this] { refresh(); });
}

void TFSpUslVe::refresh()
{
    m_grid->showQuery(*m_db, tariffGrid(TariffKind::Veterans));
}
