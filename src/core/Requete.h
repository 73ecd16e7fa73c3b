#pragma once
// The compilation pipeline: query text to recorded variables, checked lines,
// decomposed operations and, on demand, the SQL of the whole query.

#include "Structures.h"
#include "ZelqaError.h"

#include <QString>
#include <QStringList>

// Where and why a compilation failed. The place travels beside the text, so
// that a caller never has to read "Row N" back out of a message.
struct TCompileError {
  int Row = 0;      // the failing statement line, from 1; blank and comment lines are not counted
  QString Message;  // the reason, without the "Row N: " that Erreur starts with
  // What the checks refused, as the cleaned statement line holds it, and its
  // characters there (from 0, the end excluded); empty and -1 when unknown.
  QString Culprit;
  int From = -1, To = -1;
  TErrorKind Kind = TErrorKind::Failed;  // Interrupted after a Cancel, Limit for a query too large
};

bool CompileQuery(TQuery &Q, QString &Erreur);
// The same, with the place of a failure in `Where`; Erreur is always
// "Row " + Where.Row + ": " + Where.Message.
bool CompileQuery(TQuery &Q, QString &Erreur, TCompileError &Where);
// Throws ZelqaError when an operation cannot be translated; Q.SQL is then unchanged.
void ExecuteQuery(TQuery &Q);
void InitializeQuery(TQuery &Q);
void RemoveQueryComments(TQuery &Q);
void LoadQueryVariables(TQuery &Q);
void LoadQueryExpression(TQuery &Q);
void ReplaceVariablesInExpression(QStringList &Content);
bool ParseQuery(const TQuery &Q, QString &Erreur);
// The same, with the place of a failure in `Where`.
bool ParseQuery(const TQuery &Q, QString &Erreur, TCompileError &Where);
void DecomposeQuery(TQuery &Q);
void DecomposeOperation(int AParent, TQuery &Q, TOperation &O, int Level);
void LoadOperationParameters(TQuery &Q, TOperation &O);
int LocateOperation(const TQuery &Q, const QString &Expression);
// The operations of every line of a step-by-step query in one list, so that
// each line is decomposed and translated once and the lines that name its
// variable reuse it. `lines` are the statement lines with their variables
// replaced (ReplaceVariablesInExpression); each one's right side goes into
// Q.Operations after what it holds (the whole query's operations, as
// CompileQuery left them), and a sub-expression met before, on any line, is
// the operation met before. Returns the index of each line's operation, or
// -1 for a line that cannot be decomposed, with its reason in Errors (Row 1,
// as for a line compiled on its own).
QList<int> DecomposeLines(TQuery &Q, const QStringList &lines, QList<TCompileError> &Errors);
void InitTranslation(TQuery &Q);
void TranslateQuery(TQuery &Q);
