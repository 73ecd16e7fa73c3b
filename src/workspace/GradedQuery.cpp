#include "GradedQuery.h"
#include "GeneratedDatabase.h"
#include "core/Hooks.h"
#include "project/ResultSet.h"
#include "project/Sqlite.h"
#include "TimeLimit.h"

#include "core/Catalog.h"
#include "core/Parser.h"
#include "core/Requete.h"
#include "core/Tools.h"
#include "core/ZelqaError.h"

#include <QFileInfo>
#include <QHash>
#include "project/CipherVfs.h"
#include "project/Dm.h"
#include "project/Project.h"
#include <sqlite3.h>

namespace {
// While a submission compiles, the translators learn the columns of its
// operands and whether it nests too deeply for the parser; a lookup that
// runs an operand (LIMIT 1) may take as long as the whole query. This
// catalog answers on the session's connection, where the submission's time
// limit applies, and leaves the table test to the installed catalog.
class TBoundedCatalog : public TCatalog {
 public:
  explicit TBoundedCatalog(SqliteDatabase &db) : Db(db), Previous(catalog()) { setCatalog(this); }
  ~TBoundedCatalog() override { setCatalog(Previous); }
  TBoundedCatalog(const TBoundedCatalog &) = delete;
  TBoundedCatalog &operator=(const TBoundedCatalog &) = delete;

  // The compiler asks for every name it meets; the module would open the
  // project file for each question. The session's connection reads the same
  // file, so the list is read there once per run.
  bool isTable(const QString &name) override {
    if (!dynamic_cast<TDM *>(Previous)) return Previous && Previous->isTable(name);
    if (!TablesRead) {
      SqliteStatement tables(Db, TDM::Tables);
      while (tables.step()) TableNames << tables.text(0);
      TablesRead = true;
    }
    for (const QString &t : TableNames)
      if (sameTextAscii(t, name)) return true;
    return false;
  }
  QStringList relationNames(bool views) override { return Previous ? Previous->relationNames(views) : QStringList(); }
  QString getQueryAttributes(const QString &sql, const QString &separator) override {
    return queryColumnNames(Db, sql, separator, true);
  }
  // Prepared, not run: a translator asks for an operand's names at every
  // operation above it, and a run to the first row of a division or an
  // aggregate is its whole run. For the same reason the answers of one
  // compile are kept; a failed lookup is not, so it is tried again.
  QString getStatementAttributes(const QString &sql, const QString &separator) override {
    const auto key = std::make_pair(sql, separator);
    const auto known = StatementNames.constFind(key);
    if (known != StatementNames.constEnd()) return *known;
    const QString names = queryColumnNames(Db, sql, separator, false);
    if (!names.isEmpty()) StatementNames.insert(key, names);
    return names;
  }
  // Without it nothing would be hoisted, and a query nested deeper than
  // SQLite's parser would fail here while it runs in the workspace.
  bool exceedsParserDepth(const QString &sql) override { return ::exceedsParserDepth(Db, sql); }

 private:
  SqliteDatabase &Db;
  TCatalog *Previous;
  bool TablesRead = false;
  QStringList TableNames;
  QHash<std::pair<QString, QString>, QString> StatementNames;  // (sql, separator) -> names
};
}  // namespace

bool queryKindOfFile(const QString &path, TQueryKind &kind) {
  const QString suffix = lowerAscii(QFileInfo(path).suffix());
  if (suffix == QLatin1String("raq")) {
    kind = TQueryKind::Algebra;
    return true;
  }
  if (suffix == QLatin1String("sql")) {
    kind = TQueryKind::Sql;
    return true;
  }
  return false;
}

bool queryKindOfStored(const QString &storedKind, TQueryKind &kind) {
  if (sameTextAscii(storedKind, QStringLiteral("ALGEBRA"))) {
    kind = TQueryKind::Algebra;
    return true;
  }
  if (sameTextAscii(storedKind, QStringLiteral("SQL"))) {
    kind = TQueryKind::Sql;
    return true;
  }
  return false;
}

QString secondsText(qint64 ms) {
  return QString::number(double(ms) / 1000.0);
}

QString timeLimitMessage(qint64 limitMs) {
  return QStringLiteral("Stopped after %1 s: the query ran too long").arg(secondsText(limitMs));
}

QString onlyQueryMessage() {
  return QStringLiteral("Only a query can be compared: the text must be one SELECT statement");
}

