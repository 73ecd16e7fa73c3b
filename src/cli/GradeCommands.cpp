// compare and grade: a submission's verdict against a reference query, with
// the smallest counterexample, for one file or for every file of a folder.

#include "Cli.h"
#include "InterruptGuard.h"
#include "core/Csv.h"

#include "core/ZelqaError.h"
#include "project/Project.h"
#include "workspace/Grading.h"
#include "core/Hooks.h"
#include "project/ResultSet.h"
#include "project/Sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <csignal>
#include <cmath>

namespace {

constexpr qint64 DefaultLimitMs = 10000;

int timeoutOption(const CliArgs &args, qint64 &ms) {
  ms = DefaultLimitMs;
  if (!args.has(QStringLiteral("timeout"))) return ExitOk;
  bool ok = false;
  const double seconds = args.option(QStringLiteral("timeout")).toDouble(&ok);
  if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > 86400)
    return usageError(QStringLiteral("--timeout needs a number of seconds above 0 (at most 86400)"));
  ms = qMax<qint64>(1, qint64(std::llround(seconds * 1000)));
  return ExitOk;
}

// A submission is a student's file: one that cannot be read is graded as failing, not an error of the batch.
bool readSubmission(const QString &path, QString &text, QString &why) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    why = QStringLiteral("Cannot read the file: ") + file.errorString();
    return false;
  }
  const QByteArray bytes = file.readAll();
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  text = decoder.decode(bytes);
  if (decoder.hasError()) {
    why = QStringLiteral("The file is not UTF-8 text");
    return false;
  }
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return true;
}

QString kindName(TQueryKind kind) { return kind == TQueryKind::Algebra ? QStringLiteral("algebra") : QStringLiteral("SQL"); }

// The reference: a file (kind by its suffix) or, with --stored, a query of the project.
// Call after the project is open.
int loadReference(const CliArgs &args, const QString &path, TGradedQuery &reference) {
  if (args.has(QStringLiteral("stored"))) {
    const QString name = args.option(QStringLiteral("stored"));
    int found = -1;
    for (int i = 0; i < CurrentProject.Requetes.size() && found < 0; ++i)
      if (CurrentProject.Requetes.at(i).Name == name) found = i;
    if (found < 0) found = LocateRequete(name);
    if (found < 0) return usageError(QStringLiteral("The project has no stored query named \"%1\"").arg(name));
    const TRequete &stored = CurrentProject.Requetes.at(found);
    if (!queryKindOfStored(stored.Kind, reference.Kind))
      return usageError(QStringLiteral("The stored query \"%1\" has the unknown kind \"%2\"").arg(stored.Name, stored.Kind));
    reference.Name = stored.Name;
    reference.Text = stored.Content;
    return ExitOk;
  }
  if (!queryKindOfFile(path, reference.Kind))
    return usageError(QStringLiteral("Cannot tell the kind of \"%1\": name a .raq or .sql file").arg(path));
  if (int rc = readTextFile(path, reference.Text)) return rc;
  reference.Name = QFileInfo(path).fileName();
  return ExitOk;
}

int runReference(TGradingSession &session, const TGradedQuery &reference, qint64 limitMs, TQueryRun &run) {
  run = session.run(reference, limitMs);
  if (run.Ok) return ExitOk;
  QStringList lines{QStringLiteral("The reference query %1 fails:").arg(reference.Name)};
  for (const QString &m : run.Messages) lines << QStringLiteral("  ") + m;
  return usageError(lines.join(QLatin1Char('\n')));
}

int openSession(const QString &projectPath, TGradingSession &session) {
  if (int rc = openProjectFile(projectPath)) return rc;
  try {
    session.connect();
  } catch (const ZelqaError &e) {
    return usageError(QStringLiteral("Cannot open the project \"%1\": %2").arg(projectPath, e.message()));
  }
  return ExitOk;
}

QString seconds(qint64 ms) { return QString::number(double(ms) / 1000.0, 'f', 3); }

