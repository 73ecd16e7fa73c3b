#pragma once
// Conditions of Restrict and the theta joins in SQL: "&&" and "||" become AND
// and OR, and every comparison of text ignores case.

#include <QString>

// Gives each comparison its own COLLATE NOCASE, wherever it stands: joined by
// "&&", "||", AND or OR, inside parentheses, after NOT. A binary comparison
// (=, ==, <>, !=, <, <=, >, >=) gets it after its right operand; IN and
// BETWEEN, whose collation is that of their left operand, get it there.
// LIKE and GLOB keep their own rules. A condition whose comparisons are only
// joined by "&&" and "||" reads as it always has:
// «A='a'&&B>5» is «A='a' COLLATE NOCASE AND B>5 COLLATE NOCASE».
// Quoted text ('...', "...", `...`, [...]) is never read into.
QString nocaseCondition(const QString &condition);
