// Project commands: create, import, export, schema, save, queries.
#include "Cli.h"
#include "workspace/GradedQuery.h"

#include "core/Tools.h"
#include "project/CipherVfs.h"
#include "project/Dialogs.h"
#include "project/Dm.h"
#include "project/NewFile.h"
#include "project/Project.h"
#include "project/Sqlite.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <sqlite3.h>

#include <csignal>
#include <iterator>

namespace {
// Questions are answered by the --yes flag; the question and its answer go to
// stderr so a script's log shows what was decided.
class FlagDialogs : public TDialogService {
 public:
  // The answer is fixed for the life of the object, so a command that asks several questions gets
  // the same reply to each.
  explicit FlagDialogs(bool yes) : Yes(yes) {}
  bool Ask(const QString &question) override {
    cliErr() << question << (Yes ? " yes" : " no") << Qt::endl;
    return Yes;
  }
  void Alert(const QString &message) override { cliErr() << message << Qt::endl; }
  // Free text cannot come from a yes/no flag, so this returns false and leaves the caller's string
  // untouched.
  bool PromptText(const QString &, const QString &, QString &) override { return false; }

 private:
  bool Yes;
};

// Installs the flag-driven answers for one block and takes them out again on every way out of it,
// exceptions included. The destructor sets the service to null instead of putting an earlier one
// back, so two scopes must not be nested.
struct DialogScope {
  FlagDialogs service;
  explicit DialogScope(bool yes) : service(yes) { setDialogService(&service); }
  ~DialogScope() { setDialogService(nullptr); }
};

// File problems share the exit status of a usage error. ExitFailed is kept for a script or a save
// that was tried and did not succeed.
int fileError(const QString &message) { return usageError(message); }

// Demands the exact count, so a surplus argument is refused like a missing one. Callers write "if
// (int rc = ...) return rc;", which relies on ExitOk being zero.
int needArguments(const CliArgs &args, int count) {
  return args.Positional.size() == count ? int(ExitOk) : args.usage();
}

// While a command writes a new file, Ctrl+C, a hang-up or a kill request
// removes its temporary files before the program ends as the signal asks;
// the target's name never shows a half-written file.
extern "C" void onSignalWhileWriting(int signal) {
  // This runs inside a signal handler, so whatever it reaches may use only async-signal-safe
  // calls: no allocation, no locks, no Qt streams.
  removePendingTemporaryFiles();
  ::raise(signal);  // the action is back to the default (SA_RESETHAND)
}

// Holds the handler in place for one scope. A command creates it before the first call that can
// make a temporary file, and leaving the scope gives back the actions that were there before.
class RemoveTemporariesOnSignal {
 public:
  RemoveTemporariesOnSignal() {
    struct sigaction action {};
    action.sa_handler = onSignalWhileWriting;
    // SA_NODEFER keeps the signal unblocked inside its own handler, so the raise there acts at
    // once instead of waiting for the handler to return.
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    // The old action of Signals[i] goes to Previous[i]; the destructor depends on this same
    // pairing.
    for (std::size_t i = 0; i < std::size(Signals); ++i) sigaction(Signals[i], &action, &Previous[i]);
  }
  ~RemoveTemporariesOnSignal() {
    for (std::size_t i = 0; i < std::size(Signals); ++i) sigaction(Signals[i], &Previous[i], nullptr);
  }

