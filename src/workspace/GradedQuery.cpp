#include "GradedQuery.h"
#include "core/Hooks.h"
#include "project/ResultSet.h"
#include "project/Sqlite.h"
#include "TimeLimit.h"

#include "core/Catalog.h"
#include "core/Requete.h"
#include "core/Tools.h"
#include "core/ZelqaError.h"

#include <QFileInfo>
#include <sqlite3.h>

namespace {
// While a submission compiles, the translators learn the columns of its
// operands by running them with LIMIT 1; an aggregate over a product can
// take as long as the whole query. This catalog runs those lookups on the
// session's connection, where the submission's time limit applies, and
// leaves the table test to the installed catalog.
class TBoundedCatalog : public TCatalog {
 public:
  explicit TBoundedCatalog(SqliteDatabase &db) : Db(db), Previous(catalog()) { setCatalog(this); }
  ~TBoundedCatalog() override { setCatalog(Previous); }
  TBoundedCatalog(const TBoundedCatalog &) = delete;
  TBoundedCatalog &operator=(const TBoundedCatalog &) = delete;

  bool isTable(const QString &name) override { return Previous && Previous->isTable(name); }
  QString getQueryAttributes(const QString &sql, const QString &separator) override {
    QString result;
    try {
      SqliteStatement q(Db, sql);
      if (!q.isReadOnly()) return QString();
      q.step();
      for (int c = 0; c < q.columnCount(); ++c) {
        if (c) result += separator;
        result += q.columnName(c);
      }
    } catch (const ZelqaError &) {
      result.clear();
    }
    return result;
  }

 private:
  SqliteDatabase &Db;
  TCatalog *Previous;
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

void TGradingSession::connect() {
  Algebra.Connect(true);
  // Submissions are the students' text: nothing they run may write to the project.
  Algebra.connection().exec(QStringLiteral("PRAGMA query_only=1"));
}

TQueryRun TGradingSession::run(const TGradedQuery &query, qint64 limitMs) {
  TQueryRun out;
  TTimeLimit limit(connection(), limitMs);
  try {
    if (query.Kind == TQueryKind::Algebra)
      runAlgebra(query, out);
    else
      runSql(query, out);
  } catch (const ZelqaError &e) {
    out.Messages << e.message();
  } catch (const std::exception &e) {
    // A fault of ours met on a student's text must not end a whole batch.
    out.Messages << QStringLiteral("The query could not be processed: ") + QString::fromLocal8Bit(e.what());
  } catch (...) {
    out.Messages << QStringLiteral("The query could not be processed");
  }
  if (!out.Ok && (limit.hit() || limit.expired())) {
    out.TimedOut = true;
    out.Messages = QStringList{timeLimitMessage(limitMs)};
  }
  if (!out.Ok && out.Messages.isEmpty()) out.Messages << QStringLiteral("The query failed");
  out.Ms = limit.elapsedMs();
  return out;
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
    ExecuteQuery(Algebra.Query);
    out.SQL = Algebra.Query.SQL;
    out.Result = readCompareRows(connection(), out.SQL, &out.Tables);
    out.Ok = true;
  } catch (const ZelqaError &e) {
    out.Messages << QStringLiteral("Row %1: ").arg(lastRow) + e.message();
  }
}

void TGradingSession::runSql(const TGradedQuery &query, TQueryRun &out) {
  TStatementSequence statements(connection(), query.Text);
  if (!statements.next()) throw ZelqaError(QStringLiteral("There is no statement to execute"));
  // The read-only connection refuses a write anyway; saying why is clearer.
  if (sqlite3_stmt_readonly(statements.handle()) == 0 || statements.columnCount() == 0)
    throw ZelqaError(QStringLiteral("Only a query can be compared: the text must be one SELECT statement"));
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
  if (more) throw ZelqaError(QStringLiteral("The text holds more than one statement; only one query can be compared"));
  out.Ok = true;
}
