/*
 * Builds an in-memory database with the project's schema, copies the project's rows into it and
 * adds a few random rows to the tables it fills. The work goes in stages: the schema's statements
 * are replayed, the columns, sample values and foreign keys are read from the project, then the
 * tables are filled, referenced ones first. That order matters, since a foreign key's new values
 * are picked from rows already in the parent. The random choices share one seeded engine, so
 * adding, removing or moving a draw changes what a given seed produces.
 */
#include "GeneratedDatabase.h"

#include "core/Tools.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <algorithm>
#include <random>
#include <sqlite3.h>

namespace {
struct TGenColumn {
  QString Name, Type;
  bool NotNull = false;
  bool Key = false;
  bool HasNulls = false;  // the project holds NULL in it
  // At most 40 values, the lowest in SQLite's sort order; NULL is left out and noted in HasNulls
  // instead.
  QVariantList Values;    // the project's distinct values, in order
};

// From and To run in parallel, one entry per column of the key. An entry of To is a null string
// where the declaration names no parent column; fill() then takes the parent's primary key.
struct TGenKey {
  QString Parent;
  QStringList From, To;
};

struct TGenTable {
  QString Name;
  QList<TGenColumn> Columns;
  QList<TGenKey> Keys;
  qint64 ProjectRows = 0;
};

QVariant cell(SqliteStatement &st, int c) { return st.value(c); }

void bind(sqlite3_stmt *st, int index, const QVariant &v) {
  if (!v.isValid() || v.isNull()) sqlite3_bind_null(st, index);
  else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) sqlite3_bind_int64(st, index, v.toLongLong());
  else if (v.typeId() == QMetaType::Double) sqlite3_bind_double(st, index, v.toDouble());
  else if (v.typeId() == QMetaType::QByteArray) {
    // The byte array dies at the end of this block, before the statement runs, so SQLITE_TRANSIENT
    // makes SQLite take its own copy.
    const QByteArray b = v.toByteArray();
    sqlite3_bind_blob(st, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
  } else {
    const QByteArray t = v.toString().toUtf8();
    sqlite3_bind_text(st, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
  }
}

class TGenerator {
 public:
  TGenerator(SqliteDatabase &project, SqliteDatabase &db, quint64 seed) : Project(project), Db(db), Random(seed) {}

  void run() {
    Db.open(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Db.exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
    // Tables come first because indexes and views refer to them. Indexes that SQLite makes itself
    // for UNIQUE or PRIMARY KEY have a NULL sql and come back with their table.
    SqliteStatement objects(Project, QStringLiteral(
        "SELECT type, name, sql FROM main.sqlite_master WHERE sql IS NOT NULL AND type IN ('table','index','view') "
        "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'index' THEN 1 ELSE 2 END, rowid"));
    QStringList tables;
    while (objects.step()) {
      const QString sql = objects.text(2);
      if (lowerAscii(sql).startsWith(QLatin1String("create virtual"))) continue;
      try {
        Db.exec(sql);
        if (objects.text(0) == QLatin1String("table")) tables << objects.text(1);
      } catch (const ZelqaError &) {
        // An index or view that cannot be created is skipped, but a missing table would change
        // what the queries mean, so that error ends the generation.
        if (objects.text(0) == QLatin1String("table")) throw;
      }
    }
    // The program's own tables hold no data of the exercise.
    tables.erase(std::remove_if(tables.begin(), tables.end(), [](const QString &t) {
                   return lowerAscii(t).startsWith(QLatin1String("zelqa_"));
                 }), tables.end());
    for (const QString &t : tables) Tables << describe(t);
    Db.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    for (const TGenTable &t : ordered()) fill(t);
    Db.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
  }

 private:
  TGenTable describe(const QString &name) {
    TGenTable t;
    t.Name = name;
    const QString quoted = quoteIdentifier(name);
    // hidden=0 leaves out generated columns, which an INSERT may not name.
    SqliteStatement columns(Project, QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_xinfo(:t) WHERE hidden=0"));
    columns.bind(QStringLiteral("t"), name);
    while (columns.step())
      t.Columns << TGenColumn{columns.text(0), lowerAscii(columns.text(1)), columns.value(2).toLongLong() != 0,
                              columns.value(3).toLongLong() != 0, {}};
    for (TGenColumn &c : t.Columns) {
      SqliteStatement values(Project, QStringLiteral("SELECT DISTINCT %1 FROM main.%2 WHERE %1 IS NOT NULL ORDER BY 1 LIMIT 40")
                                          .arg(quoteIdentifier(c.Name), quoted));
      while (values.step()) c.Values << cell(values, 0);
      SqliteStatement nulls(Project, QStringLiteral("SELECT 1 FROM main.%2 WHERE %1 IS NULL LIMIT 1").arg(quoteIdentifier(c.Name), quoted));
      c.HasNulls = nulls.step();
    }
    SqliteStatement count(Project, QStringLiteral("SELECT count(*) FROM main.") + quoted);
    if (count.step()) t.ProjectRows = count.value(0).toLongLong();
    SqliteStatement keys(Project, QStringLiteral("SELECT id, \"table\", \"from\", \"to\" FROM pragma_foreign_key_list(:t) ORDER BY id, seq"));
    keys.bind(QStringLiteral("t"), name);
    qint64 id = -1;
    while (keys.step()) {
      // A composite key comes as several rows with the same id, in seq order; a new id opens a new
      // key. Ids count from 0, so the initial -1 matches none.
      if (keys.value(0).toLongLong() != id) {
        id = keys.value(0).toLongLong();
        t.Keys << TGenKey{keys.text(1), {}, {}};
      }
      t.Keys.last().From << keys.text(2);
      t.Keys.last().To << (keys.isNull(3) ? QString() : keys.text(3));
    }
    return t;
  }

  // Referenced tables before the tables that reference them (a cycle is cut anywhere).
  QList<TGenTable> ordered() {
    QList<TGenTable> out;
    QSet<QString> placed;
    QList<TGenTable> left = Tables;
    while (!left.isEmpty()) {
      // Takes the first table whose parents are all placed; a key to the table itself or to a
      // table not in the list does not hold it back. With A referencing B and B referencing
      // nothing, the first pass skips A and picks B, the next picks A.
      int pick = -1;
      for (int i = 0; i < left.size() && pick < 0; ++i) {
        bool ready = true;
        for (const TGenKey &k : left.at(i).Keys)
          ready = ready && (placed.contains(lowerAscii(k.Parent)) || sameTextAscii(k.Parent, left.at(i).Name) ||
                            !hasTable(k.Parent));
        if (ready) pick = i;
      }
      // No table is ready, so the rest waits on a cycle: the first one goes ahead, and fill()
      // finds its unplaced parent still empty.
      if (pick < 0) pick = 0;
      placed.insert(lowerAscii(left.at(pick).Name));
      out << left.takeAt(pick);
    }
    return out;
  }

  bool hasTable(const QString &name) const {
    for (const TGenTable &t : Tables)
      if (sameTextAscii(t.Name, name)) return true;
    return false;
  }

  // Uniform in 0 to n-1, so chance(15) holds for the draws 0 to 14. An n of zero or less gives 0
  // without using up a draw.
  int below(int n) { return n <= 0 ? 0 : int(std::uniform_int_distribution<int>(0, n - 1)(Random)); }
  bool chance(int percent) { return below(100) < percent; }

  QVariant newValue(const TGenColumn &c) {
    const bool integer = c.Type.contains(QLatin1String("int"));
    const bool real = c.Type.contains(QLatin1String("real")) || c.Type.contains(QLatin1String("floa")) ||
                      c.Type.contains(QLatin1String("doub")) || c.Type.contains(QLatin1String("num")) ||
                      c.Type.contains(QLatin1String("dec"));
    const QVariant sample = c.Values.isEmpty() ? QVariant() : c.Values.at(below(int(c.Values.size())));
    if (integer || (sample.typeId() == QMetaType::LongLong)) {
      // New integers start just above the largest kept one: with 3, 7 and 12 they run from 13 to
      // 32. Without a positive value they run from 1 to 20. Since Values is capped, the column may
      // already hold the number; a unique column then ignores that row.
      qint64 top = 0;
      for (const QVariant &v : c.Values)
        if (v.typeId() == QMetaType::LongLong) top = qMax(top, v.toLongLong());
      return QVariant(qint64(top + 1 + below(20)));
    }
    // From 0.00 to 19.99, whatever the project's values. A numeric column whose sample is an
    // integer has already taken the branch above.
    if (real || sample.typeId() == QMetaType::Double) return QVariant(double(below(2000)) / 100.0);
    const QString base = sample.isValid() ? sample.toString() : c.Name;
    // The sample Paris may become "Paris Q42"; a column without values uses its own name as the
    // base.
    return QVariant(base + QLatin1Char(' ') + QChar(QLatin1Char(char('A' + below(26)))) + QString::number(below(100)));
  }

  QVariant valueFor(const TGenColumn &c) {
    // NULL only where the project has some: a generated database keeps the
    // data's shape, so that it tells apart answers that differ on data like
    // the project's, not on data no exercise was written for.
    if (c.HasNulls && !c.NotNull && !c.Key && chance(15)) return QVariant();
    // Where NULL is possible it takes 15% of the draws, so a project value gets 75% of the other
    // 85%, about 64%, and a new value about 21%.
    if (!c.Values.isEmpty() && chance(75)) return c.Values.at(below(int(c.Values.size())));
    return newValue(c);
  }

  void fill(const TGenTable &t) {
    const QString quoted = quoteIdentifier(t.Name);
    QStringList names, marks;
    for (const TGenColumn &c : t.Columns) {
      names << quoteIdentifier(c.Name);
      marks << QStringLiteral("?");
    }
    if (names.isEmpty()) return;
    {
      // The project's own rows stay, so nothing the exercise relies on (a
      // department, a divisor) goes missing; the new rows come on top.
      SqliteStatement read(Project, QStringLiteral("SELECT %1 FROM main.%2").arg(names.join(QLatin1Char(',')), quoted));
      SqliteStatement write(Db, QStringLiteral("INSERT INTO main.%1(%2) VALUES(%3)")
                                    .arg(quoted, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
      // The copied rows may refer to rows not copied yet, in this same table or across a cycle, so
      // enforcement is off for the copy. Turning it back on does not recheck them; it applies to
      // the rows generated below.
      Db.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
      while (read.step()) {
        // Binding the raw value keeps its storage class, so a text "12" does not turn into a
        // number. Result columns count from 0, parameters from 1.
        for (int c = 0; c < names.size(); ++c) sqlite3_bind_value(write.handle(), c + 1, sqlite3_column_value(read.handle(), c));
        write.step();
        write.reset();
      }
      Db.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    }
    SqliteStatement insert(Db, QStringLiteral("INSERT OR IGNORE INTO main.%1(%2) VALUES(%3)")
                                   .arg(quoted, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    // The referenced values each key may take: rows of the parent generated before.
    struct TChoice {
      QList<int> Columns;
      QList<QVariantList> Rows;
    };
    QList<TChoice> choices;
    for (const TGenKey &k : t.Keys) {
      TChoice choice;
      for (const QString &f : k.From)
        for (int c = 0; c < t.Columns.size(); ++c)
          if (sameTextAscii(t.Columns.at(c).Name, f)) choice.Columns << c;
      QStringList to = k.To;
      if (to.contains(QString())) {
        to.clear();
        SqliteStatement pk(Db, QStringLiteral("SELECT name FROM pragma_table_info(:t) WHERE pk>0 ORDER BY pk"));
        pk.bind(QStringLiteral("t"), k.Parent);
        while (pk.step()) to << pk.text(0);
      }
      // A key that cannot be matched column for column, or that points to its own table, gets no
      // choice. Its columns keep what valueFor() drew, and the insert's foreign key check decides.
      if (choice.Columns.size() != k.From.size() || to.size() != k.From.size() || sameTextAscii(k.Parent, t.Name)) continue;
      QStringList selected;
      for (const QString &c : to) selected << quoteIdentifier(c);
      try {
        // The fixed row order is needed for repeatability, because a parent row is later picked by
        // its position.
        SqliteStatement rows(Db, QStringLiteral("SELECT %1 FROM main.%2 ORDER BY rowid").arg(selected.join(QLatin1Char(',')), quoteIdentifier(k.Parent)));
        while (rows.step()) {
          QVariantList r;
          for (int c = 0; c < selected.size(); ++c) r << rows.value(c);
          choice.Rows << r;
        }
      } catch (const ZelqaError &) {
        continue;
      }
      choices << choice;
    }
    // Aims for 2 to 6 new rows with four attempts for each, so tight constraints may leave fewer,
    // or none, but cannot loop forever.
    const int wanted = 2 + below(5);
    int made = 0;
    for (int attempt = 0; attempt < wanted * 4 && made < wanted; ++attempt) {
      QVariantList row;
      for (const TGenColumn &c : t.Columns) row << valueFor(c);
      for (const TChoice &choice : choices) {
        if (choice.Rows.isEmpty()) {
          // A key with a NULL in it is not checked by SQLite, so the row can still go in; if the
          // column is NOT NULL, the insert ignores the row.
          for (int c : choice.Columns) row[c] = QVariant();
          continue;
        }
        bool nullable = true;
        // The columns of a composite key become NULL together, and just when each of them allows
        // NULL and has one in the project.
        for (int c : choice.Columns) nullable = nullable && !t.Columns.at(c).NotNull && t.Columns.at(c).HasNulls;
        if (nullable && chance(10)) {
          for (int c : choice.Columns) row[c] = QVariant();
          continue;
        }
        // One parent row supplies the whole key, so a composite key gets a combination that
        // exists. If two keys share a column, the later one overwrites it, and the foreign key
        // check may then reject the row.
        const QVariantList &parent = choice.Rows.at(below(int(choice.Rows.size())));
        for (int i = 0; i < choice.Columns.size(); ++i) row[choice.Columns.at(i)] = parent.at(i);
      }
      for (int c = 0; c < row.size(); ++c) bind(insert.handle(), c + 1, row.at(c));
      try {
        insert.step();
        // A row dropped by OR IGNORE adds 0, so it uses up an attempt without counting as made.
        made += int(Db.changes());
      } catch (const ZelqaError &) {
        // A CHECK or a key the choice above could not satisfy: another row.
      }
      // Stands outside the try so that it also runs after a failed step; the statement must be
      // reset before the next row can be bound.
      insert.reset();
    }
  }

  SqliteDatabase &Project;
  SqliteDatabase &Db;
  std::mt19937_64 Random;
  QList<TGenTable> Tables;
};
}  // namespace

void generateDatabase(SqliteDatabase &project, SqliteDatabase &db, quint64 seed) {
  TGenerator(project, db, seed).run();
}
