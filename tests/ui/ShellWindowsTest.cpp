// The windows around the main window: splash, about box, contact addresses, --version.
#include "ui/shell/About.h"
#include "ui/shell/Contacts.h"
#include "ui/shell/SplashScreen.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include "project/Settings.h"

#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>

// Checks the splash screen and about box on their own, the filter for contact addresses, and the
// program's answer to --version. The about box takes its links from the settings, so addresses are
// stored before a second box is built and removed again afterwards. The version test runs the real
// program as a child process.
TEST(ShellWindows, SplashAndAboutShowTheBuildsVersion) {
  TSplashScreen splash;
  EXPECT_EQ(splash.size(), QSize(807, 417));
  EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(splash.LV->text(), QStringLiteral("V" ZELQA_VERSION));
  auto *title = splash.findChild<QLabel *>(QStringLiteral("Title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), QStringLiteral("ZELQA : Database Learning Platform"));

  TFAbout about;
  EXPECT_EQ(about.size(), QSize(704, 407));
  EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
  EXPECT_FALSE(about.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_EQ(about.LVersion->text(), QStringLiteral(ZELQA_VERSION));
  // Without addresses in the settings the box offers no link at all.
  EXPECT_EQ(about.findChildren<QLabel *>(QRegularExpression(QStringLiteral("^Link"))).size(), 0);
  storeSetting(TSetting::ContactWebSite, QStringLiteral("https://example.org/zelqa"));
  storeSetting(TSetting::ContactEMail, QStringLiteral("mailto:teacher@example.org"));
  // A file address is stored like the others but gets no link, so three settings give two labels.
  storeSetting(TSetting::ContactYoutube, QStringLiteral("file:///etc/passwd"));
  {
    TFAbout withLinks;
    QStringList links;
    for (QLabel *l : withLinks.findChildren<QLabel *>(QRegularExpression(QStringLiteral("^Link")))) links << l->objectName();
    // Sorting makes the comparison independent of the order in which the labels were created.
    links.sort();
    EXPECT_EQ(links, (QStringList{"LinkEMail", "LinkWebSite"}));
  }
  // The next test expects no address by default, so stored ones must not outlive this test.
  for (TSetting s : {TSetting::ContactWebSite, TSetting::ContactEMail, TSetting::ContactYoutube}) removeSetting(s);

  // Escape closes the modal box.
  QTimer::singleShot(0, &about, [&] {
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&about, &esc);
  });
  EXPECT_EQ(about.exec(), QDialog::Rejected);
}

TEST(ShellWindows, OnlyWebAndMailAddressesAreOpened) {
  const struct {
    const char *address;
    bool opens;
  } cases[] = {
      {"https://www.youtube.com/", true}, {"http://example.org/page", true}, {"mailto:someone@example.org", true},
      {"file:///etc/passwd", false},      {"/usr/bin/xterm", false},         {"javascript:alert(1)", false},
      {"https://", false},                {"smb://server/share", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(isOpenableContact(QUrl(QLatin1String(c.address), QUrl::StrictMode)), c.opens) << c.address;
  // No address is ours by default.
  for (const QString &key : contactKeys()) EXPECT_FALSE(hasContactAddress(key)) << key.toStdString();
}

TEST(ShellWindows, VersionNeedsNoDisplay) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Without an X display or an inherited Qt platform choice, the version has to be printed before
  // a window system is needed.
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(ZELQA_GUI_PATH), {QStringLiteral("--version")});
  // Stops here on a timeout, because exit code and output mean nothing while the process is still
  // running.
  ASSERT_TRUE(p.waitForFinished(10000));
  EXPECT_EQ(p.exitCode(), 0);
  // The whole output is compared, so any extra line on standard output fails the test.
  EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), QStringLiteral("zelqa " ZELQA_VERSION "\n"));
}
