// Exercise commands: list, add and remove the exercises stored in a project.
#include "Cli.h"
#include "workspace/ExerciseCheck.h"
#include "workspace/GradedQuery.h"

#include "project/Exercises.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// --statement TEXT, or @FILE for a statement of several lines kept in a file.
int readStatement(const CliArgs &args, QString &statement) {
  // The option's raw value, which may still be an @FILE reference; runAdd has already refused a
  // call without --statement.
  statement = args.option(QStringLiteral("statement"));
  // A leading @ always means a file, so a literal statement cannot begin with that character.
  // "@ask.txt" makes readTextFile open "ask.txt", and a failed read ends the command with its
  // status.
  if (statement.startsWith(QLatin1Char('@'))) {
    QString text;
    if (int rc = readTextFile(statement.mid(1), text)) return rc;
    statement = text;
  }
  // Trimmed after both branches, so the newline that ends a file does not become part of the
  // stored statement.
  statement = statement.trimmed();
  return ExitOk;
}

// Prints the exercises without changing any. Reading them can throw ZelqaError, which becomes a
// message on stderr and ExitFailed, leaving stdout empty.
int runList(const CliArgs &args, const QString &project, bool json) {
  // Positional counts the action word too: "list PROJECT" makes 2, "remove PROJECT NAME" 3 and
  // "add PROJECT NAME REFERENCE" 4.
  if (args.Positional.size() != 2) return args.usage();
  if (int rc = openProjectFile(project, false)) return rc;
  QList<TExercise> exercises;
  try {
    exercises = projectExercises();
  } catch (const ZelqaError &e) {
    cliErr() << e.message() << Qt::endl;
    return ExitFailed;
  }
  if (json) {
    QJsonArray list;
    // JSON carries the whole statement, line breaks included, where the table cuts it. Neither
    // form shows the reference query.
    for (const TExercise &e : exercises)
      list.append(QJsonObject{{QStringLiteral("name"), e.Name},
                              {QStringLiteral("kind"), e.Kind},
                              {QStringLiteral("statement"), e.Statement}});
    cliOut() << QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Indented));
  } else {
    // The statement's first line: enough to tell them apart in a listing.
    for (const TExercise &e : exercises) cliOut() << e.Name << "\t" << e.Kind << "\t" << e.Statement.section(QLatin1Char('\n'), 0, 0) << "\n";
  }
  return ExitOk;
}

// Checks the arguments, reads both files and validates the exercise before it opens the project,
// so a bad call stops without touching it.
int runAdd(const CliArgs &args, const QString &project) {
  if (args.Positional.size() != 4) return args.usage();
  TExercise exercise;
  exercise.Name = args.Positional.at(2).trimmed();
  const QString file = args.Positional.at(3);
  // Only a starting value: queryKindOfFile sets the kind from the suffix, and a false return ends
  // the command.
  TQueryKind kind = TQueryKind::Algebra;
  if (!queryKindOfFile(file, kind))
    return usageError(QStringLiteral("The reference file must end in .raq or .sql: %1").arg(file));
  exercise.Kind = kind == TQueryKind::Algebra ? QStringLiteral("ALGEBRA") : QStringLiteral("SQL");
  if (!args.has(QStringLiteral("statement"))) return usageError(QStringLiteral("add needs --statement TEXT or --statement @FILE"));
  if (int rc = readStatement(args, exercise.Statement)) return rc;
  if (int rc = readTextFile(file, exercise.Reference)) return rc;
  // An empty string means the exercise is acceptable; otherwise the text is the message to show.
  const QString problem = exerciseProblem(exercise);
  if (!problem.isEmpty()) return usageError(problem);
  if (int rc = openProjectFile(project, false)) return rc;
  try {
    // A false return is the refusal to overwrite a taken name without --yes. Storage errors come
    // as ZelqaError instead, so the two get different messages but the same exit status.
    if (!storeProjectExercise(exercise, args.has(QStringLiteral("yes")))) {
      cliErr() << "An exercise named \"" << exercise.Name << "\" exists; --yes replaces it" << Qt::endl;
      return ExitFailed;
    }
  } catch (const ZelqaError &e) {
    cliErr() << e.message() << Qt::endl;
    return ExitFailed;
  }
  return ExitOk;
}

int runRemove(const CliArgs &args, const QString &project) {
  if (args.Positional.size() != 3) return args.usage();
  const QString name = args.Positional.at(2);
  if (int rc = openProjectFile(project, false)) return rc;
  try {
    // False means that no exercise has this name, which is reported as a failure, not as a removal
    // with nothing to do.
    if (!removeExercise(name)) {
      cliErr() << "No exercise named \"" << name << "\"" << Qt::endl;
      return ExitFailed;
    }
  } catch (const ZelqaError &e) {
    cliErr() << e.message() << Qt::endl;
    return ExitFailed;
  }
  return ExitOk;
}

// Dispatches on the first positional. The size test here protects the two at() calls below; each
// action then checks its own exact count.
int runExercise(const CliArgs &args) {
  if (args.Positional.size() < 2) return args.usage();
  const QString action = args.Positional.at(0), project = args.Positional.at(1);
  if (action == QLatin1String("list")) {
    bool json = false;
    // Only list reads --format, as add and remove print no table.
    if (int rc = tableOrJsonOption(args, json)) return rc;
    return runList(args, project, json);
  }
  if (action == QLatin1String("add")) return runAdd(args, project);
  if (action == QLatin1String("remove")) return runRemove(args, project);
  return usageError(QStringLiteral("exercise takes list, add or remove, not %1").arg(action));
}
}  // namespace

// One command covers the three actions, so its options are the union of theirs and the help texts
// say "add:" where an option belongs to that action alone.
QList<CliCommand> exerciseCommands() {
  return {
      {QStringLiteral("exercise"), QStringLiteral("list|add|remove PROJECT.rap [NAME] [REFERENCE.raq|REFERENCE.sql]"),
       QStringLiteral("list, add (NAME REFERENCE --statement) or remove (NAME) the project's exercises"),
       {valueOption(QStringLiteral("statement"), QStringLiteral("TEXT|@FILE"),
                    QStringLiteral("add: what the student is asked, as text or read from FILE")),
        flagOption(QStringLiteral("yes"), QStringLiteral("add: replace an exercise of the same name")),
        formatOption({QStringLiteral("table"), QStringLiteral("json")})},
       runExercise,
       {{ExitFailed, QStringLiteral("nothing was changed (the name is taken without --yes, or no such exercise)")}}},
  };
}
