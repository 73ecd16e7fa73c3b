#include "AlgebraWorkspace.h"
#include "core/Hooks.h"
#include "core/Catalog.h"

#include "core/Operators.h"
#include "core/Parser.h"
#include "core/Requete.h"
#include "core/Tools.h"
#include "core/Translate.h"
#include "core/TranslateSources.h"
#include "project/Dm.h"
#include "project/Sqlite.h"

#include <QElapsedTimer>
#include <QHash>
#include <functional>

TFQueryAlgebra::TFQueryAlgebra() : TFQuery(QStringLiteral("ALGEBRA")) {}

namespace {
QString rowPrefix(int row) { return QStringLiteral("Row %1: ").arg(row); }

QString twoDigits(qint64 n) { return n >= 0 && n < 10 ? QStringLiteral("0") + QString::number(n) : QString::number(n); }

bool statementLine(const QString &line) { return !cleanQueryLine(line).isEmpty(); }

}  // namespace

int TFQueryAlgebra::getErrorLineNumber(int Position) const {
  int seen = 0;
  for (int row = 0; row < Lines.size(); ++row) {
    if (!statementLine(Lines.at(row))) continue;
    if (++seen == Position) return row + 1;
  }
  return Position;
}

void TFQueryAlgebra::ShowError(const TCompileError &where, int line) {
  addMessage(compileMessage(where, line));
  ActivePage = TResultPage::Messages;
}

TMessage TFQueryAlgebra::compileMessage(const TCompileError &where, int line) const {
  // Only the prefix is the program's: the reason after it may quote the
  // user's own text, "row 1" included, and stays as written.
  TMessage m;
  m.Row = getErrorLineNumber(line >= 0 ? line + 1 : where.Row);
  m.Text = rowPrefix(m.Row) + explainCheckFailure(Query, where);
  m.Cause = where.Kind;
  if (!where.Culprit.isEmpty() && m.Row >= 1 && m.Row <= Lines.size()) {
    // A line compiled on its own holds its variables' expressions, so the
    // culprit's place there is not its place in the editor: find it again.
    const QString &raw = Lines.at(m.Row - 1);
    const QString cleaned = cleanQueryLine(raw);
    int from = where.From;
    if (from < 0 || cleaned.mid(from, where.Culprit.size()) != where.Culprit) from = int(cleaned.indexOf(where.Culprit));
    if (from >= 0) m.Range = editorColumns(raw, from, from + int(where.Culprit.size()));
  }
  return m;
}

namespace {
// The catalog's answers remembered for one check: a query names the same few
// tables on many lines, and the check runs after every pause in typing.
class TRememberingCatalog : public TCatalog {
 public:
  TRememberingCatalog() : Inner(catalog()) { setCatalog(this); }
  ~TRememberingCatalog() override { setCatalog(Inner); }
  TRememberingCatalog(const TRememberingCatalog &) = delete;
  TRememberingCatalog &operator=(const TRememberingCatalog &) = delete;
  bool isTable(const QString &name) override {
    const QString key = lowerAscii(name);
    const auto known = Tables.constFind(key);
    if (known != Tables.constEnd()) return known.value();
    const bool table = Inner && Inner->isTable(name);
    Tables.insert(key, table);
    return table;
  }
  QString getQueryAttributes(const QString &sql, const QString &separator) override {
    return Inner ? Inner->getQueryAttributes(sql, separator) : QString();
  }
  QString getStatementAttributes(const QString &sql, const QString &separator) override {
    return Inner ? Inner->getStatementAttributes(sql, separator) : QString();
  }
  bool exceedsParserDepth(const QString &sql) override { return Inner && Inner->exceedsParserDepth(sql); }

 private:
  TCatalog *Inner;
  QHash<QString, bool> Tables;
};
}  // namespace

