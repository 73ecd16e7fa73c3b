#pragma once
// Text helpers of the algebra language. Several differ on purpose from the
// usual library functions of the same name; those differences are part of the
// language's behaviour.

#include "Structures.h"

#include <QString>

bool isVide(const QString &Expression);
bool isComment(const QString &Expression);
QString RemoveLineComments(const QString &Line);
QString Trim(const QString &S);
int getSubStringCount(const QString &S, const QString &Separateur);
QString getSubString(const QString &S, int index, const QString &Separator);
TStringParts SplitString(const QString &S, const QString &Separator);
QString DeleteSpecChar(const QString &avalue);

// A query line as the pipeline reads it: Trim, then the spaces and tabs at
// both ends and next to "(", ")", ",", ":" and "<-" dropped, outside quoted
// text ('...', "...", `...`, [...]). Blanks around parameters and aliases
// carry no meaning, and a tab before a comment or a space after a comma must
// not change what a line says.
QString cleanQueryLine(const QString &line);

// The language's name comparisons fold ASCII letters only.
QString lowerAscii(const QString &s);
bool sameTextAscii(const QString &a, const QString &b);
// An SQL identifier in double quotes, inner double quotes doubled.
QString quoteIdentifier(const QString &name);
// Removes U+0020 spaces at both ends; other white space is kept, as the
// language's "without surrounding spaces" means.
QString trimSpaces(const QString &s);

// Quoted text of a line: a string constant ('...') or a quoted name ("...",
// `...`, [...]). A doubled quote inside reads as a closing and an opening
// one, which leaves the span the same. When `s` has a quote opening at `i`,
// returns the index just after its closing quote (the end of `s` when it is
// left open); otherwise returns `i`. Every split of a line skips these spans.
int skipQuoted(const QString &s, int i);
// The first `c` at nesting depth 0 of `s` from `from` on, outside quoted
// text, or -1; parentheses nest.
int indexOutsideQuotes(const QString &s, QChar c, int from = 0);
// A name as the user may write it: plain, or quoted as "...", [...] or `...`
// (a doubled quote inside standing for one); the name itself, without
// surrounding spaces.
QString unquoteName(const QString &name);
// An operand written as a relation, "Relation_1:R" or "\"My Table\" : T": the
// relation's name and its alias (empty when there is none), both unquoted.
// The alias colon is the first one outside quotes.
void splitRelation(const QString &text, QString &table, QString &alias);
