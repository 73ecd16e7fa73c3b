// check and run: the query tabs' Compile and Execute on a project, printed.
// Rows are written straight from the result set as UTF-8, so a run of a
// million rows costs little more memory than the result itself.

#include "Cli.h"
#include "InterruptGuard.h"
#include "ResultWriter.h"

#include "core/ZelqaError.h"
#include "project/ProjectFile.h"
#include "project/Sqlite.h"
#include "workspace/AlgebraWorkspace.h"
#include "workspace/GradedQuery.h"
#include "workspace/SqlWorkspace.h"

#include <QFileInfo>
#include <memory>

namespace {

enum class Kind { Algebra, Sql };

bool connectWorkspace(TFQuery &w, const QString &projectPath, int &status) {
  try {
    w.Connect(true);
    return true;
  } catch (const ZelqaError &e) {
    if (e.kind() == TErrorKind::Busy) {
      cliErr() << e.message() << Qt::endl;
      status = ExitFailed;
      return false;
    }
    status = usageError(QStringLiteral("Cannot open the project \"%1\": %2").arg(projectPath, e.message()));
    return false;
  }
}

// The editor holds no line after the file's final line break.
void loadEditor(TFQuery &w, const QString &text) {
  w.loadText(text);
  if (w.Lines.size() > 1 && w.Lines.last().isEmpty()) w.Lines.removeLast();
}

// Busy or interrupted work failed as a wrong query does: nothing came of
// it and the same command may be run again.
int exitStatus(const TRunOutcome &outcome) { return outcome.Succeeded ? ExitOk : ExitFailed; }

int checkCommand(const CliArgs &args) {
  if (args.Positional.size() != 2) return args.usage();
  const TOutputFormat format = outputFormat(args.option(QStringLiteral("format")));
  QString text;
  if (int rc = readTextFile(args.Positional.at(1), text)) return rc;
  if (int rc = openProjectFile(args.Positional.at(0))) return rc;
  int status = ExitOk;
  TFQueryAlgebra w;
  w.Title = QFileInfo(args.Positional.at(1)).completeBaseName();
  if (!connectWorkspace(w, args.Positional.at(0), status)) return status;
  loadEditor(w, text);
  TRunOutcome outcome;
  {
    TInterruptOnSigint guard;
    outcome = w.compile();
  }
  TResultWriter::writeMessages(outcome.Messages, format);
  return exitStatus(outcome);
}

int runCommand(const CliArgs &args) {
  if (args.Positional.size() != 2) return args.usage();
  const QString projectPath = args.Positional.at(0), queryPath = args.Positional.at(1);

  // The option's value is checked and spelled as declared; the file's suffix
  // decides otherwise, by the one rule the grading commands use too.
  TQueryKind fileKind = TQueryKind::Algebra;
  const QString kindValue = args.option(QStringLiteral("kind"));
  if (!kindValue.isEmpty())
    fileKind = kindValue == QLatin1String("sql") ? TQueryKind::Sql : TQueryKind::Algebra;
  else if (!queryKindOfFile(queryPath, fileKind))
    return usageError(QStringLiteral("Cannot tell the kind of \"%1\": name a .raq or .sql file, or give --kind algebra|sql").arg(queryPath));
  const Kind kind = fileKind == TQueryKind::Sql ? Kind::Sql : Kind::Algebra;
  const QString format = args.option(QStringLiteral("format"));
  if (int rc = applySeedOption(args)) return rc;

  QString text;
  if (int rc = readTextFile(queryPath, text)) return rc;
  // The connection that opened the project runs the query too: the file is
  // opened, and its schema read, once. SQL needs nothing of the catalog
  // beforehand, so SQLite reads it only when a statement names a table.
  SqliteDatabase connection;
  if (int rc = kind == Kind::Sql ? openProjectForStatements(projectPath, connection)
                                 : openProjectFile(projectPath, connection))
    return rc;
  int status = ExitOk;

  std::unique_ptr<TFQuery> w;
  if (kind == Kind::Algebra)
    w = std::make_unique<TFQueryAlgebra>();
  else
    w = std::make_unique<TFQuerySQL>();
  w->Title = queryPath == QLatin1String("-") ? QStringLiteral("stdin") : QFileInfo(queryPath).completeBaseName();
  if (connection.isOpen())
    w->adoptConnection(connection);
  else if (!connectWorkspace(*w, projectPath, status))
    return status;
  loadEditor(*w, text);
  TResultWriter writer(outputFormat(format));
  w->ResultSink = writer.rowSink();
  TRunOutcome outcome;
  {
    TInterruptOnSigint guard;
    outcome = w->execute();
  }
  // A catalog that cannot be read (locked by another program, damaged) is
  // the open's failure, reported as an open reports it: the statements only
  // came upon it first, since SQL reads the catalog when it needs it.
  if (!outcome.Succeeded && w->connection().awaitsSchema() && !ProjectCatalogReadable(w->connection()))
    return projectOpenFailure();
  // The connection closes with the command, which rolls an open transaction
  // back: whatever the messages said, none of it was kept.
  const bool transactionLeftOpen = isInTransaction(w->connection());
  if (transactionLeftOpen) {
    try {
      w->connection().exec(QStringLiteral("ROLLBACK"));
    } catch (const ZelqaError &) {
    }
    cliErr() << "The transaction was still open at the end and was rolled back: nothing of it was kept" << Qt::endl;
  }
  writer.finish(outcome);
  return transactionLeftOpen ? ExitFailed : exitStatus(outcome);
}
}  // namespace

QList<CliCommand> workspaceCommands() {
  return {
      {QStringLiteral("check"), QStringLiteral("PROJECT.rap QUERY.raq"),
       QStringLiteral("compile an algebraic query; prints each message, nothing on success"),
       {formatOption({QStringLiteral("table"), QStringLiteral("json")})}, checkCommand,
       {{ExitFailed, QStringLiteral("the query has errors (each printed as \"Row N: ...\")")}}},
      {QStringLiteral("run"), QStringLiteral("PROJECT.rap FILE.raq|FILE.sql|-"),
       QStringLiteral("execute a query: rows, figures, details (for SQL the messages and the plan)"),
       {kindOption(), formatOption({QStringLiteral("table"), QStringLiteral("csv"), QStringLiteral("json")}), seedOption()},
       runCommand},
  };
}
