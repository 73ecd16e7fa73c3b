#pragma once
// The records that carry an algebraic query from its text to its SQL and its
// results. Every step of the pipeline works on the caller's TQuery itself.

#include <QList>
#include <QString>
#include <QStringList>

struct TParam {
  QString Name;       // operation index in decimal for "operation", else the text as written
  QString ParamType;  // "operation", "relation", "condition", "attribute" or "none"
  qint32 Relation = 0;
};
using TParams = QList<TParam>;

struct TOperation {
  qint32 Id = 0;
  qint32 Level = 0;
  qint32 Parent = -1;
  QString Name;
  TParams Params;
  QString Expression;
  bool Evaluated = false;
  QString SQL;
  double RunTime = 0;
  qint32 RowCount = 0;
  qint32 ColCount = 0;
  QString Fields;
  QString Alias;
  // Our own, beside the records above. Body is the statement with each
  // operand sub-query written as the name of its WITH entry, SubQueries the
  // operations it names; Hoisted tells that SQL holds the WITH form because
  // the nested statement is deeper than SQLite's parser takes.
  QString Body;
  QList<int> SubQueries;
  bool Hoisted = false;
  // The attribute names of SQL's result, read once per translation by the
  // first operation that needs them (a cache, hence mutable).
  mutable QStringList Attributes;
  mutable bool AttributesRead = false;
};
using TOperations = QList<TOperation>;

struct TVariable {
  QString Name;
  QString Expression;
  double RunTime = 0;
  qint32 RowCount = 0;
  qint32 ColCount = 0;
  QString Fields;
  QString SQL;
};
using TVariables = QList<TVariable>;

struct TQuery {
  QString Name;
  // The caller's lines; CompileQuery cleans them in place. Never null while a
  // pipeline step runs.
  QStringList *Query = nullptr;
  double RunTime = 0;
  TOperations Operations;
  QString Expression;
  QString SQL;
  double ContentSize = 0;
  TVariables Variables;
  qint32 RowCount = 0;
  qint32 ColCount = 0;
  QString Fields;
  qint32 Size = 0;
};
using TQueries = QList<TQuery>;
using TStringParts = QStringList;
