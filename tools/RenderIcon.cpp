// Renders an SVG picture into PNG files of the given sizes at build time, with
// the same SVG renderer the program draws its pictures with:
//   zelqa-render-icon PICTURE.svg SIZE OUT.png [SIZE OUT.png ...]

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char *argv[]) {
  // No display at build time: the offscreen platform has the fonts and the painter.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments().mid(1);
  if (args.size() < 3 || args.size() % 2 == 0) {
    std::fputs("Usage: zelqa-render-icon PICTURE.svg SIZE OUT.png [SIZE OUT.png ...]\n", stderr);
    return 2;
  }
  QSvgRenderer svg(args[0]);
  if (!svg.isValid()) {
    std::fprintf(stderr, "zelqa-render-icon: %s is not a readable SVG picture\n", qPrintable(args[0]));
    return 1;
  }
  for (int i = 1; i + 1 < args.size(); i += 2) {
    bool ok = false;
    const int size = args[i].toInt(&ok);
    if (!ok || size <= 0 || size > 4096) {
      std::fprintf(stderr, "zelqa-render-icon: bad size \"%s\"\n", qPrintable(args[i]));
      return 2;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    svg.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    if (!image.save(args[i + 1], "PNG")) {
      std::fprintf(stderr, "zelqa-render-icon: cannot write %s\n", qPrintable(args[i + 1]));
      return 1;
    }
  }
  return 0;
}
