/*
 * Gives each operation dialog its caption, modality, a copy of the configuration and an optional
 * guard against losing unsaved work. askBeforeClosing stores the test and the question; from then
 * on keyPressEvent swallows Escape, and closeEvent asks through closingConfirmed.
 */
#include "widgets/OperationWindow.h"

#include "widgets/Fields.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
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

void OperationWindow::askBeforeClosing(std::function<bool()> holdsUnsavedWork, const QString &question)
{
    m_holdsUnsavedWork = std::move(holdsUnsavedWork);
    m_closeQuestion = question;
}

void OperationWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape is eaten once any test is set, whatever the test would return.
    if (m_holdsUnsavedWork && event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void OperationWindow::closeEvent(QCloseEvent *event)
{
    if (!closingConfirmed()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool OperationWindow::closingConfirmed()
{
    // There is no question when no test is set, the window is hidden, or the test finds nothing
    // unsaved; the default button is No.
    if (!m_holdsUnsavedWork || !isVisible() || !m_holdsUnsavedWork())
        return true;
    return QMessageBox::question(
               this, windowTitle(), m_closeQuestion, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

bool OperationWindow::guarded(const std::function<void()> &action)
{
    return runGuarded(this, action);
}

PlaceholderWindow::PlaceholderWindow(const QString &caption, bool empty, QWidget *parent)
    : OperationWindow(caption, parent)
{
    auto *layout = new QVBoxLayout(this);
    // With empty true the window shows only its caption.
    if (!empty) {
        auto *label = new QLabel(QStringLiteral("Эта операция пока недоступна в данной версии."), this);
        label->setObjectName(QStringLiteral("notAvailable"));
        layout->addWidget(label);
    }
    resize(420, 120);
}
