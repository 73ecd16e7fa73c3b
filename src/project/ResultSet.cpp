/*
 * Copies the rows of a SQLite statement into packed memory blocks, or passes them to a sink, and
 * reads single cells back out. readFields must run first, since the column count shapes every row;
 * takeCell then fetches each value and adds it to the totals, and readRows measures the row,
 * reserves its room and writes it. Reading goes the other way: rowData finds the row, cellAt or
 * nextCell the cell's bytes, and the decoders its value. Each put function and its get function
 * share one byte layout, so a change to one needs the same change to the other.
 */
#include "ResultSet.h"
#include "Sqlite.h"

#include <QStringList>
#include <algorithm>
#include <cstring>
#include <sqlite3.h>

#include <new>

// The two loops count each byte by its own bits alone, so a character split between two blocks of
// eight, or between the last block and the tail, is still counted correctly.
qint64 utf16Length(const char *utf8, qint64 bytes) {
  // Every byte that is not a continuation byte starts one character; four-byte
  // sequences become surrogate pairs, two UTF-16 units. Eight bytes at a time,
  // as every text of a large result is counted while it is read.
  qint64 units = 0;
  qint64 i = 0;
  for (; i + 8 <= bytes; i += 8) {
    quint64 w = 0;
    std::memcpy(&w, utf8 + i, 8);
    const quint64 high = w & 0x8080808080808080ull;
    // No top bit set means eight ASCII bytes, hence eight units without further work.
    if (!high) {
      units += 8;
      continue;
    }
    // w << k brings bit 7 - k of every byte to its bit 7: a continuation
    // byte reads 10xxxxxx, the lead of four bytes 11110xxx.
    const quint64 continuation = high & ~(w << 1);
    // The shifts also push bits into the neighbouring byte, but only into its lowest places; the
    // mask in `high` keeps bit 7 alone, so they do no harm.
    const quint64 fourByteLead = high & (w << 1) & (w << 2) & (w << 3);
    // For "a", one four-byte character and "bcd", the eight bytes hold 3 continuation bytes and 1
    // four-byte lead: 8 - 3 + 1 = 6 units.
    units += 8 - __builtin_popcountll(continuation) + __builtin_popcountll(fourByteLead);
  }
  const auto *p = reinterpret_cast<const unsigned char *>(utf8);
  for (; i < bytes; ++i) {
    const unsigned char b = p[i];
    units += (b & 0xC0) != 0x80;
    // The lead of a four-byte sequence was counted once just above; this adds the second half of
    // its surrogate pair.
    units += b >= 0xF0;
  }
  return units;
}