QList<TMessage> TFQueryAlgebra::checkAsYouType() const {
  // One connection of the database module for every name lookup of the
  // check: opening the project file for each would cost more than the check.
  const TDMAction action;
  const TRememberingCatalog remembered;
  QList<TMessage> found;
  QStringList text = Lines;
  TQuery q;
  q.Name = Title;
  q.Query = &text;
  QString Erreur;
  TCompileError where;
  try {
    if (!CompileQuery(q, Erreur, where)) {
      found << compileMessage(where, -1);
      return found;
    }
    LoadQueryVariables(q);
    const QStringList written = text;
    ReplaceVariablesInExpression(text);
    QList<TCompileError> lineErrors;
    TQuery steps = q;
    const QList<int> roots = DecomposeLines(steps, text, lineErrors);
    for (int i = 0; i < text.size(); ++i) {
      TCompileError failure = lineErrors.value(i);
      bool failed = roots.value(i, -1) < 0;
      if (!failed) {
        TQuery own;
        own.Variables = q.Variables.mid(0, i + 1);
        QStringList one{written.at(i)};
        own.Query = &one;
        failed = !ParseQuery(own, Erreur, failure);
      }
      if (failed) found << compileMessage(failure, i);
    }
  } catch (const ZelqaError &e) {
    // A text past the engine's limits: said once, at the first line.
    TMessage m;
    m.Row = getErrorLineNumber(1);
    m.Text = rowPrefix(m.Row) + TraiterErreur(e.message());
    m.Cause = e.kind();
    found << m;
  }
  return found;
}

void TFQueryAlgebra::ShowError(const QString &Erreur, int i) {
  const int row = getErrorLineNumber(i + 1);
  addMessage(rowPrefix(row) + TraiterErreur(Erreur), row);
  ActivePage = TResultPage::Messages;
}

QString TFQueryAlgebra::TraiterErreur(const QString &M) const { return databaseLimitMessage(M); }

bool TFQueryAlgebra::Compiler() {
  // A Compile of its own starts afresh: a Cancel of an earlier action must
  // not stop it (Execute clears it before it compiles).
  clearInterrupt();
  const bool ok = compileLines(false);
  markMessages();
  if (!ErrorList.isEmpty()) ActivePage = TResultPage::Messages;
  return ok;
}

void TFQueryAlgebra::markMessages() {
  ErrorMarks.clear();
  MarkedCulprit = TMessage();
  const TMessage *first = nullptr;
  for (const TMessage &m : ErrorList) {
    if (m.Kind != TMessageKind::Error || m.Row < 1 || m.Row > Lines.size()) continue;
    if (!ErrorMarks.contains(m.Row)) ErrorMarks << m.Row;
    if (!first) first = &m;
  }
  if (!first) return;
  if (first->Range.isValid()) MarkedCulprit = *first;
  Caret = TCaret{first->Row - 1, first->Range.isValid() ? first->Range.From : 0};
}

TCompiledLines TFQueryAlgebra::compiledLines() {
  TCompiledLines lines;
  lines.Steps = &Steps;
  for (int i = 0; i < LineRoots.size() && i < RunPlan.size(); ++i) {
    const int root = LineRoots.at(i);
    // The last line holds the whole query, which is no variable of its own.
    if (root >= 0 && !RunPlan.at(i).Variable.isEmpty() && !lines.VariableOf.contains(root))
      lines.VariableOf.insert(root, RunPlan.at(i).Variable);
  }
  lines.Prepares = [this](const QString &sql) {
    try {
      SqliteStatement probe(ZDB, sql);
      return true;
    } catch (const ZelqaError &) {
      return false;
    }
  };
  return lines;
}

void TFQueryAlgebra::showRunError(const ZelqaError &e, int i) {
  QString message = e.message();
  if (e.kind() == TErrorKind::Failed && i >= 0 && i < LineRoots.size()) {
    // The variable of the failing line is the line itself here.
    TCompiledLines lines = compiledLines();
    lines.VariableOf.remove(LineRoots.at(i));
    message = explainRunError(lines, LineRoots.at(i), message);
  }
  ShowError(message, i);
  ErrorList.last().Cause = e.kind();
}

