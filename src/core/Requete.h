#pragma once
// The compilation pipeline: query text to recorded variables, checked lines,
// decomposed operations and, on demand, the SQL of the whole query.

#include "Structures.h"

#include <QString>
#include <QStringList>

bool CompileQuery(TQuery &Q, QString &Erreur);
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