 private:
  // Previous takes its size from this list and both loops run over it, so a further signal only
  // has to be added here.
  static constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction Previous[std::size(Signals)] {};
};

// Raised by a script that ran but failed, so it ends with its own status.
struct ScriptFailure {
  QString Message;
};

// Checks the target and reads the script before anything is written, then builds the project under
// a temporary name. A failing script ends with ExitFailed, any other failure with the file error
// status.
int runCreate(const CliArgs &args) {
  if (int rc = needArguments(args, 1)) return rc;
  const QString path = args.Positional.at(0);
  // Tested before the existence check, which a folder would also meet, so that the user gets the
  // more exact message.
  if (QFileInfo(path).isDir()) return fileError(QStringLiteral("%1 is a folder").arg(path));
  if (QFileInfo::exists(path)) return fileError(QStringLiteral("The file already exists: %1").arg(path));
  QString script;
  if (args.has(QStringLiteral("sql"))) {
    // Read ahead of createFileAtomically, so an unreadable script ends the command before any file
    // is made.
    if (int rc = readTextFile(args.option(QStringLiteral("sql")), script)) return rc;
  }
  RemoveTemporariesOnSignal guard;
  try {
    // The script runs before the project gets its name: one that fails
    // half-way leaves nothing behind.
    createFileAtomically(path, [&](const QString &temporary) {
      // Being local to the lambda, the connection is destroyed before createFileAtomically gets
      // control back and goes on with the file.
      SqliteDatabase db;
      openProjectConnection(db, temporary, true);
      checkZelqaTables(db);
      // Without --sql, or with an empty script file, the project is still created, with nothing
      // further run in it.
      if (script.isEmpty()) return;
      try {
        // Only errors of the script itself are turned into ScriptFailure. A ZelqaError from
        // opening the connection or checking the tables passes through and is reported as a failed
        // creation.
        db.exec(script);
      } catch (const ZelqaError &e) {
        throw ScriptFailure{e.message()};
      }
      // SQLite turns autocommit off between BEGIN and COMMIT or ROLLBACK, so zero here means an
      // unfinished transaction. A script of "BEGIN; CREATE TABLE t(x);" runs without error and is
      // caught only by this test.
      if (sqlite3_get_autocommit(db.handle()) == 0)
        throw ScriptFailure{QStringLiteral(
            "The script ended with a transaction still open; it was rolled back and the project was not created")};
    });
  } catch (const ScriptFailure &failure) {
    cliErr() << failure.Message << Qt::endl;
    return ExitFailed;
  } catch (const ZelqaError &e) {
    // The file can appear after the first check, in which case the error comes from the creation
    // itself. It is recognised by its opening words, so rewording that message where it is thrown
    // would add the "Cannot create" prefix to it.
    if (e.message().startsWith(QLatin1String("The file already exists"))) return fileError(e.message());
    return fileError(QStringLiteral("Cannot create the project %1: %2").arg(path, e.message()));
  }
  return ExitOk;
}

int runImport(const CliArgs &args) {
  if (int rc = needArguments(args, 2)) return rc;
  RemoveTemporariesOnSignal guard;
  try {
    DM.EncryptDatabase(args.Positional.at(0), args.Positional.at(1));
    // Inside the try block, so an error while disconnecting is reported in the same way as one
    // from the encryption.
    DM.Disconnect();
  } catch (const ZelqaError &e) {
    // DM is shared, so the failing path disconnects it too before the status is returned.
    DM.Disconnect();
    return fileError(e.message());
  }
  return ExitOk;
}

// Takes the project first and the plain file second, the reverse of import. The signal guard
// covers the whole decryption.
int runExport(const CliArgs &args) {
  if (int rc = needArguments(args, 2)) return rc;
  RemoveTemporariesOnSignal guard;
  try {
    DM.DecryptDatabase(args.Positional.at(0), args.Positional.at(1));
  } catch (const ZelqaError &e) {
    return fileError(e.message());
  }
  return ExitOk;
}

// The keys are literals that repeat the model's field names, case included. Programs that read the
// output depend on this spelling, so renaming a field must not change its key.
QJsonObject columnJson(const TColumn &c) {
  return QJsonObject{{QStringLiteral("Name"), c.Name},
                     {QStringLiteral("DataType"), c.DataType},
                     {QStringLiteral("Size"), c.Size},
                     {QStringLiteral("Definition"), c.Definition},
                     {QStringLiteral("isPrimaryKey"), c.isPrimaryKey}};
}

// Keeps the order of the model's list; no columns give an empty array, not null.
QJsonArray columnsJson(const TColumns &columns) {
  QJsonArray a;
  for (const TColumn &c : columns) a.append(columnJson(c));
  return a;
}

// Foreign keys need only the names of their columns. Each one stays an object, so columns a and b
// give [{"Name":"a"},{"Name":"b"}] and not a list of strings.
QJsonArray namesJson(const TColumns &columns) {
  QJsonArray a;
  for (const TColumn &c : columns) a.append(QJsonObject{{QStringLiteral("Name"), c.Name}});
  return a;
}

// Reads the global CurrentProject, so a project has to be open. Both the schema document and the
// JSON form of the queries command use it, which keeps their entries alike.
QJsonArray requetesJson() {
  QJsonArray requetes;
  for (const TRequete &r : CurrentProject.Requetes)
    requetes.append(QJsonObject{{QStringLiteral("Name"), r.Name},
                                {QStringLiteral("Kind"), r.Kind},
                                {QStringLiteral("Content"), r.Content}});
  return requetes;
}

// Builds the whole document from CurrentProject in memory. QJsonObject keeps its keys sorted, so
// the printed order is alphabetical and not the order written here; arrays do keep the model's
// order.
QJsonObject schemaJson() {
  QJsonArray tables;
  for (const TTable &t : CurrentProject.Tables) {
    QJsonArray fks, indexes, triggers;
    for (const TForeignKey &fk : t.ForeigKeys)
      fks.append(QJsonObject{{QStringLiteral("FromColumns"), namesJson(fk.FromColumns)},
                             {QStringLiteral("ReferencedTable"), fk.ReferencedTable},
                             {QStringLiteral("ReferencedColumns"), namesJson(fk.ReferencedColumns)},
                             {QStringLiteral("Definition"), fk.Definition}});
    for (const TIndex &i : t.Indexes)
      indexes.append(QJsonObject{{QStringLiteral("Name"), i.Name}, {QStringLiteral("SQL"), i.SQL}});
    for (const TTrigger &tr : t.Triggers)
      triggers.append(QJsonObject{{QStringLiteral("Name"), tr.Name}, {QStringLiteral("SQL"), tr.SQL}});
    tables.append(QJsonObject{{QStringLiteral("Name"), t.Name},
                              {QStringLiteral("SQL"), t.SQL},
                              {QStringLiteral("Algebraic"), t.Algebraic},
                              {QStringLiteral("Columns"), columnsJson(t.Columns)},
                              {QStringLiteral("ForeigKeys"), fks},
                              {QStringLiteral("Indexes"), indexes},
                              {QStringLiteral("Triggers"), triggers}});
  }
  QJsonArray views;
  for (const TView &v : CurrentProject.Views)
    views.append(QJsonObject{{QStringLiteral("Name"), v.Name},
                             {QStringLiteral("SQL"), v.SQL},
                             {QStringLiteral("Columns"), columnsJson(v.Columns)}});
  return QJsonObject{{QStringLiteral("Name"), CurrentProject.Name},
                     {QStringLiteral("Tables"), tables},
                     {QStringLiteral("Views"), views},
                     {QStringLiteral("Requetes"), requetesJson()}};
}

// The readable counterpart of schemaJson(), and a shorter one: a trigger shows only its name and a
// view only its columns, while their SQL is found in the JSON form.
void printSchemaTable() {
  QTextStream &out = cliOut();
  out << "Project " << CurrentProject.Name << "\n";
  for (const TTable &t : CurrentProject.Tables) {
    out << "\nTable " << t.Name << "\n";
    for (const TColumn &c : t.Columns) out << "  " << c.Definition << (c.isPrimaryKey ? "  [primary key]" : "") << "\n";
    for (const TForeignKey &fk : t.ForeigKeys) out << "  foreign key " << fk.Definition << "\n";
    for (const TIndex &i : t.Indexes) out << "  index " << i.SQL << "\n";
    for (const TTrigger &tr : t.Triggers) out << "  trigger " << tr.Name << "\n";
    out << "  algebraic:\n";
    // The text uses CRLF between lines. Splitting on the pair leaves no stray carriage return in
    // the output, and empty lines are dropped.
    for (const QString &line : t.Algebraic.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) out << "    " << line << "\n";
  }
  for (const TView &v : CurrentProject.Views) {
    out << "\nView " << v.Name << "\n";
    for (const TColumn &c : v.Columns) out << "  " << c.Definition << "\n";
  }
  if (!CurrentProject.Requetes.isEmpty()) out << "\nStored queries\n";
  for (const TRequete &r : CurrentProject.Requetes) out << "  " << r.Name << " (" << r.Kind << ")\n";
}

// What schema and queries share: one project argument, the format table or
// json, and the project opened.
int openForListing(const CliArgs &args, bool &json) {
  // The cheap checks come first, so a wrong count or format is reported without opening the
  // project. On success the callers read the loaded model from CurrentProject.
  if (int rc = needArguments(args, 1)) return rc;
  if (int rc = tableOrJsonOption(args, json)) return rc;
  return openProjectFile(args.Positional.at(0));
}

int runSchema(const CliArgs &args) {
  bool json = false;
  if (int rc = openForListing(args, json)) return rc;
  if (json)
    cliOut() << QString::fromUtf8(QJsonDocument(schemaJson()).toJson(QJsonDocument::Indented));
  else
    printSchemaTable();
  return ExitOk;
}

// Everything that can be checked without the project (suffix, name, query file) is checked before
// it is opened. Those failures return their own status; a save that is refused or raises an error
// returns ExitFailed.
int runSave(const CliArgs &args) {
  if (int rc = needArguments(args, 3)) return rc;
  const QString project = args.Positional.at(0);
  const QString name = args.Positional.at(1);
  const QString file = args.Positional.at(2);
  TQueryKind fileKind = TQueryKind::Algebra;
  if (!queryKindOfFile(file, fileKind))
    return usageError(QStringLiteral("The query file must end in .raq or .sql: %1").arg(file));
  // The stored kind comes from the file's suffix alone, not from its content: q.raq is saved as
  // ALGEBRA and q.sql as SQL.
  const QString kind = fileKind == TQueryKind::Algebra ? QStringLiteral("ALGEBRA") : QStringLiteral("SQL");
  // A name of blanks only is refused, but trimming serves this test alone: the name is passed on
  // with its outer spaces.
  if (name.trimmed().isEmpty()) return usageError(QStringLiteral("The query name is empty"));
  QString content;
  if (int rc = readTextFile(file, content)) return rc;
  if (int rc = openProjectFile(project)) return rc;
  // Has to be in place before UpdateQuery, whose question about replacing a query is answered by
  // the --yes flag.
  DialogScope scope(args.has(QStringLiteral("yes")));
  try {
    if (!DM.UpdateQuery(name, kind, content, false)) {
      cliErr() << "The query \"" << name << "\" was not saved" << Qt::endl;
      return ExitFailed;
    }
  } catch (const ZelqaError &e) {
    cliErr() << e.message() << Qt::endl;
    return ExitFailed;
  }
  return ExitOk;
}

int runQueries(const CliArgs &args) {
  bool json = false;
  if (int rc = openForListing(args, json)) return rc;
  if (json) {
    cliOut() << QString::fromUtf8(QJsonDocument(requetesJson()).toJson(QJsonDocument::Indented));
  } else {
    // One query per line with a tab between name and kind, and no heading, so a script can split
    // the lines directly.
    for (const TRequete &r : CurrentProject.Requetes) cliOut() << r.Name << "\t" << r.Kind << "\n";
  }
  return ExitOk;
}
}  // namespace