QString failReasonName(TFailReason reason) {
  switch (reason) {
    case TFailReason::None: break;
    case TFailReason::Compile: return QStringLiteral("compile");
    case TFailReason::TimeLimit: return QStringLiteral("time limit");
    case TFailReason::Refused: return QStringLiteral("refused");
    case TFailReason::Memory: return QStringLiteral("memory");
    case TFailReason::Crashed: return QStringLiteral("crashed");
    case TFailReason::Unreadable: return QStringLiteral("unreadable");
    case TFailReason::Interrupted: return QStringLiteral("interrupted");
  }
  return QString();
}

bool isMemoryFailure(const QString &message) {
  // SQLite's own texts for SQLITE_NOMEM and SQLITE_TOOBIG.
  return message.endsWith(QLatin1String("out of memory")) || message.endsWith(QLatin1String("string or blob too big")) ||
         message.endsWith(memoryLimitMessage());
}

void limitSubmissionConnection(SqliteDatabase &db) {
  if (db.handle()) sqlite3_limit(db.handle(), SQLITE_LIMIT_LENGTH, MaxValueBytes);
}

TSubmissionHeapLimit::TSubmissionHeapLimit() : Previous(sqlite3_hard_heap_limit64(-1)) {
  qint64 limit = sqlite3_memory_used() + MaxSubmissionHeapBytes;
  if (Previous > 0) limit = qMin(limit, Previous);
  sqlite3_hard_heap_limit64(limit);
}

TSubmissionHeapLimit::~TSubmissionHeapLimit() { sqlite3_hard_heap_limit64(Previous); }

void TGradingSession::connect() {
  SearchCopies.clear();
  // Read-only at the file level: whatever a student's text does, the
  // project cannot be written nor locked for writing.
  releaseInterruptible(connection());
  openProjectReadOnly(connection(), CurrentProject.Path);
  limitSubmissionConnection(connection());
  makeInterruptible(connection());
}

namespace {
// The first word of an SQL text, past spaces and comments, in small letters.
QString firstKeyword(const QString &text) {
  int i = 0;
  const int n = int(text.size());
  while (i < n) {
    if (text.at(i).isSpace()) {
      ++i;
    } else if (text.mid(i, 2) == QLatin1String("--")) {
      while (i < n && text.at(i) != QLatin1Char('\n')) ++i;
    } else if (text.mid(i, 2) == QLatin1String("/*")) {
      const int end = text.indexOf(QLatin1String("*/"), i + 2);
      i = end < 0 ? n : end + 2;
    } else {
      break;
    }
  }
  int j = i;
  while (j < n && text.at(j).isLetter() && text.at(j).unicode() < 128) ++j;
  return lowerAscii(text.mid(i, j - i));
}

// While alive, the connection refuses every PRAGMA with the grading's message.
class TPragmaRefusal {
 public:
  explicit TPragmaRefusal(SqliteDatabase &db) : Db(db) { Db.setPragmaRefusal(onlyQueryMessage()); }
  ~TPragmaRefusal() { Db.setPragmaRefusal(QString()); }
  TPragmaRefusal(const TPragmaRefusal &) = delete;
  TPragmaRefusal &operator=(const TPragmaRefusal &) = delete;

 private:
  SqliteDatabase &Db;
};

// A query refused for what it is, not for an error of its own.
struct TRefused {
  QString Message;
};
}  // namespace

