#pragma once
// The students' files of a grading folder, as a teacher hands them in:
// anything may be there (links out of the folder, devices, FIFOs, huge or
// binary files, names that are not UTF-8). Only regular files inside the
// folder are read, with the size limit of a typed query text; the rest is
// listed as skipped with the reason.

#include "workspace/GradedQuery.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct TSubmissionFile {
  QByteArray Path;  // as the file system names it (raw bytes)
  QString Name;     // the file name as reports show it (escaped where it is not plain UTF-8 text)
  TQueryKind Kind = TQueryKind::Algebra;
};

struct TSkippedFile {
  QString Name;  // escaped
  QString Reason;
};

// A name or a text for a terminal or a report: control characters and bytes
// that are not UTF-8 written as \xNN (\n, \t, \r as such), the rest as it is.
QString escapedName(const QByteArray &raw);
QString escapedText(const QString &text);

// The files of `folder` in name order (ignoring ASCII case), submissions
// and skipped ones apart. `exclude` (a canonical path) is left out: the
// reference kept among the submissions. Sub-folders are not looked into.
// False with `why` when the folder cannot be read.
bool listSubmissions(const QString &folder, const QString &exclude, QList<TSubmissionFile> &files,
                     QList<TSkippedFile> &skipped, QString &why);

// Reads a submission as UTF-8 text (byte order mark dropped, CRLF and CR
// made LF). A file that cannot be read, that is larger than a typed query
// may be, or that is not UTF-8 is graded as failing: false with `why`.
bool readSubmissionFile(const QByteArray &path, QString &text, QString &why);
