/*
 * The base of the two archive windows: a period row, a move button, a progress panel and a result
 * label, with each move run in the direction given at construction.
 */
#pragma once

#include "service/Archive.h"
#include "widgets/OperationWindow.h"

class DateField;
class JobRunner;
class ProgressPanel;
class QLabel;
class QPushButton;

// The two archive windows differ only in their direction, caption and button.
class ArchiveWindow : public OperationWindow
{
    Q_OBJECT
public:
    // These accessors expose the child widgets; the window stays their parent.
    DateField *fromField() const { return m_from; }
    DateField *toField() const { return m_to; }
    QPushButton *moveButton() const { return m_move; }
    QLabel *resultLabel() const { return m_result; }
    ProgressPanel *progressPanel() const { return m_progress; }

protected:
    // The constructor is protected, so only subclasses create the window, each supplying its
    // direction, caption and button text.
    ArchiveWindow(ArchiveDirection direction, const QString &caption, const QString &button, QWidget *parent);

private:
    void move();

    ArchiveDirection m_direction;
    DateField *m_from;
    DateField *m_to;
    QPushButton *m_move;
    QLabel *m_result;
    ProgressPanel *m_progress;
    JobRunner *m_runner;
};
