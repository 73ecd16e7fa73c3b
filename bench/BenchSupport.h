#pragma once
// What several benchmarks share: timing a child program with its peak memory,
// and a project of many tables chained by foreign keys.

#include <QString>
#include <QStringList>

struct Child {
  double Seconds = 0;
  long MaxRssKb = 0;
  int Status = -1;
  bool TimedOut = false;
};

// Runs `argv` with stdin from `in` and stdout to `out` (each /dev/null when
// empty), stderr to /dev/null; waits for it, or kills it after
// `timeoutSeconds` when that is positive.
Child runChild(const QStringList &argv, const QString &in = QString(), const QString &out = QString(),
               double timeoutSeconds = 0);

struct TBenchProjectShape {
  bool TriggersAndViews = true;  // a trigger per table, a view every tenth
  bool StoredPositions = false;  // system tables, and a stored box beside each view
};

// An encrypted project of `tables` tables T0000…, each referencing the one
// before, with an index on its name column.
QString makeTablesProject(const QString &path, int tables, const TBenchProjectShape &shape = {});
