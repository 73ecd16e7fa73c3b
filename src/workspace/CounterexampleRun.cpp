#include "CounterexampleRun.h"

#include "AlgebraWorkspace.h"

#include "core/Catalog.h"
#include "core/Tools.h"
#include "project/Dm.h"
#include "project/Sqlite.h"

#include <QElapsedTimer>
#include <sqlite3.h>

namespace {
// While alive, every name the algebra looks up is answered by the copy: a
// query compiled for the counterexample never asks the project anything.
class TCopyCatalog : public TCatalog {
 public:
  explicit TCopyCatalog(SqliteDatabase &db) : Db(db), Previous(catalog()) { setCatalog(this); }
  ~TCopyCatalog() override { setCatalog(Previous); }
  TCopyCatalog(const TCopyCatalog &) = delete;
  TCopyCatalog &operator=(const TCopyCatalog &) = delete;

  bool isTable(const QString &name) override {
    SqliteStatement tables(Db, TDM::Tables);
    while (tables.step())
      if (sameTextAscii(tables.text(0), name)) return true;
    return false;
  }
  QStringList relationNames(bool views) override {
    QStringList names;
    try {
      SqliteStatement list(Db, views ? TDM::Views : TDM::Tables);
      while (list.step()) names << list.text(0);
    } catch (const ZelqaError &) {
      // Suggestions are a help, never a second error.
    }
    return names;
  }
  QString getQueryAttributes(const QString &sql, const QString &separator) override {
    return queryColumnNames(Db, sql, separator, true);
  }
  QString getStatementAttributes(const QString &sql, const QString &separator) override {
    return queryColumnNames(Db, sql, separator, false);
  }
  bool exceedsParserDepth(const QString &sql) override { return ::exceedsParserDepth(Db, sql); }

 private:
  SqliteDatabase &Db;
  TCatalog *Previous;
};

TStepRows failed(const QString &label, const QString &message, TErrorKind kind = TErrorKind::Failed) {
  TStepRows s;
  s.Label = label;
  s.Caption = counterexampleCaption(label);
  s.Error = message;
  s.Cause = kind;
  return s;
}

TStepRows captioned(TStepRows s) {
  s.Caption = counterexampleCaption(s.Label);
  return s;
}

// One query, as a check takes it: a text that would change the copy, or
// several statements, is refused as it is there.
TStepRows runSqlQuery(SqliteDatabase &db, const QString &text, const QString &label) {
  QElapsedTimer clock;
  clock.start();
  db.setPragmaRefusal(onlyQueryMessage());
  try {
    TStatementSequence statements(db, text);
    if (!statements.next()) throw ZelqaError(QStringLiteral("There is no statement to execute"));
    if (sqlite3_stmt_readonly(statements.handle()) == 0 || statements.isExplain() || statements.columnCount() == 0)
      throw ZelqaError(onlyQueryMessage(), TErrorKind::Refused);
    const TResultSet rows = TResultSet::fromHandle(statements.handle());
    if (!statements.isLast()) throw ZelqaError(onlyQueryMessage(), TErrorKind::Refused);
    db.setPragmaRefusal(QString());
    return captioned(heldStepRows(rows, label, clock.elapsed()));
  } catch (const ZelqaError &e) {
    db.setPragmaRefusal(QString());
    return failed(label, e.message(), e.kind());
  }
}

const QString YourQuery = QStringLiteral("your query");
}  // namespace

QString counterexampleCaption(const QString &label) { return QStringLiteral("On the counterexample \u2014 ") + label; }

