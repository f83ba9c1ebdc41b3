/*
 * Holds the windows that take answers and fills into the coupons: the identification zip, the MEK
 * file of a folder, the fill from policies, and the fill of a chosen folder's registry. Each
 * window checks its input on the GUI side. Any paths the job needs are captured by value. The job
 * is handed to a JobRunner, and the button's caption changes when the run ends. The helpers in the
 * anonymous namespace share the error dialog, the file dialog and the button setup.
 */
#include "service/ui/IntakeU.h"

#include "billing/ClinicData.h"
#include "db/ClinicDatabase.h"
#include "platform/Error.h"
#include "platform/TableSet.h"
#include "service/AnswerIntake.h"
#include "service/PolicyFill.h"
#include "widgets/JobRunner.h"
#include "widgets/ProgressPanel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A refusal of the chosen input, shown under the title "Ошибка"; false then.
bool inputAccepted(QWidget *window, const std::function<void()> &check)
{
    // An Error thrown by the check becomes a critical message box. Other exception types are not
    // caught here.
    try {
        check();
        return true;
    } catch (const Error &e) {
        QMessageBox::critical(window, QStringLiteral("Ошибка"), e.text());
        return false;
    }
}

QString chosenFile(QWidget *window, const QString &filter)
{
    // The dialog opens in the program's own folder rather than the last-used one.
    QFileDialog dialog(window, window->windowTitle(), QCoreApplication::applicationDirPath(), filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // A cancelled dialog, or one with no selection, gives an empty string, which callers treat as
    // "do nothing".
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

QPushButton *operationButton(const QString &caption, QWidget *window)
{
    auto *button = new QPushButton(caption, window);
    // The button is the default but never auto-default, so Enter in the window presses it and not
    // whichever button had focus.
    button->setAutoDefault(false);
    button->setDefault(true);
    return button;
}

} // namespace

// ---------------------------------------------------------------- TFPIden

TFPIden::TFPIden(QWidget *parent)
    : OperationWindow(QStringLiteral("Принять после идентификации"), parent)
    , m_load(operationButton(QStringLiteral("Загрузить "), this))
    , m_warning(new QLabel(QStringLiteral("не забудьте провести проверку\nна ошибки по иногородним.\nЕсли на один "
                                          "номер карты в регистратуре\nнесколько записей, то могут вылетать ошибки "),
          this))
    , m_progress(new ProgressPanel(this))
    , m_runner(new JobRunner(this, m_progress))
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_load);
    layout->addWidget(m_warning);
    layout->addWidget(m_progress);
    m_progress->hide();
    connect(m_load, &QPushButton::clicked, this, &TFPIden::choose);
    resize(340, 170);
}

QString TFPIden::answerFilter(const QString &clinicCode)
{
    // The clinic code is trimmed before use. For example, " 123 " gives the caption
    // "pol123*i.zip". The pattern that follows in brackets is what the dialog actually filters on.
    const QString code = clinicCode.trimmed();
    return QStringLiteral("pol%1*i.zip (%2)").arg(code, identificationAnswerPattern(code));
}

void TFPIden::choose()
{
    QString code;
    // If reading the clinic code from the database fails, guarded handles it and no dialog is
    // opened.
    if (!guarded([&] { code = ClinicData::load(*ClinicDatabase::open(config())).mkod; }))
        return;
    const QString zip = chosenFile(this, answerFilter(code));
    if (!zip.isEmpty())
        accept(zip);
}

void TFPIden::accept(const QString &zipPath)
{
    // The answer file is checked before any job starts. A refusal is shown as "Ошибка" and nothing
    // runs.
    if (!inputAccepted(this, [&] { requireAnswerFile(zipPath); }))
        return;
    // The listing folder is read now, on the GUI side, so the job lambda holds plain strings only.
    const QString listingDir = config().startDir();
    m_runner->start<IntakeRun>(
        config(),
        [zipPath, listingDir](TableSet &db, Feedback &feedback) {
            return acceptIdentification(db, zipPath, listingDir, feedback);
        },
        [this](const IntakeRun &) { m_load->setText(intakeDoneCaption()); });
}

