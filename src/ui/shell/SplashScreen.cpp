/*
 * Draws a fixed-size window by hand and lays transparent labels over it at pixel positions. The
 * labels and the painted logo and line share one coordinate system, so moving one means checking
 * the others. showAndPaint() gets it on the screen without waiting for the event loop.
 */
#include "SplashScreen.h"

#include "Fonts.h"
#include "Version.h"

#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>

TSplashScreen::TSplashScreen(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("SplashScreen"));
  setAccessibleName(QStringLiteral("Splash"));
  setFixedSize(807, 417);
  // Qt no longer clears the background first, so paintEvent() has to cover the whole window; its
  // gradient fill does.
  setAttribute(Qt::WA_OpaquePaintEvent);

  auto label = [this](const QString &text, const QFont &font, const QString &color, int x, int y, int w, int h) {
    auto *l = new QLabel(text, this);
    l->setFont(font);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
    l->setGeometry(x, y, w, h);
    return l;
  };
  QFont title = pickFont(QStringLiteral("Georgia"), 21, TFontKind::Serif);
  const QFont line = pickFont(QStringLiteral("Georgia"), 16, TFontKind::Serif);
  label(applicationTitle(), title, QStringLiteral("white"), 210, 150, 560, 34)->setObjectName(QStringLiteral("Title"));
  label(QStringLiteral("Relational algebra and SQL, one query at a time"), line, QStringLiteral("#b8c4d6"), 210, 192,
        560, 26)
      ->setObjectName(QStringLiteral("NameLine"));
  LV = label(QStringLiteral("V") + fileVersion(), line, QStringLiteral("white"), 210, 360, 300, 26);
  LV->setObjectName(QStringLiteral("LV"));
  LV->setTextFormat(Qt::PlainText);
}

void TSplashScreen::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, width(), height());
  sky.setColorAt(0, QColor(0x12, 0x26, 0x40));
  sky.setColorAt(1, QColor(0x2b, 0x55, 0x87));
  p.fillRect(rect(), sky);
  // A faint grid of table rows behind the text.
  p.setPen(QPen(QColor(255, 255, 255, 22), 1));
  // Starting at 30 in steps of 28, the last row line is at 394, inside the height of 417.
  for (int y = 30; y < height(); y += 28) p.drawLine(0, y, width(), y);
  for (int x = 40; x < width(); x += 140) p.drawLine(x, 0, x, height());
  QSvgRenderer logo(QStringLiteral(":/zelqa/shell/logo.svg"));
  logo.render(&p, QRectF(48, 130, 128, 128));
  p.setPen(QPen(QColor(0x4f, 0xc3, 0xf7), 3));
  // Lies below the name line, which ends at 192 + 26 = 218, and starts at the labels' left edge.
  p.drawLine(210, 228, 560, 228);
}

void TSplashScreen::showAndPaint() {
  if (QScreen *screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // rect().center() is (403, 208), so this puts the window's middle on the middle of the area.
    move(area.center() - rect().center());
  }
  show();
  raise();
  // repaint() paints at once, where update() would wait for an event loop that does not run yet.
  // User input stays queued in the call below, so no click is handled during start-up.
  repaint();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
