#pragma once

// What the benchmarks share: loading bench/seed.sql, and the raw libpq side of a
// comparison.

#include "data/PgConnection.h"

#include <QStringList>

namespace benchmark {
class State;
}
class TestDatabase;

// Loads bench/seed.sql into a test database with psql; the variables as "name=value".
bool SeedDatabase(const TestDatabase &db, const QStringList &variables);
// The test database with bench/seed.sql's 1,000,000 appointments (ZIMBETA_BENCH_APPOINTMENTS
// for another count); says why on the error output, naming the benchmark, when it cannot.
bool SeededWithAppointments(const TestDatabase &db, const char *bench);

// The statement through plain blocking libpq on a warmed connection of its own, every
// value of the result touched and none converted: prepared once (PQexecPrepared) or sent
// with its parameters (PQexecParams), whichever is faster in this run ("prepared"
// counter); the rows go to the "rows" counter. Run the benchmarks with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true so that the two
// sides of each comparison alternate, and compare medians.
void RawLibpqRun(benchmark::State &state, const TestDatabase &db, const QString &sql,
                 const QList<Value> &params);

// The process's resident memory now, in KiB (-1 when it cannot be read).
long ResidentKiB();
