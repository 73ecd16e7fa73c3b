#include "SqlWorkspace.h"
#include "SqlStatementMessage.h"
#include "SqlStatements.h"
#include "project/ResultSet.h"
#include "project/Sqlite.h"

#include "core/Hooks.h"
#include "core/Operators.h"
#include "core/Tools.h"
#include "project/Dm.h"
#include "project/Project.h"
#include "project/ProjectFile.h"

#include <QElapsedTimer>
#include <QTime>
#include <sqlite3.h>
#include <utility>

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

QString wallClock() { return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")); }

// A statement's error that is already listed with its row.
struct Listed {};
}  // namespace

void TFQuerySQL::Executer() { Run(0, int(text().size())); }

TRunOutcome TFQuerySQL::executeStatement(const TCaret &from, const TCaret &to) {
  clearInterrupt();
  return runWork([&] {
    const QString whole = text();
    int begin = offsetOf(from), end = offsetOf(to);
    if (begin > end) std::swap(begin, end);
    if (begin == end) {
      const QList<TSqlStatement> statements = splitSqlStatements(whole);
      const int k = statementAt(statements, whole, begin);
      if (k < 0) {
        // Nothing under the caret: the same message as an empty text.
        Run(0, 0);
        return true;
      }
      begin = statements.at(k).Token;
      end = statements.at(k).End;
    }
    Run(begin, end);
    return true;
  });
}

int TFQuerySQL::offsetOf(const TCaret &caret) const {
  int offset = 0;
  const int line = qBound(0, caret.Line, int(Lines.size()) - 1);
  for (int i = 0; i < line; ++i) offset += int(Lines.at(i).size()) + 1;
  return offset + qBound(0, caret.Column, int(Lines.value(line).size()));
}

namespace {
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.'); }

QString firstWord(const QString &statement) {
  const int at = skipBlanksAndComments(statement, 0);
  int end = at;
  while (end < statement.size() && statement.at(end).isLetter()) ++end;
  return lowerAscii(statement.mid(at, end - at));
}

QString rowsText(qint64 n, const char *what) {
  return QStringLiteral("%1 %2 %3").arg(n).arg(n == 1 ? QStringLiteral("row") : QStringLiteral("rows"), QLatin1String(what));
}

// What one statement of several did, for its line in the Messages list.
QString statementOutcome(const QString &own, bool query, qint64 rows, qint64 changes) {
  if (query) return rowsText(rows, "returned");
  const QString w = firstWord(own);
  if (w == QLatin1String("insert")) return rowsText(changes, "inserted");
  if (w == QLatin1String("update")) return rowsText(changes, "updated");
  if (w == QLatin1String("delete")) return rowsText(changes, "deleted");
  if (w == QLatin1String("replace") || w == QLatin1String("with")) return rowsText(changes, "changed");
  if (w == QLatin1String("create")) return QStringLiteral("created");
  if (w == QLatin1String("drop")) return QStringLiteral("dropped");
  if (w == QLatin1String("alter")) return QStringLiteral("altered");
  if (w == QLatin1String("begin")) return QStringLiteral("transaction started");
  if (w == QLatin1String("commit") || w == QLatin1String("end")) return QStringLiteral("transaction committed");
  if (w == QLatin1String("rollback")) return QStringLiteral("transaction rolled back");
  return QStringLiteral("done");
}

bool changesSchema(const QString &own) {
  const QString w = firstWord(own);
  return w == QLatin1String("create") || w == QLatin1String("drop") || w == QLatin1String("alter");
}
}  // namespace

