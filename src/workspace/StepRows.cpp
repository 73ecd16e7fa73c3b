/*
 * Packs a step's rows, or the error that kept it from having them, with the caption and figures
 * shown beside them. Running a step ends in the same packing as rows already held.
 */
#include "StepRows.h"

#include "QueryWorkspace.h"

#include <QElapsedTimer>

QString stepLabel(const QString &text) {
  QString s = text;
  s.replace(QLatin1Char('\n'), QLatin1Char(' '));
  s.replace(QLatin1Char('\r'), QLatin1Char(' '));
  return s.simplified();
}

QString stepCaption(const QString &label) { return QStringLiteral("Data \u2014 ") + label; }

TStepRows heldStepRows(const TResultSet &rows, const QString &label, qint64 ms) {
  TStepRows s;
  s.Label = label;
  s.Caption = stepCaption(label);
  s.Rows = rows;  // shares the blocks: no copy of the cells
  s.LLignes = QStringLiteral("Rows : ") + QString::number(rows.rowCount());
  s.LColonnes = QStringLiteral("Columns : ") + QString::number(rows.columnCount());
  s.LTemps = QStringLiteral("Time : ") + formatElapsed(ms) + QLatin1Char(' ');
  s.LSize = QStringLiteral("Size : ") + QString::number(getDataSetSize(rows)) + QStringLiteral(" Bytes");
  s.Succeeded = true;
  return s;
}

TStepRows runStepRows(SqliteDatabase &db, const QString &sql, const QString &label, qint64 ms) {
  QElapsedTimer clock;
  clock.start();
  try {
    const TResultSet rows = runQuery(db, sql);
    // The clock is read before the call, so counting the size of the rows does not add to the time
    // shown.
    return heldStepRows(rows, label, ms + clock.elapsed());
  } catch (const ZelqaError &e) {
    // The error is handed back in the result instead of thrown: Succeeded stays false and Rows
    // stays empty.
    TStepRows s;
    s.Label = label;
    s.Caption = stepCaption(label);
    s.Error = e.message();
    s.Cause = e.kind();
    return s;
  }
}
