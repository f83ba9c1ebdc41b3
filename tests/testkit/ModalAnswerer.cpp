/*
 * Polls the top-level widgets every 10 ms through the event loop. On each visible message box it
 * records the text and then clicks a button.
 */
#include "ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>

ModalAnswerer::ModalAnswerer(QMessageBox::StandardButton answer)
    : m_answer(answer)
{
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    m_timer.start(10);
}

void ModalAnswerer::poll()
{
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *w : widgets) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box || !box->isVisible())
            continue;
        texts << box->text();
        QAbstractButton *button = box->button(m_answer);
        // A box that lacks the requested button gets its first button clicked instead.
        if (!button)
            button = box->buttons().value(0);
        button->click();
    }
}
