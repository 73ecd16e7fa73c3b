/*
 * Reads the rows of two queries, compares them and puts differing cells into words. Each row is
 * turned into a byte key in which equal values give equal bytes, so matching rows is a hash lookup
 * and not a cell by cell search. compareResults first pairs the columns by name, then counts the
 * reference's keys and strikes them off with the submission's; what remains on either side is the
 * difference. countedDifferences turns that difference back into numbers of copies, using the same
 * keys.
 */
#include "ResultCompare.h"

#include "core/Tools.h"

#include <QHash>
#include <cmath>
#include <sqlite3.h>

namespace {
// The values are copied out because SQLite's blob and text pointers die at the next step; passing
// the byte count keeps zero bytes inside a value.
QVariant cellAt(sqlite3_stmt *h, int c) {
  switch (sqlite3_column_type(h, c)) {
    case SQLITE_NULL: return QVariant();
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(h, c)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(h, c));
    case SQLITE_BLOB:
      return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(h, c)), sqlite3_column_bytes(h, c)));
    default:
      return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(h, c)), sqlite3_column_bytes(h, c)));
  }
}

// A row's cells in a form where equal rows give equal bytes: a kind, the
// length of the payload and the payload, so that no text can pass for two cells.
void addKey(QByteArray &key, char kind, const QByteArray &payload) {
  // The text ab gives T2:ab and a NULL gives N0:, so the end of each cell is known without a
  // separator.
  key += kind;
  key += QByteArray::number(payload.size());
  key += ':';
  key += payload;
}

void addCellKey(QByteArray &key, const QVariant &v) {
  if (!v.isValid() || v.isNull()) {
    addKey(key, 'N', QByteArray());
    return;
  }
  switch (v.typeId()) {
    case QMetaType::LongLong: addKey(key, '#', QByteArray::number(v.toLongLong())); return;
    case QMetaType::Double: {
      const double d = v.toDouble();
      // 2^63 is exact as a double; below it an integral real is that integer.
      if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9223372036854775808.0) {
        // The integer 3 and the real 3.0 both give #1:3. The strict bound above keeps the cast
        // within qint64.
        addKey(key, '#', QByteArray::number(qint64(d)));
        return;
      }
      // Rounding merges close results: 0.1 + 0.2 and 0.3 both give 0.3. Infinities also come here,
      // since they cannot be cast to an integer.
      addKey(key, '#', QByteArray::number(d, 'g', 15));
      return;
    }
    case QMetaType::QByteArray: addKey(key, 'B', v.toByteArray()); return;
    default: addKey(key, 'T', v.toString().toUtf8());
  }
}

// `order` holds, for each reference column, the position of its cell in `row`; keys can be
// compared only when both sides follow the reference's column order.
QByteArray rowKey(const QVariantList &row, const QList<int> &order) {
  QByteArray key;
  for (int c : order) addCellKey(key, row.at(c));
  return key;
}

// Uses the same `order` as rowKey, so a submission's row lies under the reference's column names.
QVariantList reordered(const QVariantList &row, const QList<int> &order) {
  QVariantList out;
  out.reserve(order.size());
  for (int c : order) out << row.at(c);
  return out;
}

QString columnList(const QStringList &columns) {
  return columns.isEmpty() ? QStringLiteral("no column") : columns.join(QLatin1String(", "));
}
}  // namespace

QString memoryLimitMessage() { return QStringLiteral("the query used too much memory"); }