void TFQueryAlgebra::showWarnings(int i) {
  if (i < 0 || i >= LineRoots.size()) return;
  TCompiledLines lines = compiledLines();
  lines.VariableOf.remove(LineRoots.at(i));
  const int row = getErrorLineNumber(i + 1);
  for (const TLineWarning &w : lineWarnings(lines, LineRoots.at(i))) {
    TMessage m;
    m.Kind = TMessageKind::Warning;
    m.Row = row;
    m.Text = rowPrefix(row) + w.Text;
    if (row >= 1 && row <= Lines.size() && !w.Culprit.isEmpty()) {
      const QString &raw = Lines.at(row - 1);
      const QString cleaned = cleanQueryLine(raw);
      int from = -1;
      for (int k = 0; from < 0 && k + w.Culprit.size() <= cleaned.size(); ++k)
        if (sameTextAscii(cleaned.mid(k, w.Culprit.size()), w.Culprit)) from = k;
      if (from >= 0) m.Range = editorColumns(raw, from, from + int(w.Culprit.size()));
    }
    addMessage(m);
  }
}

bool TFQueryAlgebra::compileLines(bool preparingDetails) {
  // Every relation test and attribute lookup of the action shares one
  // connection of the database module.
  const TDMAction action;
  clearLabels();
  ErrorMarks.clear();
  MDetail.clear();
  Plan.clear();
  clearMessages();
  RunPlan.clear();
  DetailPlans.clear();
  HeldBytes = 0;
  LastLineOperations.clear();

  QueryLines = Lines;
  QStringList &text = QueryLines;
  Query = TQuery();
  Query.Name = Title;
  Query.Query = &QueryLines;
  QString Erreur;
  TCompileError where;
  if (!CompileQuery(Query, Erreur, where)) {
    ShowError(where);
    return false;
  }
  LoadQueryVariables(Query);
  const QStringList written = text;  // the lines as the editor has them, cleaned
  ReplaceVariablesInExpression(text);
  // Every line's operations in one list: a line is decomposed and
  // translated once, and the lines that name its variable reuse its
  // statement, so a long step-by-step query costs in step with its length.
  // The whole query's operations come first, as CompileQuery made them.
  Steps = Query;
  const int wholeOperations = int(Steps.Operations.size());
  QList<TCompileError> lineErrors;
  const QList<int> roots = DecomposeLines(Steps, text, lineErrors);
  LineRoots = roots;
  // The lines whose own check failed, by their operation, and what each
  // operation holds of them.
  QHash<int, TCompileError> failedLines;
  QHash<int, int> holds;  // operation -> the failed line's operation it holds, or -1
  std::function<int(int)> failedWithin = [&](int op) -> int {
    if (failedLines.contains(op)) return op;
    const auto known = holds.constFind(op);
    if (known != holds.constEnd()) return known.value();
    int found = -1;
    for (const TParam &p : Steps.Operations.at(op).Params) {
      if (p.ParamType != QLatin1String("operation")) continue;
      found = failedWithin(p.Name.toInt());
      if (found >= 0) break;
    }
    holds.insert(op, found);
    return found;
  };
  const auto holdsFailedLine = [&](int root, TCompileError &failure) {
    if (failedLines.isEmpty()) return false;
    holds.clear();
    const int found = failedWithin(root);
    if (found < 0) return false;
    failure = failedLines.value(found);
    return true;
  };

  bool result = true;
  bool detailsFail = false;  // a line ran with LIMIT 1 but not in full
  for (int i = 0; i < text.size(); ++i) {
    QElapsedTimer clock;
    clock.start();
    RunPlan.append(TLinePlan());
    TLinePlan &plan = RunPlan.last();
    plan.Text = text.at(i);
    const int root = roots.at(i);
    // Each line is checked on its own, as written: the variables of the
    // lines before it are its expressions (checked on their own lines), and
    // one defined after it is no relation here. A line holding a line that
    // failed fails with it.
    TCompileError failure = lineErrors.at(i);
    bool failed = root < 0;
    if (!failed) {
      TQuery own;
      own.Variables = Query.Variables.mid(0, i + 1);
      QStringList one{written.at(i)};
      own.Query = &one;
      failed = !ParseQuery(own, Erreur, failure);
      if (failed) failedLines.insert(root, failure);
      else failed = holdsFailedLine(root, failure);
    }
    if (failed) {
      ShowError(failure, i);
      result = false;
      // After a Cancel every later line would say "interrupted" too.
      if (cancelRequested()) break;
      continue;
    }
    plan.Compiled = true;
    plan.Variable = getVariable(text.at(i));
    plan.Expression = text.at(i);
    try {
      TranslateOperation(Steps, Steps.Operations[root]);
      plan.SQL = Steps.Operations.at(root).SQL;
      plan.Translated = true;
      plan.PrepareMs = clock.elapsed();
      // The last line, its variables replaced, is the whole query.
      if (i == text.size() - 1) LastLineOperations = Steps.Operations.mid(0, wholeOperations);
      if (preparingDetails && result && !detailsFail) {
        // Execute runs the whole query in full right after this: the same
        // error would come from there, at the same row.
        if (i == text.size() - 1) {
          showWarnings(i);
          continue;
        }
        detailsFail = !runLineForDetails(plan);
        showWarnings(i);
        continue;
      }
      runFirstRow(ZDB, plan.SQL + QStringLiteral(" LIMIT 1"));
      showWarnings(i);
    } catch (const ZelqaError &e) {
      showRunError(e, i);
      result = false;
      break;
    }
  }
  return result;
}

