#pragma once

#include <QDate>

// The system's idea of today. The command line's --today and the tests fix it,
// so that outputs are reproducible.
class Clock
{
public:
    static QDate today();
    static void setToday(const QDate &date); // an invalid date returns to the system clock
};
