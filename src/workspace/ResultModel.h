#pragma once
// The grid's view of a result set: a read-only table model that answers each
// cell from the set itself when the view asks for it. Nothing is copied, so
// showing a million rows costs the view only the rows it paints.
//
// The model does not own the set: whoever calls setResult keeps the set alive
// until the next setResult (a tab's RQuery lives as long as the tab and is
// replaced only by the next run, which resets the model first). The set may
// grow meanwhile, while a run reads it: the model shows the rows it was told
// of (setResult, showRowsRead) and no more, so a view never asks for a row
// that is still being written.

#include "project/ResultSet.h"

#include <QAbstractTableModel>

class TResultModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // Roles beyond Qt's, for the grid's delegate and the exports.
  enum Role {
    NullRole = Qt::UserRole + 1,  // bool: the cell is NULL (its display text is NullText)
    BlobRole,                     // bool: the cell holds bytes, shown as hexadecimal
    FullTextRole,                 // QString: the whole cell as the exports write it
  };
  // What a NULL cell reads in the grid; the delegate shows it apart from text.
  static const QString NullText;
  // Bytes of a BLOB shown in a cell before it is cut short.
  static constexpr int BlobShownBytes = 64;

  explicit TResultModel(QObject *parent = nullptr);

  // nullptr shows nothing. Resets the model.
  void setResult(const TResultSet *rs);
  const TResultSet *result() const { return rs_; }
  // Appends the rows the set gained since the model last looked.
  void showRowsRead();

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;

 private:
  const TResultSet *rs_ = nullptr;
  int Rows = 0;
  int Columns = 0;
};

// How a cell of a result reads outside the grid: NULL as the empty text, a
// BLOB as its bytes in upper-case hexadecimal, everything else as SQLite gave it.
bool isBlobCell(const TResultSet &rs, qint64 row, int column);
QString cellExportText(const TResultSet &rs, qint64 row, int column);
