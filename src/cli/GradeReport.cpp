/*
 * Turns a finished grade into indented text, a JSON object or a CSV line. All three read the same
 * fields and apply the same tests: difference counts appear for the verdicts Different and Equal,
 * and a counterexample's details when a search ran and found one. Text goes straight to the stream
 * through a shared grid printer, JSON nests rows as arrays, and CSV folds the messages into its
 * last cell. The grade itself is read and never changed.
 */
#include "GradeReport.h"

#include "core/Csv.h"

#include <QJsonArray>

QString queryKindName(TQueryKind kind) {
  return kind == TQueryKind::Algebra ? QStringLiteral("algebra") : QStringLiteral("SQL");
}

// Three decimals keep every millisecond: 1234 becomes "1.234" and 5 becomes "0.005".
QString reportSeconds(qint64 ms) { return QString::number(double(ms) / 1000.0, 'f', 3); }

namespace {
// Works in two passes, because a column's width is known only after its last cell has been
// measured. A row may be shorter than `columns` but not longer, since `widths` has one entry per
// column name. With no rows the names and dashes still print.
void printGrid(QTextStream &out, const QString &indent, const QStringList &columns, const QList<QVariantList> &rows) {
  QList<qsizetype> widths;
  for (const QString &c : columns) widths << c.size();
  QList<QStringList> texts;
  for (const QVariantList &row : rows) {
    QStringList t;
    for (int c = 0; c < row.size(); ++c) {
      t << cellText(row.at(c));
      widths[c] = qMax(widths[c], t.last().size());
    }
    texts << t;
  }
  auto line = [&](const QStringList &cells) {
    QString l = indent;
    // Two spaces separate the columns, and the last cell is left unpadded so that lines carry no
    // trailing blanks. With the names "id" and "name" and a row "7", "Ann", the widths are 2 and
    // 4, so "7" is padded to 4 characters and "Ann" stays as it is.
    for (int c = 0; c < cells.size(); ++c) l += c + 1 < cells.size() ? cells.at(c).leftJustified(widths[c] + 2) : cells.at(c);
    out << l << '\n';
  };
  line(columns);
  QStringList dashes;
  for (qsizetype w : widths) dashes << QString(w, QLatin1Char('-'));
  line(dashes);
  for (const QStringList &t : texts) line(t);
}

QString rowsWord(qint64 n) { return n == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(n); }

QString rowText(const QVariantList &row) {
  QStringList cells;
  for (const QVariant &v : row) cells << cellText(v);
  return cells.join(QLatin1String(", "));
}

// What differs on the counterexample, in a student's words.
void printExplanation(QTextStream &out, const TSubmissionGrade &g) {
  const TCounterexample &cx = g.Counterexample;
  out << "  On these rows the reference gives " << rowsWord(cx.Reference.Rows.size()) << ", yours gives "
      << rowsWord(cx.Submission.Rows.size()) << ":\n";
  // Results that cannot be compared have no row differences to list, so the reason takes their
  // place.
  if (cx.Difference.Verdict == TVerdict::NotComparable) {
    out << "    " << cx.Difference.Reason << '\n';
    return;
  }
  // As multisets, both results can hold the same row a different number of times, so each
  // differing row is shown once with its two counts, such as "Ann, 3: 2 in the reference, 1 in
  // yours". The other modes list missing and extra rows separately.
  if (g.Mode == TCompareMode::Multisets) {
    for (const TCountedRow &r : countedDifferences(cx.Reference, cx.Difference))
      out << "    " << rowText(r.Row) << ": " << r.Reference << " in the reference, " << r.Submission << " in yours\n";
    return;
  }
  for (const QVariantList &row : cx.Difference.Missing) out << "    missing from yours: " << rowText(row) << '\n';
  for (const QVariantList &row : cx.Difference.Extra) out << "    not in the reference: " << rowText(row) << '\n';
}
}  // namespace

