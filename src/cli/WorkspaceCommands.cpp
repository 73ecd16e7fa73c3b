// check and run: the query tabs' Compile and Execute on a project, printed.
// Rows are written straight from the result set as UTF-8, so a run of a
// million rows costs little more memory than the result itself.

#include "Cli.h"

#include "core/ZelqaError.h"
#include "workspace/AlgebraWorkspace.h"
#include "workspace/GradedQuery.h"
#include "workspace/SqlWorkspace.h"
#include "workspace/StatementRunner.h"

#include "project/Sqlite.h"

#include <QFileInfo>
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

// --- JSON, written directly: no JSON object per row, no number parsed back
// from its text. SQLite's own text of an integer or a real is a JSON number.
void addJsonString(RawOut &out, QByteArrayView v) {
  static const char hex[] = "0123456789abcdef";
  out.add('"');
  const auto *p = reinterpret_cast<const unsigned char *>(v.data());
  const qsizetype n = v.size();
  qsizetype from = 0, i = 0;
  auto flushPlain = [&](qsizetype to) {
    if (to > from) out.add(v.data() + from, size_t(to - from));
  };
  while (i < n) {
    const unsigned char c = p[i];
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      // A valid UTF-8 sequence passes as it is; anything else becomes U+FFFD,
      // as reading the text into a string would have made it.
      int len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
      bool valid = len > 0 && i + len <= n;
      for (int k = 1; valid && k < len; ++k) valid = (p[i + k] & 0xC0) == 0x80;
      if (valid && len == 3) {
        const unsigned cp = (c & 0x0F) << 12 | (p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F);
        valid = cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF);
      } else if (valid && len == 4) {
        const unsigned cp = (c & 0x07) << 18 | (p[i + 1] & 0x3F) << 12 | (p[i + 2] & 0x3F) << 6 | (p[i + 3] & 0x3F);
        valid = cp >= 0x10000 && cp <= 0x10FFFF;
      }
      if (valid) {
        i += len;
        continue;
      }
      flushPlain(i);
      out.literal("\xEF\xBF\xBD");
      from = ++i;
      continue;
    }
    flushPlain(i);
    switch (c) {
      case '"': out.literal("\\\""); break;
      case '\\': out.literal("\\\\"); break;
      case '\n': out.literal("\\n"); break;
      case '\r': out.literal("\\r"); break;
      case '\t': out.literal("\\t"); break;
      case '\b': out.literal("\\b"); break;
      case '\f': out.literal("\\f"); break;
      default: {
        const char e[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
        out.add(e, sizeof e);
      }
    }
    from = ++i;
  }
  flushPlain(n);
  out.add('"');
}

void addJsonString(RawOut &out, const QString &s) {
  const QByteArray utf8 = s.toUtf8();
  addJsonString(out, QByteArrayView(utf8));
}

bool isJsonNumber(QByteArrayView v) {
  // SQLite writes a real as %!.15g ("1.0", "2.5e+20"); infinities as "Inf".
  if (v.isEmpty()) return false;
  const char first = v.at(0) == '-' && v.size() > 1 ? v.at(1) : v.at(0);
  return first >= '0' && first <= '9';
}

void addJsonCell(RawOut &out, const TCell &cell) {
  const QByteArrayView bytes(cell.Data, cell.Size);
  switch (cell.Storage) {
    case TStorage::Null: out.literal("null"); break;
    case TStorage::Integer: out.add(bytes); break;
    case TStorage::Float:
      if (isJsonNumber(bytes))
        out.add(bytes);
      else
        out.literal("null");
      break;
    case TStorage::Text: addJsonString(out, bytes); break;
    case TStorage::Blob: {
      const QByteArray hex = bytes.toByteArray().toHex().toUpper();
      addJsonString(out, QByteArrayView(hex));
    }
  }
}

void addJsonStrings(RawOut &out, const QStringList &list) {
  out.add('[');
  for (int i = 0; i < list.size(); ++i) {
    if (i) out.add(',');
    addJsonString(out, list.at(i));
  }
  out.add(']');
}

void addJsonTree(RawOut &out, const QList<TTreeNode> &nodes) {
  out.add('[');
  for (int i = 0; i < nodes.size(); ++i) {
    if (i) out.add(',');
    out.literal("{\"Text\":");
    addJsonString(out, nodes.at(i).Text);
    out.literal(",\"Shape\":");
    addJsonString(out, nodeShapeName(nodes.at(i).Shape));
    out.literal(",\"Children\":");
    addJsonTree(out, nodes.at(i).Children);
    out.add('}');
  }
  out.add(']');
}

// A cell of a held result, as a sink would see it.
TCell heldCell(const char *data, qsizetype size, TStorage storage) { return TCell{data, size, storage}; }

// The result's rows in CSV or JSON, written as the statement yields them so
// that memory does not grow with the row count. A result that the tab had to
// hold (a query that is not the last statement of an SQL text) is written
// from the result set the same way.
class ResultWriter : public TRowSink {
 public:
  explicit ResultWriter(bool json) : Json(json) {}

