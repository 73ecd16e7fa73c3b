#include "ResultModel.h"

#include <limits>

const QString TResultModel::NullText = QStringLiteral("NULL");

namespace {
QString hexText(QByteArrayView bytes, qsizetype shown) {
  return QString::fromLatin1(bytes.first(qMin(bytes.size(), shown)).toByteArray().toHex().toUpper());
}
}  // namespace

// The value's own storage class decides: a column declared BLOB may hold
// text, and a column of any type may hold a BLOB.
bool isBlobCell(const TResultSet &rs, qint64 row, int column) { return rs.storage(row, column) == TStorage::Blob; }

QString cellExportText(const TResultSet &rs, qint64 row, int column) {
  if (isBlobCell(rs, row, column)) {
    const QByteArrayView bytes = rs.utf8(row, column);
    return hexText(bytes, bytes.size());
  }
  return rs.text(row, column);
}

TResultModel::TResultModel(QObject *parent) : QAbstractTableModel(parent) {}

namespace {
// A view counts rows in int; a larger result shows its first 2^31-1 rows.
int shownRows(const TResultSet &rs) { return int(qMin<qint64>(rs.rowCount(), std::numeric_limits<int>::max())); }
}  // namespace

void TResultModel::setResult(const TResultSet *rs) {
  beginResetModel();
  rs_ = rs;
  Rows = rs ? shownRows(*rs) : 0;
  Columns = rs ? rs->columnCount() : 0;
  endResetModel();
}

void TResultModel::showRowsRead() {
  if (!rs_) return;
  const int now = shownRows(*rs_);
  if (now <= Rows || Columns != rs_->columnCount()) return;
  beginInsertRows(QModelIndex(), Rows, now - 1);
  Rows = now;
  endInsertRows();
}

int TResultModel::rowCount(const QModelIndex &parent) const {
  if (parent.isValid() || !rs_) return 0;
  return Rows;
}

int TResultModel::columnCount(const QModelIndex &parent) const {
  if (parent.isValid() || !rs_) return 0;
  return Columns;
}

QVariant TResultModel::data(const QModelIndex &index, int role) const {
  if (!rs_ || !index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid)) return QVariant();
  const qint64 row = index.row();
  const int column = index.column();
  // The set may have been given up under the view (a read that ran out of
  // memory) before the model heard of it.
  if (row >= rs_->rowCount() || column >= rs_->columnCount()) return QVariant();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
      if (rs_->isNull(row, column)) return role == Qt::DisplayRole ? QVariant(NullText) : QVariant();
      if (isBlobCell(*rs_, row, column)) {
        const QByteArrayView bytes = rs_->utf8(row, column);
        // A picture of several MiB must not become a cell text of several MiB.
        QString shown = hexText(bytes, BlobShownBytes);
        if (bytes.size() > BlobShownBytes) shown += QStringLiteral("… (%1 bytes)").arg(bytes.size());
        return shown;
      }
      if (role == Qt::ToolTipRole) return QVariant();
      return rs_->text(row, column);
    }
    case Qt::TextAlignmentRole: {
      // A number reads right-aligned whatever column it stands in.
      const TStorage storage = rs_->storage(row, column);
      if (storage == TStorage::Integer || storage == TStorage::Float)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
      return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    }
    case NullRole:
      return rs_->isNull(row, column);
    case BlobRole:
      return isBlobCell(*rs_, row, column);
    case FullTextRole:
      return cellExportText(*rs_, row, column);
    default:
      return QVariant();
  }
}

QVariant TResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (!rs_ || role != Qt::DisplayRole) return QVariant();
  if (orientation == Qt::Horizontal) {
    if (section < 0 || section >= Columns || section >= rs_->columnCount()) return QVariant();
    return rs_->fields().at(section).Name;
  }
  if (section < 0 || section >= rowCount()) return QVariant();
  return section + 1;
}

Qt::ItemFlags TResultModel::flags(const QModelIndex &index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}
