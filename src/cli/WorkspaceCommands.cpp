// check and run: the query tabs' Compile and Execute on a project, printed.
// Rows are written straight from the result set as UTF-8, so a run of a
// million rows costs little more memory than the result itself.

#include "Cli.h"

#include "core/ZelqaError.h"
#include "workspace/AlgebraWorkspace.h"
#include "workspace/SqlWorkspace.h"
#include "workspace/StatementRunner.h"

#include "project/Sqlite.h"

#include <QFileInfo>
#include <sqlite3.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

enum class Kind { Algebra, Sql };

// Ctrl+C stops the running statement; a second one ends the program as usual.
extern "C" void onInterruptSignal(int) { requestInterrupt(); }

class InterruptOnSigint {
 public:
  InterruptOnSigint() {
    struct sigaction action {};
    action.sa_handler = onInterruptSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &Previous);
  }
  ~InterruptOnSigint() { sigaction(SIGINT, &Previous, nullptr); }

 private:
  struct sigaction Previous {};
};

bool connectWorkspace(TFQuery &w, const QString &projectPath, int &status) {
  try {
    w.Connect(true);
    return true;
  } catch (const ZelqaError &e) {
    if (e.message() == projectInUseMessage()) {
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

// --- Output. Rows go through one byte buffer written to stdout in large pieces.
class RawOut {
 public:
  RawOut() {
    cliOut().flush();
    Buffer.reserve(1 << 16);
  }
  ~RawOut() { flush(); }
  void add(const char *data, size_t n) {
    Buffer.append(data, n);
    if (Buffer.size() >= (1 << 16)) flush();
  }
  void add(QByteArrayView v) { add(v.data(), size_t(v.size())); }
  void literal(const char *text) { add(text, std::strlen(text)); }
  void add(char c) { add(&c, 1); }
  void flush() {
    if (!Buffer.empty()) std::fwrite(Buffer.data(), 1, Buffer.size(), stdout);
    Buffer.clear();
    std::fflush(stdout);
  }

 private:
  std::string Buffer;
};

void addCsvField(RawOut &out, QByteArrayView v) {
  bool quote = false;
  for (char c : v)
    if (c == ',' || c == '"' || c == '\r' || c == '\n') quote = true;
  if (!quote) {
    out.add(v);
    return;
  }
  out.add('"');
  qsizetype from = 0;
  for (qsizetype i = 0; i < v.size(); ++i) {
    if (v.at(i) != '"') continue;
    out.add(v.sliced(from, i - from + 1));
    out.add('"');
    from = i + 1;
  }
  out.add(v.sliced(from));
  out.add('"');
}

void printCsv(const TResultSet &rs) {
  RawOut out;
  for (int c = 0; c < rs.columnCount(); ++c) {
    if (c) out.add(',');
    addCsvField(out, QByteArrayView(rs.fields().at(c).Name.toUtf8()));
  }
  if (rs.columnCount()) out.add("\r\n", 2);
  for (qint64 r = 0; r < rs.rowCount(); ++r) {
    rs.forEachCell(r, [&](int c, const char *data, qsizetype size, TStorage storage) {
      if (c) out.add(',');
      if (storage == TStorage::Blob)
        out.add(QByteArrayView(QByteArray(data, size).toHex().toUpper()));
      else
        addCsvField(out, QByteArrayView(data, size));
    });
    out.add("\r\n", 2);
  }
}

void printTable(const TResultSet &rs) {
  if (rs.columnCount() == 0) return;
  QList<qint64> widths;
  for (const TField &f : rs.fields()) widths << f.Name.size();
  for (qint64 r = 0; r < rs.rowCount(); ++r)
    rs.forEachCell(r, [&](int c, const char *data, qsizetype size, TStorage storage) {
      widths[c] = qMax(widths[c], storage == TStorage::Blob ? 2 * qint64(size) : utf16Length(data, size));
    });
  RawOut out;
  const std::string pad(size_t(*std::max_element(widths.begin(), widths.end())) + 2, ' ');
  auto cell = [&](QByteArrayView v, qint64 chars, int c) {
    out.add(v);
    if (c + 1 < rs.columnCount()) out.add(pad.data(), size_t(widths[c] - chars + 2));
  };
  for (int c = 0; c < rs.columnCount(); ++c) {
    const QByteArray name = rs.fields().at(c).Name.toUtf8();
    cell(QByteArrayView(name), rs.fields().at(c).Name.size(), c);
  }
  out.add('\n');
  for (int c = 0; c < rs.columnCount(); ++c) {
    const std::string dashes(size_t(widths[c]), '-');
    cell(QByteArrayView(dashes.data(), qsizetype(dashes.size())), widths[c], c);
  }
  out.add('\n');
  for (qint64 r = 0; r < rs.rowCount(); ++r) {
    rs.forEachCell(r, [&](int c, const char *data, qsizetype size, TStorage storage) {
      if (storage == TStorage::Blob) {
        const QByteArray hex = QByteArray(data, size).toHex().toUpper();
        cell(QByteArrayView(hex), hex.size(), c);
      } else {
        cell(QByteArrayView(data, size), utf16Length(data, size), c);
      }
    });
    out.add('\n');
  }
}

QJsonValue jsonCell(const TResultSet &rs, qint64 r, int c) {
  if (rs.storage(r, c) == TStorage::Blob) return QJsonValue(rs.text(r, c));
  const QVariant v = rs.value(r, c);
  if (!v.isValid() || v.isNull()) return QJsonValue(QJsonValue::Null);
  if (v.typeId() == QMetaType::LongLong) return QJsonValue(v.toLongLong());
  if (v.typeId() == QMetaType::Double) return QJsonValue(v.toDouble());
  return QJsonValue(v.toString());
}

QJsonArray jsonStrings(const QStringList &list) {
  QJsonArray a;
  for (const QString &s : list) a.append(s);
  return a;
}

QJsonArray jsonTree(const QList<TTreeNode> &nodes) {
  QJsonArray a;
  for (const TTreeNode &n : nodes)
    a.append(QJsonObject{{QStringLiteral("Text"), n.Text},
                         {QStringLiteral("Shape"), nodeShapeName(n.Shape)},
                         {QStringLiteral("Children"), jsonTree(n.Children)}});
  return a;
}

QByteArray compact(const QJsonValue &v) {
  if (v.isArray()) return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
  if (v.isObject()) return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
  // A lone value: wrap it in an array and unwrap the text.
  const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
  return a.mid(1, a.size() - 2);
}

// The document is written piece by piece, each piece by QJsonDocument, so
// that the rows never exist twice in memory.
void printJson(const TFQuery &w, const QStringList &plan, const QList<TTreeNode> &tree) {
  const TResultSet &rs = w.RQuery;
  RawOut out;
  out.literal("{\"messages\":");
  out.add(QByteArrayView(compact(jsonStrings(w.ErrorList))));
  QJsonArray columns;
  for (const TField &f : rs.fields())
    columns.append(QJsonObject{{QStringLiteral("Name"), f.Name},
                               {QStringLiteral("DataType"), DataTypeToStr(f.DataType)},
                               {QStringLiteral("Size"), f.Size}});
  out.literal(",\"columns\":");
  out.add(QByteArrayView(compact(columns)));
  out.literal(",\"rows\":[");
  for (qint64 r = 0; r < rs.rowCount(); ++r) {
    if (r) out.add(',');
    QJsonArray row;
    for (int c = 0; c < rs.columnCount(); ++c) row.append(jsonCell(rs, r, c));
    out.add(QByteArrayView(compact(row)));
  }
  out.literal("],\"labels\":");
  out.add(QByteArrayView(compact(QJsonObject{{QStringLiteral("LLignes"), w.LLignes},
                                             {QStringLiteral("LColonnes"), w.LColonnes},
                                             {QStringLiteral("LTemps"), w.LTemps},
                                             {QStringLiteral("LSize"), w.LSize}})));
  out.literal(",\"details\":");
  out.add(QByteArrayView(compact(jsonStrings(w.MDetail))));
  out.literal(",\"tree\":");
  out.add(QByteArrayView(compact(jsonTree(tree))));
  out.literal(",\"plan\":");
  out.add(QByteArrayView(compact(jsonStrings(plan))));
  out.literal("}\n");
}

QStringList labelLines(const TFQuery &w) {
  QStringList lines;
  for (const QString &l : {w.LLignes, w.LColonnes, w.LTemps, w.LSize})
    if (!l.isEmpty()) lines << l;
  return lines;
}

void printTreeText(const QList<TTreeNode> &nodes, int depth, QTextStream &out) {
  for (const TTreeNode &n : nodes) {
    QString text = n.Text;
    text.replace(QChar(0x000D), QLatin1String(" | "));
    out << QString(depth * 2, QLatin1Char(' ')) << text << "  [" << nodeShapeName(n.Shape) << "]\n";
    printTreeText(n.Children, depth + 1, out);
  }
}

int checkCommand(const CliArgs &args) {
  if (args.Positional.size() != 2) return usageError(QStringLiteral("Usage: zelqa-cli check PROJECT.rap QUERY.raq"));
  QString text;
  if (int rc = readTextFile(args.Positional.at(1), text)) return rc;
  if (int rc = openProjectFile(args.Positional.at(0))) return rc;
  int status = ExitOk;
  TFQueryAlgebra w;
  w.Title = QFileInfo(args.Positional.at(1)).completeBaseName();
  if (!connectWorkspace(w, args.Positional.at(0), status)) return status;
  loadEditor(w, text);
  InterruptOnSigint guard;
  clearInterrupt();
  const bool ok = w.Compiler();
  for (const QString &m : w.ErrorList) cliOut() << m << '\n';
  cliOut().flush();
  return ok && w.ErrorList.isEmpty() ? ExitOk : ExitFailed;
}

int runCommand(const CliArgs &args) {
  static const QString usage =
      QStringLiteral("Usage: zelqa-cli run PROJECT.rap FILE.raq|FILE.sql|- [--kind algebra|sql] [--format table|csv|json] [--seed N]");
  if (args.Positional.size() != 2) return usageError(usage);
  const QString projectPath = args.Positional.at(0), queryPath = args.Positional.at(1);

  Kind kind = Kind::Algebra;
  const QString kindOption = args.option(QStringLiteral("kind")).toLower();
  const QString suffix = QFileInfo(queryPath).suffix().toLower();
  if (kindOption == QLatin1String("algebra"))
    kind = Kind::Algebra;
  else if (kindOption == QLatin1String("sql"))
    kind = Kind::Sql;
  else if (!kindOption.isEmpty())
    return usageError(QStringLiteral("--kind must be algebra or sql"));
  else if (suffix == QLatin1String("raq"))
    kind = Kind::Algebra;
  else if (suffix == QLatin1String("sql"))
    kind = Kind::Sql;
  else
    return usageError(QStringLiteral("Cannot tell the kind of \"%1\": name a .raq or .sql file, or give --kind algebra|sql").arg(queryPath));

  const QString format = args.option(QStringLiteral("format"), QStringLiteral("table")).toLower();
  if (format != QLatin1String("table") && format != QLatin1String("csv") && format != QLatin1String("json"))
    return usageError(QStringLiteral("--format must be table, csv or json"));
  if (int rc = applySeedOption(args)) return rc;

  QString text;
  if (int rc = readTextFile(queryPath, text)) return rc;
  if (int rc = openProjectFile(projectPath)) return rc;
  int status = ExitOk;

  std::unique_ptr<TFQuery> w;
  TFQueryAlgebra *algebra = nullptr;
  TFQuerySQL *sql = nullptr;
  if (kind == Kind::Algebra)
    w.reset(algebra = new TFQueryAlgebra);
  else
    w.reset(sql = new TFQuerySQL);
  w->Title = queryPath == QLatin1String("-") ? QStringLiteral("stdin") : QFileInfo(queryPath).completeBaseName();
  if (!connectWorkspace(*w, projectPath, status)) return status;
  loadEditor(*w, text);
  {
    InterruptOnSigint guard;
    w->Executer();
  }
  const QStringList plan = sql ? sql->PlanLines : QStringList();
  const QList<TTreeNode> tree = algebra ? algebra->Plan : QList<TTreeNode>();
  // The connection closes with the command, which rolls an open transaction
  // back: whatever the messages said, none of it was kept.
  const bool transactionLeftOpen = w->connection().isOpen() && sqlite3_get_autocommit(w->connection().handle()) == 0;
  if (transactionLeftOpen) {
    try {
      w->connection().exec(QStringLiteral("ROLLBACK"));
    } catch (const ZelqaError &) {
    }
    cliErr() << "The transaction was still open at the end and was rolled back: nothing of it was kept" << Qt::endl;
  }
  const bool failed = !w->ErrorList.isEmpty() || transactionLeftOpen;

  if (format == QLatin1String("json")) {
    printJson(*w, plan, tree);
    return failed ? ExitFailed : ExitOk;
  }
  for (const QString &m : w->ErrorList) cliErr() << m << '\n';
  cliErr().flush();
  if (format == QLatin1String("csv")) {
    // stdout stays a CSV file; the figures and details go to stderr.
    if (w->RQueryOpen) printCsv(w->RQuery);
    QTextStream &err = cliErr();
    for (const QString &l : labelLines(*w)) err << l << '\n';
    for (const QString &l : w->MDetail) err << l << '\n';
    err.flush();
    return failed ? ExitFailed : ExitOk;
  }
  if (w->RQueryOpen) printTable(w->RQuery);
  QTextStream &out = cliOut();
  const QStringList labels = labelLines(*w);
  if (!labels.isEmpty()) out << '\n' << labels.join(QLatin1String("    ")) << '\n';
  if (!w->MDetail.isEmpty()) {
    out << '\n';
    for (const QString &l : w->MDetail) out << l << '\n';
  }
  if (!tree.isEmpty()) {
    out << "\nAlgebraic Tree\n";
    printTreeText(tree, 0, out);
  }
  out.flush();
  return failed ? ExitFailed : ExitOk;
}
}  // namespace

QList<CliCommand> workspaceCommands() {
  return {
      {QStringLiteral("check"), QStringLiteral("check PROJECT.rap QUERY.raq"),
       QStringLiteral("compile an algebraic query as its tab does; prints each message, nothing on success"),
       {},
       {},
       checkCommand},
      {QStringLiteral("run"),
       QStringLiteral("run PROJECT.rap FILE.raq|FILE.sql|- [--kind algebra|sql] [--format table|csv|json] [--seed N]"),
       QStringLiteral("execute a query as its tab does: rows, figures, details (for SQL the messages and the plan)"),
       {QStringLiteral("format"), QStringLiteral("seed"), QStringLiteral("kind")},
       {},
       runCommand},
  };
}