void printGrade(QTextStream &out, const TSubmissionGrade &g) {
  out << "Verdict: " << verdictText(g) << " (compared as " << compareModeName(g.Mode) << ")\n";
  for (const QString &m : g.Messages) out << "  " << m << '\n';
  // Other verdicts leave the counts out, since "0" would read as a comparison that found nothing.
  if (g.Verdict == TVerdict::Different || g.Verdict == TVerdict::Equal)
    out << "Rows missing: " << g.Comparison.Missing.size() << "    Rows extra: " << g.Comparison.Extra.size() << '\n';
  if (!g.Comparison.Missing.isEmpty()) {
    out << "\nMissing rows (in the reference's result, not in the submission's):\n";
    printGrid(out, QStringLiteral("  "), g.Comparison.Columns, g.Comparison.Missing);
  }
  if (!g.Comparison.Extra.isEmpty()) {
    out << "\nExtra rows (in the submission's result, not in the reference's):\n";
    printGrid(out, QStringLiteral("  "), g.Comparison.Columns, g.Comparison.Extra);
  }
  // Searched separates "no search was made", which prints nothing, from "searched without
  // success", which prints the note.
  if (g.Searched) {
    const TCounterexample &cx = g.Counterexample;
    out << '\n';
    if (!cx.Found) {
      out << "Counterexample: none. " << cx.Note << '\n';
    } else {
      out << "Counterexample: " << rowsWord(cx.rowCount()) << " of " << cx.StartRows << " (" << counterexampleGuarantee(cx)
          << "; " << cx.Tests << " runs in " << reportSeconds(cx.Ms) << " s)\n";
      if (cx.ConstraintsKept) out << "  Every foreign key holds on it: a row is kept only with the rows it references.\n";
      // Tables without rows are gathered here and named together on one line after the grids,
      // instead of each printing a bare header.
      QStringList empty;
      for (const TCounterexampleTable &t : cx.Tables) {
        if (t.Rows.isEmpty()) {
          empty << t.Name;
          continue;
        }
        out << "  " << t.Name << (t.Referenced ? " (kept for the foreign keys)" : "") << ":\n";
        printGrid(out, QStringLiteral("    "), t.Columns, t.Rows);
      }
      if (!empty.isEmpty()) out << "  Empty: " << empty.join(QLatin1String(", ")) << '\n';
      // The difference comes before the two full results, so the reader knows what to look for in
      // them.
      printExplanation(out, g);
      out << "  The reference's result on it (" << rowsWord(cx.Reference.Rows.size()) << "):\n";
      printGrid(out, QStringLiteral("    "), cx.Reference.Columns, cx.Reference.Rows);
      out << "  The submission's result on it (" << rowsWord(cx.Submission.Rows.size()) << "):\n";
      printGrid(out, QStringLiteral("    "), cx.Submission.Columns, cx.Submission.Rows);
    }
  }
  out << "\nTime: " << reportSeconds(g.Ms) << " s\n";
}

namespace {
QJsonValue jsonCell(const QVariant &v) {
  // This test comes before the switch because a null variant can still carry a type: a null
  // integer would otherwise be written as 0.
  if (!v.isValid() || v.isNull()) return QJsonValue(QJsonValue::Null);
  switch (v.typeId()) {
    // Integers keep their own case so that large 64-bit values do not pass through a double and
    // lose digits.
    case QMetaType::LongLong: return QJsonValue(v.toLongLong());
    case QMetaType::Double: return QJsonValue(v.toDouble());
    case QMetaType::QByteArray: return QJsonValue(cellText(v));
    default: return QJsonValue(v.toString());
  }
}

// Each row is an array in column order, not an object keyed by name, so two columns with the same
// name both survive.
QJsonArray jsonRows(const QList<QVariantList> &rows) {
  QJsonArray a;
  for (const QVariantList &row : rows) {
    QJsonArray r;
    for (const QVariant &v : row) r.append(jsonCell(v));
    a.append(r);
  }
  return a;
}

QJsonObject jsonResult(const TCompareRows &rows) {
  return QJsonObject{{QStringLiteral("columns"), QJsonArray::fromStringList(rows.Columns)},
                     {QStringLiteral("rows"), jsonRows(rows.Rows)}};
}
}  // namespace

