/*
 * Draws the project's tables as boxes and their foreign keys as links, stores the boxes' places
 * and writes the diagram out as a picture. A redraw reads the stored places, clears the view,
 * reserves those places, adds the boxes and then the links, so routes are worked out against the
 * final layout. The redraw ends with a snapshot of the geometry, and a successful save takes a new
 * one; the check for unsaved changes compares the boxes with it. The export code throws
 * ZelqaError, and the method that asked for the file name catches it and shows the message.
 */
#include "Diagram.h"

#include "core/Tools.h"
#include "core/ZelqaError.h"
#include "project/Dialogs.h"
#include "project/Dm.h"
#include "project/Project.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScopeGuard>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <algorithm>

const QString DiagramExportFilters =
    QStringLiteral("Bitmap Image File|*.bmp|PNG Image|*.png|SVG Drawing|*.svg");

namespace {
void writeImage(const QImage &image, const QString &fileName, const char *format) {
  // Tested before saving, because save() on a null image just returns false and would be reported
  // as a file that cannot be written.
  if (image.isNull()) throw ZelqaError(QStringLiteral("The diagram is too small to be exported"));
  if (!image.save(fileName, format))
    throw ZelqaError(QStringLiteral("Cannot write the file %1").arg(QFileInfo(fileName).absoluteFilePath()));
}
// A table or column name may hold control characters, which XML 1.0 cannot
// carry either as they are or as references; the SVG writer passes them on.
// They are dropped, so the picture stays a well-formed document.
void dropWhatXmlCannotCarry(const QString &fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw ZelqaError(QStringLiteral("Cannot write the file %1").arg(QFileInfo(fileName).absoluteFilePath()));
  const QByteArray before = file.readAll();
  file.close();
  QByteArray after;
  after.reserve(before.size());
  // Filtering single bytes does not damage UTF-8: the bytes of a multi-byte character are all 0x80
  // or above, so a byte below 0x20 is a control character by itself. Tab, line feed and carriage
  // return stay, as XML allows them.
  for (const char c : before) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 && u != '\t' && u != '\n' && u != '\r') continue;
    after += c;
  }
  // Matches numeric references to the same control characters, in hexadecimal or decimal and with
  // leading zeros. For example "&#x1F;" and "&#11;" go, while "&#9;", "&#10;" and "&#13;" stay.
  static const QRegularExpression reference(
      QStringLiteral("&#(?:x0*(?:[0-8bBcCeEfF]|1[0-9a-fA-F])|0*(?:[0-8]|1[1-2]|1[4-9]|2[0-9]|3[01]));"));
  QString text = QString::fromUtf8(after);
  text.remove(reference);
  // Characters the encoder could not carry (lone surrogates, U+FFFE, U+FFFF) go too.
  text.remove(QChar(0xFFFE));
  text.remove(QChar(0xFFFF));
  const QByteArray out = text.toUtf8();
  // A file that needed no change is not written a second time.
  if (out == before) return;
  // QSaveFile writes to a temporary file and replaces the target in commit(), so a failure at any
  // step of this chain leaves the generator's file as it was.
  QSaveFile save(fileName);
  if (!save.open(QIODevice::WriteOnly) || save.write(out) != out.size() || !save.commit())
    throw ZelqaError(QStringLiteral("Cannot write the file %1").arg(QFileInfo(fileName).absoluteFilePath()));
}
}  // namespace

TFDiagram::TFDiagram(QWidget *parent) : QWidget(parent), Diagram(new TDiagramView(this)) {
  setObjectName(QStringLiteral("FDiagram"));
  // A child widget does not paint its own background by default; without this the white palette
  // colour would have no effect.
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Diagram);
  resize(691, 460);
}

bool TFDiagram::Save() {
  for (const TDiagramBox *box : Diagram->boxes()) {
    try {
      // The order is top, left, height, width, not the x, y, width, height of QRect.
      DM.UpdateTablePositions(box->Name, box->top(), box->left(), box->height(), box->width());
    } catch (const ZelqaError &e) {
      DM.Disconnect();
      dialogs().ShowError(e.message());
      // The snapshot is not renewed on this path, so isModified still compares with the older
      // places, even for the boxes already stored.
      return false;
    }
  }
  markSaved();
  return true;
}

void TFDiagram::markSaved() {
  // Emptied first, so tables that are gone leave no entry behind.
  SavedPlaces.clear();
  for (const TDiagramBox *box : Diagram->boxes()) SavedPlaces.insert(box->Name, box->geometry());
}

bool TFDiagram::isModified() const {
  // Compares values, not events: a box dragged away and back to its old place counts as unchanged.
  // A box without a snapshot is compared with a default QRect.
  for (const TDiagramBox *box : Diagram->boxes())
    if (SavedPlaces.value(box->Name) != box->geometry()) return true;
  return false;
}