void TFQuerySQL::listStatementError(const QString &whole, int base, const TSqlStatement &st, int errorAt,
                                    const ZelqaError &e) {
  // The row of the token SQLite names, else of the statement's first word.
  const int at = base + (errorAt >= 0 ? errorAt : st.Token);
  const TTextPlace place = placeOf(whole, at);
  TMessage m;
  m.Row = place.Row;
  m.Text = QStringLiteral("Row %1: ").arg(place.Row) + e.message();
  m.Cause = e.kind();
  if (errorAt >= 0 && at < whole.size() && whole.at(at) != QLatin1Char('\n')) {
    int end = at + 1;
    if (isNameChar(whole.at(at)))
      while (end < whole.size() && isNameChar(whole.at(end))) ++end;
    m.Range = TColumnRange{place.Column, place.Column + (end - at)};
  }
  addMessage(m);
  if (!MarkedCulprit.Row && m.Range.isValid()) MarkedCulprit = m;
  // The whole statement is marked, from its first word to its last character.
  int last = base + st.End - 1;
  while (last > base + st.Token && whole.at(last).isSpace()) --last;
  for (int row = placeOf(whole, base + st.Token).Row; row <= placeOf(whole, last).Row; ++row)
    if (!ErrorMarks.contains(row)) ErrorMarks << row;
  ActivePage = TResultPage::Messages;
}

