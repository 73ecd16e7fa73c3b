/*
 * Writes the outcome of a query as CSV, JSON or an aligned text table. Rows either stream through
 * begin() and row(), or arrive held in the outcome given to finish(), which replays them through
 * the same two methods for CSV and JSON and lays them out as a table otherwise. finish() comes
 * last, because it also closes the JSON document that begin() opened. Two buffers lead to stdout,
 * the bytes of TRawOut and the text of cliOut(), so each is flushed before the other is used;
 * otherwise their output would change places.
 */
#include "ResultWriter.h"

#include "Cli.h"

#include "core/Csv.h"

#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

// Rows go through one byte buffer written to stdout in large pieces. A
// writer of a row asks for room for the most the row can take and writes
// into it directly: no call per byte, no string growing per cell.
class TRawOut {
 public:
  // Text already waiting in cliOut() must reach stdout before the first bytes of this buffer.
  TRawOut() : Buffer(new char[Capacity]) { cliOut().flush(); }
  ~TRawOut() { flush(); }
  // Room for n more bytes at the returned place; commit() says where they end.
  char *reserve(size_t n) {
    // Flushing first empties the buffer, so it can be replaced by a larger one without copying
    // anything. The returned pointer is good only until the next reserve() or flush().
    if (Size + n > Capacity) {
      flush();
      if (n > Capacity) {
        Capacity = n;
        Buffer.reset(new char[Capacity]);
      }
    }
    return Buffer.get() + Size;
  }
  void commit(const char *end) {
    // The end must lie in the buffer that the last reserve() returned, and no further than the
    // room asked for.
    Size = size_t(end - Buffer.get());
    if (Size >= FlushAt) flush();
  }
  void add(const char *data, size_t n) {
    char *p = reserve(n);
    if (n) std::memcpy(p, data, n);
    commit(p + n);
  }
  void add(QByteArrayView v) { add(v.data(), size_t(v.size())); }
  void literal(const char *text) { add(text, std::strlen(text)); }
  void add(char c) {
    char *p = reserve(1);
    *p = c;
    commit(p + 1);
  }
  void csv(QByteArrayView v) {
    // The worst case is a field made only of quotes: each is doubled and two more enclose the
    // field, so 3 bytes can need 8.
    char *p = reserve(2 * size_t(v.size()) + 2);
    commit(writeCsvField(p, v.data(), size_t(v.size())));
  }
  void flush() {
    // The fflush after it matters as well: bytes left in stdio's own buffer could come out after
    // text written by another route.
    if (Size) std::fwrite(Buffer.get(), 1, Size, stdout);
    Size = 0;
    std::fflush(stdout);
  }

 private:
  // After a commit fewer than 65536 bytes remain, so in the initial buffer of 131072 a request of
  // up to 65537 bytes fits without an early flush.
  static constexpr size_t FlushAt = 1 << 16;
  // Must stay declared above Buffer. Members are initialised in the order of declaration, and the
  // constructor reads this value to size the allocation.
  size_t Capacity = 1 << 17;
  std::unique_ptr<char[]> Buffer;
  size_t Size = 0;
};

// A BLOB's bytes in upper-case hexadecimal at `out` (2 * size bytes).
char *writeHex(char *out, const char *data, qsizetype size) {
  static const char digits[] = "0123456789ABCDEF";
  for (qsizetype i = 0; i < size; ++i) {
    // Plain char may be signed; without the cast a byte from 0x80 up could give a negative index
    // into digits. Byte 0x4A becomes "4A".
    const auto b = static_cast<unsigned char>(data[i]);
    *out++ = digits[b >> 4];
    *out++ = digits[b & 15];
  }
  return out;
}

