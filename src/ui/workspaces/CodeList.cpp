/*
 * Holds code blocks as list items, paints them in the tab's styler colours and lets them travel by
 * drag and clipboard. Every way in, whether a stored set, a drop or a paste, ends in addBlock,
 * which puts the caption in the item's text and the code and picture number in data roles. The
 * delegate and the drag-out code read those same roles back, so an item's data is the sole copy of
 * its block. Drops are told apart by MIME type: text marked as coming from an editor is taken,
 * anything else refused.
 */
#include "CodeList.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <vector>

namespace {
// The code is kept as a list of lines, apart from the display text, which holds the caption.
constexpr int CodeRole = Qt::UserRole + 1;     // QStringList
constexpr int PictureRole = Qt::UserRole + 2;  // int

// 1 gives the pasted icon; any other number falls back to the plain block icon.
QIcon blockIcon(int picture) {
  return QIcon(picture == 1 ? QStringLiteral(":/zelqa/workspaces/pasted.svg") : QStringLiteral(":/zelqa/workspaces/block.svg"));
}

class TCodeBlockDelegate : public QStyledItemDelegate {
 public:
  // The list becomes the delegate's QObject parent, which needs a non-const pointer; it also means
  // the delegate is deleted with the list that List points to.
  TCodeBlockDelegate(const TCodeList *list) : QStyledItemDelegate(const_cast<TCodeList *>(list)), List(list) {}

  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // One height for all rows, however long the code, as setUniformItemSizes requires; paint()
    // cuts off what does not fit.
    return QSize(s.width(), List->itemHeight());
  }

  void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    p->save();
    const bool selected = option.state & QStyle::State_Selected;
    p->fillRect(option.rect, selected ? QColor(214, 226, 250) : (index.row() % 2 ? QColor(250, 250, 250) : Qt::white));
    p->setPen(QColor(220, 220, 220));
    p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    const QRect r = option.rect.adjusted(6, 4, -6, -4);
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    icon.paint(p, QRect(r.left(), r.top(), 18, 18));

    QFont caption = fontOrFallback(QStringLiteral("Tahoma"), 13, false);
    caption.setBold(true);
    p->setFont(caption);
    p->setPen(QColor(31, 58, 112));
    // 24 leaves room for the 18 pixel icon and a gap of 6.
    const QRect captionRect(r.left() + 24, r.top(), r.width() - 24, 18);
    p->drawText(captionRect, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(caption).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, captionRect.width()));

    const QFont base = editorFont(12);
    int y = r.top() + 22;
    int state = 0;
    for (const QString &line : index.data(CodeRole).toStringList()) {
      const QFontMetrics fm(base);
      // r ends 4 pixels above the item's bottom edge, so adding 4 lets the last line reach that
      // edge but not cross it. The first line that would cross it ends the drawing.
      if (y + fm.height() > r.bottom() + 4) break;
      const QByteArray bytes = line.toUtf8();
      // Styles are held per UTF-8 byte, not per character, so the runs below are cut by byte
      // offsets and turned back into text.
      std::vector<unsigned char> styles(size_t(bytes.size()));
      styleLine(List->styler(), bytes.constData(), int(bytes.size()), state, styles.data());
      int x = r.left();
      int runStart = 0;
      // k goes one past the last byte so that the final run is drawn too. Styles 5 5 0 give the
      // runs 0-2 and 2-3. An empty line draws nothing but still takes its height.
      for (int k = 1; k <= bytes.size(); ++k) {
        if (k < bytes.size() && styles[size_t(k)] == styles[size_t(runStart)]) continue;
        const int style = styles[size_t(runStart)];
        QFont f = styleFont(style, base);
        // Keywords keep the base pixel size, since the line height is measured from the base font.
        if (style == StyleKeyword) f.setPixelSize(base.pixelSize());
        const QString piece = QString::fromUtf8(bytes.constData() + runStart, k - runStart);
        p->setFont(f);
        p->setPen(styleColor(style));
        p->drawText(QPoint(x, y + fm.ascent()), piece);
        x += QFontMetrics(f).horizontalAdvance(piece);
        runStart = k;
        if (x > r.right()) break;
      }
      y += fm.height();
    }
    p->restore();
  }

 private:
  const TCodeList *List;
};
}  // namespace

