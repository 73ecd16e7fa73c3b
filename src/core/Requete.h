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
void DecomposeQuery(TQuery &Q);
void DecomposeOperation(int AParent, TQuery &Q, TOperation &O, int Level);
void LoadOperationParameters(TQuery &Q, TOperation &O);
int LocateOperation(const TQuery &Q, const QString &Expression);
void InitTranslation(TQuery &Q);
void TranslateQuery(TQuery &Q);
