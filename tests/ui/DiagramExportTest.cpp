// The diagram's export: a bitmap of what is on screen, or a PNG or SVG
// picture of the whole diagram, through the save dialog.
#include "ExplorerFixture.h"

#include "ui/explorer/Diagram.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QXmlStreamReader>

namespace {
// Customer is on screen; Far lies beyond the visible area.
const char *const FarSql = R"(
CREATE TABLE Customer (CustId INTEGER PRIMARY KEY, Name VARCHAR(50));
CREATE TABLE Far (FarId INTEGER PRIMARY KEY, CustId INTEGER, FOREIGN KEY (CustId) REFERENCES Customer(CustId));
INSERT INTO zelqa_positions VALUES ('Customer', 30, 30, 80, 180), ('Far', 1500, 2000, 80, 200);
)";

class DiagramExport : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Project.Opened);
    Diagram.resize(691, 460);
    Diagram.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Diagram));
    DrawProjectDiagram(&Diagram);
  }
  static bool isWhite(const QImage &image, int x, int y) { return image.pixelColor(x, y) == QColor(Qt::white); }
  // Whether any pixel of the area differs from white.
  static bool inked(const QImage &image, const QRect &area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (!isWhite(image, x, y)) return true;
    return false;
  }

  OpenedProject Project{QString::fromLatin1(FarSql)};
  ScriptedDialogs Dialogs;
  TFDiagram Diagram;
};
}  // namespace

TEST_F(DiagramExport, BitmapIsTheVisibleAreaLessTwentyPixels) {
  Dialogs.SaveAnswer = Project.Dir.path(QStringLiteral("screen"));  // the default extension is added
  Diagram.Export();
  EXPECT_EQ(Dialogs.Filters, QStringList({"Bitmap Image File|*.bmp|PNG Image|*.png|SVG Drawing|*.svg / bmp"}));
  EXPECT_TRUE(Dialogs.Alerts.isEmpty()) << Dialogs.Alerts.join("; ").toStdString();
  QImage image(Dialogs.SaveAnswer + QStringLiteral(".bmp"), "BMP");
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(691 - 20, 460 - 20));
  EXPECT_TRUE(inked(image, QRect(30, 30, 180, 24)));  // Customer's title band
}

TEST_F(DiagramExport, PngAndSvgHoldTheWholeDiagram) {
  Dialogs.SaveAnswer = Project.Dir.path(QStringLiteral("whole.PNG"));
  Diagram.Export();
  EXPECT_TRUE(Dialogs.Alerts.isEmpty()) << Dialogs.Alerts.join("; ").toStdString();
  QImage png(Dialogs.SaveAnswer, "PNG");
  ASSERT_FALSE(png.isNull());
  EXPECT_GE(png.width(), 2200);
  EXPECT_GE(png.height(), 1580);
  EXPECT_LE(png.width(), 2300);
  // The area starts at the top-left corner of the drawing: both boxes are where they stand.
  EXPECT_TRUE(inked(png, QRect(2000, 1500, 200, 24)));
  EXPECT_TRUE(inked(png, QRect(30, 30, 180, 24)));
  EXPECT_FALSE(inked(png, QRect(300, 600, 200, 200)));  // nothing stands there

  Dialogs.SaveAnswer = Project.Dir.path(QStringLiteral("whole.svg"));
  Diagram.Export();
  QFile svg(Dialogs.SaveAnswer);
  ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
  const QByteArray text = svg.readAll();
  EXPECT_TRUE(text.contains("<svg"));
  EXPECT_TRUE(text.contains("#FarId: Integer"));
  EXPECT_TRUE(text.contains("Name: WideString(50)"));
}

TEST_F(DiagramExport, CancelWritesNothingAndAnUnwritableFileIsReported) {
  Diagram.Export();
  EXPECT_EQ(QDir(Project.Dir.root()).entryList(QDir::Files), QStringList({"Shop.rap"}));
  Dialogs.SaveAnswer = Project.Dir.path(QStringLiteral("missing/folder/shot.bmp"));
  Diagram.Export();
  ASSERT_EQ(Dialogs.Alerts.size(), 1);
  EXPECT_EQ(Dialogs.Alerts[0], "Cannot write the file " + Dialogs.SaveAnswer);
}

// Names may hold control characters; the SVG picture is still a document
// every XML reader takes.
TEST(DiagramExportNames, SvgIsWellFormedWhatEverTheNamesHold) {
  OpenedProject project(QString::fromUtf8("CREATE TABLE \"a\x01" "b\x1b[2J\" (\"c\x02\" INTEGER, \"<x>&amp;\" TEXT);"
                                          "CREATE TABLE \"t\x7f\" (v INTEGER);"));
  ASSERT_TRUE(project.Opened);
  TFDiagram diagram;
  diagram.resize(691, 460);
  DrawProjectDiagram(&diagram);
  const QString file = project.Dir.path(QStringLiteral("odd.svg"));
  diagram.exportTo(file);
  QFile svg(file);
  ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
  const QByteArray bytes = svg.readAll();
  QXmlStreamReader xml(bytes);
  QString texts;
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::Characters) texts += xml.text();
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString() << " at " << xml.lineNumber();
  // What XML can carry is kept, markup as text.
  EXPECT_TRUE(texts.contains(QLatin1String("<x>&amp;"))) << texts.toStdString();
  EXPECT_TRUE(texts.contains(QLatin1String("ab[2J")));
}
