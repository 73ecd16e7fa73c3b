#include "ResultSet.h"
#include "Sqlite.h"

#include <sqlite3.h>

TResultSet TResultSet::fromStatement(SqliteStatement &st, bool firstStepDone, qint64 maxRows) {
  TResultSet rs;
  rs.Columns = st.columnCount();
  for (int c = 0; c < rs.Columns; ++c) {
    TField f;
    f.Name = st.columnName(c);
    const QString declared = st.columnDeclType(c);
    if (!declared.isEmpty()) {
      const TFieldTypeInfo info = fieldTypeFromDeclared(declared);
      f.DataType = info.Type;
      f.Size = info.Size;
    }
    rs.Fields.append(f);
  }
  if (rs.Columns == 0) return rs;
  bool haveRow = firstStepDone || st.step();
  qint64 rows = 0;
  while (haveRow && (maxRows < 0 || rows < maxRows)) {
    for (int c = 0; c < rs.Columns; ++c) {
      const int storage = st.columnStorage(c);
      if (rs.Fields[c].DataType == ftUnknown && storage != SQLITE_NULL)
        rs.Fields[c].DataType = fieldTypeFromStorage(storage).Type;
      if (storage == SQLITE_NULL) {
        rs.Nulls.push_back(true);
      } else {
        const void *raw = storage == SQLITE_BLOB ? sqlite3_column_blob(st.handle(), c)
                                                 : static_cast<const void *>(sqlite3_column_text(st.handle(), c));
        const int n = sqlite3_column_bytes(st.handle(), c);
        if (quint64(rs.Data.size()) + quint64(n) > 0xFFFFFFFFull)
          throw ZelqaError(QStringLiteral("The result is too large to be held in memory"));
        rs.Data.append(static_cast<const char *>(raw), n);
        rs.Nulls.push_back(false);
      }
      rs.Ends.push_back(quint32(rs.Data.size()));
    }
    ++rows;
    haveRow = st.step();
  }
  return rs;
}

bool TResultSet::isNull(qint64 row, int column) const { return Nulls[size_t(cell(row, column))]; }

QString TResultSet::text(qint64 row, int column) const {
  const qint64 i = cell(row, column);
  const quint32 begin = i == 0 ? 0 : Ends[size_t(i - 1)];
  return QString::fromUtf8(Data.constData() + begin, int(Ends[size_t(i)] - begin));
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
    for (int c = 0; c < rs.columnCount(); ++c)
      if (!rs.isNull(r, c)) size += 8 * rs.text(r, c).size();
  return size;
}
