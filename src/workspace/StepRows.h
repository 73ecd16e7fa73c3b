#pragma once
// The rows of one step of an algebraic query (a line of its details, a node
// of its tree, a relation it reads) as the Data page shows them: the rows and
// their figures under a caption naming the step. The tab shows them when a
// step is clicked; a check of part of a query on other rows runs one the same
// way.

#include "project/ResultSet.h"

#include "core/ZelqaError.h"

#include <QString>

class SqliteDatabase;

struct TStepRows {
  QString Label;    // the step: a variable, a node's label on one line, a relation
  QString Caption;  // "Data — " + Label
  TResultSet Rows;
  QString LLignes, LColonnes, LTemps, LSize;  // the Data page's figures, as Execute words them
  bool Succeeded = false;
  bool Reused = false;  // the rows were at hand: nothing ran for them
  QString Error;        // why the step has no rows
  TErrorKind Cause = TErrorKind::Failed;
};

// A step's label on one line (a node's label may span several), for a
// caption or a list of steps.
QString stepLabel(const QString &text);

// The caption of the Data page over a step's rows.
QString stepCaption(const QString &label);

// Runs `sql` in full on `db` (interruptible like any run of the workspace's
// connection) and gives its rows; `ms` adds the time spent preparing it.
TStepRows runStepRows(SqliteDatabase &db, const QString &sql, const QString &label, qint64 ms = 0);

// Rows already at hand, with the time they took when they ran.
TStepRows heldStepRows(const TResultSet &rows, const QString &label, qint64 ms);
