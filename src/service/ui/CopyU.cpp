/*
 * A window for copying the clinic tables into a dated folder. It offers the drives, shows the free
 * space needed, and runs copyDatabase on the chosen drive through JobRunner.
 */
#include "service/ui/CopyU.h"

#include "db/ClinicDatabase.h"
#include "platform/TableSet.h"
#include "service/DatabaseCopy.h"
#include "widgets/JobRunner.h"
#include "widgets/ProgressPanel.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TFCopy::TFCopy(QWidget *parent)
    : OperationWindow(QStringLiteral("Копирование базы данных (лучше делать ежедневно)"), parent)
    , m_explain(
          new QLabel(QStringLiteral("Копирует файлы stat.db, soput.db, recepr.db, usl_od.db, registrat.db,\n"
                                    "arxstat.db, arxsop.db, arxrec.db, arxusl.db, ffiov.db\n"
                                    " в каталог с текущей датой"),
              this))
    , m_space(new QLabel(this))
    , m_drive(new QComboBox(this))
    , m_copy(new QPushButton(QStringLiteral("Копировать"), this))
    , m_progress(new ProgressPanel(this))
    , m_runner(new JobRunner(this, m_progress))
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_explain);
    layout->addWidget(m_space);
    layout->addWidget(new QLabel(QStringLiteral("Выбери диск"), this));
    layout->addWidget(m_drive);
    layout->addWidget(m_copy);
    layout->addWidget(m_progress);
    m_progress->hide();
    m_drive->addItems(copyDrives());
    // findText gives -1 when the preselected drive is not in the list, and qMax turns that into
    // the first entry.
    m_drive->setCurrentIndex(qMax(0, m_drive->findText(preselectedDrive(config().startDir()))));
    m_copy->setAutoDefault(false);
    connect(m_copy, &QPushButton::clicked, this, &TFCopy::copy);
    // A zero-delay timer defers opening the database and computing the space until after the
    // constructor returns, so the window is fully built before that work runs.
    QTimer::singleShot(0, this, &TFCopy::showSpace);
}

void TFCopy::showSpace()
{
    guarded([this] {
        const auto db = ClinicDatabase::open(config());
        m_space->setText(copySpaceText(*db));
    });
}

void TFCopy::copy()
{
    // The drive text is taken when the button is pressed, and when the run ends the copy button
    // itself shows the run's caption.
    m_runner->start<CopyRun>(
        config(),
        [drive = m_drive->currentText()](
            TableSet &db, Feedback &feedback) { return copyDatabase(db, drive, feedback); },
        [this](const CopyRun &run) { m_copy->setText(run.caption); });
}