namespace {

using RawOut = TRawOut;

// Goes over the rows twice: once to find each column's widest cell, once to print. That is why a
// table needs the whole result held and cannot stream.
void printTable(const TResultSet &rs) {
  // Besides having nothing to print, a result without columns would make max_element below read
  // the end of an empty list.
  if (rs.columnCount() == 0) return;
  QList<qint64> widths;
  for (const TField &f : rs.fields()) widths << f.Name.size();
  for (qint64 r = 0; r < rs.rowCount(); ++r)
    rs.forEachCell(r, [&](int c, const char *data, qsizetype size, TStorage storage) {
      // Widths count UTF-16 units, like QString::size() for the names, and not UTF-8 bytes; a BLOB
      // takes two hexadecimal digits per byte.
      widths[c] = qMax(widths[c], storage == TStorage::Blob ? 2 * qint64(size) : utf16Length(data, size));
    });
  RawOut out;
  // One run of blanks long enough for the widest column; each cell borrows the part it needs.
  const std::string pad(size_t(*std::max_element(widths.begin(), widths.end())) + 2, ' ');
  auto cell = [&](QByteArrayView v, qint64 chars, int c) {
    out.add(v);
    // A cell of 3 characters in a column of width 5 is followed by 4 blanks, 2 to fill it and 2 as
    // the gap. The last column gets none, so lines do not end in padding.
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
  // Bytes that need no change are not copied one by one: from marks the start of the pending run,
  // which is written in one piece when an escape or the end is reached.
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
      // The length is tested before the continuation bytes are read, so a sequence cut off by the
      // end of the text is not read past it.
      bool valid = len > 0 && i + len <= n;
      for (int k = 1; valid && k < len; ++k) valid = (p[i + k] & 0xC0) == 0x80;
      if (valid && len == 3) {
        const unsigned cp = (c & 0x0F) << 12 | (p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F);
        // Refuses overlong forms and surrogates: E0 80 80 decodes to 0, below 0x800, and ED A0 80
        // decodes to 0xD800.
        valid = cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF);
      } else if (valid && len == 4) {
        const unsigned cp = (c & 0x07) << 18 | (p[i + 1] & 0x3F) << 12 | (p[i + 2] & 0x3F) << 6 | (p[i + 3] & 0x3F);
        // The same for four bytes: F0 80 80 80 is overlong, and F4 90 80 80 gives 0x110000, just
        // past the last code point.
        valid = cp >= 0x10000 && cp <= 0x10FFFF;
      }
      if (valid) {
        i += len;
        continue;
      }
      flushPlain(i);
      out.literal("\xEF\xBF\xBD");
      // Only one byte is skipped, so the bytes after a bad one are examined afresh and may start a
      // valid sequence.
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
  // Looks only at the first character after an optional minus, which is enough to tell "-2.5" from
  // "-Inf". A lone "-" is no number.
  const char first = v.at(0) == '-' && v.size() > 1 ? v.at(1) : v.at(0);
  return first >= '0' && first <= '9';
}

void addJsonCell(RawOut &out, const TCell &cell) {
  const QByteArrayView bytes(cell.Data, cell.Size);
  switch (cell.Storage) {
    case TStorage::Null: out.literal("null"); break;
    case TStorage::Integer: out.add(bytes); break;
    case TStorage::Float:
      // JSON has no way to write an infinity, so such a real becomes null.
      if (isJsonNumber(bytes))
        out.add(bytes);
      else
        out.literal("null");
      break;
    case TStorage::Text: addJsonString(out, bytes); break;
    case TStorage::Blob: {
      // Hexadecimal text in quotes, so a BLOB holding 0x4A reads "4A" and looks the same as a text
      // cell with that content.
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

// Calls itself for the children, so the nesting of the JSON follows the tree; a leaf ends the
// descent with an empty array.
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


void addJsonMessages(RawOut &out, const QList<TMessage> &messages) {
  out.add('[');
  for (int i = 0; i < messages.size(); ++i) {
    const TMessage &m = messages.at(i);
    if (i) out.add(',');
    out.literal("{\"row\":");
    // Rows count from 1; zero or less means that the message belongs to no row.
    if (m.Row > 0)
      out.literal(std::to_string(m.Row).c_str());
    else
      out.literal("null");
    // Columns counted from 1, the last one included, as a user reads them.
    out.literal(",\"range\":");
    if (m.Range.isValid()) {
      out.literal("{\"from\":");
      // From counts from 0 and To is one past the end, so only From is shifted: From 4 and To 9
      // are shown as 5 to 9.
      out.literal(std::to_string(m.Range.From + 1).c_str());
      out.literal(",\"to\":");
      out.literal(std::to_string(m.Range.To).c_str());
      out.add('}');
    } else {
      out.literal("null");
    }
    out.literal(",\"kind\":");
    addJsonString(out, messageKindName(m.Kind));
    out.literal(",\"text\":");
    addJsonString(out, m.Text);
    out.add('}');
  }
  out.add(']');
}

// Empty labels are dropped, so neither the joined line of the table nor the lines on stderr show
// gaps.
QStringList labelLines(const TRunOutcome &o) {
  QStringList lines;
  for (const QString &l : {o.LLignes, o.LColonnes, o.LTemps, o.LSize})
    if (!l.isEmpty()) lines << l;
  return lines;
}

void printTreeText(const QList<TTreeNode> &nodes, int depth, QTextStream &out) {
  for (const TTreeNode &n : nodes) {
    QString text = n.Text;
    // A node's text can hold several lines parted by carriage returns; joining them keeps one node
    // on one output line.
    text.replace(QChar(0x000D), QLatin1String(" | "));
    out << QString(depth * 2, QLatin1Char(' ')) << text << "  [" << nodeShapeName(n.Shape) << "]\n";
    printTreeText(n.Children, depth + 1, out);
  }
}

}  // namespace

TOutputFormat outputFormat(const QString &name) {
  if (name == QLatin1String("csv")) return TOutputFormat::Csv;
  if (name == QLatin1String("json")) return TOutputFormat::Json;
  // Any other name, an empty one included, falls back to the table.
  return TOutputFormat::Table;
}

TResultWriter::TResultWriter(TOutputFormat format) : Format(format), Out(std::make_unique<TRawOut>()) {}

// Defined here because unique_ptr needs the complete TRawOut to delete it, and that type is
// defined in this file.
TResultWriter::~TResultWriter() = default;

// Opens the output: for JSON the columns and the start of the rows array, which finish() closes,
// and otherwise a CSV header line. Setting Begun tells writeHeldRows() that the rows have
// streamed.
void TResultWriter::begin(const QList<TField> &fields) {
  Begun = true;
  if (Format == TOutputFormat::Json) {
    Out->literal("{\"columns\":[");
    for (int c = 0; c < fields.size(); ++c) {
      if (c) Out->add(',');
      Out->literal("{\"Name\":");
      addJsonString(*Out, fields.at(c).Name);
      Out->literal(",\"DataType\":");
      addJsonString(*Out, DataTypeToStr(fields.at(c).DataType));
      Out->literal(",\"Size\":");
      Out->literal(std::to_string(fields.at(c).Size).c_str());
      Out->add('}');
    }
    Out->literal("],\"rows\":[");
    return;
  }
  for (int c = 0; c < fields.size(); ++c) {
    if (c) Out->add(',');
    const QByteArray name = fields.at(c).Name.toUtf8();
    Out->csv(QByteArrayView(name));
  }
  // Without columns not even a line end is written, so the CSV output stays empty.
  if (!fields.isEmpty()) Out->add("\r\n", 2);
}

void TResultWriter::row(const TCell *cells, int count) {
  if (Format == TOutputFormat::Json) {
    // Rows counts across calls, so each row but the first is preceded by a comma.
    if (Rows++) Out->add(',');
    Out->add('[');
    for (int c = 0; c < count; ++c) {
      if (c) Out->add(',');
      addJsonCell(*Out, cells[c]);
    }
    Out->add(']');
    return;
  }
  // An upper bound for the whole line: commas and CRLF need at most count + 2 bytes, and a cell at
  // most twice its size plus two quotes. Cells of 3 and 5 bytes reserve 4 + 8 + 12 = 24. The loop
  // below writes without further checks and relies on this.
  size_t most = size_t(count) + 2;
  for (int c = 0; c < count; ++c) most += 2 * size_t(cells[c].Size) + 2;
  char *p = Out->reserve(most);
  for (int c = 0; c < count; ++c) {
    if (c) *p++ = ',';
    const TCell &cell = cells[c];
    switch (cell.Storage) {
      // NULL leaves the field empty.
      case TStorage::Null: break;
      // SQLite's text of a number holds no comma, quote or line break.
      case TStorage::Integer:
      case TStorage::Float:
        std::memcpy(p, cell.Data, size_t(cell.Size));
        p += cell.Size;
        break;
      case TStorage::Blob: p = writeHex(p, cell.Data, cell.Size); break;
      case TStorage::Text: p = writeCsvField(p, cell.Data, size_t(cell.Size)); break;
    }
  }
  *p++ = '\r';
  *p++ = '\n';
  Out->commit(p);
}

void TResultWriter::writeHeldRows(const TResultSet *result) {
  // A result that the tab had to hold (a query that is not the last statement
  // of an SQL text) is written as if it had streamed; no result gives no columns.
  if (Begun) return;
  begin(result ? result->fields() : QList<TField>());
  // For JSON, begin() has already opened the rows array, so finish() can close it even without a
  // result.
  if (!result) return;
  std::vector<TCell> cells(size_t(result->columnCount()));
  // A number's text lives only during its call: each column keeps its own.
  std::vector<char> numbers(size_t(result->columnCount()) * NumberTextMax);
  for (qint64 r = 0; r < result->rowCount(); ++r) {
    result->forEachCell(r, [&](int c, const char *data, qsizetype size, TStorage storage) {
      if (storage == TStorage::Integer || storage == TStorage::Float) {
        // Every column owns NumberTextMax bytes, so column 2 starts at twice that offset. A
        // number's text must not be longer than its slot.
        char *slot = numbers.data() + size_t(c) * NumberTextMax;
        std::memcpy(slot, data, size_t(size));
        data = slot;
      }
      cells[size_t(c)] = TCell{data, size, storage};
    });
    row(cells.data(), result->columnCount());
  }
}

void TResultWriter::finish(const TRunOutcome &o) {
  // Streamed rows leave the buffer before messages go to stderr or a table is printed through
  // another buffer.
  Out->flush();
  if (Format == TOutputFormat::Json) {
    writeHeldRows(o.Result);
    Out->literal("],\"messages\":");
    addJsonMessages(*Out, o.Messages);
    Out->literal(",\"labels\":{\"LLignes\":");
    addJsonString(*Out, o.LLignes);
    Out->literal(",\"LColonnes\":");
    addJsonString(*Out, o.LColonnes);
    Out->literal(",\"LTemps\":");
    addJsonString(*Out, o.LTemps);
    Out->literal(",\"LSize\":");
    addJsonString(*Out, o.LSize);
    Out->literal("},\"details\":");
    addJsonStrings(*Out, o.Details);
    Out->literal(",\"tree\":");
    addJsonTree(*Out, o.Tree);
    Out->literal(",\"plan\":");
    addJsonStrings(*Out, o.Plan);
    Out->literal("}\n");
    Out->flush();
    return;
  }
  QTextStream &err = cliErr();
  // A note says again what the details say (each statement's outcome);
  // only the JSON document, which keeps every record, carries it.
  for (const TMessage &m : o.Messages)
    if (m.Kind != TMessageKind::Note) err << m.Text << '\n';
  err.flush();
  if (Format == TOutputFormat::Csv) {
    // stdout stays a CSV file; the figures and details go to stderr.
    writeHeldRows(o.Result);
    Out->flush();
    for (const QString &l : labelLines(o)) err << l << '\n';
    for (const QString &l : o.Details) err << l << '\n';
    err.flush();
    return;
  }
  // printTable uses a TRawOut of its own, whose destructor flushes it on return, so the labels
  // written to cliOut() below follow the rows.
  if (o.Result) printTable(*o.Result);
  QTextStream &out = cliOut();
  const QStringList labels = labelLines(o);
  if (!labels.isEmpty()) out << '\n' << labels.join(QLatin1String("    ")) << '\n';
  if (!o.Details.isEmpty()) {
    out << '\n';
    for (const QString &l : o.Details) out << l << '\n';
  }
  if (!o.Tree.isEmpty()) {
    out << "\nAlgebraic Tree\n";
    printTreeText(o.Tree, 0, out);
  }
  out.flush();
}

// For messages without a result: JSON is an object with the one key "messages". The text form goes
// to stdout and, unlike finish(), includes the notes.
void TResultWriter::writeMessages(const QList<TMessage> &messages, TOutputFormat format) {
  if (format == TOutputFormat::Json) {
    RawOut out;
    out.literal("{\"messages\":");
    addJsonMessages(out, messages);
    out.literal("}\n");
    // The local buffer is flushed by its destructor as the function returns.
    return;
  }
  QTextStream &out = cliOut();
  for (const TMessage &m : messages) out << m.Text << '\n';
  out.flush();
}
