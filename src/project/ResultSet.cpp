#include "ResultSet.h"
#include "Sqlite.h"

#include <QStringList>
#include <algorithm>
#include <sqlite3.h>

qint64 utf16Length(const char *utf8, qint64 bytes) {
  // Every byte that is not a continuation byte starts one character; four-byte
  // sequences become surrogate pairs, two UTF-16 units.
  qint64 units = 0;
  const auto *p = reinterpret_cast<const unsigned char *>(utf8);
  for (qint64 i = 0; i < bytes; ++i) {
    const unsigned char b = p[i];
    units += (b & 0xC0) != 0x80;
    units += b >= 0xF0;
  }
  return units;
}

void TResultSet::appendCell(const char *data, int n, bool null) {
  if (quint64(TotalBytes) + quint64(n) >= quint64(NullBit))
    throw ZelqaError(QStringLiteral("The result is too large to be held in memory"));
  if (n > 0) {
    if (Blocks.empty() || Blocks.back().size() + n > Blocks.back().capacity()) {
      QByteArray block;
      block.reserve(std::max(BlockBytes, n));
      Blocks.push_back(std::move(block));
      BlockStarts.push_back(quint32(TotalBytes));
    }
    Blocks.back().append(data, n);
    TotalBytes += n;
  }
  if (Ends.empty() || Ends.back().size() == size_t(EndsPerChunk)) {
    Ends.emplace_back();
    Ends.back().reserve(EndsPerChunk);
  }
  Ends.back().push_back(quint32(TotalBytes) | (null ? NullBit : 0u));
}

bool stepStatement(sqlite3_stmt *stmt) {
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  const QString message = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt)));
  sqlite3_reset(stmt);
  throw ZelqaError(message);
}

void TResultSet::readFields(sqlite3_stmt *h) {
  Columns = sqlite3_column_count(h);
  for (int c = 0; c < Columns; ++c) {
    TField f;
    f.Name = QString::fromUtf8(sqlite3_column_name(h, c));
    const char *declared = sqlite3_column_decltype(h, c);
    if (declared && *declared) {
      const TFieldTypeInfo info = fieldTypeFromDeclared(QString::fromUtf8(declared));
      f.DataType = info.Type;
      f.Size = info.Size;
    }
    Fields.append(f);
  }
}

void TResultSet::readRows(sqlite3_stmt *h, bool haveRow, qint64 maxRows) {
  std::vector<bool> typed(static_cast<size_t>(Columns));
  for (int c = 0; c < Columns; ++c) typed[size_t(c)] = Fields[c].DataType != ftUnknown;
  while (haveRow && (maxRows < 0 || Rows < maxRows)) {
    for (int c = 0; c < Columns; ++c) {
      const int storage = sqlite3_column_type(h, c);
      if (storage == SQLITE_NULL) {
        appendCell(nullptr, 0, true);
        continue;
      }
      // Without a declared type the first value tells what the column holds.
      if (!typed[size_t(c)]) {
        Fields[c].DataType = fieldTypeFromStorage(storage).Type;
        typed[size_t(c)] = true;
      }
      const void *raw = storage == SQLITE_BLOB ? sqlite3_column_blob(h, c)
                                               : static_cast<const void *>(sqlite3_column_text(h, c));
      appendCell(static_cast<const char *>(raw), sqlite3_column_bytes(h, c), false);
    }
    ++Rows;
    haveRow = stepStatement(h);
  }
}

TResultSet TResultSet::fromStatement(SqliteStatement &st, bool firstStepDone, qint64 maxRows) {
  TResultSet rs;
  if (st.isEmpty()) return rs;
  rs.readFields(st.handle());
  if (rs.Columns == 0) return rs;
  rs.readRows(st.handle(), firstStepDone || st.step(), maxRows);
  return rs;
}

TResultSet TResultSet::fromHandle(sqlite3_stmt *stmt, qint64 maxRows) {
  TResultSet rs;
  if (!stmt) return rs;
  rs.readFields(stmt);
  if (rs.Columns == 0) return rs;
  rs.readRows(stmt, stepStatement(stmt), maxRows);
  return rs;
}

bool TResultSet::isNull(qint64 row, int column) const { return (endAt(cell(row, column)) & NullBit) != 0; }

QByteArrayView TResultSet::utf8(qint64 row, int column) const {
  const qint64 i = cell(row, column);
  const quint32 begin = beginAt(i);
  const quint32 end = endAt(i) & ~NullBit;
  if (end == begin) return QByteArrayView();
  // The block whose start is the last one not after `begin`.
  const auto it = std::upper_bound(BlockStarts.begin(), BlockStarts.end(), begin);
  const size_t k = size_t(it - BlockStarts.begin()) - 1;
  return QByteArrayView(Blocks[k].constData() + (begin - BlockStarts[k]), qsizetype(end - begin));
}

QString TResultSet::text(qint64 row, int column) const {
  const QByteArrayView bytes = utf8(row, column);
  return QString::fromUtf8(bytes.data(), bytes.size());
}

qint64 TResultSet::charCount(qint64 row, int column) const {
  const QByteArrayView bytes = utf8(row, column);
  return utf16Length(bytes.data(), bytes.size());
}

QVariant TResultSet::value(qint64 row, int column) const {
  if (isNull(row, column)) return QVariant();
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

qint64 getDataSetSize(const TResultSet &rs) {
  qint64 size = 0;
  for (qint64 r = 0; r < rs.rowCount(); ++r)
    for (int c = 0; c < rs.columnCount(); ++c) size += 8 * rs.charCount(r, c);
  return size;
}