void TFDiagram::Export() {
  QString fileName = dialogs().SaveFileName(DiagramExportFilters, QStringLiteral("bmp"), CurrentProject.Name);
  if (fileName.isEmpty()) return;
  const QString suffix = QFileInfo(fileName).suffix().toLower();
  // Any other suffix is kept as part of the name: "plan.v2" becomes "plan.v2.bmp".
  if (suffix != QLatin1String("bmp") && suffix != QLatin1String("png") && suffix != QLatin1String("svg"))
    fileName += QStringLiteral(".bmp");
  try {
    exportTo(fileName);
  } catch (const ZelqaError &e) {
    dialogs().ShowError(e.message());
  }
}

void TFDiagram::exportTo(const QString &fileName) {
  const QString suffix = QFileInfo(fileName).suffix().toLower();
  // A selected box would carry its highlight into the picture.
  const QList<QGraphicsItem *> selection = Diagram->scene()->selectedItems();
  Diagram->scene()->clearSelection();
  // The guard also runs when an exception leaves the function, so a failed export gives the user's
  // selection back too.
  auto reselect = qScopeGuard([&] {
    for (QGraphicsItem *item : selection) item->setSelected(true);
  });
  if (suffix == QLatin1String("bmp")) {
    // What is on screen, less the strip where the scroll bars sit.
    const QRect visible(0, 0, width() - 20, height() - 20);
    // writeImage throws for the null image, so grab() is not reached; it would read a negative
    // size as "up to the widget's edge".
    if (visible.width() <= 0 || visible.height() <= 0) writeImage(QImage(), fileName, "BMP");
    writeImage(grab(visible).toImage(), fileName, "BMP");
    return;
  }
  // The other two formats render the scene itself, so zoom and scrolling do not affect them.
  const QRectF whole = Diagram->usedArea();
  if (suffix == QLatin1String("svg")) {
    QSvgGenerator svg;
    svg.setFileName(fileName);
    svg.setSize(whole.size().toSize());
    svg.setViewBox(QRectF(QPointF(0, 0), whole.size()));
    svg.setTitle(QStringLiteral("Diagram of ") + CurrentProject.Name);
    QPainter painter;
    if (!painter.begin(&svg))
      throw ZelqaError(QStringLiteral("Cannot write the file %1").arg(QFileInfo(fileName).absoluteFilePath()));
    painter.fillRect(QRectF(QPointF(0, 0), whole.size()), Qt::white);
    // Source and target have the same size, so the drawing is shifted to the origin without
    // scaling.
    Diagram->scene()->render(&painter, QRectF(QPointF(0, 0), whole.size()), whole);
    // Ending the painter completes the SVG document, so the file can be checked and rewritten only
    // after this.
    painter.end();
    if (!QFileInfo(fileName).isFile() || QFileInfo(fileName).size() == 0)
      throw ZelqaError(QStringLiteral("Cannot write the file %1").arg(QFileInfo(fileName).absoluteFilePath()));
    dropWhatXmlCannotCarry(fileName);
    return;
  }
  QImage image(whole.size().toSize(), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The inner block ends the painter before the image is saved.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    Diagram->scene()->render(&painter, QRectF(QPointF(0, 0), whole.size()), whole);
  }
  writeImage(image, fileName, "PNG");
}

// Places are read from the project file again, so moves that were not saved are lost.
void TFDiagram::Refresh() { DrawProjectDiagram(this); }

namespace {
// The stored places of the project file; an unreadable table leaves them empty
// and the boxes get new places.
QHash<QString, QRect> readPositions() {
  QHash<QString, QRect> positions;
  if (!DM.Connect(true)) {
    Alert(DM.lastError());
    return positions;
  }
  try {
    SqliteStatement q(DM.ZDB, TDM::QZelqaPositions);
    // These positions hold for columns whose names are not found below; a name that is found wins,
    // whatever the column order.
    int name = 0, top = 1, left = 2, height = 3, width = 4;
    for (int c = 0; c < q.columnCount(); ++c) {
      const QString column = lowerAscii(q.columnName(c));
      if (column == QLatin1String("tablename")) name = c;
      else if (column == QLatin1String("top")) top = c;
      else if (column == QLatin1String("left")) left = c;
      else if (column == QLatin1String("height")) height = c;
      else if (column == QLatin1String("width")) width = c;
    }
    while (q.step()) {
      const QString table = q.text(name);
      // With several rows for one table the first one counts. Names are compared exactly,
      // including case.
      if (!positions.contains(table))
        positions.insert(table, QRect(q.value(left).toInt(), q.value(top).toInt(), q.value(width).toInt(),
                                      q.value(height).toInt()));
    }
  } catch (const ZelqaError &e) {
    // Rows read before the error stay in the result, so their tables keep their places.
    Alert(e.message());
  }
  // The statement ended with the try block, so it is gone before the connection is dropped.
  DM.Disconnect();
  return positions;
}
}  // namespace

