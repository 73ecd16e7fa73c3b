#pragma once
// What an algebra error or warning says beyond its first sentence: the name
// it refused and the names that exist (tables, views, the query's variables,
// an operand's attributes), the operation whose parameters the database could
// not read, and the places where a query runs but a textbook would object.
// Everything here reads the compiled operations and the catalog; nothing runs
// a statement of the query except the prepare-only probe the caller hands in.

#include "core/Requete.h"
#include "core/Structures.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// Edit distance of two names, ASCII letters folded.
int nameDistance(const QString &a, const QString &b);
// The candidate nearest to `name` when it is near enough to be a slip of the
// keyboard (and not `name` itself); empty otherwise.
QString closestName(const QString &name, const QStringList &candidates);

// The first sentence of a check's failure followed by the second one naming
// its culprit, for a query whose variables are `Q.Variables`.
QString explainCheckFailure(const TQuery &Q, const TCompileError &where);

// The operations of a step-by-step query as compiled: every line's operation
// in one list, and which operation is which line's variable.
struct TCompiledLines {
  const TQuery *Steps = nullptr;
  QHash<int, QString> VariableOf;  // a line's operation -> its variable
  // True when `sql` prepares on the workspace's connection (nothing runs).
  std::function<bool(const QString &sql)> Prepares;
};

// A translation or database error of the line whose operation is `root`, in
// the language's terms: a raw fragment of the statement never reaches the
// user; a missing attribute names the operand's attributes.
QString explainRunError(const TCompiledLines &lines, int root, const QString &message);

// What the line whose operation is `root` does that a textbook would object
// to, each with the text of the line it is about.
struct TLineWarning {
  QString Text;
  QString Culprit;
};
QList<TLineWarning> lineWarnings(const TCompiledLines &lines, int root);
