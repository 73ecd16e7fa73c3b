#pragma once
// Every row of a statement's result, held compactly: the cells' UTF-8 text in
// one buffer with one end offset per cell, ready for a grid model.

#include "FieldTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <vector>

class SqliteStatement;

struct TField {
  QString Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;
};

class TResultSet {
 public:
  // Reads the rows of an already prepared (and possibly stepped-once)
  // statement. `firstStepDone` says whether the caller's step() already
  // returned true for the first row. `maxRows` < 0 reads every row.
  static TResultSet fromStatement(SqliteStatement &st, bool firstStepDone = false, qint64 maxRows = -1);

  const QList<TField> &fields() const { return Fields; }
  int columnCount() const { return int(Fields.size()); }
  qint64 rowCount() const { return Columns == 0 ? 0 : qint64(Ends.size()) / Columns; }

  bool isNull(qint64 row, int column) const;
  QString text(qint64 row, int column) const;  // NULL reads as the empty text
  QVariant value(qint64 row, int column) const;  // typed after the column's field type
  qint64 textBytes() const { return Data.size(); }

 private:
  qint64 cell(qint64 row, int column) const { return row * Columns + column; }

  QList<TField> Fields;
  int Columns = 0;
  QByteArray Data;
  std::vector<quint32> Ends;
  std::vector<bool> Nulls;
};

// Column names joined by "," with no spaces; empty without columns.
QString getDataSetAttributs(const TResultSet &rs);
// 8 per character of every value of every row; NULL and empty add nothing.
qint64 getDataSetSize(const TResultSet &rs);