// --- Text output.
void printGrid(QTextStream &out, const QString &indent, const QStringList &columns, const QList<QVariantList> &rows) {
  QList<qsizetype> widths;
  for (const QString &c : columns) widths << c.size();
  QList<QStringList> texts;
  for (const QVariantList &row : rows) {
    QStringList t;
    for (int c = 0; c < row.size(); ++c) {
      t << cellText(row.at(c));
      widths[c] = qMax(widths[c], t.last().size());
    }
    texts << t;
  }
  auto line = [&](const QStringList &cells) {
    QString l = indent;
    for (int c = 0; c < cells.size(); ++c) l += c + 1 < cells.size() ? cells.at(c).leftJustified(widths[c] + 2) : cells.at(c);
    out << l << '\n';
  };
  line(columns);
  QStringList dashes;
  for (qsizetype w : widths) dashes << QString(w, QLatin1Char('-'));
  line(dashes);
  for (const QStringList &t : texts) line(t);
}

QString rowsWord(qint64 n) { return n == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(n); }

void printGrade(QTextStream &out, const TSubmissionGrade &g) {
  out << "Verdict: " << verdictName(g.Verdict) << " (compared as " << compareModeName(g.Mode) << ")\n";
  for (const QString &m : g.Messages) out << "  " << m << '\n';
  if (g.Verdict == TVerdict::Different || g.Verdict == TVerdict::Equal)
    out << "Rows missing: " << g.Comparison.Missing.size() << "    Rows extra: " << g.Comparison.Extra.size() << '\n';
  if (!g.Comparison.Missing.isEmpty()) {
    out << "\nMissing rows (in the reference's result, not in the submission's):\n";
    printGrid(out, QStringLiteral("  "), g.Comparison.Columns, g.Comparison.Missing);
  }
  if (!g.Comparison.Extra.isEmpty()) {
    out << "\nExtra rows (in the submission's result, not in the reference's):\n";
    printGrid(out, QStringLiteral("  "), g.Comparison.Columns, g.Comparison.Extra);
  }
  if (g.Searched) {
    const TCounterexample &cx = g.Counterexample;
    out << '\n';
    if (!cx.Found) {
      out << "Counterexample: none. " << cx.Note << '\n';
    } else {
      out << "Counterexample: " << rowsWord(cx.rowCount()) << " of " << cx.StartRows << " ("
          << (cx.Minimal ? QStringLiteral("1-minimal: removing any one row makes the results equal") : cx.Note) << "; "
          << cx.Tests << " runs in " << seconds(cx.Ms) << " s)\n";
      QStringList empty;
      for (const TCounterexampleTable &t : cx.Tables) {
        if (t.Rows.isEmpty()) {
          empty << t.Name;
          continue;
        }
        out << "  " << t.Name << ":\n";
        printGrid(out, QStringLiteral("    "), t.Columns, t.Rows);
      }
      if (!empty.isEmpty()) out << "  Empty: " << empty.join(QLatin1String(", ")) << '\n';
      out << "  The reference's result on it (" << rowsWord(cx.Reference.Rows.size()) << "):\n";
      printGrid(out, QStringLiteral("    "), cx.Reference.Columns, cx.Reference.Rows);
      out << "  The submission's result on it (" << rowsWord(cx.Submission.Rows.size()) << "):\n";
      printGrid(out, QStringLiteral("    "), cx.Submission.Columns, cx.Submission.Rows);
    }
  }
  out << "\nTime: " << seconds(g.Ms) << " s\n";
}

// --- JSON.
QJsonValue jsonCell(const QVariant &v) {
  if (!v.isValid() || v.isNull()) return QJsonValue(QJsonValue::Null);
  switch (v.typeId()) {
    case QMetaType::LongLong: return QJsonValue(v.toLongLong());
    case QMetaType::Double: return QJsonValue(v.toDouble());
    case QMetaType::QByteArray: return QJsonValue(cellText(v));
    default: return QJsonValue(v.toString());
  }
}