void TFQuerySQL::Run(int from, int to) {
  QElapsedTimer clock;
  clock.start();
  const TDMAction action;
  clearInterrupt();
  ErrorMarks.clear();
  MarkedCulprit = TMessage();
  MDetail.clear();
  clearMessages();
  clearLabels();
  LSize.clear();
  Status.clear();
  PlanLines.clear();
  Messages.clear();
  closeResult();
  LastQuerySql.clear();

  const QString whole = text();
  const QString sql = whole.mid(from, to - from);
  // Where each statement stands, for the rows of errors and the numbers of
  // the outcome lines; the run itself goes by SQLite's own reading.
  const QList<TSqlStatement> places = splitSqlStatements(sql);
  const int count = int(places.size());
  // The editor row of each statement's first word, counted in one pass so
  // that a script of thousands of statements costs its length.
  QList<int> tokenRows;
  if (count > 1) {
    tokenRows.reserve(count);
    TTextPlace at = placeOf(whole, from);
    int position = from;
    for (const TSqlStatement &st : places) {
      at.Row += int(QStringView(whole).mid(position, from + st.Token - position).count(QLatin1Char('\n')));
      position = from + st.Token;
      tokenRows << at.Row;
    }
  }
  int current = -1;
  bool preparing = false;
  QStringList plan;
  bool schemaMayHaveChanged = false;
  try {
    const qint64 versionBefore = pragmaNumber(ZDB, "schema_version");
    const bool inTransactionBefore = isInTransaction(ZDB);
    // The model may be stale when the schema changed or when a transaction
    // that was open before this run ended in it.
    const auto schemaChanged = [&] {
      return pragmaNumber(ZDB, "schema_version") != versionBefore || (inTransactionBefore && !isInTransaction(ZDB));
    };
    TStatementSequence statements(ZDB, sql);
    bool ranAny = false, anyQuery = false;
    try {
      for (;;) {
        preparing = true;
        if (!statements.next()) break;
        preparing = false;
        ++current;
        ranAny = true;
        QElapsedTimer own;
        own.start();
        const QString ownText = statementOwnText(statements.segment());
        qint64 rows = 0;
        const bool query = statements.columnCount() > 0;
        // What the prepared statement is decides, not the words in its text:
        // a SELECT of a column named last_update is still a query.
        if (query) {
          // Only the last statement's rows can go straight to a sink: an
          // earlier query's rows are replaced by a later one's.
          if (statements.isLast() && ResultSink) {
            RQuery = TResultSet::fromHandle(statements.handle(), -1, ResultSink);
            ++ResultGeneration;
          } else {
            readResult(statements.handle());
          }
          RQueryOpen = true;
          anyQuery = true;
          rows = RQuery.rowCount();
          LastQuerySql = ownText;
          // An EXPLAIN's rows are a plan already; asking for the plan of
          // "EXPLAIN QUERY PLAN EXPLAIN ..." would fail a statement that ran.
          plan = statements.isExplain() ? QStringList() : explainLines(ownText);
          if (count > 1) Status = QStringLiteral("statement %1 of %2").arg(current + 1).arg(count);
        } else {
          statements.runToEnd();
        }
        const QString line = wallClock() + QStringLiteral("  ") + getStatementMessage(ownText, rows);
        Messages << line;
        MDetail << line;
        if (count > 1) {
          TMessage note;
          note.Kind = TMessageKind::Note;
          note.Row = tokenRows.value(current);
          note.Text = QStringLiteral("statement %1 of %2: ").arg(current + 1).arg(count) +
                      statementOutcome(ownText, query, rows, ZDB.changes()) + QStringLiteral(" (") +
                      formatElapsed(own.elapsed()) + QLatin1Char(')');
          addMessage(note);
        }
      }
    } catch (const ZelqaError &e) {
      schemaMayHaveChanged = schemaChanged();
      keepStoppedRead();
      const int failing = preparing ? current + 1 : current;
      if (failing >= 0 && failing < places.size()) {
        int errorAt = -1;
        if (preparing && statements.errorByte() >= 0)
          errorAt = int(QString::fromUtf8(sql.toUtf8().left(statements.errorByte())).size());
        listStatementError(whole, from, places.at(failing), errorAt, e);
        throw Listed();
      }
      throw;
    }
    schemaMayHaveChanged = schemaChanged();
    if (!ranAny) throw ZelqaError(QStringLiteral("There is no statement to execute"));

    // The size was counted while the rows were read, so the clock can stop here.
    showRunTime(clock.elapsed());
    PlanLines = plan;
    MDetail << plan;
    if (anyQuery) {
      const qint64 size = getDataSetSize(RQuery);
      showResultCounts();
      Query.Size = qint32(qMin<qint64>(size, std::numeric_limits<qint32>::max()));
      LSize = QStringLiteral("Size : ") + QString::number(size) + QStringLiteral(" Bytes");
      ActivePage = TResultPage::Data;
    } else {
      ActivePage = TResultPage::Details;
    }
  } catch (const Listed &) {
    // The message lines of statements that ran before the failing one stay:
    // their changes are in the database.
    MDetail = Messages;
    clearLabels();
    Status.clear();
    noteStoppedRead();
  } catch (const ZelqaError &e) {
    ShowError(e.message(), e.kind());
    MDetail = Messages;
    clearLabels();
    Status.clear();
    noteStoppedRead();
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

void TFQuerySQL::readResult(sqlite3_stmt *stmt) {
  // An error must leave the grid with what it showed before this statement,
  // as when its rows were read aside; a Stop keeps the rows read.
  Before = std::move(RQuery);
  BeforeOpen = RQueryOpen;
  RQuery = TResultSet();
  RQueryOpen = false;
  ++ResultGeneration;
  RQueryReading = true;
  StoppedRows = -1;
  RQuery.readInSlices(stmt, [] { processPendingEvents(); });
  RQueryReading = false;
  Before = TResultSet();
}

void TFQuerySQL::keepStoppedRead() {
  if (!RQueryReading) return;
  RQueryReading = false;
  if (interruptRequested() && RQuery.rowCount() > 0) {
    RQueryOpen = true;
    StoppedRows = RQuery.rowCount();
  } else {
    RQuery = std::move(Before);
    RQueryOpen = BeforeOpen;
    ++ResultGeneration;
  }
  Before = TResultSet();
}

void TFQuerySQL::noteStoppedRead() {
  if (StoppedRows < 0) return;
  TMessage note;
  note.Kind = TMessageKind::Note;
  note.Cause = TErrorKind::Interrupted;
  note.Text = QStringLiteral("The Data page keeps the %1 read before the stop.")
                  .arg(rowsText(StoppedRows, "").trimmed());
  addMessage(note);
  Status = QStringLiteral("Stopped after %1").arg(rowsText(StoppedRows, "read"));
  StoppedRows = -1;
}

QStringList TFQuerySQL::explainLines(const QString &sql) {
  const TResultSet plan = runQuery(ZDB, QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
  const QChar tab(0x0009);
  QStringList lines;
  for (qint64 r = 0; r < plan.rowCount(); ++r) {
    auto col = [&](int c) { return c < plan.columnCount() ? plan.text(r, c) : QString(); };
    lines << QStringLiteral("ID : ") + col(0) + tab + QStringLiteral("Order : ") + col(1) + tab +
                 QStringLiteral("From : ") + col(2) + tab + QStringLiteral("Detail : ") +
                 removeAsciiCaseless(col(3), QStringLiteral("sqlite_"));
  }
  return lines;
}

void TFQuerySQL::ExecuteDetail() {
  if (LastQuerySql.isEmpty()) return;
  try {
    const QStringList lines = explainLines(LastQuerySql);
    PlanLines << lines;
    MDetail << lines;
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
  const TDMAction action;
  ErrorMarks.clear();
  MarkedCulprit = TMessage();
  clearMessages();
  Status.clear();
  const QString whole = text();
  const QList<TSqlStatement> statements = splitSqlStatements(whole);
  // Preparing is the check: it finds every error a run would find before the
  // first row and runs nothing. A statement that makes or changes the schema
  // is run inside a transaction rolled back at the end, so that the ones
  // after it are checked against the tables it makes, and nothing is kept.
  const bool nested = isInTransaction(ZDB);
  bool undoable = true;
  try {
    ZDB.exec(nested ? QStringLiteral("SAVEPOINT zelqa_check") : QStringLiteral("BEGIN"));
  } catch (const ZelqaError &) {
    undoable = false;
  }
  int failed = 0;
  for (const TSqlStatement &st : statements) {
    if (interruptRequested()) {
      ShowError(QStringLiteral("interrupted"), TErrorKind::Interrupted);
      ++failed;
      break;
    }
    const QByteArray utf8 = st.text(whole).toUtf8();
    sqlite3_stmt *prepared = nullptr;
    if (sqlite3_prepare_v2(ZDB.handle(), utf8.constData(), int(utf8.size()), &prepared, nullptr) != SQLITE_OK) {
      const int offset = sqliteErrorOffset(ZDB.handle());
      const ZelqaError e = sqliteError(ZDB.handle());
      sqlite3_finalize(prepared);
      const int errorAt = offset >= 0 ? int(QString::fromUtf8(utf8.left(offset)).size()) : -1;
      listStatementError(whole, st.Begin, TSqlStatement{0, st.Token - st.Begin, st.End - st.Begin}, errorAt, e);
      ++failed;
      continue;
    }
    try {
      if (prepared && undoable && changesSchema(st.text(whole))) stepStatement(prepared);
    } catch (const ZelqaError &e) {
      listStatementError(whole, st.Begin, TSqlStatement{0, st.Token - st.Begin, st.End - st.Begin}, -1, e);
      ++failed;
    }
    sqlite3_finalize(prepared);
  }
  if (undoable) {
    try {
      ZDB.exec(nested ? QStringLiteral("ROLLBACK TO zelqa_check; RELEASE zelqa_check") : QStringLiteral("ROLLBACK"));
    } catch (const ZelqaError &e) {
      ShowError(e.message(), e.kind());
      ++failed;
    }
  }
  if (failed > 0) {
    ActivePage = TResultPage::Messages;
    MDetail.clear();
    clearLabels();
    return false;
  }
  Status = statements.isEmpty() ? QStringLiteral("There is no statement to check")
           : statements.size() == 1 ? QStringLiteral("1 statement checked, no error")
                                     : QStringLiteral("%1 statements checked, no error").arg(statements.size());
  ActivePage = TResultPage::Data;
  return true;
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
