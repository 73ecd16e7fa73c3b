/*
 * Keeps named exercises, each with a reference query, in a table of the project file that is
 * created only when the first one is stored. The functions taking a database work on a connection
 * the caller has opened; the project variants open DM's connection around them. Writers look up
 * names inside the write transaction and commit last, so what they found still holds when they
 * write. A refusal for a missing or taken name comes back as false, while unusable input and
 * database failures throw.
 */
#include "Exercises.h"

#include "Dm.h"

const QString ZelqaExercisesTable = QStringLiteral("zelqa_exercises");

// Stored files depend on this declaration; it never changes.
const QString QCreateZelqaExercisesTable = QStringLiteral(
    "CREATE TABLE zelqa_exercises(\n"
    "  name text primary key,\n"
    "  statement text,\n"
    "  kind varchar(20),\n"
    "  reference text\n"
    ");");

namespace {
// Needs the table to be there, since SQLite cannot prepare a statement on a missing one; callers
// test for it or create it first.
bool exists(SqliteDatabase &db, const QString &name) {
  SqliteStatement q(db, QStringLiteral("SELECT 1 FROM zelqa_exercises WHERE name=:name"));
  q.bind(QStringLiteral("name"), name);
  return q.step();
}

// Holds DM connected for one scope, so a throwing statement still disconnects. When Connect fails
// the constructor throws and the destructor does not run. Inside a TDMAction, Disconnect may leave
// the connection open for the next call.
struct Connection {
  Connection() {
    if (!DM.Connect(true)) throw ZelqaError(DM.lastError(), DM.lastErrorKind());
  }
  ~Connection() { DM.Disconnect(); }
};
}  // namespace

bool hasExercisesTable(SqliteDatabase &db) {
  // SQLite's names ignore ASCII case, so lower() is the exact name, not a pattern.
  SqliteStatement q(db, QStringLiteral("SELECT 1 FROM main.sqlite_master WHERE type='table' AND lower(name)=:name"));
  q.bind(QStringLiteral("name"), ZelqaExercisesTable);
  return q.step();
}

QList<TExercise> readExercises(SqliteDatabase &db) {
  QList<TExercise> out;
  // A project that never stored an exercise gives an empty list; reading does not create the
  // table.
  if (!hasExercisesTable(db)) return out;
  SqliteStatement q(db, QStringLiteral("SELECT name,statement,kind,reference FROM zelqa_exercises ORDER BY name"));
  while (q.step()) out.append({q.text(0), q.text(1), q.text(2), q.text(3)});
  return out;
}

// Returns the first problem found, or an empty string when the exercise can be stored. Kind is
// compared exactly, so "sql" is refused where "SQL" passes; an empty Statement is accepted.
QString exerciseProblem(const TExercise &exercise) {
  if (exercise.Name.trimmed().isEmpty()) return QStringLiteral("The exercise name is empty");
  if (exercise.Kind != QLatin1String("ALGEBRA") && exercise.Kind != QLatin1String("SQL"))
    return QStringLiteral("An exercise's reference is an algebraic or an SQL query, not %1").arg(exercise.Kind);
  if (exercise.Reference.trimmed().isEmpty()) return QStringLiteral("The reference query of \"%1\" is empty").arg(exercise.Name);
  return QString();
}

bool writeExercise(SqliteDatabase &db, const TExercise &exercise, bool replace) {
  const QString problem = exerciseProblem(exercise);
  if (!problem.isEmpty()) throw ZelqaError(problem);
  WriteTransaction transaction(db);
  if (!hasExercisesTable(db)) db.exec(QCreateZelqaExercisesTable);
  const bool existing = exists(db, exercise.Name);
  // A table created just above has no rows, so this return is reached only when the table was
  // already there.
  if (existing && !replace) return false;
  SqliteStatement q(db, existing ? QStringLiteral("UPDATE zelqa_exercises SET statement=:statement, kind=:kind, "
                                                  "reference=:reference WHERE name=:name")
                                 : QStringLiteral("INSERT INTO zelqa_exercises(name,statement,kind,reference) "
                                                  "VALUES(:name,:statement,:kind,:reference)"));
  // Both statements name the same four parameters, so one set of bindings serves either.
  q.bind(QStringLiteral("name"), exercise.Name);
  q.bind(QStringLiteral("statement"), exercise.Statement);
  q.bind(QStringLiteral("kind"), exercise.Kind);
  q.bind(QStringLiteral("reference"), exercise.Reference);
  q.step();
  transaction.commit();
  return true;
}

bool deleteExercise(SqliteDatabase &db, const QString &name) {
  if (!hasExercisesTable(db)) return false;
  WriteTransaction transaction(db);
  if (!exists(db, name)) return false;
  SqliteStatement q(db, QStringLiteral("DELETE FROM zelqa_exercises WHERE name=:name"));
  q.bind(QStringLiteral("name"), name);
  q.step();
  transaction.commit();
  return true;
}

bool renameExercise(SqliteDatabase &db, const QString &from, const QString &to) {
  if (to.trimmed().isEmpty()) throw ZelqaError(QStringLiteral("The exercise name is empty"));
  if (!hasExercisesTable(db)) return false;
  WriteTransaction transaction(db);
  if (!exists(db, from)) return false;
  // Must come before the search for the new name, which would otherwise find the exercise itself
  // and report its own name as taken.
  if (from == to) return true;
  if (exists(db, to)) return false;
  SqliteStatement q(db, QStringLiteral("UPDATE zelqa_exercises SET name=:to WHERE name=:from"));
  q.bind(QStringLiteral("from"), from);
  q.bind(QStringLiteral("to"), to);
  q.step();
  transaction.commit();
  return true;
}

QList<TExercise> projectExercises() {
  Connection c;
  return readExercises(DM.ZDB);
}

bool storeProjectExercise(const TExercise &exercise, bool replace) {
  Connection c;
  return writeExercise(DM.ZDB, exercise, replace);
}

bool removeProjectExercise(const QString &name) {
  Connection c;
  return deleteExercise(DM.ZDB, name);
}

bool renameProjectExercise(const QString &from, const QString &to) {
  Connection c;
  return renameExercise(DM.ZDB, from, to);
}

// Compares names exactly over the whole list, read and disconnected before the loop starts;
// without a match `out` keeps its value.
bool findProjectExercise(const QString &name, TExercise &out) {
  for (const TExercise &e : projectExercises())
    if (e.Name == name) {
      out = e;
      return true;
    }
  return false;
}
