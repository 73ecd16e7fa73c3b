#pragma once
// Exercises a teacher ships inside a project: a name, a statement for the
// student and a reference query, which the student's answer is checked
// against (as sets for an algebraic reference, as multisets for an SQL one).
//
// They live in a table of the program's own, zelqa_exercises, made by the
// first exercise stored: a project without exercises is never written to by
// reading them. The table is found by its exact name, as the other tables of
// the program's own are.
//
// A project file is no vault: anyone who can open it can read a reference.
// Exercises are for practice; graded work keeps its references apart.

#include "Sqlite.h"

#include <QList>
#include <QString>

struct TExercise {
  QString Name;
  QString Statement;  // plain text, a few lines
  QString Kind;       // "ALGEBRA" or "SQL", as stored queries
  QString Reference;  // the reference query's text
};

// The table's name and declaration; stored files depend on it.
extern const QString ZelqaExercisesTable;
extern const QString QCreateZelqaExercisesTable;

// Whether `db` holds zelqa_exercises.
bool hasExercisesTable(SqliteDatabase &db);
// Every exercise of `db`, in name order; none when the table is missing.
QList<TExercise> readExercises(SqliteDatabase &db);
// Stores `exercise`, making the table first when it is missing; an exercise
// of the same name is replaced only when `replace` is true (else false and
// nothing changes). Errors as ZelqaError.
bool writeExercise(SqliteDatabase &db, const TExercise &exercise, bool replace);
// False when no exercise has that name.
bool deleteExercise(SqliteDatabase &db, const QString &name);
// False when `from` is missing or `to` is taken by another exercise.
bool renameExercise(SqliteDatabase &db, const QString &from, const QString &to);

// The same on the open project through the database module (DM), each
// connecting and disconnecting. Errors as ZelqaError.
QList<TExercise> projectExercises();
bool storeProjectExercise(const TExercise &exercise, bool replace);
bool removeProjectExercise(const QString &name);
bool renameProjectExercise(const QString &from, const QString &to);
// The exercise of that name (exact), or false.
bool findProjectExercise(const QString &name, TExercise &out);

// Why an exercise cannot be stored ("The exercise name is empty", a kind
// other than ALGEBRA or SQL, an empty reference); empty when it can.
QString exerciseProblem(const TExercise &exercise);