  void begin(const QList<TField> &fields) override {
    Begun = true;
    Columns = int(fields.size());
    if (Json) {
      Out.literal("{\"columns\":[");
      for (int c = 0; c < fields.size(); ++c) {
        if (c) Out.add(',');
        Out.literal("{\"Name\":");
        addJsonString(Out, fields.at(c).Name);
        Out.literal(",\"DataType\":");
        addJsonString(Out, DataTypeToStr(fields.at(c).DataType));
        Out.literal(",\"Size\":");
        Out.literal(std::to_string(fields.at(c).Size).c_str());
        Out.add('}');
      }
      Out.literal("],\"rows\":[");
      return;
    }
    for (int c = 0; c < fields.size(); ++c) {
      if (c) Out.add(',');
      const QByteArray name = fields.at(c).Name.toUtf8();
      addCsvField(Out, QByteArrayView(name));
    }
    if (!fields.isEmpty()) Out.add("\r\n", 2);
  }

  void row(const TCell *cells, int count) override {
    if (Json) {
      if (Rows++) Out.add(',');
      Out.add('[');
      for (int c = 0; c < count; ++c) {
        if (c) Out.add(',');
        addJsonCell(Out, cells[c]);
      }
      Out.add(']');
      return;
    }
    for (int c = 0; c < count; ++c) {
      if (c) Out.add(',');
      if (cells[c].Storage == TStorage::Blob)
        Out.add(QByteArrayView(QByteArray(cells[c].Data, cells[c].Size).toHex().toUpper()));
      else
        addCsvField(Out, QByteArrayView(cells[c].Data, cells[c].Size));
    }
    Out.add("\r\n", 2);
  }

  // After the run: the rows of a held result, or an empty one.
  void finish(const TFQuery &w) {
    if (Begun) return;
    const TResultSet &rs = w.RQuery;
    begin(w.RQueryOpen ? rs.fields() : QList<TField>());
    if (!w.RQueryOpen) return;
    std::vector<TCell> cells(size_t(rs.columnCount()));
    for (qint64 r = 0; r < rs.rowCount(); ++r) {
      rs.forEachCell(r, [&](int c, const char *data, qsizetype size, TStorage storage) {
        cells[size_t(c)] = heldCell(data, size, storage);
      });
      row(cells.data(), rs.columnCount());
    }
  }

  // The rest of the JSON document: messages, figures, details, tree, plan.
  void finishJson(const TFQuery &w, const QStringList &plan, const QList<TTreeNode> &tree) {
    finish(w);
    Out.literal("],\"messages\":");
    addJsonStrings(Out, w.ErrorList);
    Out.literal(",\"labels\":{\"LLignes\":");
    addJsonString(Out, w.LLignes);
    Out.literal(",\"LColonnes\":");
    addJsonString(Out, w.LColonnes);
    Out.literal(",\"LTemps\":");
    addJsonString(Out, w.LTemps);
    Out.literal(",\"LSize\":");
    addJsonString(Out, w.LSize);
    Out.literal("},\"details\":");
    addJsonStrings(Out, w.MDetail);
    Out.literal(",\"tree\":");
    addJsonTree(Out, tree);
    Out.literal(",\"plan\":");
    addJsonStrings(Out, plan);
    Out.literal("}\n");
    Out.flush();
  }

  void flush() { Out.flush(); }

 private:
  bool Json;
  bool Begun = false;
  int Columns = 0;
  qint64 Rows = 0;
  RawOut Out;
};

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
  if (args.Positional.size() != 2) return args.usage();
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
  // CSV and JSON are written while the statement runs; a table needs every
  // row first, for its column widths.
  std::unique_ptr<ResultWriter> writer;
  if (format != QLatin1String("table")) {
    writer = std::make_unique<ResultWriter>(format == QLatin1String("json"));
    w->ResultSink = writer.get();
  }
  {
    InterruptOnSigint guard;
    w->Executer();
  }
  if (writer) writer->flush();
  const QStringList plan = sql ? sql->PlanLines : QStringList();
  const QList<TTreeNode> tree = algebra ? algebra->Plan : QList<TTreeNode>();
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
  const bool failed = !w->ErrorList.isEmpty() || transactionLeftOpen;

  if (format == QLatin1String("json")) {
    writer->finishJson(*w, plan, tree);
    return failed ? ExitFailed : ExitOk;
  }
  for (const QString &m : w->ErrorList) cliErr() << m << '\n';
  cliErr().flush();
  if (format == QLatin1String("csv")) {
    // stdout stays a CSV file; the figures and details go to stderr.
    writer->finish(*w);
    writer->flush();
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
      {QStringLiteral("check"), QStringLiteral("PROJECT.rap QUERY.raq"),
       QStringLiteral("compile an algebraic query; prints each message, nothing on success"), {}, checkCommand,
       {{ExitFailed, QStringLiteral("the query has errors (each printed as \"Row N: ...\")")}}},
      {QStringLiteral("run"), QStringLiteral("PROJECT.rap FILE.raq|FILE.sql|-"),
       QStringLiteral("execute a query: rows, figures, details (for SQL the messages and the plan)"),
       {kindOption(), formatOption({QStringLiteral("table"), QStringLiteral("csv"), QStringLiteral("json")}), seedOption()},
       runCommand},
  };
}
