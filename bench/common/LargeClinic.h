#pragma once

#include <QString>

// The large clinic that benchmarks share: a start directory made by the demo
// generator (its directories and 1,000,000 insured persons in polis.dbf).
// scripts/bench makes it once under build-bench/data and names it in
// VELDORA_BENCH_CLINIC; a benchmark run by hand makes it the first time in
// the system's temporary folder and finds it there afterwards.
QString largeClinicStart();
constexpr int largeClinicPersons = 1000000;
