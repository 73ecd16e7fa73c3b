#pragma once
// A database of the project's schema filled with generated rows, for
// comparing two queries beyond the project's own rows: every table gets a
// handful of rows whose values are drawn from the column's values in the
// project and a few new ones, keeping the declared primary keys, UNIQUE,
// NOT NULL, CHECK and foreign keys (a referencing value is one of the
// referenced table's generated values). The same project and seed give the
// same database, so a run can be repeated.

#include "project/Sqlite.h"

// Builds the database in `db` (opened here, in memory). Errors as ZelqaError.
void generateDatabase(SqliteDatabase &project, SqliteDatabase &db, quint64 seed);