void DrawProjectDiagram(TFDiagram *Diagram) {
  Diagram->Positions = readPositions();
  Diagram->Diagram->clearBoxes();
  // A hidden frame may not have been laid out yet, so its viewport width says nothing about the
  // later one; rows are then filled to the full area width.
  Diagram->Diagram->setRowWidth(Diagram->isVisible() ? Diagram->Diagram->visibleWidth()
                                                     : int(TDiagramView::AreaWidth));
  // Stored places are kept free for their boxes, whatever the order of drawing.
  for (const TTable &t : std::as_const(CurrentProject.Tables)) {
    const auto stored = Diagram->Positions.constFind(t.Name);
    if (stored != Diagram->Positions.constEnd()) Diagram->Diagram->reserve(*stored);
  }
  for (const TTable &t : std::as_const(CurrentProject.Tables)) DrawTable(t.Name, Diagram);
  for (const TTable &t : std::as_const(CurrentProject.Tables))
    for (int k = 0; k < t.ForeigKeys.size(); ++k) DrawLink(t.Name, t.ForeigKeys[k].ReferencedTable, k, Diagram);
  Diagram->Diagram->scrollToOrigin();
  // Places just chosen for tables without a stored one enter the snapshot too, so a fresh drawing
  // counts as unmodified.
  Diagram->markSaved();
}

TDiagramBox *DrawTable(const QString &Name, TFDiagram *Diagram) {
  const int t = LocateTable(Name);
  if (t < 0) return nullptr;
  const TTable &table = CurrentProject.Tables[t];
  TDiagramBox *box = Diagram->Diagram->addBox(Name);
  box->Caption = Name;
  int MaxWidth = 0;
  for (const TColumn &c : table.Columns) {
    box->Lines.append(c.isPrimaryKey ? QLatin1Char('#') + c.Definition : c.Definition);
    MaxWidth = std::max(MaxWidth, 7 * int(c.Definition.size()));
  }
  // Seven pixels a character is too little for most fonts: the box is as
  // wide as its widest line really is, so "pname: WideMemo" is read whole.
  if (!box->Lines.isEmpty()) MaxWidth = std::max(MaxWidth, Diagram->Diagram->fittingWidth(box->Caption, box->Lines));
  const auto stored = Diagram->Positions.constFind(Name);
  if (stored != Diagram->Positions.constEnd()) {
    // A stored size is taken as it is, even if narrower than the text; paint then shortens the
    // lines.
    box->setGeometry(stored->x(), stored->y(), stored->width(), stored->height());
  } else {
    const int height = TDiagramBox::LineHeight * int(box->Lines.size()) + 40;
    const QPoint at = Diagram->Diagram->freePlace(MaxWidth, height);
    box->setGeometry(at.x(), at.y(), MaxWidth, height);
  }
  // Keeps later freePlace calls off this box. A place reserved earlier by DrawProjectDiagram is
  // then listed twice, which does not change the search.
  Diagram->Diagram->reserve(box->geometry());
  return box;
}

TDiagramLink *DrawLink(const QString &TableFrom, const QString &TableTo, int ForeignKeyIndice, TFDiagram *Diagram) {
  const int from = LocateTable(TableFrom);
  if (from < 0 || ForeignKeyIndice < 0 || ForeignKeyIndice >= CurrentProject.Tables[from].ForeigKeys.size())
    return nullptr;
  const TTable &source = CurrentProject.Tables[from];
  const TForeignKey &fk = source.ForeigKeys[ForeignKeyIndice];
  auto lineOf = [](const TTable &table, const TColumns &key) {
    if (key.isEmpty()) return 0;
    for (int i = 0; i < table.Columns.size(); ++i)
      if (sameTextAscii(table.Columns[i].Name, key.first().Name)) return i;
    return 0;
  };
  const int begin = lineOf(source, fk.FromColumns);
  // The box and the referenced table are found by the same trimmed name, so a
  // stray space in the key's text cannot send the link to the wrong line.
  const QString target = Trim(TableTo);
  const int to = LocateTable(target);
  // A referenced table missing from the model still gets a link object; with no box of that name
  // it stays hidden.
  const int end = to < 0 ? 0 : lineOf(CurrentProject.Tables[to], fk.ReferencedColumns);
  return Diagram->Diagram->addLink(TableFrom, begin, target, end, TLinkMarker::Many, TLinkMarker::One);
}