QJsonArray jsonRows(const QList<QVariantList> &rows) {
  QJsonArray a;
  for (const QVariantList &row : rows) {
    QJsonArray r;
    for (const QVariant &v : row) r.append(jsonCell(v));
    a.append(r);
  }
  return a;
}

QJsonObject jsonResult(const TCompareRows &rows) {
  return QJsonObject{{QStringLiteral("columns"), QJsonArray::fromStringList(rows.Columns)},
                     {QStringLiteral("rows"), jsonRows(rows.Rows)}};
}

QJsonObject jsonGrade(const TSubmissionGrade &g) {
  QJsonObject o{{QStringLiteral("name"), g.Name},
                {QStringLiteral("verdict"), verdictName(g.Verdict)},
                {QStringLiteral("comparison"), compareModeName(g.Mode)},
                {QStringLiteral("messages"), QJsonArray::fromStringList(g.Messages)},
                {QStringLiteral("time"), double(g.Ms) / 1000.0}};
  if (g.Verdict == TVerdict::Different || g.Verdict == TVerdict::Equal) {
    o.insert(QStringLiteral("columns"), QJsonArray::fromStringList(g.Comparison.Columns));
    o.insert(QStringLiteral("missing"), jsonRows(g.Comparison.Missing));
    o.insert(QStringLiteral("extra"), jsonRows(g.Comparison.Extra));
  }
  if (g.Searched) {
    const TCounterexample &cx = g.Counterexample;
    QJsonObject c{{QStringLiteral("found"), cx.Found},
                  {QStringLiteral("minimal"), cx.Minimal},
                  {QStringLiteral("note"), cx.Note},
                  {QStringLiteral("size"), cx.rowCount()},
                  {QStringLiteral("startRows"), cx.StartRows},
                  {QStringLiteral("runs"), cx.Tests},
                  {QStringLiteral("time"), double(cx.Ms) / 1000.0}};
    if (cx.Found) {
      QJsonArray tables;
      for (const TCounterexampleTable &t : cx.Tables)
        tables.append(QJsonObject{{QStringLiteral("name"), t.Name},
                                  {QStringLiteral("columns"), QJsonArray::fromStringList(t.Columns)},
                                  {QStringLiteral("rows"), jsonRows(t.Rows)}});
      c.insert(QStringLiteral("tables"), tables);
      c.insert(QStringLiteral("reference"), jsonResult(cx.Reference));
      c.insert(QStringLiteral("submission"), jsonResult(cx.Submission));
    }
    o.insert(QStringLiteral("counterexample"), c);
  }
  return o;
}

// What a report's message column says about a submission.
QString gradeMessage(const TSubmissionGrade &g) {
  QStringList parts = g.Messages;
  if (g.Searched && !g.Counterexample.Note.isEmpty()) parts << g.Counterexample.Note;
  return parts.join(QLatin1String("; "));
}

QString counterexampleSize(const TSubmissionGrade &g) {
  return g.Searched && g.Counterexample.Found ? QString::number(g.Counterexample.rowCount()) : QString();
}