QJsonObject jsonGrade(const TSubmissionGrade &g) {
  QJsonObject o{{QStringLiteral("name"), g.Name},
                {QStringLiteral("kind"), queryKindName(g.Kind)},
                {QStringLiteral("verdict"), verdictName(g.Verdict)},
                {QStringLiteral("comparison"), compareModeName(g.Mode)},
                {QStringLiteral("messages"), QJsonArray::fromStringList(g.Messages)},
                {QStringLiteral("time"), double(g.Ms) / 1000.0}};
  if (g.Verdict == TVerdict::Fails) o.insert(QStringLiteral("reason"), failReasonName(g.Reason));
  // The seed is written as a string because many JSON readers hold numbers as doubles, which are
  // exact only up to 2^53.
  if (g.OnGenerated) o.insert(QStringLiteral("generatedSeed"), QString::number(g.GeneratedSeed));
  // Equal writes these keys too, so a reader can tell an empty list from a comparison that gave no
  // rows to count, where the keys are absent.
  if (g.Verdict == TVerdict::Different || g.Verdict == TVerdict::Equal) {
    o.insert(QStringLiteral("columns"), QJsonArray::fromStringList(g.Comparison.Columns));
    o.insert(QStringLiteral("missing"), jsonRows(g.Comparison.Missing));
    o.insert(QStringLiteral("extra"), jsonRows(g.Comparison.Extra));
  }
  if (g.Searched) {
    const TCounterexample &cx = g.Counterexample;
    // This part is written after every search, so a failed one still reports its note, runs and
    // time; `found` tells whether the keys added below exist.
    QJsonObject c{{QStringLiteral("found"), cx.Found},
                  {QStringLiteral("minimal"), cx.Minimal},
                  {QStringLiteral("smallest"), cx.Smallest},
                  {QStringLiteral("constraintsKept"), cx.ConstraintsKept},
                  {QStringLiteral("note"), cx.Note},
                  {QStringLiteral("size"), cx.rowCount()},
                  {QStringLiteral("startRows"), cx.StartRows},
                  {QStringLiteral("runs"), cx.Tests},
                  {QStringLiteral("time"), double(cx.Ms) / 1000.0}};
    if (cx.Found) {
      QJsonArray tables;
      // Empty tables are included here, unlike in the text report's grids.
      for (const TCounterexampleTable &t : cx.Tables)
        tables.append(QJsonObject{{QStringLiteral("name"), t.Name},
                                  {QStringLiteral("columns"), QJsonArray::fromStringList(t.Columns)},
                                  {QStringLiteral("rows"), jsonRows(t.Rows)},
                                  {QStringLiteral("referencedOnly"), t.Referenced}});
      c.insert(QStringLiteral("tables"), tables);
      c.insert(QStringLiteral("reference"), jsonResult(cx.Reference));
      c.insert(QStringLiteral("submission"), jsonResult(cx.Submission));
      // These rows differ on the counterexample; the keys of the same name at the top level come
      // from the main comparison.
      c.insert(QStringLiteral("missing"), jsonRows(cx.Difference.Missing));
      c.insert(QStringLiteral("extra"), jsonRows(cx.Difference.Extra));
    }
    o.insert(QStringLiteral("counterexample"), c);
  }
  return o;
}

// The order of these names must match the order in which csvRow joins its cells.
QString csvHeader() { return QStringLiteral("name,verdict,missing,extra,counterexample,time,message\r\n"); }

QString csvRow(const TSubmissionGrade &g) {
  // Without a comparison both count cells stay blank, which keeps "not counted" apart from 0.
  const bool counted = g.Verdict == TVerdict::Different || g.Verdict == TVerdict::Equal;
  // The last cell reads in a fixed order: the generated database's seed, the messages, then the
  // search's note, joined by "; ".
  QStringList parts = g.Messages;
  if (g.OnGenerated) parts.prepend(QStringLiteral("on a generated database, seed %1").arg(g.GeneratedSeed));
  if (g.Searched && !g.Counterexample.Note.isEmpty()) parts << g.Counterexample.Note;
  const QString size = g.Searched && g.Counterexample.Found ? QString::number(g.Counterexample.rowCount()) : QString();
  // Text passes through csvField, while numbers hold no comma or quote and go in directly. Two
  // missing rows, none extra, no search and 1234 ms give "2,0,,1.234" between the verdict and the
  // message.
  return csvField(g.Name) + QLatin1Char(',') + csvField(verdictName(g.Verdict)) + QLatin1Char(',') +
         (counted ? QString::number(g.Comparison.Missing.size()) : QString()) + QLatin1Char(',') +
         (counted ? QString::number(g.Comparison.Extra.size()) : QString()) + QLatin1Char(',') + size + QLatin1Char(',') +
         reportSeconds(g.Ms) + QLatin1Char(',') + csvField(parts.join(QLatin1String("; "))) + QStringLiteral("\r\n");
}
