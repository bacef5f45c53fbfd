#pragma once

// Loads bench/seed.sql into a test database with psql; the variables as "name=value".

#include <QStringList>

class TestDatabase;

bool SeedDatabase(const TestDatabase &db, const QStringList &variables);
