#include "widgets/OperationWindow.h"

#include "widgets/Fields.h"

#include <QLabel>
#include <QVBoxLayout>

OperationWindow::OperationWindow(const QString &caption, QWidget *parent)
    : QDialog(parent)
    , m_config(Config::current())
{
    setWindowTitle(caption);
    setModal(true);
}

void OperationWindow::showEvent(QShowEvent *event)
{
    EnterMovesOn::install(this);
    QDialog::showEvent(event);
}

bool OperationWindow::guarded(const std::function<void()> &action)
{
    return runGuarded(this, action);
}

PlaceholderWindow::PlaceholderWindow(const QString &caption, bool empty, QWidget *parent)
    : OperationWindow(caption, parent)
{
    auto *layout = new QVBoxLayout(this);
    if (!empty) {
        auto *label = new QLabel(QStringLiteral("Эта операция пока недоступна в данной версии."), this);
        label->setObjectName(QStringLiteral("notAvailable"));
        layout->addWidget(label);
    }
    resize(420, 120);
}
