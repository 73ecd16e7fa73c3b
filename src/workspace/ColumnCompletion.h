#pragma once
// What the editor offers after "S." by itself: the columns of S, where S is a
// table or view of the open project, or a name the text gives one (an SQL
// alias "FROM Student S" or "Student AS S", an algebra alias "Student:S").

#include <QString>
#include <QStringList>

QStringList columnsAfterDot(const QString &text, const QString &qualifier);