bool TFQueryAlgebra::runLineForDetails(TLinePlan &plan) {
  // A line whose first row is an aggregate or a sort costs its whole run even
  // with LIMIT 1; running it in full here, once, gives both the test run and
  // the figures of its details line.
  QElapsedTimer clock;
  clock.start();
  bool ranInFull = true;
  try {
    if (HeldBytes < HeldRowsBudget) {
      plan.Rows = runQuery(ZDB, plan.SQL);
      plan.RowsHeld = true;
      HeldBytes += plan.Rows.textBytes();
      plan.Figures.Rows = plan.Rows.rowCount();
      plan.Figures.Columns = plan.Rows.columnCount();
      plan.Figures.Size = getDataSetSize(plan.Rows);
    } else {
      plan.Figures = runCounting(ZDB, plan.SQL);
    }
    plan.Ran = true;
  } catch (const ZelqaError &e) {
    // Only an error that a LIMIT 1 run meets too belongs to Compile; one met
    // further down the rows belongs to the details of that line.
    if (interruptRequested()) throw;
    runFirstRow(ZDB, plan.SQL + QStringLiteral(" LIMIT 1"));
    plan.RunError = e.message();
    // The details stop at this line: no line after it needs more than the
    // test run.
    ranInFull = false;
  }
  plan.RunMs = clock.elapsed();
  plan.RanForDetails = true;
  FullRunsMs += plan.RunMs;
  return ranInFull;
}

void TFQueryAlgebra::Executer() {
  QElapsedTimer clock;
  clock.start();
  const TDMAction action;
  clearInterrupt();
  ErrorMarks.clear();
  closeResult();
  clearMessages();
  FullRunsMs = 0;
  // Whatever way Execute ends, its errors are marked in the editor.
  struct MarkAtEnd {
    TFQueryAlgebra *W;
    ~MarkAtEnd() { W->markMessages(); }
  } markAtEnd{this};
  if (!compileLines(true)) return;
  // An error of the whole query belongs to its last line, which holds the
  // whole query once the variables are substituted.
  int statements = 0;
  for (const QString &l : Lines) statements += statementLine(l);
  CurrentLine = statements > 0 ? statements - 1 : 0;
  try {
    takeWholeQuery();
    QElapsedTimer run;
    run.start();
    RQuery = runQuery(ZDB, Query.SQL, ResultSink);
    RQueryOpen = true;
    WholeRunMs = run.elapsed();
    ActivePage = TResultPage::Data;
    // One reading, so that the label shows the run time the query records.
    // The full runs made for the details belong to their own lines' times.
    showRunTime(clock.elapsed() - FullRunsMs);
    showResultCounts();
    ExecuterDetail();
    LSize = QStringLiteral("Size : ") + QString::number(Query.Size) + QStringLiteral(" Bytes");
    ShowTree();
  } catch (const ZelqaError &e) {
    showRunError(e, CurrentLine);
    clearLabels();
  }
}

void TFQueryAlgebra::takeWholeQuery() {
  // Compile translated the last line, which is the whole query: its
  // operations and their statements are the query's.
  if (LastLineOperations.isEmpty()) throw ZelqaError(QStringLiteral("The query has no operation to translate"));
  Query.Operations = LastLineOperations;
  Query.SQL = Query.Operations.at(0).SQL;
}

