#pragma once
// Every row of a statement's result, held compactly for a grid model: each
// row packed into 1 MiB blocks as a small table of where its cells start
// (a width byte, then one offset of that width, 1, 2 or 4 bytes, for every
// cell after the first) and the cells themselves, each a varint (0 for NULL,
// else length * 4 + storage class + 1) followed by its bytes: the UTF-8 text
// of a text value, the bytes of a BLOB, and numbers in binary (an integer in
// the fewest little-endian bytes that sign-extend to it, a real as the
// leading bytes of its IEEE bits, the zero bytes at the end left off). A
// number is written as SQLite's own text only when it is shown or written
// (NumberText.h): reading asks SQLite for no text of a number (a real is
// formatted once, quickly, for the size figure), and a number mostly takes
// fewer bytes than its text. Plus one 32-bit offset per row. A grid asks for
// one cell at a time, so finding a cell must not walk the cells before it in
// a wide row. A short cell costs about two bytes beyond its value and
// growing never copies what is already held. Copies share the blocks
// (QByteArray is implicitly shared).

#include "FieldTypes.h"
#include "NumberText.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

class SqliteDatabase;
class SqliteStatement;
struct sqlite3_stmt;

// A cell's storage class, as SQLite reports it for that one value.
enum class TStorage { Null, Integer, Float, Text, Blob };

struct TField {
  QString Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;
};

// One cell: its class, the value of a number, and its bytes: the UTF-8 text
// of a value (for a number given to a row sink, SQLite's text of it), the
// bytes of a BLOB. A cell taken from a held result (TResultSet::cell) has no
// bytes for a number, only its value.
struct TCell {
  const char *Data = nullptr;
  qsizetype Size = 0;
  TStorage Storage = TStorage::Null;
  qint64 Integer = 0;  // TStorage::Integer
  double Real = 0;     // TStorage::Float
};

// Takes the rows of a result as they are read, in place of a result set
// holding them: what a writer of a million rows to a file needs.
class TRowSink {
 public:
  virtual ~TRowSink() = default;
  // Once, before the first row (at the end when there is none); the field
  // types are those the first row tells.
  virtual void begin(const QList<TField> &fields) = 0;
  virtual void row(const TCell *cells, int count) = 0;
};

class TResultSet {
 public:
  // Reads the rows of an already prepared (and possibly stepped-once)
  // statement. `firstStepDone` says whether the caller's step() already
  // returned true for the first row. `maxRows` < 0 reads every row.
  static TResultSet fromStatement(SqliteStatement &st, bool firstStepDone = false, qint64 maxRows = -1);
  // The same on a raw prepared statement that has not been stepped yet.
  // With a sink, the rows go to it and the result keeps its figures only.
  static TResultSet fromHandle(sqlite3_stmt *stmt, qint64 maxRows = -1, TRowSink *sink = nullptr);
  // The rows went to a sink: counts and columns only, no cells.
  bool isStreamed() const { return Streamed; }
  // Reads the result of a prepared statement that has not been stepped yet
  // into this empty set in place, calling `between` after every SliceRows
  // rows, where the set holds whole rows only: a grid may show the rows read
  // so far, and the window may run its pending events. On an error (a Stop)
  // the rows read before it stay.
  void readInSlices(sqlite3_stmt *stmt, const std::function<void()> &between);
  static constexpr qint64 SliceRows = 1000;

  const QList<TField> &fields() const { return Fields; }
  int columnCount() const { return int(Fields.size()); }
  qint64 rowCount() const { return Rows; }
  bool isEmpty() const { return Fields.isEmpty(); }  // no statement result at all

  bool isNull(qint64 row, int column) const;
  TStorage storage(qint64 row, int column) const;
  // How the cell reads: NULL as the empty text, a BLOB as its bytes in
  // upper-case hexadecimal, any other value as SQLite's text of it.
  QString text(qint64 row, int column) const;
  // The bytes of a text or BLOB cell (a BLOB's own bytes), valid while this
  // result lives; empty for NULL and for a number, which is held in binary.
  QByteArrayView utf8(qint64 row, int column) const;
  // The cell as held: a number as its value, a text or BLOB as its bytes.
  TCell cell(qint64 row, int column) const;
  // Typed after the column's field type; a BLOB is a QByteArray.
  QVariant value(qint64 row, int column) const;
  qint64 textBytes() const { return TotalBytes; }
  // The UTF-16 characters of every cell, counted as the rows were read; a
  // BLOB counts its bytes.
  qint64 textChars() const { return TotalChars; }
  // Calls f(column, data, size, storage) for each cell of `row` in column
  // order, reading the row once: what a writer of every cell needs. A
  // number comes as SQLite's text of it, valid during the call.
  template <class F>
  void forEachCell(qint64 row, F &&f) const;
  // The number of UTF-16 characters of one cell, without building a QString.
  qint64 charCount(qint64 row, int column) const;

