#include "db/ui/IndeU.h"

#include "db/ClinicDatabase.h"
#include "db/Reindex.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shows re-indexing on the window's label and progress bar, letting it paint.
class WindowReindexObserver : public ReindexObserver
{
public:
    WindowReindexObserver(QLabel *label, QProgressBar *bar)
        : m_label(label)
        , m_bar(bar)
    {
    }
    void setLabel(const QString &text) override
    {
        m_label->setText(text);
        paint();
    }
    void setLabelVisible(bool visible) override { m_label->setVisible(visible); }
    void setProgressMaximum(int maximum) override
    {
        m_bar->setMaximum(maximum);
        m_bar->setValue(0);
    }
    void stepProgress() override
    {
        m_bar->setValue(qMin(m_bar->value() + 1, m_bar->maximum()));
        paint();
    }

private:
    static void paint() { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }
    QLabel *m_label;
    QProgressBar *m_bar;
};

} // namespace

TFInde::TFInde(QWidget *parent)
    : OperationWindow(QStringLiteral("Индексация файлов базы данных"), parent)
    , m_database(new QCheckBox(QStringLiteral("Базу данных"), this))
    , m_directories(new QCheckBox(QStringLiteral("Справочники"), this))
    , m_archive(new QCheckBox(QStringLiteral("Архив"), this))
    , m_registry(new QCheckBox(QStringLiteral("Регистратуру"), this))
    , m_start(new QPushButton(QStringLiteral("Создать индекс"), this))
    , m_progress(new QProgressBar(this))
    , m_status(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    for (QWidget *w : { static_cast<QWidget *>(m_database), static_cast<QWidget *>(m_directories),
             static_cast<QWidget *>(m_archive), static_cast<QWidget *>(m_registry),
             static_cast<QWidget *>(m_start), static_cast<QWidget *>(m_progress),
             static_cast<QWidget *>(m_status) })
        layout->addWidget(w);
    m_progress->setValue(0);
    m_start->setAutoDefault(false);
    connect(m_start, &QPushButton::clicked, this, &TFInde::createIndexes);
    resize(360, 260);
}

void TFInde::createIndexes()
{
    m_start->setText(QStringLiteral("Идет Индексация"));
    ReindexGroups groups;
    groups.database = m_database->isChecked();
    groups.directories = m_directories->isChecked();
    groups.archive = m_archive->isChecked();
    groups.registry = m_registry->isChecked();
    if (!groups.database && !groups.directories && !groups.archive && !groups.registry)
        return;
    guarded([&] {
        auto db = ClinicDatabase::open(config());
        WindowReindexObserver observer(m_status, m_progress);
        reindexTables(*db, groups, observer);
    });
}
