#pragma once
// A catalog over a private in-memory SQLite database built from SQL text, so
// the algebra's translations can be run and their rows compared without a
// project file. It installs itself while it lives and puts back the catalog
// that was installed before. Header-only: the fuzz target and the benchmark
// include it as well.

#include "core/Catalog.h"
#include "core/Tools.h"
#include "core/ZelqaError.h"
#include "project/Sqlite.h"

#include <QStringList>
#include <sqlite3.h>

#include <algorithm>

class SqliteCatalog : public TCatalog {
 public:
  explicit SqliteCatalog(const QString &script) : Previous(catalog()) {
    Db.open(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Db.exec(script);
    setCatalog(this);
  }
  ~SqliteCatalog() override { setCatalog(Previous); }
  SqliteCatalog(const SqliteCatalog &) = delete;
  SqliteCatalog &operator=(const SqliteCatalog &) = delete;

  bool isTable(const QString &name) override {
    SqliteStatement st(Db, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"));
    while (st.step()) {
      const QString table = st.text(0);
      const QString lower = lowerAscii(table);
      if (lower.startsWith(QLatin1String("sqlite_")) || lower == QLatin1String("zelqa_queries") ||
          lower == QLatin1String("zelqa_positions"))
        continue;
      if (sameTextAscii(table, name)) return true;
    }
    return false;
  }

  QString getQueryAttributes(const QString &sql, const QString &separator) override {
    ++Lookups;
    try {
      SqliteStatement st(Db, sql);
      if (st.isEmpty()) return QString();
      if (!PrepareOnly) st.step();
      QStringList names;
      for (int i = 0; i < st.columnCount(); ++i) names << st.columnName(i);
      return names.join(separator);
    } catch (const ZelqaError &) {
      return QString();
    }
  }

  QString getStatementAttributes(const QString &sql, const QString &separator) override {
    const bool prepareOnly = PrepareOnly;
    PrepareOnly = true;
    const QString names = getQueryAttributes(sql, separator);
    PrepareOnly = prepareOnly;
    return names;
  }

  bool exceedsParserDepth(const QString &sql) override {
    try {
      SqliteStatement st(Db, sql);
    } catch (const ZelqaError &e) {
      return isParserDepthMessage(e.message());
    }
    return false;
  }

  // Every row of `sql`, each cell as text and NULL as "<null>"; sorted when
  // asked, for results whose order SQL leaves open. Throws ZelqaError when
  // the statement fails.
  QList<QStringList> rows(const QString &sql, bool sorted = true) {
    SqliteStatement st(Db, sql);
    QList<QStringList> result;
    while (st.step()) {
      QStringList row;
      for (int i = 0; i < st.columnCount(); ++i) row << (st.isNull(i) ? QStringLiteral("<null>") : st.text(i));
      result << row;
    }
    if (sorted) std::sort(result.begin(), result.end());
    return result;
  }

  QStringList columns(const QString &sql) {
    SqliteStatement st(Db, sql);
    QStringList names;
    for (int i = 0; i < st.columnCount(); ++i) names << st.columnName(i);
    return names;
  }

  void exec(const QString &sql) { Db.exec(sql); }
  int Lookups = 0;
  // Lookups only prepare their statement: column names without running user
  // conditions that may never end (the fuzz target's case).
  bool PrepareOnly = false;

 private:
  TCatalog *Previous;
  SqliteDatabase Db;
};
