/*
 * Window that lets the operator pick an RMIS personal-data file and runs ParentsData::fill on it
 * through the JobRunner. The runner reports to the progress panel, which stays hidden until the
 * first run. Each run clears the result label, which then receives ParentsData::summary of the
 * result from the runner's completion callback.
 */
#include "rmis/ui/Rod_ERMISU.h"

#include "platform/TableSet.h"
#include "rmis/ParentsData.h"
#include "widgets/JobRunner.h"
#include "widgets/ProgressPanel.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFRod_ERMIS::TFRod_ERMIS(QWidget *parent)
    : OperationWindow(QStringLiteral("Запонить файл родителей"), parent)
    , m_convert(new QPushButton(QStringLiteral("Преобразовать "), this))
    , m_result(new QLabel(this))
    , m_progress(new ProgressPanel(this))
    , m_runner(new JobRunner(this, m_progress))
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_convert);
    layout->addWidget(m_result);
    layout->addWidget(m_progress);
    m_progress->hide();
    m_convert->setAutoDefault(false);
    connect(m_convert, &QPushButton::clicked, this, &TFRod_ERMIS::convert);
    resize(320, 140);
}

QString TFRod_ERMIS::chooseFile()
{
    // The filter text comes from ParentsData::fileFilter, and the dialog starts in the program's
    // folder.
    QFileDialog dialog(this, windowTitle(), QCoreApplication::applicationDirPath(),
        QStringLiteral("Персональные данные РМИС (%1)").arg(ParentsData::fileFilter()));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Cancel or an empty selection returns an empty path, and convert then does nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

void TFRod_ERMIS::convert()
{
    const QString path = chooseFile();
    if (path.isEmpty())
        return;
    m_result->clear();
    m_progress->show();
    // The job lambda captures only the path; the runner supplies the database and the feedback,
    // and the second lambda writes the summary.
    m_runner->start<ParentsData::Result>(
        config(), [path](TableSet &db, Feedback &feedback) { return ParentsData::fill(db, path, feedback); },
        [this](const ParentsData::Result &result) { m_result->setText(ParentsData::summary(result)); });
}
