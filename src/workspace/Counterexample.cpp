#include "Counterexample.h"
#include "GradedQuery.h"
#include "core/Hooks.h"
#include "project/ResultSet.h"
#include "project/Sqlite.h"
#include "TimeLimit.h"

#include "core/Tools.h"
#include "core/ZelqaError.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <sqlite3.h>
#include <vector>

namespace {
// Thrown inside the search when its time is up; never leaves this file.
struct TSearchTimeUp {};
// Thrown when the user asked to stop (Ctrl+C, Cancel).
struct TSearchInterrupted {};

// Beyond this many rows left when the time is up, the copy is no
// counterexample a reader could use: none is shown.
constexpr qint64 MaxShownRows = 100000;
// The fewest runs the exhaustive pass may make, however quick the search was.
constexpr int PassRuns = 1200;
// Up to this many rows of a table are removed, or put aside, one by one.
constexpr size_t FewRowsOneByOne = 8;
// The reference's results kept (TReferenceRuns): beyond this many cells in
// all they are forgotten, and a result larger than a share of it is never kept.
constexpr qint64 MaxKeptReferenceCells = 500000;
constexpr qint64 MaxKeptReferenceResultCells = 20000;
// The submission's results kept within one search.
constexpr qint64 MaxKeptSubmissionCells = 200000;

// A statement whose rows may differ on the same rows of the tables it reads:
// the connection's counts of changes, the clock, chance. Said by its words,
// in strings too, so that a doubt costs a run and never a result.
bool readsMoreThanItsTables(const QString &sql) {
  static const char *const words[] = {"random", "changes", "last_insert_rowid", "now", "current_", "sqlite_"};
  for (const char *w : words)
    if (sql.contains(QLatin1String(w), Qt::CaseInsensitive)) return true;
  return false;
}

// A 128-bit digest of a stream of bytes, quick enough to take every cell a
// copy reads (a cryptographic hash cost a sixth of a whole search there):
// two 64-bit lanes, each word folded in by a 128-bit multiply. It is not
// made to withstand crafted collisions; what it digests is the project's
// own rows, the reference's text and the search's own choices.
class TDigest {
 public:
  void add(const void *data, size_t size) {
    const unsigned char *p = static_cast<const unsigned char *>(data);
    for (; size >= 8; p += 8, size -= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      word(w);
    }
    // The tail with its length: "ab" then "c" is not "abc".
    std::uint64_t w = 0;
    std::memcpy(&w, p, size);
    word(w ^ (std::uint64_t(size + 1) << 56));
  }
  void add(std::int64_t i) { add(&i, sizeof i); }
  void add(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    add(qint64(bytes.size()));
    add(bytes.constData(), size_t(bytes.size()));
  }
  // A cell: its type, then its value, so that different values give different words.
  void add(sqlite3_value *v) {
    const int type = sqlite3_value_type(v);
    switch (type) {
      case SQLITE_INTEGER:
        word(1);
        add(std::int64_t(sqlite3_value_int64(v)));
        break;
      case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(v);
        word(2);
        add(&d, sizeof d);
        break;
      }
      case SQLITE_NULL:
        word(3);
        break;
      default: {
        const char *bytes = static_cast<const char *>(sqlite3_value_blob(v));
        const int size = sqlite3_value_bytes(v);
        word(type == SQLITE_TEXT ? 4 : 5);
        add(bytes ? bytes : "", size_t(bytes ? size : 0));
      }
    }
  }
  QByteArray result() const {
    std::uint64_t out[2] = {mix(A ^ N, 0x2d358dccaa6c78a5ull), 0};
    out[1] = mix(B ^ out[0], 0x8bb84b93962eacc9ull);
    return QByteArray(reinterpret_cast<const char *>(out), sizeof out);
  }

 private:
  static std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return std::uint64_t(r) ^ std::uint64_t(r >> 64);
  }
  void word(std::uint64_t w) {
    ++N;
    A = mix(A ^ w ^ 0xa0761d6478bd642full, N ^ 0xe7037ed1a0b428dbull);
    B = mix(B + w + 0x8ebc6af09c88c6e3ull, A ^ 0x589965cc75374cc3ull);
  }
  std::uint64_t A = 0x1d8e4e27c47d124full, B = 0x4b33a62ed433d4a3ull, N = 0;
};

struct TCopiedTable {
  QString Name;
  bool ByKey = false;       // WITHOUT ROWID: its rows are told apart by their primary key
  QStringList KeyColumns;   // "rowid", or the primary key
  QStringList Selected;     // the copied columns, quoted ("rowid" first for a rowid table)
  QList<int> KeyPositions;  // where the key is among Selected
  bool Read = true;         // a query reads it (else only referenced)
  int First = 0, Count = 0; // its rows in TReduction::Rows
  std::unique_ptr<SqliteStatement> Delete;  // on the copy: one row by its key
  // On the copy: Remove and Stash take off, or put aside, the rows whose
  // rowids the list row holds as a JSON array (a rowid table, where SQLite reads JSON);
  // Clear empties the table, Restore brings back what was put aside and
  // Unstash forgets it.
  std::unique_ptr<SqliteStatement> Remove, Stash, Clear, Restore, Unstash;
  std::unique_ptr<SqliteStatement> StashOne;  // one row put aside, by its key
  int Left = 0;                               // its rows on the copy
  std::unique_ptr<SqliteStatement> Fetch;   // on the source: a row's cells by its key
  std::unique_ptr<SqliteStatement> Insert;  // on the scratch database
  QHash<QByteArray, int> ByIdentity;        // a row's key -> its index, for tables in a foreign key
  QHash<qint64, int> ByRowid;               // the same for a rowid table
};

// The savepoint of a trial, its three statements prepared once: a trial is
// often cheaper than preparing them.
class TTrialSavepoint {
 public:
  explicit TTrialSavepoint(QLatin1String name = QLatin1String("trial")) : Name(name) {}
  void begin(SqliteDatabase &db) {
    if (!Begin) {
      Begin = std::make_unique<SqliteStatement>(db, QStringLiteral("SAVEPOINT ") + Name);
      Undo = std::make_unique<SqliteStatement>(db, QStringLiteral("ROLLBACK TO ") + Name);
      Release = std::make_unique<SqliteStatement>(db, QStringLiteral("RELEASE ") + Name);
    }
    run(*Begin);
  }
  void undo() { run(*Undo); }
  void release() { run(*Release); }

 private:
  static void run(SqliteStatement &st) {
    st.step();
    st.reset();
  }
  QLatin1String Name;
  std::unique_ptr<SqliteStatement> Begin, Undo, Release;
};

struct TValueFree {
  void operator()(sqlite3_value *v) const { sqlite3_value_free(v); }
};
using TRowCells = std::vector<std::unique_ptr<sqlite3_value, TValueFree>>;

struct TRowRef {
  int Table = 0;
  qint64 Rowid = 0;  // a rowid table's row
  QVariantList Key;  // a WITHOUT ROWID table's primary key
};