TQueryRun TGradingSession::run(const TGradedQuery &query, qint64 limitMs) {
  TQueryRun out;
  {
    TSubmissionHeapLimit heap;
    TPragmaRefusal pragmas(connection());
    TTimeLimit limit(connection(), limitMs);
    try {
      if (query.Kind == TQueryKind::Algebra)
        runAlgebra(query, out);
      else
        runSql(query, out);
    } catch (const TRefused &r) {
      out.Messages = QStringList{r.Message};
      out.Reason = TFailReason::Refused;
    } catch (const ZelqaError &e) {
      out.Messages << e.message();
    } catch (const std::bad_alloc &) {
      out.Messages = QStringList{memoryLimitMessage()};
      out.Reason = TFailReason::Memory;
    } catch (const std::exception &e) {
      // A fault of ours met on a student's text must not end a whole batch.
      out.Messages << QStringLiteral("The query could not be processed: ") + QString::fromLocal8Bit(e.what());
    } catch (...) {
      out.Messages << QStringLiteral("The query could not be processed");
    }
    out.Ms = limit.elapsedMs();
    // A run that ended past its limit was not stopped only because no
    // statement was running when the watchdog fired: it ran too long all the same.
    if (limit.hit() || limit.expired()) {
      out = TQueryRun();
      out.TimedOut = true;
      out.Reason = TFailReason::TimeLimit;
      out.Messages = QStringList{timeLimitMessage(limitMs)};
      out.Ms = limit.elapsedMs();
      return out;
    }
  }
  if (out.Ok) return out;
  if (out.Reason == TFailReason::None) {
    bool memory = false, refused = false;
    for (const QString &m : out.Messages) {
      memory = memory || isMemoryFailure(m);
      refused = refused || m.endsWith(onlyQueryMessage());
    }
    if (memory) {
      out.Messages = QStringList{memoryLimitMessage()};
      out.Reason = TFailReason::Memory;
    } else if (refused) {
      out.Messages = QStringList{onlyQueryMessage()};
      out.Reason = TFailReason::Refused;
    } else if (interruptRequested()) {
      out.Reason = TFailReason::Interrupted;
    } else {
      out.Reason = TFailReason::Compile;
    }
  }
  if (out.Messages.isEmpty()) out.Messages << QStringLiteral("The query failed");
  return out;
}

SqliteDatabase &TGradingSession::generatedDatabase(quint64 seed) {
  auto found = Generated.find(seed);
  if (found != Generated.end()) return *found->second;
  auto db = std::make_unique<SqliteDatabase>();
  generateDatabase(connection(), *db, seed);
  limitSubmissionConnection(*db);
  return *Generated.emplace(seed, std::move(db)).first->second;
}

const TCompareRows *TGradingSession::keptGeneratedRows(quint64 seed, const QString &sql) const {
  const auto found = GeneratedRows.find(std::make_pair(seed, sql));
  return found == GeneratedRows.end() ? nullptr : &found->second;
}

void TGradingSession::keepGeneratedRows(quint64 seed, const QString &sql, const TCompareRows &rows) {
  GeneratedRows[std::make_pair(seed, sql)] = rows;
}

void TGradingSession::runAlgebra(const TGradedQuery &query, TQueryRun &out) {
  TBoundedCatalog bounded(connection());
  Algebra.Title = query.Name;
  Algebra.loadText(query.Text);
  if (!Algebra.Compiler()) {
    out.Messages = Algebra.errorTexts();
    return;
  }
  // An error of the whole query belongs to its last line, as in the tab.
  const int statements = Algebra.Query.Query ? int(Algebra.Query.Query->size()) : 1;
  const int lastRow = Algebra.getErrorLineNumber(qMax(1, statements));
  try {
    // As the tab's Execute: the statement Compile made, not a second translation.
    Algebra.takeWholeQuery();
    out.SQL = Algebra.Query.SQL;
    out.Result = readCompareRows(connection(), out.SQL, &out.Tables);
    out.Ok = true;
  } catch (const ZelqaError &e) {
    out.Messages << QStringLiteral("Row %1: ").arg(lastRow) + e.message();
  }
}

void TGradingSession::runSql(const TGradedQuery &query, TQueryRun &out) {
  if (query.Text.size() > MAX_QUERY_TEXT_LENGTH) throw ZelqaError(QUERY_TOO_LONG);
  TStatementSequence statements(connection(), query.Text);
  if (!statements.next()) throw ZelqaError(QStringLiteral("There is no statement to execute"));
  // Only a SELECT (or WITH ... SELECT, VALUES) is a submission: a PRAGMA
  // reads as a query with rows, and may change the connection for everyone after it.
  const QString keyword = firstKeyword(statements.segment());
  const bool select = keyword == QLatin1String("select") || keyword == QLatin1String("with") || keyword == QLatin1String("values");
  if (!select || sqlite3_stmt_readonly(statements.handle()) == 0 || sqlite3_stmt_isexplain(statements.handle()) != 0 ||
      statements.columnCount() == 0)
    throw TRefused{onlyQueryMessage()};
  out.SQL = statements.segment().trimmed();
  if (out.SQL.endsWith(QLatin1Char(';'))) out.SQL.chop(1);
  out.Tables = tablesRead(connection(), out.SQL);
  out.Result = readCompareRows(statements.handle());
  bool more = true;
  try {
    more = statements.next();
  } catch (const ZelqaError &) {
    more = true;
  }
  if (more) throw TRefused{QStringLiteral("The text holds more than one statement; only one query can be compared")};
  out.Ok = true;
}