// ---------------------------------------------------------------- TFPr_MEK

TFPr_MEK::TFPr_MEK(QWidget *parent)
    : OperationWindow(QStringLiteral("Загрузить МЭКи"), parent)
    , m_folder(new QLineEdit(this))
    , m_load(operationButton(QStringLiteral("Загрузить МЭКи по ЛПУ"), this))
    , m_progress(new ProgressPanel(this))
    , m_runner(new JobRunner(this, m_progress))
{
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Путь к файлу"), m_folder);
    layout->addLayout(form);
    layout->addWidget(m_load);
    layout->addWidget(m_progress);
    m_progress->hide();
    connect(m_load, &QPushButton::clicked, this, &TFPr_MEK::load);
    resize(420, 120);
}

void TFPr_MEK::load()
{
    // The field is resolved against the start folder. For example, start "C:/prog" and text "mek"
    // give "C:/prog/mek". An absolute path is kept as it is, and an empty field gives the start
    // folder itself.
    const QString folder = QDir(config().startDir()).absoluteFilePath(m_folder->text().trimmed());
    if (!inputAccepted(this, [&] { requireMekFile(folder); }))
        return;
    const QString listingDir = config().startDir();
    m_runner->start<IntakeRun>(
        config(),
        [folder, listingDir](
            TableSet &db, Feedback &feedback) { return acceptMek(db, folder, listingDir, feedback); },
        [this](const IntakeRun &) { m_load->setText(intakeDoneCaption()); });
}

// ---------------------------------------------------------------- one-button windows

OneButtonWindow::OneButtonWindow(const QString &title, const QString &caption, QWidget *parent)
    : OperationWindow(title, parent)
    , m_fill(operationButton(caption, this))
    , m_progress(new ProgressPanel(this))
    , m_runner(new JobRunner(this, m_progress))
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_fill);
    layout->addWidget(m_progress);
    m_progress->hide();
    resize(300, 100);
}

void OneButtonWindow::runJob(std::function<int(TableSet &, Feedback &)> job)
{
    // The int the job returns is not shown. Only the caption change marks the end.
    m_runner->start<int>(config(), std::move(job), [this](int) { m_fill->setText(intakeDoneCaption()); });
}

// ---------------------------------------------------------------- TFZ_pol_polic

TFZ_pol_polic::TFZ_pol_polic(QWidget *parent)
    : OneButtonWindow(QStringLiteral("Заполнение полей из полиса"), QStringLiteral("Заполнить"), parent)
{
    connect(m_fill, &QPushButton::clicked, this, [this] {
        // The database folder is read at click time, so a config change between clicks is picked
        // up.
        const QString dbDir = config().dbDir();
        runJob([dbDir](TableSet &db, Feedback &feedback) { return fillFromPolicy(db, dbDir, feedback); });
    });
}

// ---------------------------------------------------------------- TFReg

TFReg::TFReg(QWidget *parent)
    : OneButtonWindow(QStringLiteral("Проставить в регистратуру"), QStringLiteral("Проставить"), parent)
{
    connect(m_fill, &QPushButton::clicked, this, [this] {
        // With an empty filter every file is listed. Only the chosen file's folder is used.
        const QString file = chosenFile(this, QString());
        if (!file.isEmpty())
            fillFolderOf(file);
    });
}

void TFReg::fillFolderOf(const QString &anyFile)
{
    // absolutePath drops the file name. For example, "D:/x/reg.dbf" gives "D:/x".
    const QString folder = QFileInfo(anyFile).absolutePath();
    runJob([folder](TableSet &, Feedback &feedback) { return fillRegistry(folder, feedback); });
}
