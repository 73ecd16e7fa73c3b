#pragma once
// How compare and grade write a grade: as text (compare, and one report file
// per submission with --reports), as JSON, and as a CSV row.

#include "workspace/Grading.h"

#include <QJsonObject>
#include <QTextStream>

QString queryKindName(TQueryKind kind);  // "algebra" or "SQL"

// The explanation a student reads: verdict, messages, differing rows and the
// counterexample with both results on it and what differs there.
void printGrade(QTextStream &out, const TSubmissionGrade &g);
QJsonObject jsonGrade(const TSubmissionGrade &g);

// The CSV report's header and one row per grade (CRLF line ends).
QString csvHeader();
QString csvRow(const TSubmissionGrade &g);
QString reportSeconds(qint64 ms);