void TFQueryAlgebra::ExecuterDetail() {
  MDetail = QStringList{QStringLiteral("Details"), QString()};
  DetailPlans.clear();
  Query.Size = 0;
  qint64 total = 0;
  for (int i = 0; i < RunPlan.size(); ++i) {
    TLinePlan &plan = RunPlan[i];
    if (!plan.Compiled || !plan.Translated) continue;
    CurrentLine = i;
    try {
      // The last line is the whole query that Execute has just run: its rows
      // are in the grid already.
      const bool isWholeQuery = i == RunPlan.size() - 1 && RQueryOpen;
      TRunFigures f;
      qint64 ranMs = 0;
      if (isWholeQuery) {
        f.Rows = RQuery.rowCount();
        f.Columns = RQuery.columnCount();
        f.Size = getDataSetSize(RQuery);
        ranMs = WholeRunMs;
      } else if (plan.RanForDetails) {
        if (!plan.Ran) throw ZelqaError(plan.RunError);
        f = plan.Figures;
        ranMs = plan.RunMs;
      } else {
        QElapsedTimer clock;
        clock.start();
        f = runCounting(ZDB, plan.SQL);
        ranMs = clock.elapsed();
        plan.Figures = f;
        plan.RunMs = ranMs;
      }
      const QString time = formatElapsed(plan.PrepareMs + ranMs);
      total += f.Size;
      const QString expression = plan.Expression.isEmpty() ? plan.Text : plan.Expression;
      const QChar tab(0x0009);
      MDetail << QStringLiteral("Variable : ") + plan.Variable + tab + QStringLiteral("Rows : ") + twoDigits(f.Rows) +
                     tab + QStringLiteral("Columns : ") + twoDigits(f.Columns) + tab + QStringLiteral("Time : ") + time +
                     tab + QStringLiteral("Size : ") + QString::number(f.Size) + QStringLiteral(" Bytes") + tab + tab +
                     QStringLiteral("Expression : ") + expression;
      DetailPlans << i;
    } catch (const ZelqaError &e) {
      showRunError(e, i);
      break;
    }
  }
  Query.Size = qint32(qMin<qint64>(total, std::numeric_limits<qint32>::max()));
}

void TFQueryAlgebra::ShowTree() { Plan = BuildQueryTree(Query); }

TStepRows TFQueryAlgebra::lineRows(int line, const QString &label) {
  const TLinePlan &plan = RunPlan.at(line);
  // The last line is the whole query, whose rows the grid holds already.
  if (line == RunPlan.size() - 1 && RQueryOpen) {
    TStepRows s = heldStepRows(RQuery, label, plan.PrepareMs + WholeRunMs);
    s.Reused = true;
    return s;
  }
  if (plan.RowsHeld) {
    TStepRows s = heldStepRows(plan.Rows, label, plan.PrepareMs + plan.RunMs);
    s.Reused = true;
    return s;
  }
  clearInterrupt();
  return runStepRows(ZDB, plan.SQL, label, plan.PrepareMs);
}

TStepRows TFQueryAlgebra::detailRows(int index) {
  if (index < 0 || index >= DetailPlans.size()) {
    TStepRows s;
    s.Error = QStringLiteral("No details line %1").arg(index + 1);
    return s;
  }
  const int line = DetailPlans.at(index);
  const TLinePlan &plan = RunPlan.at(line);
  return lineRows(line, plan.Variable.isEmpty() ? plan.Expression : plan.Variable);
}

namespace {
const TTreeNode *nodeAtPath(const QList<TTreeNode> &roots, const QList<int> &path) {
  const QList<TTreeNode> *level = &roots;
  const TTreeNode *node = nullptr;
  for (int i : path) {
    if (i < 0 || i >= level->size()) return nullptr;
    node = &level->at(i);
    level = &node->Children;
  }
  return node;
}

}  // namespace

