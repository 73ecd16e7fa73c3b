#pragma once
// What a Compile or an Execute tells the user, as data. The workspace fills
// the records; the Messages list, the editor marks, the command line's text
// and its JSON all read them, so the place of an error is never read back
// out of its text.

#include "QueryTree.h"

#include "core/ZelqaError.h"

#include <QList>
#include <QString>
#include <QStringList>

class TResultSet;

// The result pages, in the order of the tab's page control.
enum class TResultPage { Data = 0, Messages = 1, Details = 2, Tree = 3 };

enum class TMessageKind { Error, Warning, Note };

// "error", "warning", "note": the names the command line's JSON uses.
QString messageKindName(TMessageKind kind);

// Characters of one editor row, from 0, the end excluded.
struct TColumnRange {
  int From = -1;
  int To = -1;
  bool isValid() const { return From >= 0 && To > From; }
};

struct TMessage {
  int Row = 0;          // the editor row it belongs to, from 1; 0 when it names none
  TColumnRange Range;   // the culprit on that row, when known
  TMessageKind Kind = TMessageKind::Error;
  QString Text;         // as the Messages list shows it, "Row N: " included where the row is known
  // Why the work ended, for the callers that decide by it (the command line's
  // exit status); Failed for a plain error of the query.
  TErrorKind Cause = TErrorKind::Failed;
};

QStringList messageTexts(const QList<TMessage> &messages);

// The whole of what one Compile or Execute produced, as the tab renders it
// and the command line prints it. `Result` points into the workspace and
// stays valid until its next command.
struct TRunOutcome {
  bool Succeeded = false;  // Compile: every line passed; Execute: it ran without an error
  QList<TMessage> Messages;
  const TResultSet *Result = nullptr;  // the grid's result, when one is open
  // The figures under the grid: rows, columns, time, size.
  QString LLignes, LColonnes, LTemps, LSize;
  // One line beside the figures: what a check found ("3 statements checked,
  // no error") or which statement of several the grid shows ("statement 2 of 3").
  QString Status;
  QStringList Details;     // the Details page, one entry per line
  QStringList Plan;        // an SQL text's plan lines (also in Details)
  QList<TTreeNode> Tree;   // an algebraic query's tree
  TResultPage ActivePage = TResultPage::Data;  // the page to bring to the front

  bool hasErrors() const;
  // The kind of the first error, Failed when the first error has no other cause.
  TErrorKind cause() const;
};
