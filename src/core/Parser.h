#pragma once
// The algebra language as the system accepts it: line functions, syntax
// checks and the small helpers the SQL translators use.

#include "Structures.h"

#include <QString>

extern const QString MISSED_VARIABLE_NAME;
extern const QString MISSED_OPERATION_NAME;
extern const QString UNKNOWN_OPERATION;
extern const QString INSUFFICIENT_PARAMETER_COUNT;
extern const QString INCORRECT_PARAMETER_COUNT;
extern const QString WRONG_FIRST_PARAMETER;
extern const QString WRONG_SECOND_PARAMETER;
extern const QString INCORRECT_CONDITION;
extern const QString WRONG_AGREGAT;
// A parameter of Rename that is not written old:new.
extern const QString WRONG_RENAMING;
// Our own limits, so that deep nesting or runaway variable substitution fails
// with a message instead of exhausting the stack or the memory.
extern const QString NESTING_TOO_DEEP;
extern const QString EXPRESSION_TOO_LONG;
constexpr int MAX_NESTING_DEPTH = 200;
constexpr int MAX_EXPRESSION_LENGTH = 1000000;
// The largest query text compiled, in characters; a larger one is refused
// before any other check.
extern const QString QUERY_TOO_LONG;
constexpr int MAX_QUERY_TEXT_LENGTH = 1000000;
// Our own check: every "(" of a line closed, outside quoted text.
extern const QString UNBALANCED_CLOSING;
extern const QString UNBALANCED_OPENING;
// Parameters that would reach the database empty or half written; the
// database would only say where its own statement stops making sense.
extern const QString PROJECT_WITHOUT_ATTRIBUTE;  // "Project(S,)"
extern const QString EMPTY_PARAMETER;            // "$operation" filled: "Project(S,a,,b)"
extern const QString AGREGAT_WITHOUT_ATTRIBUTE;  // "Agregat(S,city,count,)"
extern const QString EMPTY_ALIAS;                // "$text" filled: "sno:" or "S:"
extern const QString CONDITION_EMPTY_SIDE;       // "$condition" filled: "a=1&&"
extern const QString CONDITION_MISSING_VALUE;    // "$condition" filled: "city="
extern const QString CONDITION_OPEN_QUOTE;       // "$condition" filled: "city='Paris"
extern const QString OPERATION_LIST;
extern const QString AGREGAT_LIST;

// Line functions.
bool isAffectationExists(const QString &Expression);
QString getVariable(const QString &Expression);
QString getExpression(const QString &Expression);
QString getOperationAlias(const QString &Expression);
QString getOperationName(const QString &Expression);
int getParameterCount(const QString &Expression);
QString getParameter(const QString &Expression, int Indice);
bool isOperation(const QString &Expression);
bool isCondition(const QString &Expression);
bool isCorrectOperationName(const QString &OperationName);
bool isVariable(const TQuery &Q, const QString &VarName);
bool isRelation(const QString &RelationName);
// False with Erreur set when the parentheses of a line outside quoted text do
// not pair up; a line whose quote is left open is left to the other checks.
bool isBalanced(const QString &Expression, QString &Erreur);

// Checks: each empties Erreur, returns true when acceptable, else false with Erreur set.
bool CheckOperationSyntaxe(const QString &Expression, QString &Erreur);
bool isCorrectOperationSyntaxe(const TQuery &Q, const QString &Expression, QString &Erreur);
bool isCorrectProjectSyntaxe(const TQuery &Q, const QString &Expression, QString &Erreur);
bool isCorrectRestrictSyntaxe(const TQuery &Q, const QString &Expression, QString &Erreur);
bool isCorrectSetOperationSyntaxe(const TQuery &Q, const QString &Expression, QString &Erreur);
bool isCorrectAgregatSyntaxe(const TQuery &Q, const QString &Expression, QString &Erreur);
bool isCorrectJoinSyntaxe(const TQuery &Q, const QString &Expression, QString &Erreur);
bool isCorrectRenameSyntaxe(const TQuery &Q, const QString &Expression, QString &Erreur);

// The text that the last failing check refused, as written in the line it
// checked: an operand, a condition, an aggregate function, an operation name
// or the operation whose parameters do not fit; empty when the check named
// none. Clear it before a check and read it right after one failed.
const QString &lastCheckCulprit();
void clearCheckCulprit();

// False with Erreur set when a condition that holds a comparison is still
// not one the database can read: an empty side of && or ||, a comparison
// with nothing on one side, a quote left open.
bool isWellFormedCondition(const QString &Condition, QString &Erreur);

// For the translators.
QString getAlias(const TQuery &Q, int OperationIndice);
QString getCondition(const QString &Condition);
QString getRelationFields(const QString &R, const QString &Separator);
QString getOperationFields(const TOperation &O, const QString &Separator);
// Splits a renaming "old:new" at its first colon outside quotes; both names come
// out trimmed and without the double quotes of a quoted name. False when either
// side is empty.
bool splitRenaming(const QString &Renaming, QString &OldName, QString &NewName);
