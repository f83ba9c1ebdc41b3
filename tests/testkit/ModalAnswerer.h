#pragma once

#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>

// Answers the message boxes a window shows while a test drives it, and keeps
// their texts: each box is answered with the given button.
class ModalAnswerer : public QObject
{
    Q_OBJECT
public:
    explicit ModalAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok);
    QStringList texts;

private:
    void poll();
    QMessageBox::StandardButton m_answer;
    QTimer m_timer;
};
