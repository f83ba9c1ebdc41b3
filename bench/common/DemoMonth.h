#pragma once

#include "demo/DemoClinic.h"

#include <QString>

// The demo month the benchmarks measure: a demo clinic made in start with the
// built templates and one month of coupons, as many as the benchmark's first
// argument says (60,000 without one).
DemoSummary makeBenchDemo(const QString &start, int argc, char **argv);