struct TForeignKey {
  QString Child, Parent;
  QStringList From, To;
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

// A key's cells as bytes where equal keys give equal bytes.
void addIdentity(QByteArray &id, sqlite3_stmt *st, int column) {
  const int type = sqlite3_column_type(st, column);
  id += char('0' + type);
  if (type == SQLITE_INTEGER) {
    id += QByteArray::number(qint64(sqlite3_column_int64(st, column)));
  } else if (type == SQLITE_FLOAT) {
    id += QByteArray::number(sqlite3_column_double(st, column), 'g', 17);
  } else if (type != SQLITE_NULL) {
    const int n = sqlite3_column_bytes(st, column);
    id += QByteArray::number(n) + ':';
    id += QByteArray(static_cast<const char *>(sqlite3_column_blob(st, column)), n);
  }
  id += ';';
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

bool lessAscii(const QString &a, const QString &b) { return lowerAscii(a) < lowerAscii(b); }

class TReduction {
 public:
  explicit TReduction(SqliteDatabase &project) : Project(project) {}

  // One search. The first search of a reduction makes its copy; each works
  // inside a savepoint of its own and rolls it back at its end, so that the
  // next one starts from the same whole copy (reusable() says it did).
  void run(const TCounterexampleSearch &search, TCounterexample &out) {
    Search = &search;
    Out = &out;
    Reusable = false;
    Final = nullptr;
    WantExtra = WantMissing = false;
    if (Search->KeepDifferenceKind) {
      const TComparison whole = compareResults(Search->ReferenceRows, Search->SubmissionRows, Search->Mode);
      WantExtra = !whole.Extra.isEmpty();
      WantMissing = !WantExtra && !whole.Missing.isEmpty();
    }
    if (Search->ReferenceRuns) Search->ReferenceRuns->useFor(Search->ReferenceSql);
    TSubmissionHeapLimit heap;
    if (!Memory.handle()) {
      Memory.open(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
      prepareDatabase(Memory);
    }
    TTimeLimit limit(Search->LimitMs);
    Limit = &limit;
    limit.watch(Memory);
    limit.watch(Project);
    try {
      searchCopy(limit);
    } catch (const TSearchTimeUp &) {
      Out->Note = Out->Found ? searchTimeNote(Search->LimitMs)
                           : QStringLiteral("no counterexample found in %1 s").arg(secondsText(Search->LimitMs));
    } catch (const TSearchInterrupted &) {
      Out->Note = Out->Found ? QStringLiteral("The search was interrupted; the counterexample is the smallest found so far")
                           : QStringLiteral("The search was interrupted");
    } catch (const ZelqaError &) {
      // A statement of ours (a savepoint, a deletion) stopped by the clock or the user.
      if (!interruptRequested() && !limit.expired()) throw;
      Out->Note = interruptRequested()
                     ? QStringLiteral("The search was interrupted; the counterexample is the smallest found so far")
                     : Out->Found ? searchTimeNote(Search->LimitMs)
                                 : QStringLiteral("no counterexample found in %1 s").arg(secondsText(Search->LimitMs));
    }
    Limit = nullptr;
    // Reading the rows back is bounded by their number, not by the clock.
    // The reference's statements stay for the next search, which most often compares against it too.
    if (Reference) Reference->reset();
    if (ScratchReference) ScratchReference->reset();
    Submission.reset();
    ScratchSubmission.reset();
    limit.unwatch(Memory);
    limit.unwatch(Project);
    limit.unwatch(Scratch);
    showFound();
    endSearch();
  }

  // The copy is whole again and nothing of the search is left on it.
  bool reusable() const { return Reusable; }

 private:
  // The search proper, on the copy (made first when it is not yet).
  void searchCopy(TTimeLimit &limit) {
    std::vector<int> current;
    try {
      if (!Copied) {
        copySchema(Memory);
        Memory.exec(QStringLiteral("ATTACH ':memory:' AS zelqa_aside"));
        JsonLists = canPrepare(Memory, QStringLiteral("SELECT value FROM json_each('[]')"));
        copyTables();
        Copied = true;
      }
      limit.unwatch(Project);
      Out->StartRows = qint64(Rows.size());
      // Outside the search's savepoint: a change of schema inside a
      // transaction makes SQLite prepare every statement again, and read
      // the schema again, at every rollback of a trial.
      ProbeIndexes.clear();
      Memory.setPragmaRefusal(QString());
      createProbeIndexes();
      Memory.setPragmaRefusal(onlyQueryMessage());
      if (!Reference || PreparedReference != Search->ReferenceSql) {
        Reference.reset();
        ScratchReference.reset();
        PreparedReference = Search->ReferenceSql;
        Reference = prepared(Memory, Search->ReferenceSql);
      }
      Submission = prepared(Memory, Search->SubmissionSql);
      keepSubmissionRunsBy();
      keepUsedProbeIndexes();
      TDigest start = Content;
      start.add(Search->ReferenceSql);
      // The copy's own indexes may change the order the reference's rows come in.
      start.add(ProbeIndexes.join(QLatin1Char(',')));
      Start = start.result();
      Memory.exec(QStringLiteral("SAVEPOINT search"));
      InSearch = true;
    } catch (const ZelqaError &) {
      checkStopped();
      throw;
    }
    for (TCopiedTable &t : Tables) t.Left = t.Count;
    current.resize(Rows.size());
    for (size_t i = 0; i < current.size(); ++i) current[i] = int(i);
    Present.assign(Rows.size(), 1);
    Out->Reference = Search->ReferenceRows;
    Out->Submission = Search->SubmissionRows;
    // The whole copy must show the difference; when it does not, a part
    // of the schema did not copy and no subset of it can be trusted.
    Out->Found = true;
    if (!Reference || !Submission || !differs(Reference.get(), Submission.get())) {
      const qint64 start = Out->StartRows;
      *Out = TCounterexample();
      Out->StartRows = start;
      Out->Note = QStringLiteral("The two queries agree on a copy of the tables they read");
      return;
    }
    reduce(current);
    Out->Minimal = true;
    showResultsWithoutProbeIndexes();
    if (Search->TrySmallest) trySmallest(current);
  }

  // The counterexample's rows, from wherever they are.
  void showFound() {
    if (!Out->Found) return;
    Out->ConstraintsKept = Search->KeepConstraints && HasForeignKeys;
    if (!Final) {
      qint64 left = 0;
      for (char p : Present) left += p;
      if (left > MaxShownRows) {
        Out->Found = false;
        Out->Note += QStringLiteral("; the smallest found still had %1 rows").arg(left);
        return;
      }
    }
    readTables(Final ? *Final : Memory);
    Out->Difference = compareResults(Out->Reference, Out->Submission, Search->Mode);
  }

  // Puts both databases back as they were before the search: the copy
  // whole, the scratch database empty. Nothing may stop that: no limit and
  // no interrupt watches them any more.
  void endSearch() {
    try {
      if (ScratchKept) {
        sqlite3_progress_handler(Scratch.handle(), 0, nullptr, nullptr);
        ScratchKept = false;
        Scratch.exec(QStringLiteral("ROLLBACK TO kept"));
        Scratch.exec(QStringLiteral("RELEASE kept"));
      }
      if (InSearch) {
        sqlite3_progress_handler(Memory.handle(), 0, nullptr, nullptr);
        InSearch = false;
        Memory.exec(QStringLiteral("ROLLBACK TO search"));
        Memory.exec(QStringLiteral("RELEASE search"));
      }
      // The rollback brings back those the search dropped.
      if (Memory.handle() && !MadeProbeIndexes.isEmpty()) {
        sqlite3_progress_handler(Memory.handle(), 0, nullptr, nullptr);
        for (const QString &name : std::exchange(MadeProbeIndexes, {}))
          Memory.exec(QStringLiteral("DROP INDEX IF EXISTS main.") + name);
      }
      // An interrupted write may have ended the transaction itself, and
      // a savepoint of that name may then have been another one's.
      Reusable = Copied && Memory.handle() && !Memory.inTransaction() && (!Scratch.handle() || !Scratch.inTransaction());
    } catch (const ZelqaError &) {
      Reusable = false;
    }
  }

  void prepareDatabase(SqliteDatabase &db) {
    // A trial copies every page it changes into the journal, and SQLite
    // zeroes every page it adds: small pages suit the few rows a trial
    // changes and the small databases of the exhaustive pass.
    db.exec(QStringLiteral("PRAGMA page_size=1024"));
    db.exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
    db.exec(QStringLiteral("PRAGMA secure_delete=OFF"));
    // Removing a row must remove that row alone: no cascade, no refusal.
    db.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    limitSubmissionConnection(db);
  }

  void checkStopped() {
    if (interruptRequested()) throw TSearchInterrupted{};
    if (Limit && (Limit->hit() || Limit->expired())) throw TSearchTimeUp{};
  }

  static bool canPrepare(SqliteDatabase &db, const QString &sql) {
    try {
      SqliteStatement st(db, sql);
      return true;
    } catch (const ZelqaError &) {
      return false;
    }
  }

  std::unique_ptr<SqliteStatement> prepared(SqliteDatabase &db, const QString &sql) {
    try {
      return std::make_unique<SqliteStatement>(db, sql);
    } catch (const ZelqaError &) {
      checkStopped();
      return nullptr;  // a query that does not prepare on the copy finds no counterexample
    }
  }

  void copySchema(SqliteDatabase &db) {
    if (Schema.isEmpty()) {
      SqliteStatement objects(Project, QStringLiteral(
          "SELECT type, sql FROM main.sqlite_master WHERE sql IS NOT NULL AND type IN ('table','index','view') "
          "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'index' THEN 1 ELSE 2 END, rowid"));
      while (objects.step()) {
        const QString sql = objects.text(1);
        if (lowerAscii(sql).startsWith(QLatin1String("create virtual"))) continue;
        Schema << qMakePair(objects.text(0), sql);
      }
    }
    for (const auto &object : Schema) {
      if (&db == &Memory) Content.add(object.second);
      try {
        db.exec(object.second);
      } catch (const ZelqaError &) {
        // An index or a view that does not build changes no row of a table;
        // a query that needs it fails on the copy and finds no counterexample.
        if (object.first == QLatin1String("table")) throw;
      }
    }
  }

  bool isTable(const QString &name) {
    SqliteStatement st(Project, QStringLiteral("SELECT 1 FROM main.sqlite_master WHERE type='table' AND name=:t"));
    st.bind(QStringLiteral("t"), name);
    return st.step();
  }

  QList<TForeignKey> foreignKeysOf(const QString &table) {
    QList<TForeignKey> keys;
    SqliteStatement st(Project, QStringLiteral("SELECT id, \"table\", \"from\", \"to\" FROM pragma_foreign_key_list(:t) ORDER BY id, seq"));
    st.bind(QStringLiteral("t"), table);
    qint64 id = -1;
    while (st.step()) {
      if (st.value(0).toLongLong() != id) {
        id = st.value(0).toLongLong();
        keys << TForeignKey{table, st.text(1), {}, {}};
      }
      keys.last().From << st.text(2);
      keys.last().To << (st.isNull(3) ? QString() : st.text(3));
    }
    return keys;
  }

  // The tables to copy: those read, and with the constraints kept, every
  // table their rows reference, and so on.
  QStringList tablesToCopy() {
    QStringList names;
    for (const QString &t : Search->Tables)
      if (isTable(t)) names << t;
    std::sort(names.begin(), names.end(), lessAscii);
    Read = names;
    if (!Search->KeepConstraints) return names;
    for (int i = 0; i < names.size(); ++i) {
      for (TForeignKey &fk : foreignKeysOf(names.at(i))) {
        QString parent;
        for (const QString &n : names)
          if (sameTextAscii(n, fk.Parent)) parent = n;
        if (parent.isEmpty()) {
          if (!isTable(fk.Parent)) continue;  // a key to nothing binds no row
          parent = fk.Parent;
          SqliteStatement exact(Project, QStringLiteral("SELECT name FROM main.sqlite_master WHERE type='table' AND name=:t COLLATE NOCASE"));
          exact.bind(QStringLiteral("t"), fk.Parent);
          if (exact.step()) parent = exact.text(0);
          names << parent;
        }
        fk.Parent = parent;
        Keys << fk;
      }
    }
    std::sort(names.begin(), names.end(), lessAscii);
    return names;
  }

  void copyTables() {
    // In name order, so that the search, and so the counterexample it finds,
    // does not change with the plan SQLite picks for the queries.
    const QStringList names = tablesToCopy();
    // One transaction: a row inserted on its own would be a commit of its own.
    Memory.exec(QStringLiteral("BEGIN"));
    for (const QString &t : names) copyTable(t);
    Memory.exec(QStringLiteral("COMMIT"));
    Out->StartRows = qint64(Rows.size());
    linkRows();
  }

  void copyTable(const QString &name) {
    TCopiedTable table;
    table.Name = name;
    table.Read = false;
    for (const QString &r : Read) table.Read = table.Read || r == name;
    const QStringList columns = firstColumn(Project, QStringLiteral("SELECT name FROM pragma_table_xinfo(:t) WHERE hidden=0"), name);
    table.ByKey = withoutRowid(Project, name);
    table.KeyColumns = table.ByKey ? firstColumn(Project, QStringLiteral("SELECT name FROM pragma_table_info(:t) WHERE pk>0 ORDER BY pk"), name)
                                   : QStringList{QStringLiteral("rowid")};
    QStringList marks;
    if (!table.ByKey) table.Selected << QStringLiteral("rowid");
    for (const QString &c : columns) table.Selected << quoteIdentifier(c);
    for (int i = 0; i < table.Selected.size(); ++i) marks << QStringLiteral("?");
    const QString quoted = quoteIdentifier(name);
    SqliteStatement read(Project, QStringLiteral("SELECT %1 FROM main.%2").arg(table.Selected.join(QLatin1Char(',')), quoted));
    SqliteStatement write(Memory, QStringLiteral("INSERT INTO main.%1(%2) VALUES(%3)")
                                      .arg(quoted, table.Selected.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    if (table.ByKey) {
      for (const QString &k : table.KeyColumns)
        for (int c = 0; c < columns.size(); ++c)
          if (sameTextAscii(columns.at(c), k)) table.KeyPositions << c;
    } else {
      table.KeyPositions << 0;
    }
    const int tableIndex = int(Tables.size());
    table.First = int(Rows.size());
    const bool digest = Search->ReferenceRuns;
    if (digest) {
      Content.add(name);
      Content.add(table.Selected.join(QLatin1Char(',')));
    }
    while (read.step()) {
      for (int c = 0; c < table.Selected.size(); ++c) {
        sqlite3_value *v = sqlite3_column_value(read.handle(), c);
        sqlite3_bind_value(write.handle(), c + 1, v);
        if (digest) Content.add(v);
      }
      write.step();
      write.reset();
      TRowRef row;
      row.Table = tableIndex;
      if (table.ByKey)
        for (int p : table.KeyPositions) row.Key << read.value(p);
      else
        row.Rowid = sqlite3_column_int64(read.handle(), 0);
      Rows.push_back(row);
      if ((Rows.size() & 1023) == 0) checkStopped();
    }
    table.Count = int(Rows.size()) - table.First;
    QStringList conditions;
    for (int k = 0; k < table.KeyColumns.size(); ++k)
      conditions << (table.ByKey ? quoteIdentifier(table.KeyColumns.at(k)) : QStringLiteral("rowid")) + QStringLiteral(" IS ?%1").arg(k + 1);
    const QString where = conditions.join(QLatin1String(" AND "));
    table.Delete = std::make_unique<SqliteStatement>(Memory, QStringLiteral("DELETE FROM main.%1 WHERE %2").arg(quoted, where));
    table.Left = table.Count;
    prepareSetAside(table, int(Tables.size()), where);
    table.Fetch = std::make_unique<SqliteStatement>(
        Project, QStringLiteral("SELECT %1 FROM main.%2 WHERE %3").arg(table.Selected.join(QLatin1Char(',')), quoted, where));
    Tables.push_back(std::move(table));
  }

  // Conditions compare text without case (COLLATE NOCASE), so an index of
  // the project, in the binary order, serves no join on its columns: a
  // query that joins on a key then scans the other table for every row,
  // once per trial. The copy gets an index in the order of the conditions
  // on the columns of each key, foreign key and index of a table read; those
  // neither query's plan uses are dropped at once. The plan SQLite picks
  // does not depend on the rows, only on the schema, so that is known
  // before the first trial.
  void createProbeIndexes() {
    // Below this many rows a scan for every row costs less than the indexes.
    constexpr int FewRows = 1000;
    int most = 0;
    for (const TCopiedTable &t : Tables) most = qMax(most, t.Read ? t.Count : 0);
    if (most < FewRows) return;
    QSet<QString> seen;
    for (const TCopiedTable &t : Tables) {
      if (!t.Read) continue;
      QList<QStringList> sets;
      try {
        SqliteStatement keys(Memory, QStringLiteral("SELECT id, \"from\" FROM pragma_foreign_key_list(:t) ORDER BY id, seq"));
        keys.bind(QStringLiteral("t"), t.Name);
        qint64 id = -1;
        while (keys.step()) {
          if (keys.value(0).toLongLong() != id) {
            id = keys.value(0).toLongLong();
            sets << QStringList();
          }
          sets.last() << keys.text(1);
        }
        for (const QString &index : firstColumn(Memory, QStringLiteral("SELECT name FROM pragma_index_list(:t)"), t.Name)) {
          SqliteStatement columns(Memory, QStringLiteral("SELECT name FROM pragma_index_info(:i) ORDER BY seqno"));
          columns.bind(QStringLiteral("i"), index);
          QStringList set;
          bool plain = true;
          while (columns.step()) {
            if (columns.isNull(0)) plain = false;  // an expression or the rowid
            else set << columns.text(0);
          }
          if (plain && !set.isEmpty()) sets << set;
        }
      } catch (const ZelqaError &) {
        continue;
      }
      for (const QStringList &set : sets) {
        QStringList ordered;
        for (const QString &c : set) ordered << quoteIdentifier(c) + QStringLiteral(" COLLATE NOCASE");
        const QString key = lowerAscii(t.Name + QLatin1Char('(') + ordered.join(QLatin1Char(',')));
        if (seen.contains(key)) continue;
        seen.insert(key);
        const QString name = QStringLiteral("zelqa_probe_%1").arg(ProbeIndexes.size());
        try {
          Memory.exec(QStringLiteral("CREATE INDEX main.%1 ON %2(%3)").arg(name, quoteIdentifier(t.Name), ordered.join(QLatin1Char(','))));
          ProbeIndexes << name;
          MadeProbeIndexes << name;
        } catch (const ZelqaError &) {
          checkStopped();  // a name taken, a column SQLite does not index: no probe
        }
      }
    }
  }

  QStringList planDetails(const QString &sql) {
    QStringList out;
    try {
      SqliteStatement plan(Memory, QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
      while (plan.step()) out << plan.text(3);
    } catch (const ZelqaError &) {
      checkStopped();
    }
    return out;
  }

  void keepUsedProbeIndexes() {
    if (ProbeIndexes.isEmpty()) return;
    const QStringList details = planDetails(Search->ReferenceSql) + planDetails(Search->SubmissionSql);
    QStringList used;
    for (const QString &name : ProbeIndexes) {
      bool uses = false;
      for (const QString &d : details)
        uses = uses || d.contains(QStringLiteral("INDEX ") + name + QLatin1Char(' ')) || d.endsWith(QStringLiteral("INDEX ") + name);
      if (uses) used << name;
      else Memory.exec(QStringLiteral("DROP INDEX main.") + name);
    }
    ProbeIndexes = used;
  }

  // The results shown are those of the plan without the probe indexes: the
  // same rows, in the order they have always come in.
  void showResultsWithoutProbeIndexes() {
    if (ProbeIndexes.isEmpty()) return;
    Reference->reset();
    Submission->reset();
    for (const QString &name : ProbeIndexes) Memory.exec(QStringLiteral("DROP INDEX main.") + name);
    ProbeIndexes.clear();
    try {
      TCompareRows r = readCompareRows(Reference->handle());
      TCompareRows s = readCompareRows(Submission->handle());
      Reference->reset();
      Submission->reset();
      if (compareResults(r, s, Search->Mode).Verdict != TVerdict::Different) return;
      Out->Reference = std::move(r);
      Out->Submission = std::move(s);
    } catch (const ZelqaError &) {
      Reference->reset();
      Submission->reset();
      checkStopped();
    }
  }

  // A trial that keeps few of a table's many rows puts those few aside,
  // empties the table and brings them back: emptying costs a page, where
  // removing rows one by one costs a search of the table and of each of its
  // indexes for every row. The rows put aside wait in a database attached
  // for the purpose, which no name of the queries can reach before main's.
  void prepareSetAside(TCopiedTable &table, int index, const QString &where) {
    const QString quoted = quoteIdentifier(table.Name);
    const QString stash = QStringLiteral("zelqa_aside.t%1").arg(index);
    QStringList columns;
    for (int c = 0; c < table.Selected.size(); ++c) columns << QStringLiteral("c%1").arg(c);
    Memory.exec(QStringLiteral("CREATE TABLE %1(%2)").arg(stash, columns.join(QLatin1Char(','))));
    const QString selected = table.Selected.join(QLatin1Char(','));
    table.Clear = std::make_unique<SqliteStatement>(Memory, QStringLiteral("DELETE FROM main.%1").arg(quoted));
    table.Restore = std::make_unique<SqliteStatement>(
        Memory, QStringLiteral("INSERT INTO main.%1(%2) SELECT * FROM %3 ORDER BY rowid").arg(quoted, selected, stash));
    table.Unstash = std::make_unique<SqliteStatement>(Memory, QStringLiteral("DELETE FROM %1").arg(stash));
    table.StashOne = std::make_unique<SqliteStatement>(
        Memory, QStringLiteral("INSERT INTO %1 SELECT %2 FROM main.%3 WHERE %4").arg(stash, selected, quoted, where));
    if (table.ByKey || !JsonLists) return;
    // The list is a row of its own: bound as a parameter of json_each it would
    // make SQLite prepare the statement again for every list.
    if (!SetList) {
      Memory.exec(QStringLiteral("CREATE TABLE zelqa_aside.list(j); INSERT INTO zelqa_aside.list VALUES ('[]')"));
      SetList = std::make_unique<SqliteStatement>(Memory, QStringLiteral("UPDATE zelqa_aside.list SET j = ?1"));
    }
    const QString listed = QStringLiteral("rowid IN (SELECT value FROM json_each((SELECT j FROM zelqa_aside.list)))");
    table.Remove = std::make_unique<SqliteStatement>(Memory, QStringLiteral("DELETE FROM main.%1 WHERE %2").arg(quoted, listed));
    table.Stash = std::make_unique<SqliteStatement>(
        Memory, QStringLiteral("INSERT INTO %1 SELECT %2 FROM main.%3 WHERE %4 ORDER BY rowid").arg(stash, selected, quoted, listed));
  }

  // Runs `one` for each row (bound to its key), or `listed` once for them all.
  void forRows(const TCopiedTable &table, SqliteStatement *listed, SqliteStatement &one, const std::vector<int> &rows) {
    if (rows.empty()) return;
    // A few rows cost less one by one than the list: writing it, reading it
    // as JSON and the look-up table its IN builds.
    if (listed && rows.size() > FewRowsOneByOne) {
      QByteArray list = "[";
      for (int r : rows) {
        if (list.size() > 1) list += ',';
        list += QByteArray::number(Rows[size_t(r)].Rowid);
      }
      list += ']';
      sqlite3_bind_text(SetList->handle(), 1, list.constData(), int(list.size()), SQLITE_TRANSIENT);
      runOnce(*SetList);
      runOnce(*listed);
      return;
    }
    for (int r : rows) {
      const TRowRef &row = Rows[size_t(r)];
      if (table.ByKey)
        for (int k = 0; k < row.Key.size(); ++k) bindValue(one.handle(), k + 1, row.Key.at(k));
      else
        sqlite3_bind_int64(one.handle(), 1, row.Rowid);
      one.step();
      one.reset();
    }
  }

  static void runOnce(SqliteStatement &st) {
    st.step();
    st.reset();
  }

  // Takes `rows` (all present, all of table `t`) off the copy.
  void removeFrom(int t, const std::vector<int> &rows) {
    if (rows.empty()) return;
    TCopiedTable &table = Tables[size_t(t)];
    const int kept = table.Left - int(rows.size());
    if (kept == 0) {
      runOnce(*table.Clear);
    } else if (qint64(kept) < qint64(rows.size())) {
      std::vector<int> keep;
      keep.reserve(size_t(kept));
      for (int r = table.First; r < table.First + table.Count; ++r)
        if (Present[size_t(r)] && Marks[size_t(r)] != Stamp) keep.push_back(r);
      forRows(table, table.Stash.get(), *table.StashOne, keep);
      runOnce(*table.Clear);
      runOnce(*table.Restore);
      runOnce(*table.Unstash);
    } else {
      forRows(table, table.Remove.get(), *table.Delete, rows);
    }
  }

  int tableIndex(const QString &name) const {
    for (size_t i = 0; i < Tables.size(); ++i)
      if (Tables[i].Name == name) return int(i);
    return -1;
  }

  // A row's key columns as the copy selects them, on alias `a`.
  QString identityColumns(const TCopiedTable &t, const QString &a) const {
    QStringList out;
    for (const QString &k : t.KeyColumns) out << a + QLatin1Char('.') + (t.ByKey ? quoteIdentifier(k) : k);
    return out.join(QLatin1Char(','));
  }

  // Which row references which, from the declared foreign keys, on the copy.
  void linkRows() {
    Parents.assign(Rows.size(), {});
    Children.assign(Rows.size(), {});
    for (const TForeignKey &fk : Keys) {
      const int child = tableIndex(fk.Child), parent = tableIndex(fk.Parent);
      if (child < 0 || parent < 0) continue;
      QStringList to = fk.To;
      if (to.contains(QString())) {
        // A key naming no column references the parent's primary key.
        to = firstColumn(Project, QStringLiteral("SELECT name FROM pragma_table_info(:t) WHERE pk>0 ORDER BY pk"), fk.Parent);
        if (to.size() != fk.From.size()) continue;
      }
      QStringList on;
      for (int i = 0; i < fk.From.size(); ++i)
        on << QStringLiteral("c.%1 = p.%2").arg(quoteIdentifier(fk.From.at(i)), quoteIdentifier(to.at(i)));
      const TCopiedTable &c = Tables[size_t(child)], &p = Tables[size_t(parent)];
      SqliteStatement pairs(Memory, QStringLiteral("SELECT %1, %2 FROM main.%3 c JOIN main.%4 p ON %5")
                                        .arg(identityColumns(c, QStringLiteral("c")), identityColumns(p, QStringLiteral("p")),
                                             quoteIdentifier(c.Name), quoteIdentifier(p.Name), on.join(QLatin1String(" AND "))));
      indexRows(child);
      indexRows(parent);
      const int childKeys = int(c.KeyColumns.size());
      while (pairs.step()) {
        const int from = rowOf(c, pairs.handle(), 0), target = rowOf(p, pairs.handle(), childKeys);
        if (from < 0 || target < 0 || from == target) continue;
        Parents[size_t(from)].push_back(target);
        Children[size_t(target)].push_back(from);
        HasForeignKeys = true;
      }
      checkStopped();
    }
  }

  // The row of `table` whose key the columns of `st` from `column` on hold, or -1.
  static int rowOf(const TCopiedTable &table, sqlite3_stmt *st, int column) {
    if (!table.ByKey) return table.ByRowid.value(qint64(sqlite3_column_int64(st, column)), -1);
    QByteArray id;
    for (int k = 0; k < int(table.KeyColumns.size()); ++k) addIdentity(id, st, column + k);
    return table.ByIdentity.value(id, -1);
  }

  // Each row of the table by its key, encoded as the joins of linkRows read it.
  void indexRows(int t) {
    TCopiedTable &table = Tables[size_t(t)];
    if (!table.ByIdentity.isEmpty() || !table.ByRowid.isEmpty() || table.Count == 0) return;
    if (!table.ByKey) {
      table.ByRowid.reserve(table.Count);
      for (int r = table.First; r < table.First + table.Count; ++r) table.ByRowid.insert(Rows[size_t(r)].Rowid, r);
      return;
    }
    QStringList marks;
    for (int k = 0; k < int(table.KeyColumns.size()); ++k) marks << QStringLiteral("?%1").arg(k + 1);
    SqliteStatement echo(Memory, QStringLiteral("SELECT ") + marks.join(QLatin1Char(',')));
    for (int r = 0; r < table.Count; ++r) {
      const TRowRef &row = Rows[size_t(table.First + r)];
      if (table.ByKey)
        for (int k = 0; k < row.Key.size(); ++k) bindValue(echo.handle(), k + 1, row.Key.at(k));
      else
        sqlite3_bind_int64(echo.handle(), 1, row.Rowid);
      echo.step();
      QByteArray id;
      for (int k = 0; k < int(table.KeyColumns.size()); ++k) addIdentity(id, echo.handle(), k);
      echo.reset();
      table.ByIdentity.insert(id, table.First + r);
    }
  }

  // The database of a trial: the copy as it started (schema, cells, the
  // reference), where (`where`: the copy 'm' or the scratch database 's',
  // whose plans may differ) and which rows it holds.
  QByteArray trialDigest(char where, const QByteArray &rows) const {
    TDigest digest;
    digest.add(Start.constData(), size_t(Start.size()));
    digest.add(&where, 1);
    digest.add(rows.constData(), size_t(rows.size()));
    return digest.result();
  }

  // One run of the two queries on the rows left; true when they still differ.
  // `digest` names the database the trial made (trialDigest), when the
  // reference's results may be kept.
  // `submissionRows` names what the submission reads there (submissionKey), when its rows may be kept.
  bool differs(SqliteStatement *reference, SqliteStatement *submission, const QByteArray &digest = QByteArray(),
               const QByteArray &submissionRows = QByteArray()) {
    if (interruptRequested()) throw TSearchInterrupted{};
    if (Limit->expired()) throw TSearchTimeUp{};
    ++Out->Tests;
    try {
      reference->reset();
      submission->reset();
      TReferenceRuns *kept = digest.isEmpty() ? nullptr : Search->ReferenceRuns;
      const TCompareRows *known = kept ? kept->find(digest) : nullptr;
      TCompareRows r = known ? *known : readCompareRows(reference->handle());
      if (kept && !known) kept->keep(digest, r);
      const TCompareRows *knownRows = keptSubmissionRows(submissionRows);
      TCompareRows s = knownRows ? *knownRows : readCompareRows(submission->handle());
      if (!knownRows) keepSubmissionRows(submissionRows, s);
      reference->reset();
      submission->reset();
      const TComparison c = compareResults(r, s, Search->Mode);
      if (c.Verdict != TVerdict::Different) return false;
      if ((WantExtra && c.Extra.isEmpty()) || (WantMissing && c.Missing.isEmpty())) return false;
      Out->Reference = std::move(r);
      Out->Submission = std::move(s);
      return true;
    } catch (const ZelqaError &) {
      reference->reset();
      submission->reset();
      checkStopped();
      // A query that fails on some rows gives no result to show: those rows
      // are no counterexample.
      return false;
    }
  }

  // `rows` and, while the constraints are kept, every row left that
  // references one of them, and so on.
  std::vector<int> withDependents(const std::vector<int> &rows) {
    std::vector<int> out;
    out.reserve(rows.size());
    ++Stamp;
    if (Marks.size() != Rows.size()) Marks.assign(Rows.size(), 0);
    for (int r : rows)
      if (Present[size_t(r)] && Marks[size_t(r)] != Stamp) {
        Marks[size_t(r)] = Stamp;
        out.push_back(r);
      }
    if (!HasForeignKeys) return out;
    for (size_t i = 0; i < out.size(); ++i)
      for (int c : Children[size_t(out[i])])
        if (Present[size_t(c)] && Marks[size_t(c)] != Stamp) {
          Marks[size_t(c)] = Stamp;
          out.push_back(c);
        }
    return out;
  }

  // On the copy, which keeps its schema and its indexes for the whole
  // search, the submission's rows depend only on the rows of the tables it
  // reads: delta debugging often takes rows only of the others (a referenced
  // table, one only the reference reads), and the submission then runs on
  // what it ran on before. Those rows are kept by the rows left there.
  void keepSubmissionRunsBy() {
    SubmissionRanges.clear();
    SubmissionRuns.clear();
    SubmissionCells = 0;
    if (Search->SubmissionTables.isEmpty() || readsMoreThanItsTables(Search->SubmissionSql)) return;
    for (const QString &name : Search->SubmissionTables) {
      bool found = false;
      for (const TCopiedTable &t : Tables)
        if (sameTextAscii(t.Name, name)) {
          SubmissionRanges.emplace_back(t.First, t.Count);
          found = true;
        }
      if (!found) {  // a table the copy lacks: its rows cannot be told
        SubmissionRanges.clear();
        return;
      }
    }
  }
  // The rows of the submission's tables that `left` (a row -> present) keeps; empty when not kept.
  QByteArray submissionKey(const QByteArray &left) const {
    if (SubmissionRanges.empty()) return QByteArray();
    TDigest digest;
    for (const auto &range : SubmissionRanges) {
      digest.add(std::int64_t(range.first));
      digest.add(left.constData() + range.first, size_t(range.second));
    }
    return digest.result();
  }
  const TCompareRows *keptSubmissionRows(const QByteArray &key) const {
    if (key.isEmpty()) return nullptr;
    const auto found = SubmissionRuns.constFind(key);
    return found == SubmissionRuns.constEnd() ? nullptr : &found.value();
  }
  void keepSubmissionRows(const QByteArray &key, const TCompareRows &rows) {
    if (key.isEmpty()) return;
    const qint64 cells = qint64(rows.Rows.size()) * qMax<qint64>(1, rows.Columns.size());
    if (SubmissionCells + cells > MaxKeptSubmissionCells) return;
    SubmissionRuns.insert(key, rows);
    SubmissionCells += cells;
  }

  // Deletes `rows` (with their dependents) and keeps the deletion when the two still differ.
  bool removeKeeps(const std::vector<int> &rows) {
    const std::vector<int> removed = withDependents(rows);
    std::vector<std::vector<int>> byTable(Tables.size());
    for (int r : removed) byTable[size_t(Rows[size_t(r)].Table)].push_back(r);
    QByteArray digest, submissionRows;
    if (Search->ReferenceRuns || !SubmissionRanges.empty()) {
      QByteArray left(Present.data(), qsizetype(Present.size()));
      for (int r : removed) left[r] = 0;
      if (Search->ReferenceRuns) digest = trialDigest('m', left);
      submissionRows = submissionKey(left);
    }
    MemoryTrial.begin(Memory);
    bool keep = false;
    try {
      for (size_t t = 0; t < byTable.size(); ++t) removeFrom(int(t), byTable[t]);
      keep = differs(Reference.get(), Submission.get(), digest, submissionRows);
    } catch (...) {
      // The time may be up: the rollback itself must not be stopped.
      if (Limit) Limit->unwatch(Memory);
      sqlite3_progress_handler(Memory.handle(), 0, nullptr, nullptr);
      MemoryTrial.undo();
      MemoryTrial.release();
      if (interruptRequested()) throw TSearchInterrupted{};
      if (Limit->expired()) throw TSearchTimeUp{};
      throw;
    }
    if (!keep) MemoryTrial.undo();
    MemoryTrial.release();
    if (keep)
      for (int r : removed) {
        Present[size_t(r)] = 0;
        --Tables[size_t(Rows[size_t(r)].Table)].Left;
      }
    return keep;
  }

  std::vector<int> stillPresent(const std::vector<int> &rows) const {
    std::vector<int> out;
    out.reserve(rows.size());
    for (int r : rows)
      if (Present[size_t(r)]) out.push_back(r);
    return out;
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
          current = stillPresent(chunks[i]);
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
          current = stillPresent(rest);
          n = std::max<size_t>(n - 1, 2);
          reduced = true;
        }
      }
      if (reduced) continue;
      if (n >= current.size()) break;  // no single row can go: 1-minimal
      n = std::min(2 * n, current.size());
    }
  }

  // --- The exhaustive pass: every database made of one or two rows of the
  // tables read, each with the rows it references, smallest first, on an
  // empty copy of the schema where a trial inserts its rows in a savepoint.

  // The row and every row it references, and so on, sorted.
  std::vector<int> upward(int row) {
    std::vector<int> out{row};
    for (size_t i = 0; i < out.size(); ++i)
      for (int p : Parents[size_t(out[i])])
        if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
    std::sort(out.begin(), out.end());
    return out;
  }

  // A row's cells as SQLite holds them, read from the project once: bound
  // as they are, with no conversion, at every trial that inserts the row.
  const TRowCells &cellsOf(int r) {
    auto found = Cells.find(r);
    if (found != Cells.end()) return found->second;
    const TRowRef &row = Rows.at(size_t(r));
    const TCopiedTable &table = Tables.at(size_t(row.Table));
    SqliteStatement &fetch = *table.Fetch;
    if (table.ByKey)
      for (int k = 0; k < row.Key.size(); ++k) bindValue(fetch.handle(), k + 1, row.Key.at(k));
    else
      sqlite3_bind_int64(fetch.handle(), 1, row.Rowid);
    TRowCells cells;
    if (fetch.step())
      for (int c = 0; c < table.Selected.size(); ++c) {
        sqlite3_value *v = sqlite3_value_dup(sqlite3_column_value(fetch.handle(), c));
        if (!v) {
          fetch.reset();
          throw ZelqaError(QStringLiteral("out of memory"));
        }
        cells.emplace_back(v);
      }
    fetch.reset();
    return Cells.emplace(r, std::move(cells)).first->second;
  }

  void insertRows(const std::vector<int> &rows) {
    for (int r : rows) {
      const TRowCells &cells = cellsOf(r);
      SqliteStatement &insert = *Tables.at(size_t(Rows.at(size_t(r)).Table)).Insert;
      for (size_t c = 0; c < cells.size(); ++c) sqlite3_bind_value(insert.handle(), int(c) + 1, cells[c].get());
      insert.step();
      insert.reset();
    }
  }

  // The two queries on the scratch database holding `rows`, of which
  // `present` (sorted) are there already.
  bool scratchDiffers(const std::vector<int> &rows, const std::vector<int> &present = {}) {
    const QByteArray digest =
        Search->ReferenceRuns ? trialDigest('s', QByteArray(reinterpret_cast<const char *>(rows.data()), qsizetype(rows.size() * sizeof(int))))
                             : QByteArray();
    ScratchTrial.begin(Scratch);
    bool differ = false;
    try {
      if (present.empty()) {
        insertRows(rows);
      } else {
        std::vector<int> added;
        std::set_difference(rows.begin(), rows.end(), present.begin(), present.end(), std::back_inserter(added));
        insertRows(added);
      }
      differ = differs(ScratchReference.get(), ScratchSubmission.get(), digest);
    } catch (...) {
      if (Limit) Limit->unwatch(Scratch);
      ScratchTrial.undo();
      ScratchTrial.release();
      throw;
    }
    ScratchTrial.undo();
    ScratchTrial.release();
    return differ;
  }

  static std::vector<int> unite(const std::vector<int> &a, const std::vector<int> &b) {
    std::vector<int> out;
    out.reserve(a.size() + b.size());
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
  }

  // An empty copy of the schema, kept for the passes of the next searches.
  void makeScratch() {
    // A scratch database left half made by a stopped search: its statements go with it.
    for (TCopiedTable &t : Tables) t.Insert.reset();
    Scratch.open(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    prepareDatabase(Scratch);
    copySchema(Scratch);
    for (TCopiedTable &t : Tables) {
      QStringList marks;
      for (int i = 0; i < t.Selected.size(); ++i) marks << QStringLiteral("?");
      t.Insert = std::make_unique<SqliteStatement>(Scratch, QStringLiteral("INSERT INTO main.%1(%2) VALUES(%3)")
                                                                .arg(quoteIdentifier(t.Name), t.Selected.join(QLatin1Char(',')),
                                                                     marks.join(QLatin1Char(','))));
    }
    Scratch.setPragmaRefusal(onlyQueryMessage());
    ScratchMade = true;
  }

  // The first closure of the pairs tried, in the scratch database in a
  // savepoint of its own while they are; gone again when it ends, however
  // the pass ends, so the next trial or search finds the database empty.
  class TPairRows {
   public:
    explicit TPairRows(TReduction &r) : R(r) {}
    ~TPairRows() {
      if (!Held) return;
      try {
        R.ScratchPair.undo();
        R.ScratchPair.release();
      } catch (...) {
        // Left open, the transaction makes the scratch database one that is not kept.
      }
    }
    TPairRows(const TPairRows &) = delete;
    TPairRows &operator=(const TPairRows &) = delete;
    void hold(const std::vector<int> &rows) {
      if (Held) return;
      R.ScratchPair.begin(R.Scratch);
      Held = true;
      R.insertRows(rows);
    }

   private:
    TReduction &R;
    bool Held = false;
  };

  void trySmallest(const std::vector<int> &current) {
    size_t best = current.size();
    if (best <= 1) {  // no row, or one: nothing is smaller (the empty database was tried first)
      Out->Smallest = true;
      return;
    }
    // The pass is worth its time only where it is cheap: beside the limit,
    // it may run the queries a few times as often as the search did. Counted
    // in runs, not in time, so that a loaded machine finds the same.
    const int budget = qMax(PassRuns, 4 * Out->Tests), start = Out->Tests;
    // The databases to try: every row of a table read, with what it
    // references, smaller than the result, and the pairs of them. When they
    // are more than the budget the pass could neither finish nor prove
    // anything: it is not begun.
    std::vector<std::vector<int>> closures;
    for (const TCopiedTable &t : Tables)
      if (t.Read)
        for (int r = t.First; r < t.First + t.Count; ++r) {
          std::vector<int> u = upward(r);
          if (u.size() < best) closures.push_back(std::move(u));
          if (closures.size() > size_t(budget)) return;
        }
    const double candidates = double(closures.size()) * double(closures.size() + 1) / 2;
    if (candidates > double(budget)) return;
    if (!ScratchMade) makeScratch();
    Limit->watch(Scratch);
    if (!ScratchReference) ScratchReference = prepared(Scratch, Search->ReferenceSql);
    ScratchSubmission = prepared(Scratch, Search->SubmissionSql);
    if (!ScratchReference || !ScratchSubmission) return;

    std::sort(closures.begin(), closures.end());
    closures.erase(std::unique(closures.begin(), closures.end()), closures.end());
    std::stable_sort(closures.begin(), closures.end(), [](const auto &a, const auto &b) { return a.size() < b.size(); });

    std::vector<int> found;
    bool complete = true;
    auto outOfTime = [&] { return Out->Tests - start >= budget || Limit->expired(); };
    // Sizes in increasing order, so the first database that differs is the smallest tried.
    try {
    for (size_t size = 1; size < best && found.empty() && complete; ++size) {
      for (const auto &u : closures) {
        if (u.size() != size) continue;
        if (outOfTime()) {
          complete = false;
          break;
        }
        if (scratchDiffers(u)) {
          found = u;
          break;
        }
      }
      for (size_t a = 0; a < closures.size() && found.empty() && complete; ++a) {
        if (closures[a].size() >= size) break;  // sorted by size: no later pair is this small
        // The rows of `a` stay in the scratch database for all its pairs, each
        // trial adding those of `b`: a row holds its own rowid or key, so the
        // order the rows come in changes nothing a query can read.
        TPairRows based(*this);
        for (size_t b = a + 1; b < closures.size(); ++b) {
          if (closures[a].size() + closures[b].size() < size) continue;
          const std::vector<int> u = unite(closures[a], closures[b]);
          if (u.size() != size || u == closures[a] || u == closures[b]) continue;
          if (outOfTime()) {
            complete = false;
            break;
          }
          based.hold(closures[a]);
          if (scratchDiffers(u, closures[a])) {
            found = u;
            break;
          }
        }
      }
    }
    } catch (const TSearchTimeUp &) {
      // The time is up: the 1-minimal result stands, without the proof.
      complete = false;
      found.clear();
    }
    if (!found.empty()) {
      // Kept in a savepoint until they are read (endSearch).
      Scratch.exec(QStringLiteral("SAVEPOINT kept"));
      ScratchKept = true;
      insertRows(found);
      best = found.size();
      // differs() kept both results on these rows.
      Final = &Scratch;
    }
    Limit->unwatch(Scratch);
    ScratchReference->reset();
    ScratchSubmission.reset();
    // Every database of one or two rows was tried (with what they
    // reference) below the size found: when it has at most three rows,
    // no smaller one makes the two differ.
    Out->Smallest = complete && best <= 3;
  }

  void readTables(SqliteDatabase &db) {
    for (const TCopiedTable &t : Tables) {
      TCompareRows rows = readCompareRows(db, QStringLiteral("SELECT * FROM main.") + quoteIdentifier(t.Name));
      Out->Tables << TCounterexampleTable{t.Name, rows.Columns, rows.Rows, !t.Read};
    }
  }

  SqliteDatabase &Project;
  const TCounterexampleSearch *Search = nullptr;  // the search running
  bool WantExtra = false, WantMissing = false;  // the kind of difference to keep
  TCounterexample *Out = nullptr;
  bool Copied = false;       // the copy is made (its schema, its rows, the statements on them)
  bool InSearch = false;     // the search's savepoint is open on the copy
  bool ScratchMade = false;  // the scratch database and its statements are made
  bool ScratchKept = false;  // the counterexample's rows wait in the scratch database's savepoint
  bool Reusable = false;
  SqliteDatabase Memory, Scratch;
  SqliteDatabase *Final = nullptr;  // where the counterexample's rows are, when not in Memory
  QList<QPair<QString, QString>> Schema;
  QStringList Read;
  std::vector<std::pair<int, int>> SubmissionRanges;  // the submission's tables in Rows (First, Count); none: not kept
  QHash<QByteArray, TCompareRows> SubmissionRuns;    // this search's: submissionKey -> the submission's rows
  qint64 SubmissionCells = 0;
  QList<TForeignKey> Keys;
  std::vector<TCopiedTable> Tables;
  std::vector<TRowRef> Rows;
  std::vector<char> Present;
  std::vector<std::vector<int>> Parents, Children;
  std::vector<int> Marks;
  int Stamp = 0;
  bool HasForeignKeys = false;
  bool JsonLists = false;  // the engine reads a JSON array of rowids (json_each)
  QStringList ProbeIndexes;  // on the copy, in the order of the conditions
  QStringList MadeProbeIndexes;  // all those the search made, dropped at its end
  std::unordered_map<int, TRowCells> Cells;
  TDigest Content;  // of the copy being made
  QByteArray Start; // of the copy made, with the reference
  std::unique_ptr<SqliteStatement> Reference, Submission, ScratchReference, ScratchSubmission;
  QString PreparedReference;  // the statement of Reference and ScratchReference
  TTrialSavepoint MemoryTrial, ScratchTrial, ScratchPair{QLatin1String("pair")};
  std::unique_ptr<SqliteStatement> SetList;  // the JSON list the listed statements read
  TTimeLimit *Limit = nullptr;
};
}  // namespace

void TReferenceRuns::useFor(const QString &referenceSql) {
  if (referenceSql == Sql) return;
  Sql = referenceSql;
  Results.clear();
  Cells = 0;
}

const TCompareRows *TReferenceRuns::find(const QByteArray &digest) const {
  const auto found = Results.constFind(digest);
  return found == Results.constEnd() ? nullptr : &found.value();
}

void TReferenceRuns::keep(const QByteArray &digest, const TCompareRows &rows) {
  const qint64 cells = qint64(rows.Rows.size()) * qMax<qint64>(1, rows.Columns.size());
  if (cells > MaxKeptReferenceResultCells) return;
  if (Cells + cells > MaxKeptReferenceCells) {
    Results.clear();
    Cells = 0;
  }
  Results.insert(digest, rows);
  Cells += cells;
}

qint64 TCounterexample::rowCount() const {
  qint64 n = 0;
  for (const TCounterexampleTable &t : Tables) n += t.Rows.size();
  return n;
}

QString searchTimeNote(qint64 limitMs) {
  return QStringLiteral("no smaller counterexample found in %1 s").arg(secondsText(limitMs));
}

QString counterexampleGuarantee(const TCounterexample &cx) {
  const QString kept = cx.ConstraintsKept ? QStringLiteral(" that keeps the foreign keys") : QString();
  if (cx.Smallest) return QStringLiteral("smallest: no database of fewer rows%1 makes the results differ").arg(kept);
  if (cx.Minimal)
    return cx.ConstraintsKept
               ? QStringLiteral("1-minimal: removing any one row, with the rows that reference it, makes the results equal")
               : QStringLiteral("1-minimal: removing any one row makes the results equal");
  return cx.Note;
}

namespace {
// What a copy was made from: another connection's commit, a write of the
// connection itself or a change of schema make it stale.
struct TSourceState {
  qint64 DataVersion = -1, SchemaVersion = -1, Changes = -1;
  bool operator==(const TSourceState &o) const {
    return DataVersion == o.DataVersion && SchemaVersion == o.SchemaVersion && Changes == o.Changes;
  }
};

TSourceState sourceState(SqliteDatabase &db) {
  TSourceState state;
  state.DataVersion = pragmaNumber(db, "data_version");
  state.SchemaVersion = pragmaNumber(db, "schema_version");
  state.Changes = db.handle() ? qint64(sqlite3_total_changes64(db.handle())) : -1;
  return state;
}

// At most this many copies, of at most this many rows in all, are kept.
constexpr size_t MaxKeptCopies = 4;
constexpr qint64 MaxKeptCopyRows = 1000000;
}  // namespace

struct TSearchCopies::TImpl {
  struct TEntry {
    SqliteDatabase *Source = nullptr;
    QStringList Tables;  // those the queries read, sorted
    bool KeepConstraints = true;
    TSourceState State;
    qint64 Rows = 0;
    std::unique_ptr<TReduction> Reduction;
  };
  std::vector<TEntry> Entries;  // the most recently used last

  static QStringList key(const TCounterexampleSearch &search) {
    QStringList tables = search.Tables;
    tables.sort();
    return tables;
  }

  // The entry for `search` on `source`, its copy ready to use again or not yet made; taken out of the list.
  TEntry take(SqliteDatabase &source, const TCounterexampleSearch &search) {
    const QStringList tables = key(search);
    const TSourceState state = sourceState(source);
    for (size_t i = 0; i < Entries.size(); ++i) {
      TEntry &e = Entries[i];
      if (e.Source != &source || e.KeepConstraints != search.KeepConstraints || e.Tables != tables) continue;
      TEntry found = std::move(e);
      Entries.erase(Entries.begin() + long(i));
      if (found.State == state && state.DataVersion >= 0 && state.SchemaVersion >= 0) return found;
      break;  // stale: made anew
    }
    TEntry made;
    made.Source = &source;
    made.Tables = tables;
    made.KeepConstraints = search.KeepConstraints;
    made.State = state;
    made.Reduction = std::make_unique<TReduction>(source);
    return made;
  }

  void give(TEntry entry, qint64 rows) {
    if (!entry.Reduction->reusable() || rows > MaxKeptCopyRows) return;
    entry.Rows = rows;
    Entries.push_back(std::move(entry));
    qint64 total = 0;
    for (const TEntry &e : Entries) total += e.Rows;
    while (Entries.size() > MaxKeptCopies || total > MaxKeptCopyRows) {
      total -= Entries.front().Rows;
      Entries.erase(Entries.begin());
    }
  }
};

TSearchCopies::TSearchCopies() : Impl(std::make_unique<TImpl>()) {}
TSearchCopies::~TSearchCopies() = default;
void TSearchCopies::clear() { Impl->Entries.clear(); }

TCounterexample findCounterexample(SqliteDatabase &project, const TCounterexampleSearch &search) {
  TCounterexample out;
  QElapsedTimer clock;
  clock.start();
  std::optional<TSearchCopies::TImpl::TEntry> entry;
  try {
    if (search.Copies) {
      entry = search.Copies->impl().take(project, search);
      entry->Reduction->run(search, out);
      search.Copies->impl().give(std::move(*entry), out.StartRows);
    } else {
      TReduction(project).run(search, out);
    }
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