 private:
  static constexpr int BlockBytes = 1 << 20;
  static constexpr int RowsPerChunk = 1 << 16;

  // The bytes of one cell; false for NULL.
  TStorage cellAt(qint64 row, int column, const char *&data, qsizetype &size) const;
  const char *rowData(qint64 row) const;
  // The first cell of a row, past its table of cell offsets.
  const char *firstCell(const char *rowStart) const;
  static const char *nextCell(const char *p, const char *&data, qsizetype &size, TStorage &storage);
  // The cell whose held bytes are data/size, a number decoded to its value.
  static TCell decodeCell(const char *data, qsizetype size, TStorage storage);
  // SQLite's text of a held cell into `buffer` (NumberTextMax bytes) when it
  // is a number; a text or BLOB cell keeps its own bytes.
  static void numberAsText(const char *&data, qsizetype &size, TStorage storage, char *buffer);
  void readFields(sqlite3_stmt *h);
  void readAllRows(sqlite3_stmt *h, bool haveRow, qint64 maxRows, const std::function<void()> *between = nullptr);
  void readRows(sqlite3_stmt *h, bool haveRow, qint64 maxRows, const std::function<void()> *between);
  void streamRows(sqlite3_stmt *h, bool haveRow, qint64 maxRows, TRowSink &sink);
  // Cell c of the statement's current row, valid until its next step, counted
  // into the totals. A column without a declared type (`typed` false) takes
  // the type of its first value. With `numberText` (NumberTextMax bytes), a
  // number also comes as SQLite's text of it, written there.
  TCell takeCell(sqlite3_stmt *h, int c, std::vector<char> &typed, char *numberText);
  bool Streamed = false;
  char *reserveRow(qint64 bytes);

  QList<TField> Fields;
  int Columns = 0;
  qint64 Rows = 0;
  qint64 TotalBytes = 0;  // the cells' text alone (a number's text counted, not its binary)
  qint64 TotalChars = 0;  // the same in UTF-16 characters
  qint64 Used = 0;        // bytes written into blocks, lengths included
  // Blocks[k] holds the bytes from BlockStarts[k] on; a row never straddles two blocks.
  std::vector<QByteArray> Blocks;
  std::vector<qint64> BlockStarts;
  std::vector<std::vector<quint32>> RowStarts;
};

template <class F>
void TResultSet::forEachCell(qint64 row, F &&f) const {
  const char *p = firstCell(rowData(row));
  char number[NumberTextMax];
  for (int c = 0; c < Columns; ++c) {
    const char *data = nullptr;
    qsizetype size = 0;
    TStorage storage = TStorage::Null;
    p = nextCell(p, data, size, storage);
    numberAsText(data, size, storage, number);
    f(c, data, size, storage);
  }
}

// Every row of the first statement of `sql`; with a sink, the rows go to it
// as they are read and the result keeps only its columns and figures.
TResultSet runQuery(SqliteDatabase &db, const QString &sql, TRowSink *sink = nullptr);

// What a run in full yields without holding the rows: the counts and the
// size of getDataSetSize.
struct TRunFigures {
  qint64 Rows = 0;
  int Columns = 0;
  qint64 Size = 0;
};
TRunFigures runCounting(SqliteDatabase &db, const QString &sql);

// Prepares the first statement of `sql` and fetches at most one row.
void runFirstRow(SqliteDatabase &db, const QString &sql);


// Column names joined by "," with no spaces; empty without columns.
QString getDataSetAttributs(const TResultSet &rs);
// 8 per character of every value of every row; NULL and empty add nothing.
qint64 getDataSetSize(const TResultSet &rs);
// Bytes in upper-case hexadecimal, as BLOBs are shown.
QString hexText(QByteArrayView bytes);
// The UTF-16 length of UTF-8 text: what QString::size() would say.
qint64 utf16Length(const char *utf8, qint64 bytes);
