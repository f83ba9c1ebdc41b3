/*
 * Times register selections in both wall time and processor time. selectionPass runs the
 * selection's query three times through Timing::measure and reads every column. PhaseClock records
 * the moment a run's feedback first reports a named phase.
 */
#include "common/SelectionPass.h"

#include "billing/RegisterSelection.h"
#include "common/BenchReport.h"
#include "platform/TableSet.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <ctime>

double cpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    // For example, 2 s and 500,000,000 ns give 2000 + 500 = 2500 ms.
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void Timing::measure(const std::function<void()> &job)
{
    for (int i = 0; i < 3; ++i) {
        const double start = cpuMs();
        // Each of the three runs keeps the lower of the best so far and its own time, starting
        // from 1e300.
        wall = qMin(wall, timeMs(job));
        cpu = qMin(cpu, cpuMs() - start);
    }
}

Timing selectionPass(const TableSet &db, const RegisterSelection &selection, qint64 &selected)
{
    Timing t;
    t.measure([&] {
        QSqlQuery q = db.exec(selection.sql, selection.params);
        const int columns = q.record().count();
        selected = 0;
        while (q.next()) {
            for (int c = 0; c < columns; ++c)
                q.value(c);
            ++selected;
        }
    });
    return t;
}

PhaseClock::PhaseClock(const QElapsedTimer &timer, QString phase)
    : m_timer(timer)
    , m_phase(std::move(phase))
{
}

void PhaseClock::changed()
{
    // start stays 0 until the named phase first appears, so later changes keep the first moment.
    if (start == 0 && phase() == m_phase) {
        start = m_timer.nsecsElapsed();
        startCpu = cpuMs();
    }
}
