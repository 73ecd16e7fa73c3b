#include "SqlWorkspace.h"
#include "SqlStatementMessage.h"
#include "project/ResultSet.h"
#include "project/Sqlite.h"

#include "core/Operators.h"
#include "core/Tools.h"
#include "project/Dm.h"
#include "project/Project.h"
#include "project/ProjectFile.h"

#include <QElapsedTimer>
#include <QTime>

TFQuerySQL::TFQuerySQL() : TFQuery(QStringLiteral("SQL")) {}

namespace {
// The statement's own text for its message: without the whitespace that
// separates it from the one before and without its closing ";".
QString statementOwnText(const QString &segment) {
  int from = 0, to = int(segment.size());
  while (from < to && segment.at(from).isSpace()) ++from;
  while (to > from && segment.at(to - 1).isSpace()) --to;
  if (to > from && segment.at(to - 1) == QLatin1Char(';')) --to;
  return segment.mid(from, to - from);
}

QString removeAsciiCaseless(const QString &text, const QString &what) {
  const QString lowered = lowerAscii(text), needle = lowerAscii(what);
  QString out;
  int from = 0;
  for (int at = int(lowered.indexOf(needle)); at >= 0; at = int(lowered.indexOf(needle, from))) {
    out += text.mid(from, at - from);
    from = at + int(needle.size());
  }
  return out + text.mid(from);
}

qint64 schemaVersion(SqliteDatabase &db) {
  SqliteStatement st(db, QStringLiteral("PRAGMA schema_version"));
  return st.step() ? st.value(0).toLongLong() : 0;
}

QString wallClock() { return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")); }
}  // namespace

void TFQuerySQL::Executer() { Run(); }

void TFQuerySQL::Run() {
  QElapsedTimer clock;
  clock.start();
  const TDMAction action;
  clearInterrupt();
  ErrorMarks.clear();
  MDetail.clear();
  clearMessages();
  clearLabels();
  LSize.clear();
  PlanLines.clear();
  Messages.clear();
  closeResult();
  LastQuerySql.clear();

  bool schemaMayHaveChanged = false;
  try {
    const qint64 versionBefore = schemaVersion(ZDB);
    const bool inTransactionBefore = isInTransaction(ZDB);
    // The model may be stale when the schema changed or when a transaction
    // that was open before this run ended in it.
    const auto schemaChanged = [&] {
      return schemaVersion(ZDB) != versionBefore || (inTransactionBefore && !isInTransaction(ZDB));
    };
    TStatementSequence statements(ZDB, text());
    bool ranAny = false, anyQuery = false;
    try {
      while (statements.next()) {
        ranAny = true;
        const QString own = statementOwnText(statements.segment());
        qint64 rows = 0;
        // What the prepared statement is decides, not the words in its text:
        // a SELECT of a column named last_update is still a query.
        if (statements.columnCount() > 0) {
          // Only the last statement's rows can go straight to a sink: an
          // earlier query's rows are replaced by a later one's.
          RQuery = TResultSet::fromHandle(statements.handle(), -1, statements.isLast() ? ResultSink : nullptr);
          RQueryOpen = true;
          anyQuery = true;
          rows = RQuery.rowCount();
          LastQuerySql = own;
          // An EXPLAIN's rows are a plan already; asking for the plan of
          // "EXPLAIN QUERY PLAN EXPLAIN ..." would fail a statement that ran.
          if (!statements.isExplain()) explain(own);
        } else {
          statements.runToEnd();
        }
        const QString line = wallClock() + QStringLiteral("  ") + getStatementMessage(own, rows);
        Messages << line;
        MDetail << line;
      }
    } catch (...) {
      schemaMayHaveChanged = schemaChanged();
      throw;
    }
    schemaMayHaveChanged = schemaChanged();
    if (!ranAny) throw ZelqaError(QStringLiteral("There is no statement to execute"));

    // The size was counted while the rows were read, so the clock can stop here.
    showRunTime(clock.elapsed());
    if (anyQuery) {
      const qint64 size = getDataSetSize(RQuery);
      showResultCounts();
      Query.Size = qint32(qMin<qint64>(size, std::numeric_limits<qint32>::max()));
      LSize = QStringLiteral("Size : ") + QString::number(size) + QStringLiteral(" Bytes");
      ActivePage = TResultPage::Data;
    } else {
      ActivePage = TResultPage::Details;
    }
  } catch (const ZelqaError &e) {
    ShowError(e.message(), e.kind());
    // The message lines of statements that ran before the failing one stay:
    // their changes are in the database.
    MDetail = Messages;
    clearLabels();
  }
  if (schemaMayHaveChanged) {
    // Tables and views made or dropped by the text show at once.
    try {
      ReloadProject();
      if (ReloadExplorer) ReloadExplorer();
    } catch (const ZelqaError &e) {
      ShowError(e.message(), e.kind());
      MDetail = Messages;
    }
  }
}

void TFQuerySQL::explain(const QString &sql) {
  const TResultSet plan = runQuery(ZDB, QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
  const QChar tab(0x0009);
  QStringList lines;
  for (qint64 r = 0; r < plan.rowCount(); ++r) {
    auto col = [&](int c) { return c < plan.columnCount() ? plan.text(r, c) : QString(); };
    lines << QStringLiteral("ID : ") + col(0) + tab + QStringLiteral("Order : ") + col(1) + tab +
                 QStringLiteral("From : ") + col(2) + tab + QStringLiteral("Detail : ") +
                 removeAsciiCaseless(col(3), QStringLiteral("sqlite_"));
  }
  PlanLines << lines;
  MDetail << lines;
}

void TFQuerySQL::ExecuteDetail() {
  if (LastQuerySql.isEmpty()) return;
  try {
    explain(LastQuerySql);
  } catch (const ZelqaError &e) {
    ShowError(e.message(), e.kind());
  }
}

void TFQuerySQL::ShowError(const QString &text, TErrorKind cause) {
  TMessage m;
  m.Text = text;
  m.Cause = cause;
  addMessage(m);
  ActivePage = TResultPage::Messages;
  MDetail.clear();
}

bool TFQuerySQL::Compiler() {
  if (!normalisedSqlText(text()).startsWith(QLatin1String("select"))) return true;
  ErrorMarks.clear();
  clearMessages();
  clearInterrupt();
  try {
    // Preparing is the check: it finds every error a run would find before
    // the first row, runs nothing, and takes a text ending in LIMIT or ";".
    TStatementSequence statements(ZDB, text());
    while (statements.next()) {
    }
    ActivePage = TResultPage::Data;
    return true;
  } catch (const ZelqaError &e) {
    ShowError(e.message(), e.kind());
    clearLabels();
    return false;
  }
}

QStringList sqlTemplate(const QString &Op) {
  const TOperationForm *f = findOperationForm(Op);
  return f ? f->SqlTemplate : QStringList();
}

void TFQuerySQL::getOperation(const QString &Op) {
  const QStringList lines = sqlTemplate(Op);
  if (lines.isEmpty()) return;
  if (Lines.isEmpty()) Lines << QString();
  Caret.Line = qBound(0, Caret.Line, int(Lines.size()) - 1);
  if (Lines.at(Caret.Line).isEmpty())
    Lines[Caret.Line] = lines.first();
  else
    Lines << lines.first();
  for (int i = 1; i < lines.size(); ++i) Lines << lines.at(i);
  QueryEditorChange();
}

void TFQuerySQL::Save() { saveAs(QStringLiteral("SQL")); }
