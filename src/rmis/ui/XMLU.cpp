/*
 * Window for taking in RMIS packages. On the first show it queues preparation of the work folder
 * against the clinic database. Its two visible buttons hand a picked package to a JobRunner, which
 * reports through the ProgressPanel. Conversion first shows a reminder and prepares itself, then
 * passes the nurse checkbox state to the job. The format check path is wired, but its button stays
 * hidden.
 */
#include "rmis/ui/XMLU.h"

#include "db/ClinicDatabase.h"
#include "rmis/CaseConversion.h"
#include "rmis/FormatCheck.h"
#include "rmis/PackageFiles.h"
#include "rmis/RmisWorkFolder.h"
#include "widgets/JobRunner.h"
#include "widgets/ProgressPanel.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString registerCaption = QStringLiteral("Сформировать реестр и счет-фактуру ");
const QString convertCaption = QStringLiteral("Преобразовать для добавления в базу поликлиники");

} // namespace

TFXML::TFXML(QWidget *parent)
    : OperationWindow(QStringLiteral("Принять XML-файл из РМИС"), parent)
    , m_formatCheck(new QPushButton(QStringLiteral("Загрузить  с проверкой формата"), this))
    , m_register(new QPushButton(registerCaption, this))
    , m_convert(new QPushButton(convertCaption, this))
    , m_nurses(new QCheckBox(QStringLiteral("с проверкой м/сестер"), this))
    , m_progress(new ProgressPanel(this))
    , m_runner(new JobRunner(this, m_progress))
{
    auto *layout = new QVBoxLayout(this);
    for (QPushButton *button : { m_formatCheck, m_register, m_convert }) {
        // Auto-default is turned off so that pressing Enter in the window does not click one of
        // these buttons.
        button->setAutoDefault(false);
        layout->addWidget(button);
    }
    layout->addWidget(m_nurses);
    layout->addWidget(m_progress);
    m_formatCheck->hide();
    m_progress->hide();
    connect(m_formatCheck, &QPushButton::clicked, this, &TFXML::checkFormat);
    connect(m_register, &QPushButton::clicked, this, &TFXML::notAvailable);
    connect(m_convert, &QPushButton::clicked, this, &TFXML::convert);
    // Empty phases are skipped, so the middle button keeps its last caption instead of going
    // blank.
    connect(m_progress, &ProgressPanel::phaseShown, this, [this](const QString &phase) {
        if (!phase.isEmpty())
            m_register->setText(phase);
    });
    resize(460, 200);
}

void TFXML::showEvent(QShowEvent *event)
{
    OperationWindow::showEvent(event);
    // Once per opening, after the window is on the screen (an error shows over it).
    if (!m_activationQueued) {
        // The flag is set here and not cleared in this class, so later show events of the same
        // window do not queue prepare again. The queued call runs once control returns to the
        // event loop.
        m_activationQueued = true;
        QMetaObject::invokeMethod(this, &TFXML::prepare, Qt::QueuedConnection);
    }
}

void TFXML::prepare()
{
    // m_prepared becomes true only when opening the database and preparing the work folder both
    // return without throwing; an exception from either leaves it false.
    guarded([this] {
        const std::unique_ptr<TableSet> db = ClinicDatabase::open(config());
        RmisWorkFolder::prepare(config(), *db);
        m_prepared = true;
    });
}

QString TFXML::choosePackage()
{
    // The dialog opens in the program's folder and lists only files matching the package name
    // filter; ExistingFile mode refuses names that do not exist.
    QFileDialog dialog(this, windowTitle(), QCoreApplication::applicationDirPath(),
        QStringLiteral("Пакеты РМИС (%1)").arg(packageNameFilter()));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Cancel or an empty selection returns an empty string, which both callers take as a stop.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

void TFXML::checkFormat()
{
    const QString package = choosePackage();
    if (package.isEmpty())
        return;
    // The settings and the package path are copied into the job lambda by value, so the job does
    // not read the window's members while it runs.
    const Config settings = config();
    // The message list stays in memory: the window shows nothing of it.
    m_runner->start<QStringList>(
        settings,
        [settings, package](
            TableSet &db, Feedback &feedback) { return checkPackageFormat(settings, db, package, feedback); },
        [this](const QStringList &) { m_register->setText(registerCaption); });
    // Each click adds one connection that removes itself after the first finished signal, so
    // caption resets do not pile up over repeated runs. The caption is set back both here and in
    // the result callback.
    connect(
        m_runner, &JobRunner::finished, this, [this] { m_register->setText(registerCaption); },
        Qt::SingleShotConnection);
}

void TFXML::convert()
{
    const Config settings = config();
    // guarded reports whether the reminder and the preparation went through; on false no package
    // is picked and no job starts.
    const bool prepared = guarded([&] {
        QMessageBox::information(this, windowTitle(), RmisConversion::reminder(settings));
        RmisConversion::prepare(settings);
    });
    if (!prepared)
        return;
    const QString package = choosePackage();
    if (package.isEmpty())
        return;
    // The checkbox is read before the job starts, so changing it during a run does not affect that
    // run.
    const bool nurses = m_nurses->isChecked();
    // The conversion button is reset before the run and later shows the caption carried by the
    // result.
    m_convert->setText(convertCaption);
    m_runner->start<RmisConversion::Result>(
        settings,
        [settings, package, nurses](TableSet &db, Feedback &feedback) {
            return RmisConversion::convert(settings, db, package, nurses, feedback);
        },
        [this](const RmisConversion::Result &result) { m_convert->setText(result.caption); });
}

void TFXML::notAvailable()
{
    QMessageBox::information(
        this, windowTitle(), QStringLiteral("Эта операция пока недоступна в данной версии."));
}