int compareCommand(const CliArgs &args) {
  const bool stored = args.has(QStringLiteral("stored"));
  if (args.Positional.size() != (stored ? 2 : 3)) return args.usage();
  bool json = false;
  if (int rc = tableOrJsonOption(args, json)) return rc;
  qint64 limitMs = 0;
  if (int rc = timeoutOption(args, limitMs)) return rc;
  const QString submissionPath = args.Positional.last();
  TGradedQuery submission;
  if (!queryKindOfFile(submissionPath, submission.Kind))
    return usageError(QStringLiteral("Cannot tell the kind of \"%1\": name a .raq or .sql file").arg(submissionPath));
  if (int rc = readTextFile(submissionPath, submission.Text)) return rc;
  submission.Name = QFileInfo(submissionPath).fileName();

  TGradingSession session;
  if (int rc = openSession(args.Positional.at(0), session)) return rc;
  TGradedQuery reference;
  if (int rc = loadReference(args, stored ? QString() : args.Positional.at(1), reference)) return rc;

  TInterruptOnSigint guard;
  clearInterrupt();
  TQueryRun referenceRun;
  if (int rc = runReference(session, reference, limitMs, referenceRun)) return rc;
  const TCompareMode mode = compareModeFor(reference.Kind);
  const TSubmissionGrade grade = gradeSubmission(session, referenceRun, mode, submission, limitMs);

  QTextStream &out = cliOut();
  if (json) {
    QJsonObject o = jsonGrade(grade);
    o.insert(QStringLiteral("reference"), reference.Name);
    out << QJsonDocument(o).toJson(QJsonDocument::Indented);
  } else {
    out << "Reference: " << reference.Name << " (" << kindName(reference.Kind) << ")\n"
        << "Submission: " << submission.Name << " (" << kindName(submission.Kind) << ")\n";
    printGrade(out, grade);
  }
  out.flush();
  return grade.Verdict == TVerdict::Equal ? ExitOk : ExitFailed;
}

int gradeCommand(const CliArgs &args) {
  const bool stored = args.has(QStringLiteral("stored"));
  if (args.Positional.size() != (stored ? 2 : 3)) return args.usage();
  const QString format = args.option(QStringLiteral("format"), QStringLiteral("csv"));
  if (format != QLatin1String("csv") && format != QLatin1String("json"))
    return usageError(QStringLiteral("Unknown format \"%1\"; use csv or json").arg(format));
  qint64 limitMs = 0;
  if (int rc = timeoutOption(args, limitMs)) return rc;
  const QString folder = args.Positional.last();
  if (!QFileInfo(folder).isDir()) return usageError(QStringLiteral("Folder not found: %1").arg(folder));

  QDir dir(folder);
  dir.setNameFilters({QStringLiteral("*.raq"), QStringLiteral("*.sql")});
  dir.setFilter(QDir::Files | QDir::Readable | QDir::Hidden);
  dir.setSorting(QDir::Name | QDir::IgnoreCase);
  const QString referencePath = stored ? QString() : QFileInfo(args.Positional.at(1)).canonicalFilePath();
  QFileInfoList files;
  for (const QFileInfo &f : dir.entryInfoList()) {
    TQueryKind kind;
    // The name filters ignore case; the suffix decides the kind.
    if (!queryKindOfFile(f.fileName(), kind)) continue;
    // A reference kept among the submissions is not one of them.
    if (!referencePath.isEmpty() && f.canonicalFilePath() == referencePath) continue;
    files << f;
  }
  if (files.isEmpty()) return usageError(QStringLiteral("No .raq or .sql file in %1").arg(folder));

  TGradingSession session;
  if (int rc = openSession(args.Positional.at(0), session)) return rc;
  TGradedQuery reference;
  if (int rc = loadReference(args, stored ? QString() : args.Positional.at(1), reference)) return rc;

  TInterruptOnSigint guard;
  clearInterrupt();
  TQueryRun referenceRun;
  if (int rc = runReference(session, reference, limitMs, referenceRun)) return rc;
  const TCompareMode mode = compareModeFor(reference.Kind);

  QList<TSubmissionGrade> grades;
  QTextStream &err = cliErr();
  bool interrupted = false;
  for (int i = 0; i < files.size(); ++i) {
    const QFileInfo &f = files.at(i);
    err << "[" << (i + 1) << "/" << files.size() << "] " << f.fileName() << " ... ";
    err.flush();
    TGradedQuery submission;
    submission.Name = f.fileName();
    queryKindOfFile(f.fileName(), submission.Kind);
    TSubmissionGrade grade;
    QString why;
    if (readSubmission(f.filePath(), submission.Text, why)) {
      grade = gradeSubmission(session, referenceRun, mode, submission, limitMs);
    } else {
      grade.Name = submission.Name;
      grade.Mode = mode;
      grade.Verdict = TVerdict::Fails;
      grade.Messages << why;
    }
    err << verdictName(grade.Verdict) << " (" << seconds(grade.Ms) << " s)" << Qt::endl;
    if (interruptRequested()) {
      interrupted = true;
      break;
    }
    grades << grade;
  }

  QTextStream &out = cliOut();
  if (format == QLatin1String("json")) {
    QJsonArray list;
    for (const TSubmissionGrade &g : grades) {
      QJsonObject o = jsonGrade(g);
      o.insert(QStringLiteral("missingCount"), g.Comparison.Missing.size());
      o.insert(QStringLiteral("extraCount"), g.Comparison.Extra.size());
      list.append(o);
    }
    out << QJsonDocument(QJsonObject{{QStringLiteral("reference"), reference.Name},
                                     {QStringLiteral("comparison"), compareModeName(mode)},
                                     {QStringLiteral("timeout"), double(limitMs) / 1000.0},
                                     {QStringLiteral("submissions"), list}})
               .toJson(QJsonDocument::Indented);
  } else {
    out << "name,verdict,missing,extra,counterexample,time,message\r\n";
    for (const TSubmissionGrade &g : grades) {
      const bool counted = g.Verdict == TVerdict::Different || g.Verdict == TVerdict::Equal;
      out << csvField(g.Name) << ',' << csvField(verdictName(g.Verdict)) << ','
          << (counted ? QString::number(g.Comparison.Missing.size()) : QString()) << ','
          << (counted ? QString::number(g.Comparison.Extra.size()) : QString()) << ',' << counterexampleSize(g) << ','
          << seconds(g.Ms) << ',' << csvField(gradeMessage(g)) << "\r\n";
    }
  }
  out.flush();
  int counts[4] = {0, 0, 0, 0};
  for (const TSubmissionGrade &g : grades) ++counts[int(g.Verdict)];
  err << grades.size() << " graded: " << counts[int(TVerdict::Equal)] << " equal, " << counts[int(TVerdict::Different)]
      << " different, " << counts[int(TVerdict::NotComparable)] << " not comparable, " << counts[int(TVerdict::Fails)]
      << " failing" << Qt::endl;
  if (interrupted) {
    err << "Interrupted: " << grades.size() << " of " << files.size() << " submissions graded" << Qt::endl;
    return ExitFailed;
  }
  return ExitOk;
}
}  // namespace

