#pragma once
// The language's operations, one row each: how an operation is written,
// checked, translated, drawn in the tree and offered by the tabs (templates,
// code blocks, commands, editor words). The parser, the pipeline, the
// translators, the workspaces and the window read this table; nothing else
// spells an operation's name.

#include "Structures.h"
#include "TranslateSources.h"

#include <QList>
#include <QString>
#include <QStringList>

enum class TNodeShape { Rectangle, RoundedRectangle, Diamond, Ellipse };

// One way the tabs offer an operation: a command of the window, the template
// it inserts into an algebra tab and into an SQL tab, and the code blocks of
// the two help panels. A join has two (theta and natural).
struct TOperationForm {
  QString Code;     // what the window sends to the tab: "tjoin"
  QString Command;  // the window's command, "GoTJoin"; empty for a template without a command
  QString Caption;  // the command's caption and the code blocks' caption
  QString Template;  // inserted at the caret of an algebra tab
  int CaretBack = 2;  // the caret stops this far before the end of the inserted text
  QStringList AlgebraBlock;  // empty: no block in the algebra panel
  QStringList SqlBlock;      // empty: no block in the SQL panel
  QStringList SqlTemplate;   // inserted by an SQL tab; empty: the tab inserts nothing
};

using TOperationChecker = bool (*)(const TQuery &Q, const QString &Expression, QString &Erreur);
using TOperationTranslator = TSqlText (*)(TQuery &Q, const TOperation &OP);
// The detail line of the operation's tree node.
using TTreeDetail = QString (*)(const TOperation &op);
// The attribute names of the operation's result, from those of its operands
// (the second empty for a one-operand operation) and its parameters as
// written; what editors offer without running anything.
using THeading = QStringList (*)(const QStringList &first, const QStringList &second, const QStringList &params);

struct TOperator {
  QString Name;     // as the templates write it: "XJoin"; the keyword is its ASCII lower case
  QString Keyword;  // "xjoin": TOperation::Name, the lexer's word
  QString Symbol;   // the textbook symbol
  QString Shape;    // the parameters as a user writes them
  // Null for a name the window offers that the language does not take.
  TOperationChecker Check = nullptr;
  TOperationTranslator Translate = nullptr;
  // How the decomposition types parameter 1; every later parameter is "none".
  QString SecondParameter;
  TNodeShape TreeShape = TNodeShape::Ellipse;
  TTreeDetail TreeDetail = nullptr;
  THeading Heading = nullptr;
  QList<TOperationForm> Forms;

  bool isLanguageOperation() const { return Check && Translate; }
  // Whether parameter 1 is a second operand (a leaf of its own in the tree).
  bool hasTwoOperands() const { return SecondParameter == QLatin1String("relation"); }
};

// Every row, in the order of the window's operation commands.
const QList<TOperator> &operatorTable();
// The row of an operation name in any ASCII letter case, or null. Rows of names
// the language does not take are found too; ask isLanguageOperation.
const TOperator *findOperator(const QString &name);
// The form of a command code ("tjoin", "agregat") in any ASCII letter case, or null.
const TOperationForm *findOperationForm(const QString &code);
