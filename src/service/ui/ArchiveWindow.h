#pragma once

#include "widgets/OperationWindow.h"
#include "service/Archive.h"

class DateField;
class QLabel;
class QPushButton;

// The two archive windows differ only in their direction, caption and button.
class ArchiveWindow : public OperationWindow
{
    Q_OBJECT
public:
    DateField *fromField() const { return m_from; }
    DateField *toField() const { return m_to; }
    QPushButton *moveButton() const { return m_move; }
    QLabel *resultLabel() const { return m_result; }

protected:
    ArchiveWindow(ArchiveDirection direction, const QString &caption, const QString &button, QWidget *parent);

private:
    void move();

    ArchiveDirection m_direction;
    DateField *m_from;
    DateField *m_to;
    QPushButton *m_move;
    QLabel *m_result;
};
