#pragma once

#include "platform/Feedback.h"

#include <QElapsedTimer>
#include <QString>
#include <functional>

class TableSet;
struct RegisterSelection;

// Processor time of the process in milliseconds: other work on the machine
// does not count, so the ratios stay comparable on a busy machine.
double cpuMs();

// Best wall and processor time of three runs of a job.
struct Timing
{
    double wall = 1e300;
    double cpu = 1e300;

    void measure(const std::function<void()> &job);
};

// One pass over a selection reading every column: the floor of a register.
Timing selectionPass(const TableSet &db, const RegisterSelection &selection, qint64 &selected);

// Notes the moment a run enters one of its phases (a register's documents,
// "Формируем реестр"), so the work before and after it is timed apart.
class PhaseClock : public Feedback
{
public:
    PhaseClock(const QElapsedTimer &timer, QString phase);
    qint64 start = 0;
    double startCpu = 0;

protected:
    void changed() override;

private:
    const QElapsedTimer &m_timer;
    QString m_phase;
};