void buildCounterexampleDatabase(SqliteDatabase &project, const TCounterexample &cx, SqliteDatabase &db) {
  db.exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
  // A search that did not keep the foreign keys may leave a row without the
  // row it references: the copy holds what was found, as it was found.
  db.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
  {
    // The schema as the search copied it: tables first, then what is built on them.
    SqliteStatement objects(project, QStringLiteral(
        "SELECT type, sql FROM main.sqlite_master WHERE sql IS NOT NULL AND type IN ('table','index','view') "
        "AND lower(substr(name,1,7)) <> 'sqlite_' ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'index' THEN 1 ELSE 2 END, rowid"));
    while (objects.step()) {
      const QString sql = objects.text(1);
      if (lowerAscii(sql).startsWith(QLatin1String("create virtual"))) continue;
      try {
        db.exec(sql);
      } catch (const ZelqaError &) {
        // An index or a view that does not build holds no row; a query that
        // needs it fails on the copy with its own message.
        if (objects.text(0) == QLatin1String("table")) throw;
      }
    }
  }
  db.exec(QStringLiteral("BEGIN"));
  try {
    for (const TCounterexampleTable &t : cx.Tables) {
      // Generated columns are computed again, not written.
      QStringList writable;
      {
        SqliteStatement columns(db, QStringLiteral("SELECT name FROM pragma_table_xinfo(:t) WHERE hidden=0"));
        columns.bind(QStringLiteral("t"), t.Name);
        while (columns.step()) writable << columns.text(0);
      }
      if (writable.isEmpty()) throw ZelqaError(QStringLiteral("The table %1 is no longer in the project").arg(t.Name));
      QList<int> cells;
      QStringList names, marks;
      for (int c = 0; c < t.Columns.size(); ++c) {
        bool found = false;
        for (const QString &w : writable) found = found || sameTextAscii(w, t.Columns.at(c));
        if (!found) continue;
        cells << c;
        names << quoteIdentifier(t.Columns.at(c));
        marks << QStringLiteral(":c%1").arg(c);
      }
      if (cells.isEmpty()) continue;
      SqliteStatement insert(db, QStringLiteral("INSERT INTO main.%1(%2) VALUES(%3)")
                                     .arg(quoteIdentifier(t.Name), names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
      for (const QVariantList &row : t.Rows) {
        for (int c : cells) insert.bind(QStringLiteral("c%1").arg(c), row.value(c));
        insert.step();
        insert.reset();
      }
    }
    db.exec(QStringLiteral("COMMIT"));
  } catch (...) {
    db.exec(QStringLiteral("ROLLBACK"));
    throw;
  }
}

TCounterexampleRun::TCounterexampleRun() = default;
TCounterexampleRun::~TCounterexampleRun() = default;

TStepRows TCounterexampleRun::run(SqliteDatabase &project, const TCounterexample &cx, TQueryKind kind,
                                  const QString &answer) {
  AlgebraRan = false;
  clearInterrupt();
  try {
    if (kind == TQueryKind::Sql) {
      Sql.open(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
      makeInterruptible(Sql);
      buildCounterexampleDatabase(project, cx, Sql);
      return runSqlQuery(Sql, answer, YourQuery);
    }
    // A workspace of its own, so that the tab's plan, rows and connection stay the project's.
    Algebra = std::make_unique<TFQueryAlgebra>();
    SqliteDatabase &copy = Algebra->connection();
    copy.open(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    makeInterruptible(copy);
    buildCounterexampleDatabase(project, cx, copy);
    Algebra->loadText(answer);
    QElapsedTimer clock;
    clock.start();
    {
      const TCopyCatalog names(copy);
      Algebra->Executer();
    }
    if (!Algebra->RQueryOpen) {
      QStringList errors;
      for (const TMessage &m : Algebra->ErrorList)
        if (m.Kind == TMessageKind::Error) errors << m.Text;
      if (errors.isEmpty()) errors = Algebra->errorTexts();
      return failed(YourQuery, errors.join(QLatin1Char('\n')));
    }
    AlgebraRan = true;
    return captioned(heldStepRows(Algebra->RQuery, YourQuery, clock.elapsed()));
  } catch (const ZelqaError &e) {
    return failed(YourQuery, e.message(), e.kind());
  }
}

QList<TTreeNode> TCounterexampleRun::tree() const { return AlgebraRan ? Algebra->Plan : QList<TTreeNode>(); }

TStepRows TCounterexampleRun::nodeRows(const QList<int> &path) {
  if (!AlgebraRan) return failed(YourQuery, QStringLiteral("Run your query on the counterexample first"));
  const TCopyCatalog names(Algebra->connection());
  return captioned(Algebra->nodeRows(path));
}
