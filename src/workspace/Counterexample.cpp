#include "Counterexample.h"
#include "GradedQuery.h"
#include "core/Hooks.h"
#include "project/ResultSet.h"
#include "project/Sqlite.h"
#include "TimeLimit.h"

#include "core/Tools.h"
#include "core/ZelqaError.h"

#include <QElapsedTimer>
#include <algorithm>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace {
// Thrown inside the search when its time is up; never leaves this file.
struct TSearchTimeUp {};
// Thrown when the user asked to stop (Ctrl+C, Cancel).
struct TSearchInterrupted {};

struct TCopiedTable {
  QString Name;
  QStringList KeyColumns;  // "rowid", or the primary key of a table without one
  std::unique_ptr<SqliteStatement> Delete;
};

struct TRowRef {
  int Table = 0;
  QVariantList Key;
};

void bindValue(sqlite3_stmt *st, int index, const QVariant &v) {
  if (!v.isValid() || v.isNull()) {
    sqlite3_bind_null(st, index);
    return;
  }
  switch (v.typeId()) {
    case QMetaType::LongLong: sqlite3_bind_int64(st, index, v.toLongLong()); return;
    case QMetaType::Double: sqlite3_bind_double(st, index, v.toDouble()); return;
    case QMetaType::QByteArray: {
      const QByteArray b = v.toByteArray();
      sqlite3_bind_blob(st, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
      return;
    }
    default: {
      const QByteArray t = v.toString().toUtf8();
      sqlite3_bind_text(st, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    }
  }
}

QStringList firstColumn(SqliteDatabase &db, const QString &sql, const QString &table) {
  SqliteStatement st(db, sql);
  st.bind(QStringLiteral("t"), table);
  QStringList out;
  while (st.step()) out << st.text(0);
  return out;
}

bool withoutRowid(SqliteDatabase &db, const QString &table) {
  try {
    SqliteStatement st(db, QStringLiteral("SELECT wr FROM pragma_table_list(:t) WHERE schema='main'"));
    st.bind(QStringLiteral("t"), table);
    return st.step() && st.value(0).toLongLong() != 0;
  } catch (const ZelqaError &) {
    return false;  // an engine without table_list: every table has a rowid
  }
}

class TReduction {
 public:
  TReduction(SqliteDatabase &project, const TCounterexampleSearch &search, TCounterexample &out)
      : Project(project), Search(search), Out(out) {}

  void run() {
    Memory.open(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Memory.exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
    // Removing a row must remove that row alone: no cascade, no refusal.
    Memory.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    copySchema();
    // In name order, so that the search, and so the counterexample it finds,
    // does not change with the plan SQLite picks for the queries.
    QStringList names = Search.Tables;
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return lowerAscii(a) < lowerAscii(b); });
    for (const QString &t : names)
      if (isTable(t)) copyTable(t);
    Out.StartRows = qint64(Rows.size());

    {
      TTimeLimit limit(Memory, Search.LimitMs);
      Limit = &limit;
      std::vector<int> current(Rows.size());
      for (size_t i = 0; i < current.size(); ++i) current[i] = int(i);
      Out.Reference = Search.ReferenceRows;
      Out.Submission = Search.SubmissionRows;
      try {
        // The whole copy must show the difference; when it does not, a part
        // of the schema did not copy and no subset of it can be trusted.
        Out.Found = true;
        if (!differs()) {
          Out = TCounterexample();
          Out.StartRows = qint64(Rows.size());
          Out.Note = QStringLiteral("The two queries agree on a copy of the tables they read");
          Limit = nullptr;
          return;
        }
        reduce(current);
        Out.Minimal = true;
      } catch (const TSearchTimeUp &) {
        Out.Note = searchTimeNote(Search.LimitMs);
      } catch (const TSearchInterrupted &) {
        Out.Note = QStringLiteral("The search was interrupted; the counterexample is the smallest found so far");
      }
      Limit = nullptr;
    }
    readTables();
  }

 private:
  void copySchema() {
    SqliteStatement objects(Project, QStringLiteral(
        "SELECT type, sql FROM main.sqlite_master WHERE sql IS NOT NULL AND type IN ('table','index','view') "
        "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'index' THEN 1 ELSE 2 END, rowid"));
    while (objects.step()) {
      const QString type = objects.text(0), sql = objects.text(1);
      if (lowerAscii(sql).startsWith(QLatin1String("create virtual"))) continue;
      try {
        Memory.exec(sql);
      } catch (const ZelqaError &) {
        // An index or a view that does not build changes no row of a table;
        // a query that needs it fails on the copy and finds no counterexample.
        if (type == QLatin1String("table")) throw;
      }
    }
  }

  bool isTable(const QString &name) {
    SqliteStatement st(Project, QStringLiteral("SELECT 1 FROM main.sqlite_master WHERE type='table' AND name=:t"));
    st.bind(QStringLiteral("t"), name);
    return st.step();
  }

  void copyTable(const QString &name) {
    TCopiedTable table;
    table.Name = name;
    const QStringList columns = firstColumn(Project, QStringLiteral("SELECT name FROM pragma_table_xinfo(:t) WHERE hidden=0"), name);
    const bool byKey = withoutRowid(Project, name);
    table.KeyColumns = byKey ? firstColumn(Project, QStringLiteral("SELECT name FROM pragma_table_info(:t) WHERE pk>0 ORDER BY pk"), name)
                             : QStringList{QStringLiteral("rowid")};
    QStringList selected, marks;
    if (!byKey) selected << QStringLiteral("rowid");
    for (const QString &c : columns) selected << quoteIdentifier(c);
    for (int i = 0; i < selected.size(); ++i) marks << QStringLiteral("?");
    const QString quoted = quoteIdentifier(name);
    SqliteStatement read(Project, QStringLiteral("SELECT %1 FROM main.%2").arg(selected.join(QLatin1Char(',')), quoted));
    SqliteStatement write(Memory, QStringLiteral("INSERT INTO main.%1(%2) VALUES(%3)")
                                      .arg(quoted, selected.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    QList<int> keyPositions;
    if (byKey) {
      for (const QString &k : table.KeyColumns)
        for (int c = 0; c < columns.size(); ++c)
          if (sameTextAscii(columns.at(c), k)) keyPositions << c;
    } else {
      keyPositions << 0;
    }
    const int tableIndex = int(Tables.size());
    while (read.step()) {
      for (int c = 0; c < selected.size(); ++c) sqlite3_bind_value(write.handle(), c + 1, sqlite3_column_value(read.handle(), c));
      write.step();
      write.reset();
      TRowRef row;
      row.Table = tableIndex;
      for (int p : keyPositions) row.Key << read.value(p);
      Rows.push_back(row);
    }
    QStringList conditions;
    for (int k = 0; k < table.KeyColumns.size(); ++k)
      conditions << (byKey ? quoteIdentifier(table.KeyColumns.at(k)) : QStringLiteral("rowid")) + QStringLiteral(" IS ?%1").arg(k + 1);
    table.Delete = std::make_unique<SqliteStatement>(
        Memory, QStringLiteral("DELETE FROM main.%1 WHERE %2").arg(quoted, conditions.join(QLatin1String(" AND "))));
    Tables.push_back(std::move(table));
  }

  // One run of the two queries on the rows left; true when they still differ.
  bool differs() {
    if (interruptRequested()) throw TSearchInterrupted{};
    if (Limit->expired()) throw TSearchTimeUp{};
    ++Out.Tests;
    try {
      TCompareRows reference = readCompareRows(Memory, Search.ReferenceSql);
      TCompareRows submission = readCompareRows(Memory, Search.SubmissionSql);
      if (compareResults(reference, submission, Search.Mode).Verdict != TVerdict::Different) return false;
      Out.Reference = std::move(reference);
      Out.Submission = std::move(submission);
      return true;
    } catch (const ZelqaError &) {
      if (interruptRequested()) throw TSearchInterrupted{};
      if (Limit->hit() || Limit->expired()) throw TSearchTimeUp{};
      // A query that fails on some rows gives no result to show: those rows
      // are no counterexample.
      return false;
    }
  }

  // Deletes `rows` and keeps the deletion when the two still differ.
  bool removeKeeps(const std::vector<int> &rows) {
    Memory.exec(QStringLiteral("SAVEPOINT trial"));
    bool keep = false;
    try {
      for (int r : rows) {
        const TRowRef &row = Rows.at(size_t(r));
        SqliteStatement &del = *Tables.at(size_t(row.Table)).Delete;
        for (int k = 0; k < row.Key.size(); ++k) bindValue(del.handle(), k + 1, row.Key.at(k));
        del.step();
        del.reset();
      }
      keep = differs();
    } catch (...) {
      // The time may be up: the rollback itself must not be stopped.
      sqlite3_progress_handler(Memory.handle(), 0, nullptr, nullptr);
      Memory.exec(QStringLiteral("ROLLBACK TO trial"));
      Memory.exec(QStringLiteral("RELEASE trial"));
      if (interruptRequested()) throw TSearchInterrupted{};
      if (Limit->expired()) throw TSearchTimeUp{};
      throw;
    }
    if (!keep) Memory.exec(QStringLiteral("ROLLBACK TO trial"));
    Memory.exec(QStringLiteral("RELEASE trial"));
    return keep;
  }

  void reduce(std::vector<int> &current) {
    if (current.empty()) return;
    if (removeKeeps(current)) {  // the difference needs no row at all
      current.clear();
      return;
    }
    size_t n = 2;
    while (current.size() >= 2) {
      n = std::min(n, current.size());
      std::vector<std::vector<int>> chunks(n);
      for (size_t i = 0; i < n; ++i) {
        const size_t from = i * current.size() / n, to = (i + 1) * current.size() / n;
        chunks[i].assign(current.begin() + long(from), current.begin() + long(to));
      }
      bool reduced = false;
      // Keep one chunk alone: remove all the others.
      for (size_t i = 0; i < n && !reduced; ++i) {
        std::vector<int> others;
        for (size_t j = 0; j < n; ++j)
          if (j != i) others.insert(others.end(), chunks[j].begin(), chunks[j].end());
        if (removeKeeps(others)) {
          current = chunks[i];
          n = 2;
          reduced = true;
        }
      }
      // With two chunks, dropping one is keeping the other: tried above.
      for (size_t i = 0; i < n && !reduced && n > 2; ++i) {
        if (removeKeeps(chunks[i])) {
          std::vector<int> rest;
          for (size_t j = 0; j < n; ++j)
            if (j != i) rest.insert(rest.end(), chunks[j].begin(), chunks[j].end());
          current = rest;
          n = std::max<size_t>(n - 1, 2);
          reduced = true;
        }
      }
      if (reduced) continue;
      if (n >= current.size()) break;  // no single row can go: 1-minimal
      n = std::min(2 * n, current.size());
    }
  }

  void readTables() {
    for (const TCopiedTable &t : Tables) {
      TCompareRows rows = readCompareRows(Memory, QStringLiteral("SELECT * FROM main.") + quoteIdentifier(t.Name));
      Out.Tables << TCounterexampleTable{t.Name, rows.Columns, rows.Rows};
    }
  }

  SqliteDatabase &Project;
  const TCounterexampleSearch &Search;
  TCounterexample &Out;
  SqliteDatabase Memory;
  std::vector<TCopiedTable> Tables;
  std::vector<TRowRef> Rows;
  TTimeLimit *Limit = nullptr;
};
}  // namespace

qint64 TCounterexample::rowCount() const {
  qint64 n = 0;
  for (const TCounterexampleTable &t : Tables) n += t.Rows.size();
  return n;
}

QString searchTimeNote(qint64 limitMs) {
  return QStringLiteral("no smaller counterexample found in %1 s").arg(secondsText(limitMs));
}

TCounterexample findCounterexample(SqliteDatabase &project, const TCounterexampleSearch &search) {
  TCounterexample out;
  QElapsedTimer clock;
  clock.start();
  try {
    TReduction(project, search, out).run();
  } catch (const ZelqaError &e) {
    out = TCounterexample();
    out.Note = QStringLiteral("No counterexample could be built: ") + e.message();
  } catch (const std::exception &e) {
    out = TCounterexample();
    out.Note = QStringLiteral("No counterexample could be built: ") + QString::fromLocal8Bit(e.what());
  }
  out.Ms = clock.elapsed();
  return out;
}