QList<CliCommand> gradeCommands() {
  const CliOption timeout = valueOption(QStringLiteral("timeout"), QStringLiteral("S"),
                                        QStringLiteral("stop a query after S seconds (default 10)"));
  const CliOption stored = valueOption(QStringLiteral("stored"), QStringLiteral("NAME"),
                                       QStringLiteral("the reference is the query stored in the project under NAME"));
  return {
      {QStringLiteral("compare"), QStringLiteral("PROJECT.rap REFERENCE|--stored NAME SUBMISSION"),
       QStringLiteral("a submission against a reference query, with the smallest counterexample"),
       {formatOption({QStringLiteral("table"), QStringLiteral("json")}), timeout, stored}, compareCommand,
       {{ExitOk, QStringLiteral("the submission's rows equal the reference's")},
        {ExitFailed, QStringLiteral("they differ, are not comparable, or a query fails")}}},
      {QStringLiteral("grade"), QStringLiteral("PROJECT.rap REFERENCE|--stored NAME FOLDER"),
       QStringLiteral("every .raq and .sql file of a folder against a reference: one report row each"),
       {formatOption({QStringLiteral("csv"), QStringLiteral("json")}), timeout, stored}, gradeCommand,
       {{ExitOk, QStringLiteral("every submission was graded (whatever its verdict)")},
        {ExitFailed, QStringLiteral("the reference fails, or Ctrl+C stopped the batch")}}},
  };
}