TCompareRows readCompareRows(sqlite3_stmt *stmt, qint64 maxCells, qint64 maxBytes) {
  TCompareRows out;
  const int columns = sqlite3_column_count(stmt);
  for (int c = 0; c < columns; ++c) out.Columns << QString::fromUtf8(sqlite3_column_name(stmt, c));
  // Four million cells over 8 columns allow 500,000 rows. qMax avoids a division by zero for a
  // statement that yields no columns.
  const qint64 maxRows = maxCells / qMax(1, columns);
  // A QVariant and its list slot, and a QString's UTF-16 for text.
  constexpr qint64 CellOverhead = 48;
  qint64 bytes = 0;
  while (stepStatement(stmt)) {
    // Tested once a further row has arrived, so a result of exactly maxRows passes. The reset ends
    // the caller's statement before the throw, and the caller still has to finalize it.
    if (out.Rows.size() >= maxRows) {
      sqlite3_reset(stmt);
      throw ZelqaError(QStringLiteral("The result has more than %1 rows, too many to compare").arg(maxRows), TErrorKind::Limit);
    }
    QVariantList row;
    row.reserve(columns);
    for (int c = 0; c < columns; ++c) {
      const int type = sqlite3_column_type(stmt, c);
      bytes += CellOverhead;
      // UTF-8 text of n bytes decodes to at most n UTF-16 units, so this is an upper bound: ten
      // bytes count as 48 + 20 = 68.
      if (type == SQLITE_TEXT) bytes += 2 * qint64(sqlite3_column_bytes(stmt, c));
      else if (type == SQLITE_BLOB) bytes += sqlite3_column_bytes(stmt, c);
      // Checked before cellAt, so the value that crosses the cap is never copied.
      if (bytes > maxBytes) {
        sqlite3_reset(stmt);
        throw ZelqaError(memoryLimitMessage(), TErrorKind::Limit);
      }
      row << cellAt(stmt, c);
    }
    out.Rows << row;
  }
  return out;
}

TCompareRows readCompareRows(SqliteDatabase &db, const QString &sql, QStringList *tables) {
  // Filled before the query runs, so the caller has the tables even when reading the rows throws.
  if (tables) *tables = tablesRead(db, sql);
  SqliteStatement st(db, sql);
  return readCompareRows(st.handle());
}

QStringList tablesRead(SqliteDatabase &db, const QString &sql) {
  // Every table and index has its root page in the catalog; an OpenRead of
  // the main database (P3 = 0) names one by its root page (P2).
  QHash<qint64, QString> byRoot;
  {
    // tbl_name is the owning table for an index too, which is how an index resolves to its table.
    // Virtual tables have root page 0 and are left out.
    SqliteStatement roots(db, QStringLiteral(
        "SELECT rootpage, tbl_name FROM main.sqlite_master WHERE type IN ('table','index') AND rootpage > 0"));
    while (roots.step()) byRoot.insert(roots.value(0).toLongLong(), roots.text(1));
  }
  SqliteStatement program(db, QStringLiteral("EXPLAIN ") + sql);
  QStringList out;
  // EXPLAIN yields addr, opcode, p1, p2, p3 and so on, so column 3 is P2 and column 4 is P3.
  while (program.step()) {
    const QString opcode = program.text(1);
    if (opcode != QLatin1String("OpenRead") && opcode != QLatin1String("ReopenIdx")) continue;
    // Temporary and attached databases number their pages on their own, so their root pages could
    // match an unrelated table of main.
    if (program.value(4).toLongLong() != 0) continue;
    const QString table = byRoot.value(program.value(3).toLongLong());
    if (table.isEmpty() || table.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive)) continue;
    // A self-join opens its table twice; it is listed once, at its first opening.
    bool known = false;
    for (const QString &t : out) known = known || sameTextAscii(t, table);
    if (!known) out << table;
  }
  return out;
}

QString compareModeName(TCompareMode mode) {
  return mode == TCompareMode::Sets ? QStringLiteral("sets") : QStringLiteral("multisets");
}

QString verdictName(TVerdict verdict) {
  switch (verdict) {
    case TVerdict::Equal: return QStringLiteral("equal");
    case TVerdict::Different: return QStringLiteral("different");
    case TVerdict::NotComparable: return QStringLiteral("not comparable");
    case TVerdict::Fails: break;
  }
  return QStringLiteral("fails");
}