// A line of 40 characters stays whole; one of 41 is cut to 37 plus three dots, again 40. Code with
// no text at all is called "Block".
QString captionForCode(const QStringList &code) {
  for (const QString &line : code) {
    const QString t = line.trimmed();
    if (t.isEmpty()) continue;
    return t.size() > 40 ? t.left(37) + QStringLiteral("...") : t;
  }
  return QStringLiteral("Block");
}

TCodeList::TCodeList(const TStylerSettings &styler, int itemHeight, QWidget *parent)
    : QListWidget(parent), Styler(styler), ItemHeight(itemHeight) {
  setItemDelegate(new TCodeBlockDelegate(this));
  setSelectionMode(SingleSelection);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(false);
  setDragDropMode(DragDrop);
  // Copying as the default keeps a dragged block in the list.
  setDefaultDropAction(Qt::CopyAction);
  setUniformItemSizes(true);
  setVerticalScrollMode(ScrollPerPixel);
}

// Replaces everything, blocks dropped or pasted earlier included.
void TCodeList::setBlocks(const QList<TCodeBlock> &blocks) {
  clear();
  for (const TCodeBlock &b : blocks) addBlock(b.Caption, b.Code, 0);
}

void TCodeList::addBlock(const QString &caption, const QStringList &code, int picture) {
  // Passing the list as parent appends the item and hands it over to the list.
  auto *item = new QListWidgetItem(blockIcon(picture), caption, this);
  item->setData(CodeRole, code);
  item->setData(PictureRole, picture);
  item->setToolTip(code.join(QLatin1Char('\n')));
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
}

// A row out of range gives an empty block; blockPicture answers -1 for it.
TCodeBlock TCodeList::block(int row) const {
  const QListWidgetItem *it = item(row);
  if (!it) return {};
  return TCodeBlock{it->text(), it->data(CodeRole).toStringList()};
}

int TCodeList::blockPicture(int row) const {
  const QListWidgetItem *it = item(row);
  return it ? it->data(PictureRole).toInt() : -1;
}

QStringList TCodeList::mimeTypes() const {
  return {QLatin1String(codeBlockMimeType()), QStringLiteral("text/plain")};
}

// The editor's format is not among those set here, so a block dragged back onto the list is
// refused by fromEditor(). Both formats carry the same text, and the caller owns the returned
// object.
QMimeData *TCodeList::mimeData(const QList<QListWidgetItem *> &items) const {
  if (items.isEmpty()) return nullptr;
  auto *mime = new QMimeData;
  const QString code = items.first()->data(CodeRole).toStringList().join(QLatin1Char('\n'));
  mime->setData(QLatin1String(codeBlockMimeType()), code.toUtf8());
  mime->setText(code);
  return mime;
}

namespace {
// Only text that leaves a query editor becomes a block; the format says so
// whatever widget the drag passed through.
bool fromEditor(const QDropEvent *event) {
  return event->mimeData()->hasFormat(QLatin1String(editorTextMimeType())) && event->mimeData()->hasText();
}
}  // namespace

void TCodeList::dragEnterEvent(QDragEnterEvent *event) {
  if (!fromEditor(event)) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void TCodeList::dragMoveEvent(QDragMoveEvent *event) {
  if (!fromEditor(event)) {
    event->ignore();
    return;
  }
  // A copy: the editor must keep the text it lends.
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void TCodeList::dropEvent(QDropEvent *event) {
  if (!fromEditor(event)) {
    event->ignore();
    return;
  }
  QString text = event->mimeData()->text();
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  const QStringList code = text.split(QLatin1Char('\n'));
  // Blank text is accepted but adds no block. Line ends were made uniform before the split, so
  // "a\r\nb" gives "a" and "b" with no stray carriage return.
  if (!text.trimmed().isEmpty()) addBlock(captionForCode(code), code, 0);
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

bool TCodeList::pasteBlock() {
  QString text = QApplication::clipboard()->text();
  if (text.trimmed().isEmpty()) return false;
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  const QStringList code = text.split(QLatin1Char('\n'));
  addBlock(captionForCode(code), code, 1);
  return true;
}

void TCodeList::keyPressEvent(QKeyEvent *event) {
  if (event->matches(QKeySequence::Paste)) {
    // The key is consumed even when the clipboard holds nothing to add.
    pasteBlock();
    return;
  }
  QListWidget::keyPressEvent(event);
}
