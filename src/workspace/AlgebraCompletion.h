#pragma once
// What the completion list of an algebra tab offers beside the language's
// words and the project's names: the query's own variables, and the
// attributes of the relation the operation at the caret reads. Attributes are
// worked out from the text and the project model; nothing is run.

#include <QString>
#include <QStringList>

// `lines` is the editor's text; the caret stands before `column` of `line`.
QStringList algebraCompletionWords(const QStringList &lines, int line, int column);

// The attributes of an operand as written (a table or view of the open
// project, a variable of `lines`, or an operation), in their order; empty
// when they cannot be told without running it.
QStringList operandAttributes(const QStringList &lines, const QString &operand);