TComparison compareResults(const TCompareRows &reference, const TCompareRows &submission, TCompareMode mode) {
  TComparison out;
  out.Columns = reference.Columns;
  const qsizetype n = reference.Columns.size();
  if (submission.Columns.size() != n) {
    out.Verdict = TVerdict::NotComparable;
    out.Reason = QStringLiteral("Different column count: the reference yields %1 (%2), the submission %3 (%4)")
                     .arg(n)
                     .arg(columnList(reference.Columns))
                     .arg(submission.Columns.size())
                     .arg(columnList(submission.Columns));
    return out;
  }
  // Each reference column takes the first submission column of its name not
  // taken yet, so that a join's two DeptId columns pair up in order.
  QList<int> identity, order;
  QList<bool> taken(n, false);
  for (int c = 0; c < n; ++c) {
    identity << c;
    int found = -1;
    for (int s = 0; s < n && found < 0; ++s)
      if (!taken.at(s) && sameTextAscii(reference.Columns.at(c), submission.Columns.at(s))) found = s;
    if (found < 0) {
      out.Verdict = TVerdict::NotComparable;
      out.Reason = QStringLiteral("Different columns: the reference yields %1, the submission %2")
                       .arg(columnList(reference.Columns), columnList(submission.Columns));
      return out;
    }
    taken[found] = true;
    // Reference (Name, DeptId, DeptId) against submission (DeptId, Name, DeptId) gives 1, 0, 2.
    // With equal counts and no column taken twice, no submission column is left over.
    order << found;
  }

  QHash<QByteArray, qint64> wanted;  // reference rows not yet matched
  QList<QByteArray> referenceKeys;
  referenceKeys.reserve(reference.Rows.size());
  for (const QVariantList &row : reference.Rows) {
    QByteArray key = rowKey(row, identity);
    qint64 &count = wanted[key];
    // A set counts a row once however often it occurs; a multiset counts each copy.
    if (mode == TCompareMode::Multisets || count == 0) ++count;
    referenceKeys << key;
  }
  QHash<QByteArray, bool> seenExtra;
  for (const QVariantList &row : submission.Rows) {
    const QByteArray key = rowKey(row, order);
    auto it = wanted.find(key);
    if (it != wanted.end()) {
      if (mode == TCompareMode::Sets) {
        it.value() = 0;  // matched; a set ignores further copies
        continue;
      }
      // With reference A, A, B and submission A, B, B, the second B finds its count at 0 and
      // becomes extra, while one A stays wanted and is listed as missing below.
      if (it.value() > 0) {
        --it.value();
        continue;
      }
    }
    if (mode == TCompareMode::Sets) {
      if (it != wanted.end() || seenExtra.contains(key)) continue;
      seenExtra.insert(key, true);
    }
    out.Extra << reordered(row, order);
  }
  // Walking the rows and not the hash keeps Missing in the reference's order. Each key was
  // inserted above, so find succeeds, and the decrement stops a set from listing a row twice.
  for (int r = 0; r < reference.Rows.size(); ++r) {
    auto it = wanted.find(referenceKeys.at(r));
    if (it.value() <= 0) continue;
    --it.value();
    out.Missing << reference.Rows.at(r);
  }
  out.Verdict = out.Missing.isEmpty() && out.Extra.isEmpty() ? TVerdict::Equal : TVerdict::Different;
  return out;
}

QList<TCountedRow> countedDifferences(const TCompareRows &reference, const TComparison &difference) {
  QList<int> identity;
  for (int c = 0; c < reference.Columns.size(); ++c) identity << c;
  QHash<QByteArray, qint64> inReference;
  for (const QVariantList &row : reference.Rows) ++inReference[rowKey(row, identity)];
  QList<TCountedRow> out;
  QHash<QByteArray, int> at;
  auto add = [&](const QVariantList &row, qint64 change) {
    const QByteArray key = rowKey(row, identity);
    auto found = at.find(key);
    if (found == at.end()) {
      const qint64 n = inReference.value(key);
      found = at.insert(key, int(out.size()));
      // Both counts start at the reference's, 0 for a row it lacks, and each listed difference
      // moves the submission's by one: 2 copies with one missing give 2 and 1. This needs a
      // multiset difference, which lists every surplus or lacking copy.
      out << TCountedRow{row, n, n};
    }
    out[found.value()].Submission += change;
  };
  for (const QVariantList &row : difference.Missing) add(row, -1);
  for (const QVariantList &row : difference.Extra) add(row, +1);
  return out;
}

QString cellText(const QVariant &cell) {
  if (!cell.isValid() || cell.isNull()) return QStringLiteral("NULL");
  switch (cell.typeId()) {
    case QMetaType::Double: {
      const double d = cell.toDouble();
      // As SQLite prints a real: 15 significant digits, and ".0" when whole.
      QString text = QString::number(d, 'g', 15);
      // The real 3.0 reads 3.0 and the integer 3 reads 3, although compareResults takes them as
      // equal.
      if (std::isfinite(d) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QLatin1String(".0");
      return text;
    }
    case QMetaType::QByteArray: return QStringLiteral("x'") + QString::fromLatin1(cell.toByteArray().toHex()) + QLatin1Char('\'');
    default: return cell.toString();
  }
}
