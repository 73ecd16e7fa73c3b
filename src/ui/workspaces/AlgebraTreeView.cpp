#include "AlgebraTreeView.h"

#include "ExportFile.h"
#include "project/Dialogs.h"

#include "project/Project.h"

#include <QAccessibleWidget>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QStatusBar>
#include <QIcon>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int PanelWidth = 48;

// A scroll area tells screen readers only of its viewport and scroll bars, so
// the buttons beside the drawing would go unheard; the tree is told of as a
// plain widget with every child.
QAccessibleInterface *treeViewAccessible(const QString &className, QObject *object) {
  if (className != QLatin1String("TAlgebraTreeView") || !object || !object->isWidgetType()) return nullptr;
  return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Client);
}
}  // namespace

TAlgebraTreeView::TAlgebraTreeView(QWidget *parent) : TOrgChart(parent) {
  Q_INIT_RESOURCE(results);
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(treeViewAccessible);
    return true;
  }();
  (void)factoryInstalled;
  setAccessibleName(QStringLiteral("Algebraic tree"));
  // The buttons stand right of the tree, outside the scrolled area.
  panel_ = new QWidget(this);
  auto *layout = new QVBoxLayout(panel_);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(6);
  auto makeButton = [&](const QString &name, const QString &icon, const QString &tip, const QString &description) {
    auto *b = new QToolButton(panel_);
    b->setObjectName(name);
    b->setIcon(QIcon(icon));
    b->setIconSize(QSize(28, 28));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAccessibleDescription(description);
    // Tab reaches them after the tree; Space or Enter presses them.
    b->setFocusPolicy(Qt::StrongFocus);
    b->setAutoRaise(true);
    layout->addWidget(b);
    return b;
  };
  BOrientation = makeButton(QStringLiteral("BOrientation"), QStringLiteral(":/results/orientation.svg"),
                            QStringLiteral("Turn the tree"),
                            QStringLiteral("Draws the tree from left to right or from top to bottom"));
  BExport = makeButton(QStringLiteral("BExport"), QStringLiteral(":/results/export.svg"),
                       QStringLiteral("Save the tree as a picture"),
                       QStringLiteral("Saves the whole tree as a PNG, BMP or SVG picture"));
  setTabOrder(this, BOrientation);
  setTabOrder(BOrientation, BExport);
  layout->addStretch();
  setViewportMargins(0, 0, PanelWidth, 0);
  connect(BOrientation, &QToolButton::clicked, this, [this] { toggleOrientation(); });
  connect(BExport, &QToolButton::clicked, this, [this] { exportPicture(); });
}

void TAlgebraTreeView::showTree(const QList<TTreeNode> &roots, const QString &title) {
  title_ = title;
  setPictureTitle(title);
  setRoots(roots);
  pendingFit_ = true;
  if (isVisible()) fitTree();
}

void TAlgebraTreeView::toggleOrientation() {
  TOrgChart::toggleOrientation();
  fitTree();
}

void TAlgebraTreeView::exportPicture() {
  TSaveRequest request;
  request.Caption = QStringLiteral("Save the algebraic tree");
  request.FileName = safeFileName(title_) + QStringLiteral(".png");
  // Beside the project, where the user's work lives.
  if (CurrentProject.Exists) request.FileName = QFileInfo(CurrentProject.Path).absoluteDir().filePath(request.FileName);
  request.Filters = QStringList{QStringLiteral("PNG Image (*.png)"), QStringLiteral("BMP Image (*.bmp)"),
                                QStringLiteral("SVG Image (*.svg)")};
  request.DefaultSuffix = QStringLiteral("png");
  const QString fileName = askSaveFileName(this, request);
  if (fileName.isEmpty()) return;
  QString error;
  if (!savePicture(fileName, error)) {
    Alert(QStringLiteral("The picture could not be saved to %1: %2").arg(fileName, error));
    return;
  }
  LastExportMessage = QStringLiteral("The tree was written to %1").arg(fileName);
  if (auto *main = qobject_cast<QMainWindow *>(window())) main->statusBar()->showMessage(LastExportMessage, 20000);
}

void TAlgebraTreeView::applyFont(const QFont &font) {
  QFont f = this->font();
  const qreal points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0;
  f.setPointSizeF(qMax(points - 3, 10.0));
  setNodeFont(f);
}

void TAlgebraTreeView::resizeEvent(QResizeEvent *event) {
  TOrgChart::resizeEvent(event);
  // Between the drawing and the vertical scroll bar.
  const QRect drawing = viewport()->geometry();
  panel_->setGeometry(drawing.right() + 1, drawing.top(), PanelWidth, drawing.height());
  if (pendingFit_ && isVisible()) fitTree();
}

void TAlgebraTreeView::showEvent(QShowEvent *event) {
  TOrgChart::showEvent(event);
  if (pendingFit_) fitTree();
}

void TAlgebraTreeView::fitTree() {
  // A tree larger than the page is shown smaller, down to a size whose text
  // still reads; Ctrl+wheel zooms from there.
  pendingFit_ = false;
  const QRectF tree = pictureRect();
  const QSize room = viewport()->size();
  if (tree.isEmpty() || room.isEmpty()) return;
  const qreal scale = qBound(0.6, qMin(room.width() / tree.width(), room.height() / tree.height()), 1.0);
  setTransform(QTransform::fromScale(scale, scale));
  centerOn(placedNodes().isEmpty() ? tree.center() : placedNodes().first().Rect.center());
}
