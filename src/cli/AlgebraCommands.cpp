// translate and decompose: the algebra pipeline on a query file, against the
// catalog of a project opened through the database module.

#include "Cli.h"

#include "core/Requete.h"
#include "core/ZelqaError.h"
#include "project/Dm.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// prepare makes Q.Query point at Lines in the same object, so Lines must live, in place, for as
// long as Q is used.
struct LoadedQuery {
  QStringList Lines;
  TQuery Q;
};

// Reads the query file and opens the project; a usage or file problem gives
// its exit status through `status`.
bool prepare(const CliArgs &args, LoadedQuery &loaded, int &status) {
  if (args.Positional.size() != 2) {
    status = args.usage();
    return false;
  }
  QString text;
  // ExitOk is 0, so a nonzero status means readTextFile has already reported the problem.
  if ((status = readTextFile(args.Positional.at(1), text))) return false;
  loaded.Lines = text.split(QLatin1Char('\n'));
  // A final line end leaves one empty entry after the split, and only that one is dropped:
  // "a\nb\n" gives two lines, while "a\n\n" keeps its blank second line. An empty file gives an
  // empty list.
  if (!loaded.Lines.isEmpty() && loaded.Lines.last().isEmpty()) loaded.Lines.removeLast();
  loaded.Q.Query = &loaded.Lines;
  // The query file is read first, so an unreadable one is reported without opening the project.
  // The default `schema` loads the tables and views too.
  status = openProjectFile(args.Positional.at(0));
  return status == ExitOk;
}

// Compiles (and, when asked, translates) the loaded query; a failure prints its
// message and gives ExitFailed.
int compile(TQuery &Q, bool translate) {
  // Declared outside the try block, so it lasts through both calls and is still alive in the catch
  // handler.
  const TDMAction action;
  QString Erreur;
  try {
    // Errors arrive in two ways, a false result with its text in Erreur or a thrown ZelqaError;
    // both end as a printed message and ExitFailed.
    if (!CompileQuery(Q, Erreur)) {
      cliErr() << Erreur << Qt::endl;
      return ExitFailed;
    }
    if (translate) ExecuteQuery(Q);
  } catch (const ZelqaError &e) {
    cliErr() << e.message() << Qt::endl;
    return ExitFailed;
  }
  return ExitOk;
}

int translateCommand(const CliArgs &args) {
  // The seed has to be set before the pipeline runs, since sub-query names are drawn from it.
  int status = applySeedOption(args);
  if (status != ExitOk) return status;
  LoadedQuery loaded;
  if (!prepare(args, loaded, status)) return status;
  // The pipeline keeps a pointer into `loaded`; it must not move from here on.
  if ((status = compile(loaded.Q, true)) != ExitOk) return status;
  cliOut() << loaded.Q.SQL << Qt::endl;
  return ExitOk;
}

QString paramsText(const TParams &params) {
  // A parameter p of type t gives "p [t]"; several are joined by commas, and an empty list gives
  // an empty text.
  QStringList parts;
  for (const TParam &p : params) parts << p.Name + QLatin1String(" [") + p.ParamType + QLatin1Char(']');
  return parts.join(QLatin1String(", "));
}

void printTable(const TOperations &operations) {
  QList<QStringList> rows;
  // The titles are an ordinary first row: they count towards the widths, and rows.first() exists
  // even when there are no operations.
  rows << QStringList{QStringLiteral("Id"),    QStringLiteral("Level"),      QStringLiteral("Parent"),
                      QStringLiteral("Name"),  QStringLiteral("Alias"),      QStringLiteral("Expression"),
                      QStringLiteral("Params")};
  for (const TOperation &o : operations)
    rows << QStringList{QString::number(o.Id), QString::number(o.Level), QString::number(o.Parent), o.Name,
                        o.Alias, o.Expression, paramsText(o.Params)};
  QList<int> widths(rows.first().size(), 0);
  for (const QStringList &row : rows)
    for (int c = 0; c < row.size(); ++c) widths[c] = qMax(widths[c], int(row.at(c).size()));
  for (const QStringList &row : rows) {
    QString line;
    // Under "Level", 5 wide, the value 1 is padded to 5 characters and followed by two spaces. The
    // last column needs no padding, as nothing follows it.
    for (int c = 0; c < row.size(); ++c)
      line += c + 1 < row.size() ? row.at(c).leftJustified(widths.at(c)) + QLatin1String("  ") : row.at(c);
    cliOut() << line << '\n';
  }
}

void printJson(const TOperations &operations) {
  QJsonArray list;
  for (const TOperation &o : operations) {
    QJsonArray params;
    for (const TParam &p : o.Params)
      params.append(QJsonObject{{QStringLiteral("Name"), p.Name}, {QStringLiteral("ParamType"), p.ParamType}});
    // QJsonObject keeps its keys sorted, so they are printed in alphabetical order and not in the
    // order written here.
    list.append(QJsonObject{{QStringLiteral("Id"), o.Id},
                            {QStringLiteral("Level"), o.Level},
                            {QStringLiteral("Parent"), o.Parent},
                            {QStringLiteral("Name"), o.Name},
                            {QStringLiteral("Alias"), o.Alias},
                            {QStringLiteral("Expression"), o.Expression},
                            {QStringLiteral("Params"), params}});
  }
  // Indented output already ends with a line end, so none is added.
  cliOut() << QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Indented));
}

int decomposeCommand(const CliArgs &args) {
  bool json = false;
  if (int rc = tableOrJsonOption(args, json)) return rc;
  LoadedQuery loaded;
  int status = ExitOk;
  if (!prepare(args, loaded, status)) return status;
  // Passing false skips ExecuteQuery: the operations are read from the compiled query and no SQL
  // is printed.
  if ((status = compile(loaded.Q, false)) != ExitOk) return status;
  if (json)
    printJson(loaded.Q.Operations);
  else
    printTable(loaded.Q.Operations);
  return ExitOk;
}

}  // namespace

QList<CliCommand> algebraCommands() {
  // The extra entry of translate replaces the common meaning of status 1 in its help. For
  // decompose, "table" comes first among the choices and so is the default format.
  return {
      {QStringLiteral("translate"), QStringLiteral("PROJECT.rap QUERY.raq"),
       QStringLiteral("print the SQL of an algebraic query"), {seedOption()}, translateCommand,
       {{ExitFailed, QStringLiteral("the query has an error (its message is printed)")}}},
      {QStringLiteral("decompose"), QStringLiteral("PROJECT.rap QUERY.raq"),
       QStringLiteral("print the operations of the last line of an algebraic query"),
       {formatOption({QStringLiteral("table"), QStringLiteral("json")})}, decomposeCommand},
  };
}