// Ties each command's name, arguments and help text to the function that runs it. The option names
// "sql" and "yes" are looked up again in runCreate and runSave, so both places must change
// together. The two entries that list ExitFailed are those whose functions return it themselves.
QList<CliCommand> projectCommands() {
  const CliOption tableOrJson = formatOption({QStringLiteral("table"), QStringLiteral("json")});
  return {
      {QStringLiteral("create"), QStringLiteral("PROJECT.rap"),
       QStringLiteral("create an encrypted project, optionally running an SQL script in it"),
       {valueOption(QStringLiteral("sql"), QStringLiteral("SCRIPT.sql"),
                    QStringLiteral("run this script in the new project; the project is made only if it succeeds"))},
       runCreate,
       {{ExitFailed, QStringLiteral("the script failed; no project was made")}}},
      {QStringLiteral("import"), QStringLiteral("PLAIN.db PROJECT.rap"),
       QStringLiteral("encrypt a plain SQLite file into a new project"), {}, runImport},
      {QStringLiteral("export"), QStringLiteral("PROJECT.rap PLAIN.db"),
       QStringLiteral("write a decrypted plain copy of a project"), {}, runExport},
      {QStringLiteral("schema"), QStringLiteral("PROJECT.rap"),
       QStringLiteral("print the loaded model: tables, keys, indexes, triggers, views, queries"), {tableOrJson},
       runSchema},
      {QStringLiteral("save"), QStringLiteral("PROJECT.rap NAME FILE.raq|FILE.sql"),
       QStringLiteral("store a query in the project (ALGEBRA for .raq, SQL for .sql)"),
       {flagOption(QStringLiteral("yes"), QStringLiteral("replace a stored query of the same name"))}, runSave,
       {{ExitFailed, QStringLiteral("the query was not saved (its name is taken and --yes was not given)")}}},
      {QStringLiteral("queries"), QStringLiteral("PROJECT.rap"), QStringLiteral("list the stored queries (name and kind)"),
       {tableOrJson}, runQueries},
  };
}
