/*
 * Checks how settings are read from a hand-edited INI file. Each case writes its text with useIni
 * and reads it through the settings functions, while a Qt message handler collects the warnings.
 * An ordinary setting with a bad value gives its default and one warning; a bad project key gives
 * an error instead and keeps the project closed. The settings file, the message handler, the
 * overrides and the open project are shared by the whole process, so each has to be put back after
 * use.
 */
#include "support/ProjectFixture.h"
#include "support/TempDir.h"

#include "core/ZelqaError.h"
#include "project/Dm.h"
#include "project/PageCache.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/ProjectKey.h"
#include "project/Settings.h"
#include "project/Sqlite.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {
// Qt's message handler is a plain function that cannot carry state of its own, so it shares this
// list with the tests.
QStringList &warnings() {
  static QStringList list;
  return list;
}

// Messages of other types are dropped while this handler is installed; nothing is passed on to the
// previous one.
void recordWarning(QtMsgType type, const QMessageLogContext &, const QString &message) {
  if (type == QtWarningMsg) warnings() << message;
}

// The settings of one case, read from an INI file of the test's own.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    warnings().clear();
    previous = qInstallMessageHandler(recordWarning);
  }
  // Runs after a failed assertion as well, so neither the handler nor the test's settings file
  // outlives the test.
  void TearDown() override {
    qInstallMessageHandler(previous);
    useSettingsFile(QString());
    CloseProject();
  }
  // The file is closed before the settings are pointed at it, so that the whole text is on disk
  // when it is read. Every call replaces the text at the same path.
  void useIni(const QByteArray &text) {
    const QString path = dir.path(QStringLiteral("ZELQA.conf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    useSettingsFile(path);
  }
  TempDir dir;
  QtMessageHandler previous = nullptr;
};

// A hand-edited settings file: every bad value reads as the default, with one
// warning that names the setting and why; a good value is taken as it stands.
TEST_F(SettingsTest, BadValuesFallBackToTheirDefaultWithOneWarning) {
  struct Case {
    const char *name;
    TSetting key;
    const char *ini;
    QVariant expected;
    const char *problem;  // empty: the value is valid
  };
  // QSettings does not give text alone: a value with commas arrives as a list and @ByteArray as
  // bytes, so each needs its own check. In the other direction, a single recent path arrives as
  // one text and must become a list of one. The value 99999999999999 does not fit an int, but it
  // must be reported as out of range and not as a non-number. The backslash in ResultShare\SQL is
  // how an INI key spells a subgroup.
  const Case cases[] = {
      {"busy timeout past every patience", TSetting::BusyTimeoutMs, "[Database]\nBusyTimeoutMs=2147483647\n", 5000,
       "2147483647 is outside 0 to 60000"},
      {"busy timeout past an int", TSetting::BusyTimeoutMs, "[Database]\nBusyTimeoutMs=99999999999999\n", 5000,
       "99999999999999 is outside 0 to 60000"},
      {"negative busy timeout", TSetting::BusyTimeoutMs, "[Database]\nBusyTimeoutMs=-1\n", 5000, "-1 is outside 0 to 60000"},
      {"busy timeout in words", TSetting::BusyTimeoutMs, "[Database]\nBusyTimeoutMs=five seconds\n", 5000,
       "\"five seconds\" is not a whole number"},
      {"busy timeout as a list", TSetting::BusyTimeoutMs, "[Database]\nBusyTimeoutMs=1, 2\n", 5000,
       "a list is not a whole number"},
      {"busy timeout at its limit", TSetting::BusyTimeoutMs, "[Database]\nBusyTimeoutMs=60000\n", 60000, ""},
      {"no wait at all", TSetting::BusyTimeoutMs, "[Database]\nBusyTimeoutMs=0\n", 0, ""},
      {"empty page cache", TSetting::PageCacheMiB, "[Database]\nPageCacheMiB=0\n", 64, "0 is outside 1 to 4096"},
      {"page cache past memory", TSetting::PageCacheMiB, "[Database]\nPageCacheMiB=4097\n", 64, "4097 is outside 1 to 4096"},
      {"page cache with spaces", TSetting::PageCacheMiB, "[Database]\nPageCacheMiB= 128 \n", 128, ""},
      {"statement budget of nothing", TSetting::ModuleStatementBudgetMs, "[Database]\nModuleStatementBudgetMs=0\n", 5000,
       "0 is outside 10 to 600000"},
      {"statement budget as a byte array", TSetting::ModuleStatementBudgetMs,
       "[Database]\nModuleStatementBudgetMs=@ByteArray(\\0\\x1)\n", 5000, "is not a whole number"},
      {"a contact that is a list", TSetting::ContactWebSite, "[Contact]\nWebSite=\"https://a.example\", \"https://b.example\"\n",
       QString(), "it is a list, not one text"},
      {"a contact of the user", TSetting::ContactWebSite, "[Contact]\nWebSite=https://course.example.org/\n",
       QStringLiteral("https://course.example.org/"), ""},
      {"a result share below a third", TSetting::ResultShareSql, "[Layout]\nResultShare\\SQL=10\n", 40,
       "10 is outside 33 to 85"},
      {"recent projects as one path", TSetting::RecentProjects, "[Projects]\nRecent=/p/a.rap\n",
       QStringList{QStringLiteral("/p/a.rap")}, ""},
      {"no setting at all", TSetting::BusyTimeoutMs, "[Other]\nx=1\n", 5000, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    useIni(c.ini);
    // Cleared after the file is in place, so that only warnings caused by the reads below are
    // counted.
    warnings().clear();
    EXPECT_EQ(setting(c.key), c.expected);
    // The second read must give the same value without a second warning.
    EXPECT_EQ(setting(c.key), c.expected) << "read again";
    const QString problem = QString::fromUtf8(c.problem);
    if (problem.isEmpty()) {
      EXPECT_EQ(settingProblem(c.key), QString());
      EXPECT_TRUE(warnings().isEmpty()) << warnings().join('\n').toStdString();
    } else {
      EXPECT_TRUE(settingProblem(c.key).contains(problem)) << settingProblem(c.key).toStdString();
      ASSERT_EQ(warnings().size(), 1) << "one warning, however often it is read";
      EXPECT_TRUE(warnings().first().startsWith(QStringLiteral("The setting ") + settingName(c.key) + " is not valid ("))
          << warnings().first().toStdString();
      // In a failing case the expected value is the default itself, so it also serves to check the
      // end of the message.
      EXPECT_TRUE(warnings().first().endsWith(QStringLiteral("; the default ") + c.expected.toString() + " is used") ||
                  c.key == TSetting::RecentProjects)
          << warnings().first().toStdString();
    }
  }
  // The readers of the program take what the module gives.
  useIni("[Database]\nBusyTimeoutMs=2147483647\nPageCacheMiB=-5\n");
  EXPECT_EQ(busyTimeoutMs(), 5000);
  // The setting is in MiB and the result in KiB: -5 is refused, and the default of 64 becomes
  // 65536.
  EXPECT_EQ(pageCacheKiB(), 64 * 1024);
  EXPECT_EQ(DM.statementBudgetMs(), 5000);
  // An override stands in for the file while it holds the setting's rule.
  setBusyTimeoutOverride(250);
  EXPECT_EQ(busyTimeoutMs(), 250);
  // -1 lies outside 0 to 60000, so the override no longer counts. The file's value is out of range
  // too, which leaves the default of 5000.
  setBusyTimeoutOverride(-1);
  EXPECT_EQ(busyTimeoutMs(), 5000);
}

// A broken key must not be taken for the default key (files of the user's key
// would then read as damaged) nor reported as a damaged file.
TEST_F(SettingsTest, AKeySettingThatIsNoKeyIsReportedAsSuch) {
  // Made before any broken setting is in use, so that the bad key can only affect the opening.
  const QString path = makeProject(dir, QStringLiteral("CREATE TABLE T (a)"));
  struct Case {
    const char *name;
    const char *ini;
    const char *message;
  };
  const Case cases[] = {
      {"empty", "[Cipher]\nProjectKey=\n", "The setting Cipher/ProjectKey is not a valid key: it is empty"},
      {"a list", "[Cipher]\nProjectKey=9ZT80217k6p, other\n", "The setting Cipher/ProjectKey is not a valid key: it is a list, not one text"},
      {"bytes", "[Cipher]\nProjectKey=@ByteArray(9ZT80217k6p)\n", "The setting Cipher/ProjectKey is not a valid key: it is not a text"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    useIni(c.ini);
    warnings().clear();
    EXPECT_EQ(projectKeySettingProblem(), QString::fromUtf8(c.message));
    try {
      OpenProject(path);
      ADD_FAILURE() << "opened";
    } catch (const ZelqaError &e) {
      EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
      // The kind lets a caller tell a refused key from a damaged file.
      EXPECT_EQ(e.kind(), TErrorKind::Refused);
    }
    EXPECT_FALSE(CurrentProject.Exists);
    // Nothing names the key, and no default stands in for it.
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join('\n').toStdString();
    try {
      projectKey();
      ADD_FAILURE() << "a key was made up";
    } catch (const ZelqaError &e) {
      EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
    }
    // The command line's --key stands in for the setting.
    setProjectKeyOverride(QStringLiteral("9ZT80217k6p"));
    EXPECT_EQ(projectKeySettingProblem(), QString());
    EXPECT_TRUE(OpenProject(path)) << DM.lastError().toStdString();
    // The override must go before the next case, whose broken setting would otherwise stay hidden
    // behind it.
    setProjectKeyOverride(QString());
    CloseProject();
  }
  // Each letter is one byte in UTF-8, so this key has 4097 bytes, one more than allowed.
  const QString longKey(MaxProjectKeyBytes + 1, QLatin1Char('k'));
  useIni("[Cipher]\nProjectKey=" + longKey.toUtf8() + "\n");
  EXPECT_EQ(projectKeySettingProblem(), "The setting Cipher/ProjectKey is not a valid key: it is longer than 4096 bytes");
  // The user mends the file while the program runs: the next open takes it.
  useIni("[Cipher]\nProjectKey=\n");
  EXPECT_THROW(OpenProject(path), ZelqaError);
  {
    // The file is rewritten without calling useSettingsFile again, so the key has to be read
    // afresh and not from an earlier copy. The block ends the QFile, and so closes it, before the
    // next read.
    QFile file(dir.path(QStringLiteral("ZELQA.conf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[Cipher]\nProjectKey=9ZT80217k6p\n");
  }
  EXPECT_EQ(projectKeySettingProblem(), QString());
  EXPECT_TRUE(OpenProject(path)) << DM.lastError().toStdString();
}
}  // namespace