namespace {
// Must agree with putVarint byte for byte, because readRows reserves the row by this size before
// writing it: 127 takes one byte, 128 takes two.
int varintSize(quint64 v) {
  int n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

// Seven bits a byte, lowest group first, the top bit saying that more follow: 300 becomes AC 02.
// Returns the place after the last byte written.
char *putVarint(char *p, quint64 v) {
  while (v >= 0x80) {
    *p++ = char(0x80 | (v & 0x7F));
    v >>= 7;
  }
  *p++ = char(v);
  return p;
}

// The end is found only by a byte with a clear top bit, so `p` must stand at the start of a varint
// that putVarint wrote. Returns the first byte after it.
const char *getVarint(const char *p, quint64 &v) {
  v = 0;
  int shift = 0;
  for (;;) {
    const auto b = static_cast<unsigned char>(*p++);
    v |= quint64(b & 0x7F) << shift;
    if (!(b & 0x80)) return p;
    shift += 7;
  }
}

// An integer keeps the fewest low bytes that sign-extend back to it: none
// for 0, one from -128 to 127, and so on.
int integerBytes(qint64 v) {
  // The value 128 needs two bytes, as the single byte 80 would read back as -128. Zero bytes is
  // compared with 0 directly, since a shift by all 64 bits is undefined.
  int n = 0;
  while (n < 8 && v != (n ? (qint64(quint64(v) << (64 - 8 * n)) >> (64 - 8 * n)) : 0)) ++n;
  return n;
}

// Lowest byte first; `n` comes from integerBytes, so the bytes dropped are mere copies of the
// sign.
char *putInteger(char *p, qint64 v, int n) {
  for (int i = 0; i < n; ++i) *p++ = char((quint64(v) >> (8 * i)) & 0xFF);
  return p;
}

qint64 getInteger(const char *p, qsizetype n) {
  // The general path would shift by 64 here, which is undefined.
  if (n == 0) return 0;
  quint64 u = 0;
  for (qsizetype i = 0; i < n; ++i) u |= quint64(static_cast<unsigned char>(p[i])) << (8 * i);
  const int unused = int(64 - 8 * n);
  // Moves the highest stored bit up to the sign bit, then shifts back down so that the sign fills
  // the rest: the one byte FE is shifted by 56 and returns as -2.
  return qint64(u << unused) >> unused;
}

// A real keeps the leading bytes of its IEEE bits: a short decimal such as
// 12.25 or a whole number has zero bytes at the end of its mantissa.
quint64 realBits(double v) {
  quint64 bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// The value 12.25 has the bits 4028800000000000, so three bytes are kept. 0.0 keeps none, while
// -0.0 keeps one, as its sign bit is set.
int realBytes(quint64 bits) {
  int n = 8;
  while (n > 0 && ((bits >> (8 * (8 - n))) & 0xFF) == 0) --n;
  return n;
}

// Highest byte first, the reverse of putInteger, because a real drops its bytes at the low end.
char *putReal(char *p, quint64 bits, int n) {
  for (int i = 0; i < n; ++i) *p++ = char((bits >> (56 - 8 * i)) & 0xFF);
  return p;
}

// Bytes that were left off stay zero in `bits`, which restores the exact value; no bytes at all
// give 0.0.
double getReal(const char *p, qsizetype n) {
  quint64 bits = 0;
  for (qsizetype i = 0; i < n; ++i) bits |= quint64(static_cast<unsigned char>(p[i])) << (56 - 8 * i);
  double v = 0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}
}  // namespace

char *TResultSet::reserveRow(qint64 bytes) {
  // Row offsets are 32-bit: a result beyond 4 GiB is refused rather than wrapped.
  if (quint64(Used) + quint64(bytes) >= 0xFFFFFFFFull)
    throw ZelqaError(QStringLiteral("The result is too large to be held in memory"), TErrorKind::Limit);
  // A block is replaced before it would outgrow its reserved capacity, so a row lies in one piece
  // and full blocks are left alone. A row larger than BlockBytes gets a block of its own size.
  if (Blocks.empty() || Blocks.back().size() + bytes > Blocks.back().capacity()) {
    QByteArray block;
    block.reserve(qsizetype(std::max<qint64>(BlockBytes, bytes)));
    Blocks.push_back(std::move(block));
    // `Used` counts row bytes only, not the room left over at the end of a block, so the starts of
    // blocks and rows share one unbroken numbering.
    BlockStarts.push_back(Used);
  }
  // Chunks of fixed size let the list of row starts grow without copying the starts already
  // recorded, and let rowData find an entry by division.
  if (RowStarts.empty() || RowStarts.back().size() == size_t(RowsPerChunk)) {
    RowStarts.emplace_back();
    RowStarts.back().reserve(RowsPerChunk);
  }
  RowStarts.back().push_back(quint32(Used));
  QByteArray &block = Blocks.back();
  const qsizetype at = block.size();
  // The added bytes are not initialised; the caller has to fill all it asked for.
  block.resize(at + qsizetype(bytes));
  Used += bytes;
  return block.data() + at;
}

// `row` must lie within the rows held, as nothing is checked here. Row 70000 is entry 4464 of
// chunk 1.
const char *TResultSet::rowData(qint64 row) const {
  const qint64 start = RowStarts[size_t(row / RowsPerChunk)][size_t(row % RowsPerChunk)];
  // Finds the first block that starts beyond the row; the one before it holds the row. A row that
  // starts exactly at a block's start belongs to that block.
  const auto it = std::upper_bound(BlockStarts.begin(), BlockStarts.end(), start);
  const size_t k = size_t(it - BlockStarts.begin()) - 1;
  return Blocks[k].constData() + (start - BlockStarts[k]);
}

namespace {
// The cell header: 0 for NULL, else length * 4 + class + 1.
quint64 cellHeader(qint64 size, TStorage storage) {
  // Text is the class left when no case matches. NULL must not come here: readRows writes its
  // single zero byte itself.
  int klass = 2;
  switch (storage) {
    case TStorage::Integer: klass = 0; break;
    case TStorage::Float: klass = 1; break;
    case TStorage::Blob: klass = 3; break;
    default: break;
  }
  // A text of 5 bytes gives 5 * 4 + 2 + 1 = 23. The added 1 keeps 0 free for NULL, so an empty
  // text (3) and the integer 0 (1) stay distinct from it. Texts up to 31 bytes have a one-byte
  // header.
  return quint64(size) * 4 + quint64(klass) + 1;
}

TStorage decodeHeader(quint64 v, qsizetype &size) {
  if (v == 0) {
    size = 0;
    return TStorage::Null;
  }
  size = qsizetype((v - 1) >> 2);
  // The order has to match the class numbers in cellHeader: 23 gives 22, whose low two bits are 2,
  // Text, and whose remaining bits are the length 5.
  static const TStorage classes[] = {TStorage::Integer, TStorage::Float, TStorage::Text, TStorage::Blob};
  return classes[(v - 1) & 3];
}
}  // namespace

// Cells follow each other without gaps, so the end of one is the start of the next; forEachCell
// walks a row this way without using the offset table.
const char *TResultSet::nextCell(const char *p, const char *&data, qsizetype &size, TStorage &storage) {
  quint64 v = 0;
  p = getVarint(p, v);
  storage = decodeHeader(v, size);
  data = p;
  return p + size;
}

namespace {
// `width` is one of the values offsetWidth returns: 1, 2 or 4.
quint32 readOffset(const char *p, int width) {
  const auto *b = reinterpret_cast<const unsigned char *>(p);
  switch (width) {
    case 1: return b[0];
    case 2: return quint32(b[0]) | quint32(b[1]) << 8;
    default: return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
  }
}

char *writeOffset(char *p, quint32 v, int width) {
  for (int i = 0; i < width; ++i) *p++ = char((v >> (8 * i)) & 0xFF);
  return p;
}

// The narrowest offset that reaches every cell of a row whose cells take
// `cellBytes`: the table's own size counts, as offsets start at the row.
int offsetWidth(int columns, qint64 cellBytes) {
  // Ten columns with 200 bytes of cells make 1 + 9 + 200 = 210, within 255, so one byte is enough;
  // with 300 bytes the row is 1 + 18 + 300 = 319 and needs two.
  for (int width : {1, 2})
    if (1 + qint64(columns - 1) * width + cellBytes <= (qint64(1) << (8 * width)) - 1) return width;
  return 4;
}
}  // namespace

// The first cell has no offset in the table, as it begins right where the table ends.
const char *TResultSet::firstCell(const char *rowStart) const {
  const int width = static_cast<unsigned char>(rowStart[0]);
  return rowStart + 1 + qsizetype(Columns - 1) * width;
}

// Jumps straight to the cell: with a width of 2, the offset of column 3 is at bytes 5 and 6 of the
// row. `data` points into the block, and NULL gives size 0.
TStorage TResultSet::cellAt(qint64 row, int column, const char *&data, qsizetype &size) const {
  const char *start = rowData(row);
  const int width = static_cast<unsigned char>(start[0]);
  const char *p = column == 0 ? firstCell(start) : start + readOffset(start + 1 + qsizetype(column - 1) * width, width);
  quint64 v = 0;
  p = getVarint(p, v);
  data = p;
  return decodeHeader(v, size);
}

void TResultSet::readFields(sqlite3_stmt *h) {
  Columns = sqlite3_column_count(h);
  for (int c = 0; c < Columns; ++c) {
    TField f;
    f.Name = QString::fromUtf8(sqlite3_column_name(h, c));
    // SQLite names no declared type for an expression such as count(*); the field then stays
    // ftUnknown until takeCell sees a value.
    const char *declared = sqlite3_column_decltype(h, c);
    if (declared && *declared) {
      const TFieldTypeInfo info = fieldTypeFromDeclared(QString::fromUtf8(declared));
      f.DataType = info.Type;
      f.Size = info.Size;
    }
    Fields.append(f);
  }
}

TCell TResultSet::takeCell(sqlite3_stmt *h, int c, std::vector<char> &typed, char *numberText) {
  // Asked before any value is fetched, since SQLite leaves the type undefined once a fetch has
  // converted the value.
  const int storage = sqlite3_column_type(h, c);
  // Returns before the column is typed, so leading NULLs leave the type to the first real value.
  // NULL adds nothing to the totals.
  if (storage == SQLITE_NULL) return TCell{};
  if (!typed[size_t(c)]) {
    Fields[c].DataType = fieldTypeFromStorage(storage).Type;
    typed[size_t(c)] = 1;
  }
  // A number is taken in binary: asking SQLite for its text would have it
  // allocate and format a string for every number of every row. Its text is
  // ASCII, so its bytes are its characters.
  if (storage == SQLITE_INTEGER) {
    TCell cell;
    cell.Storage = TStorage::Integer;
    cell.Integer = sqlite3_column_int64(h, c);
    if (numberText) {
      cell.Size = integerText(cell.Integer, numberText);
      cell.Data = numberText;
    } else {
      cell.Size = integerTextLength(cell.Integer);
    }
    TotalBytes += cell.Size;
    TotalChars += cell.Size;
    return cell;
  }
  if (storage == SQLITE_FLOAT) {
    TCell cell;
    cell.Storage = TStorage::Float;
    cell.Real = sqlite3_column_double(h, c);
    // The size figure needs the length of the text even when nobody takes the text itself; it is
    // then written here and dropped, and Data stays null.
    char local[NumberTextMax];
    cell.Size = realText(cell.Real, numberText ? numberText : local);
    if (numberText) cell.Data = numberText;
    TotalBytes += cell.Size;
    TotalChars += cell.Size;
    return cell;
  }
  const void *raw = storage == SQLITE_BLOB ? sqlite3_column_blob(h, c)
                                           : static_cast<const void *>(sqlite3_column_text(h, c));
  // Must follow the fetch above: the count is that of the form last fetched, here UTF-8 text or
  // the raw bytes.
  const int n = sqlite3_column_bytes(h, c);
  TCell cell;
  // SQLite returns null for a BLOB of no bytes; the empty literal gives later copies a valid
  // pointer.
  cell.Data = raw ? static_cast<const char *>(raw) : "";
  cell.Size = n;
  cell.Storage = storage == SQLITE_BLOB ? TStorage::Blob : TStorage::Text;
  TotalBytes += n;
  // Counted here, while the text is at hand, so that the size of the result
  // needs no second pass over a million rows. A BLOB is bytes, not text:
  // each byte counts once.
  TotalChars += storage == SQLITE_TEXT ? utf16Length(cell.Data, n) : n;
  return cell;
}

// Each row takes two passes: the first fetches and measures the cells, the second writes them,
// since the offset width and the room to reserve depend on the whole row.
void TResultSet::readRows(sqlite3_stmt *h, bool haveRow, qint64 maxRows, const std::function<void()> *between) {
  std::vector<char> typed(static_cast<size_t>(Columns));
  for (int c = 0; c < Columns; ++c) typed[size_t(c)] = Fields[c].DataType != ftUnknown;
  std::vector<TCell> cells(static_cast<size_t>(Columns));
  // The bytes each cell is held in: a number's binary, not its text.
  std::vector<qsizetype> held(static_cast<size_t>(Columns));
  // Without a callback the mark is -1, which `Rows` never equals.
  qint64 nextSlice = between ? SliceRows : -1;
  while (haveRow && (maxRows < 0 || Rows < maxRows)) {
    qint64 rowBytes = 0;
    for (int c = 0; c < Columns; ++c) {
      const TCell &cell = cells[size_t(c)] = takeCell(h, c, typed, nullptr);
      const qsizetype n = cell.Storage == TStorage::Integer ? integerBytes(cell.Integer)
                          : cell.Storage == TStorage::Float ? realBytes(realBits(cell.Real))
                                                            : cell.Size;
      held[size_t(c)] = n;
      rowBytes += cell.Storage == TStorage::Null ? 1 : varintSize(cellHeader(n, cell.Storage)) + n;
    }
    const int width = offsetWidth(Columns, rowBytes);
    const qint64 tableBytes = 1 + qint64(Columns - 1) * width;
    char *const rowStart = reserveRow(tableBytes + rowBytes);
    rowStart[0] = char(width);
    char *table = rowStart + 1;
    char *p = rowStart + tableBytes;
    for (int c = 0; c < Columns; ++c) {
      // Offsets count from the row's first byte, its width byte included, as cellAt adds them to
      // that address.
      if (c) table = writeOffset(table, quint32(p - rowStart), width);
      const TCell &cell = cells[size_t(c)];
      if (cell.Storage == TStorage::Null) {
        *p++ = 0;
        continue;
      }
      const qsizetype n = held[size_t(c)];
      p = putVarint(p, cellHeader(n, cell.Storage));
      if (cell.Storage == TStorage::Integer) {
        p = putInteger(p, cell.Integer, int(n));
      } else if (cell.Storage == TStorage::Float) {
        p = putReal(p, realBits(cell.Real), int(n));
      } else {
        std::memcpy(p, cell.Data, size_t(cell.Size));
        p += cell.Size;
      }
    }
    ++Rows;
    // Called when the row is complete and counted, so an exception from the callback leaves whole
    // rows only. A last slice of fewer than SliceRows rows brings no call.
    if (Rows == nextSlice) {
      nextSlice += SliceRows;
      (*between)();
    }
    // Text and BLOB cells point into SQLite's own memory until this step, so the row must be fully
    // copied before it.
    haveRow = stepStatement(h);
  }
}

void TResultSet::readAllRows(sqlite3_stmt *h, bool haveRow, qint64 maxRows, const std::function<void()> *between) {
  // A result larger than the memory left must reach the user as a message,
  // not end the program; what was read so far is given back at once.
  try {
    readRows(h, haveRow, maxRows, between);
  } catch (const std::bad_alloc &) {
    *this = TResultSet();
    throw ZelqaError(QStringLiteral("There is not enough memory to hold the result"), TErrorKind::Limit);
  }
}

TResultSet TResultSet::fromStatement(SqliteStatement &st, bool firstStepDone, qint64 maxRows) {
  TResultSet rs;
  if (st.isEmpty()) return rs;
  rs.readFields(st.handle());
  // A statement without columns is returned unstepped, so a plain INSERT or UPDATE is not run by
  // this call.
  if (rs.Columns == 0) return rs;
  // When the caller has already stepped, a second step here would lose the first row.
  rs.readAllRows(st.handle(), firstStepDone || st.step(), maxRows);
  return rs;
}

TResultSet TResultSet::fromHandle(sqlite3_stmt *stmt, qint64 maxRows, TRowSink *sink) {
  TResultSet rs;
  if (!stmt) return rs;
  rs.readFields(stmt);
  if (rs.Columns == 0) return rs;
  if (sink)
    rs.streamRows(stmt, stepStatement(stmt), maxRows, *sink);
  else
    rs.readAllRows(stmt, stepStatement(stmt), maxRows);
  return rs;
}

void TResultSet::readInSlices(sqlite3_stmt *stmt, const std::function<void()> &between) {
  *this = TResultSet();
  if (!stmt) return;
  readFields(stmt);
  if (Columns == 0) return;
  readAllRows(stmt, stepStatement(stmt), -1, &between);
}

// Nothing goes into the blocks, so the result has counts, totals and fields but no cells to read
// back.
void TResultSet::streamRows(sqlite3_stmt *h, bool haveRow, qint64 maxRows, TRowSink &sink) {
  Streamed = true;
  std::vector<char> typed(static_cast<size_t>(Columns));
  for (int c = 0; c < Columns; ++c) typed[size_t(c)] = Fields[c].DataType != ftUnknown;
  std::vector<TCell> cells(static_cast<size_t>(Columns));
  // Each number's text, made here once for the sink and the size figure.
  std::vector<char> numberTexts(static_cast<size_t>(Columns) * NumberTextMax);
  bool begun = false;
  while (haveRow && (maxRows < 0 || Rows < maxRows)) {
    for (int c = 0; c < Columns; ++c)
      cells[size_t(c)] = takeCell(h, c, typed, numberTexts.data() + size_t(c) * NumberTextMax);
    // begin waits until the first row has been taken, because takeCell may just have set the types
    // of undeclared columns.
    if (!begun) {
      sink.begin(Fields);
      begun = true;
    }
    sink.row(cells.data(), Columns);
    ++Rows;
    haveRow = stepStatement(h);
  }
  // A result without rows still announces its columns; those without a declared type are then
  // ftUnknown.
  if (!begun) sink.begin(Fields);
}

bool TResultSet::isNull(qint64 row, int column) const { return storage(row, column) == TStorage::Null; }

TStorage TResultSet::storage(qint64 row, int column) const {
  const char *data = nullptr;
  qsizetype size = 0;
  return cellAt(row, column, data, size);
}

QString hexText(QByteArrayView bytes) { return QString::fromLatin1(bytes.toByteArray().toHex().toUpper()); }

TCell TResultSet::decodeCell(const char *data, qsizetype size, TStorage storage) {
  TCell cell;
  cell.Storage = storage;
  switch (storage) {
    case TStorage::Integer: cell.Integer = getInteger(data, size); break;
    case TStorage::Float: cell.Real = getReal(data, size); break;
    case TStorage::Null: break;
    default:
      cell.Data = data;
      cell.Size = size;
  }
  return cell;
}

// The number is decoded from the held bytes before `data` and `size` are turned to the buffer, so
// the text lasts only until the buffer is used again.
void TResultSet::numberAsText(const char *&data, qsizetype &size, TStorage storage, char *buffer) {
  if (storage == TStorage::Integer) {
    size = integerText(getInteger(data, size), buffer);
    data = buffer;
  } else if (storage == TStorage::Float) {
    size = realText(getReal(data, size), buffer);
    data = buffer;
  }
}

TCell TResultSet::cell(qint64 row, int column) const {
  const char *data = nullptr;
  qsizetype size = 0;
  const TStorage s = cellAt(row, column, data, size);
  return decodeCell(data, size, s);
}

QByteArrayView TResultSet::utf8(qint64 row, int column) const {
  const char *data = nullptr;
  qsizetype size = 0;
  const TStorage s = cellAt(row, column, data, size);
  if (s != TStorage::Text && s != TStorage::Blob) return QByteArrayView();
  // An empty text gives the same empty view as NULL or a number; storage() tells them apart.
  return size ? QByteArrayView(data, size) : QByteArrayView();
}

QString TResultSet::text(qint64 row, int column) const {
  const char *data = nullptr;
  qsizetype size = 0;
  const TStorage s = cellAt(row, column, data, size);
  if (s == TStorage::Blob) return hexText(QByteArrayView(data, size));
  if (s == TStorage::Integer || s == TStorage::Float) {
    char number[NumberTextMax];
    numberAsText(data, size, s, number);
    return QString::fromLatin1(data, size);
  }
  // NULL arrives here too, with size 0, and so reads as the empty text.
  return QString::fromUtf8(data, size);
}

qint64 TResultSet::charCount(qint64 row, int column) const {
  const char *data = nullptr;
  qsizetype size = 0;
  const TStorage s = cellAt(row, column, data, size);
  switch (s) {
    // Two hexadecimal digits per byte, as text() shows a BLOB. The totals count each byte once
    // instead, so a 3-byte BLOB is 6 here and 3 in textChars().
    case TStorage::Blob: return 2 * qint64(size);
    case TStorage::Integer: return integerTextLength(getInteger(data, size));
    case TStorage::Float: {
      char number[NumberTextMax];
      return realText(getReal(data, size), number);
    }
    default: return utf16Length(data, size);
  }
}

// SQLite may hold any class of value in a column, so the field type is only tried: "abc" or 1.5 in
// an integer column fails to convert and comes back as its text.
QVariant TResultSet::value(qint64 row, int column) const {
  const TStorage s = storage(row, column);
  if (s == TStorage::Null) return QVariant();
  if (s == TStorage::Blob) return utf8(row, column).toByteArray();
  const QString t = text(row, column);
  bool ok = false;
  switch (Fields[column].DataType) {
    case ftInteger: case ftSmallint: case ftLargeint: case ftShortint: case ftWord:
    case ftByte: case ftLongWord: case ftAutoInc: case ftBoolean: {
      const qlonglong v = t.toLongLong(&ok);
      if (ok) return v;
      break;
    }
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: case ftExtended: case ftSingle: {
      const double v = t.toDouble(&ok);
      if (ok) return v;
      break;
    }
    default: break;
  }
  return t;
}

QString getDataSetAttributs(const TResultSet &rs) {
  QStringList names;
  for (const TField &f : rs.fields()) names << f.Name;
  return names.join(QLatin1Char(','));
}

qint64 getDataSetSize(const TResultSet &rs) { return 8 * rs.textChars(); }

// The statement ends with this call; the result stays usable because its cells were copied into
// its own blocks.
TResultSet runQuery(SqliteDatabase &db, const QString &sql, TRowSink *sink) {
  SqliteStatement st(db, sql);
  if (sink) return TResultSet::fromHandle(st.handle(), -1, sink);
  return TResultSet::fromStatement(st);
}

// Adds up the same size as getDataSetSize, but straight from the statement: a row of 42, NULL and
// "é" gives 16 + 0 + 8 = 24.
TRunFigures runCounting(SqliteDatabase &db, const QString &sql) {
  SqliteStatement st(db, sql);
  TRunFigures figures;
  figures.Columns = st.columnCount();
  sqlite3_stmt *h = st.handle();
  while (st.step()) {
    ++figures.Rows;
    for (int c = 0; c < figures.Columns; ++c) {
      switch (sqlite3_column_type(h, c)) {
        case SQLITE_NULL: break;
        // An integer's text is its decimal digits; no need to have SQLite write them.
        case SQLITE_INTEGER: figures.Size += 8 * integerTextLength(sqlite3_column_int64(h, c)); break;
        // A BLOB is bytes, not text: each byte counts once.
        case SQLITE_BLOB: figures.Size += 8 * qint64(sqlite3_column_bytes(h, c)); break;
        // A real's text is SQLite's, made here without SQLite allocating it.
        case SQLITE_FLOAT: {
          char number[NumberTextMax];
          figures.Size += 8 * realText(sqlite3_column_double(h, c), number);
          break;
        }
        default: {
          const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(h, c));
          figures.Size += 8 * utf16Length(text, sqlite3_column_bytes(h, c));
        }
      }
    }
  }
  return figures;
}

// Whether there was a row is not reported; an error raised while preparing or stepping reaches the
// caller.
void runFirstRow(SqliteDatabase &db, const QString &sql) {
  SqliteStatement st(db, sql);
  st.step();
}