TStepRows TFQueryAlgebra::nodeRows(const QList<int> &path) {
  const TTreeNode *node = nodeAtPath(Plan, path);
  TStepRows none;
  if (!node) {
    none.Error = QStringLiteral("No node of the tree is there");
    return none;
  }
  if (node->Operation < 0) {
    // A relation the query reads: its rows as the database holds them.
    const QString label = stepLabel(node->Text);
    TQuery q;
    TOperation op;
    TParam p;
    p.Name = node->Text;
    p.ParamType = QStringLiteral("relation");
    op.Params << p;
    try {
      TStatementNames names(q, op);
      const TOperand source = plainOperand(q, p, names);
      clearInterrupt();
      return runStepRows(ZDB, QStringLiteral("SELECT * FROM ") + source.Source.render([](int) { return QString(); }),
                         label);
    } catch (const ZelqaError &e) {
      none.Label = label;
      none.Caption = stepCaption(label);
      none.Error = e.message();
      none.Cause = e.kind();
      return none;
    }
  }
  const QString label = stepLabel(node->Label.isEmpty() ? node->Text : node->Label);
  if (node->Operation == 0 && RQueryOpen) {
    TStepRows s = heldStepRows(RQuery, label, WholeRunMs);
    s.Reused = true;
    return s;
  }
  if (!node->Variable.isEmpty()) {
    for (int i = 0; i < RunPlan.size(); ++i) {
      const TLinePlan &plan = RunPlan.at(i);
      if (!plan.Translated || !sameTextAscii(plan.Variable, node->Variable)) continue;
      if (plan.RowsHeld || (i == RunPlan.size() - 1 && RQueryOpen)) return lineRows(i, label);
      break;
    }
  }
  if (node->Operation >= Query.Operations.size()) {
    none.Error = QStringLiteral("No node of the tree is there");
    return none;
  }
  clearInterrupt();
  return runStepRows(ZDB, Query.Operations.at(node->Operation).SQL, label);
}

QString databaseLimitMessage(const QString &message) {
  static const struct {
    const char *Database;  // the start of SQLite's message
    const char *User;
  } limits[] = {
      {"parser stack overflow", "The query nests its operations too deeply for the database"},
      {"Expression tree is too large", "A condition or an attribute list nests too deeply for the database"},
      {"at most 64 tables in a join", "The query joins more relations in one statement than the database allows"},
      {"too many terms in compound SELECT", "The query unites more relations in one statement than the database allows"},
      {"too many columns", "The result has more attributes than the database allows"},
      {"string or blob too big", "The translated statement is longer than the database allows"},
  };
  for (const auto &l : limits)
    if (message.startsWith(QLatin1String(l.Database)))
      return QLatin1String(l.User) + QStringLiteral(" (") + message + QLatin1Char(')');
  return message;
}

TAlgebraTemplate algebraTemplate(const QString &Op) {
  const TOperationForm *f = findOperationForm(Op);
  if (!f) return TAlgebraTemplate{QString(), 2};
  return TAlgebraTemplate{f->Template, f->CaretBack};
}

void TFQueryAlgebra::getOperation(const QString &Op) {
  const TAlgebraTemplate t = algebraTemplate(Op);
  if (Lines.isEmpty()) Lines << QString();
  Caret.Line = qBound(0, Caret.Line, int(Lines.size()) - 1);
  QString &line = Lines[Caret.Line];
  int inserted = 0;
  if (line.isEmpty()) {
    line = QStringLiteral("r%1<-").arg(Caret.Line) + t.Text;
    inserted = int(line.size());
    Caret.Column = 0;
  } else {
    Caret.Column = qBound(0, Caret.Column, int(line.size()));
    line.insert(Caret.Column, t.Text);
    inserted = int(t.Text.size());
  }
  // An empty template must not put the caret before the start of the line.
  Caret.Column = qBound(0, Caret.Column + inserted - t.CaretBack, int(line.size()));
  QueryEditorChange();
}

void TFQueryAlgebra::BAssignClick() {
  if (Lines.isEmpty()) Lines << QString();
  Caret.Line = qBound(0, Caret.Line, int(Lines.size()) - 1);
  if (!Lines.at(Caret.Line).isEmpty())
    Lines << QStringLiteral("r%1<-").arg(Lines.size());
  else
    Lines[Caret.Line] = QStringLiteral("r%1<-").arg(Caret.Line);
  Caret.Line = int(Lines.size()) - 1;
  Caret.Column = int(Lines.last().size());
  QueryEditorChange();
}

void TFQueryAlgebra::Save() { saveAs(QStringLiteral("ALGEBRA")); }
