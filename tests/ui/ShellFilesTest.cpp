// Query files on disk and in tabs, the command line, and the desktop's file association.
#include "ShellFixture.h"

#include "core/Parser.h"
#include "core/ZelqaError.h"
#include "ui/shell/Desktop.h"
#include "ui/shell/GuiDialogs.h"
#include "ui/shell/QueryFiles.h"

#include <QDir>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <sys/stat.h>
#include <QFile>

namespace {
// Creates missing parent folders first, so callers can name nested paths such as
// applications/mimeapps.list. The file is closed, and so flushed, when it goes out of scope, which
// lets the code under test read it at once. A failed ASSERT_TRUE leaves this helper but not the
// calling test.
void writeBytes(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}
// A file that is missing or cannot be opened reads as empty, so a comparison with expected text
// fails instead of crashing. Use QFile::exists where absent and empty must be told apart.
QByteArray readBytes(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

// Runs a table of byte strings through decodeQueryText, then two inputs it must refuse with an
// error.
TEST(ShellQueryFiles, DecodingHonoursMarksAndEveryLineEnd) {
  const struct {
    const char *name;
    // A QByteArray made from a plain literal stops at the first zero byte. The UTF-16 row
    // therefore passes its length: 2 bytes of mark and 4 characters of 2 bytes make 10.
    QByteArray bytes;
    // A final break ends the last line and does not begin another, so "a\rb\r" gives two lines. An
    // empty file still gives one empty line.
    QStringList lines;
  } cases[] = {
      {"CR LF", "a <- R\r\nb <- a\r\n", {"a <- R", "b <- a"}},
      {"LF, no final break", "a\nb", {"a", "b"}},
      {"CR", "a\rb\r", {"a", "b"}},
      {"mixed, blank line kept", "a\r\n\nb\rc", {"a", "", "b", "c"}},
      {"UTF-8 mark", "\xEF\xBB\xBFR <- Project(\xC3\x89tudiant; Nom)\r\n", {QString::fromUtf8("R <- Project(\xC3\x89tudiant; Nom)")}},
      {"UTF-16 LE mark", QByteArray("\xFF\xFEx\0\r\0\n\0y\0", 10), {"x", "y"}},
      {"empty", "", {""}},
  };
  for (const auto &c : cases) {
    // Adds the name of the row to a failure, since the line number is the same for the whole
    // table.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeQueryText(c.bytes, QStringLiteral("q.raq")), c.lines);
  }
  // In the first input 0xE9 opens a longer UTF-8 sequence, but the CR after it cannot continue
  // one. The second is valid UTF-8 and is refused for its zero byte; the length of 3 keeps that
  // byte in the array.
  for (const QByteArray &bad : {QByteArray("caf\xE9\r\n"), QByteArray("a\0b", 3)}) {
    try {
      decodeQueryText(bad, QStringLiteral("q.raq"));
      // Reached when nothing was thrown. The bytes are shown in hex because they are not printable
      // text.
      ADD_FAILURE() << "decoded " << bad.toHex().toStdString();
    } catch (const ZelqaError &e) {
      EXPECT_EQ(e.message(), QStringLiteral("The file q.raq is not a UTF-8 text file."));
    }
  }
}

// Writes lines with trailing blanks, checks the exact bytes on disk, and then reads the same file
// back through readQueryFile.
TEST(ShellQueryFiles, WrittenAsUtf8CrLfWithoutTrailingBlanksAndReadBack) {
  TempDir dir;
  const QString path = dir.path(QStringLiteral("q.raq"));
  const QStringList lines{QString::fromUtf8("R <- Project(\xC3\x89l\xC3\xA8ve; Nom)   "), QStringLiteral("\t"), QStringLiteral("S <- R ")};
  writeQueryFile(path, lines);
  // Trailing spaces go, the line holding just a tab becomes empty, and the last line gets a CR LF
  // as well. Three lines thus make three breaks, and reading them gives three lines again, not
  // four.
  EXPECT_EQ(readBytes(path), QByteArray("R <- Project(\xC3\x89l\xC3\xA8ve; Nom)\r\n\r\nS <- R\r\n"));
  EXPECT_EQ(readQueryFile(path), (QStringList{QString::fromUtf8("R <- Project(\xC3\x89l\xC3\xA8ve; Nom)"), "", "S <- R"}));

  try {
    readQueryFile(dir.path(QStringLiteral("absent.raq")));
    ADD_FAILURE() << "read a missing file";
  } catch (const ZelqaError &e) {
    // The message names the file without its folder. The reason after the colon is left out of the
    // comparison and is printed if the check fails.
    EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot read the file absent.raq: "))) << e.message().toStdString();
  }
}

TEST(ShellQueryFiles, KindAndCaptionComeFromTheName) {
  EXPECT_EQ(queryFileKind(QStringLiteral("/x/a.SQL")), QStringLiteral("SQL"));
  EXPECT_EQ(queryFileKind(QStringLiteral("/x/a.Raq")), QStringLiteral("ALGEBRA"));
  EXPECT_EQ(queryFileKind(QStringLiteral("/x/a.txt")), QString());
  // The dot belongs to the folder here, so the kind must come from the file name and not from the
  // last dot of the whole path.
  EXPECT_EQ(queryFileKind(QStringLiteral("/x.sql/a")), QString());
  EXPECT_EQ(queryFileCaption(QStringLiteral("/x/my query.sql")), QStringLiteral("my query"));
}

// Sends four files through the Open Query command: two that can be loaded, one of an unknown type
// and one with bad encoding. Then opens one of them a second time.
TEST_F(ShellTest, OpenQueryFilesMakesTabsByExtension) {
  open();
  writeBytes(Dir.path(QStringLiteral("Upper.SQL")), "SELECT 1;  \r\nSELECT 2;\r\n");
  writeBytes(Dir.path(QStringLiteral("algebra.raq")), "R <- Student\n");
  writeBytes(Dir.path(QStringLiteral("notes.txt")), "hello");
  writeBytes(Dir.path(QStringLiteral("latin1.sql")), "SELECT 'caf\xE9'");
  // One queued entry answers one dialog, so the four paths arrive together as a multiple
  // selection.
  Dialogs.expectFiles({Dir.path(QStringLiteral("Upper.SQL")), Dir.path(QStringLiteral("algebra.raq")),
                       Dir.path(QStringLiteral("notes.txt")), Dir.path(QStringLiteral("latin1.sql"))});
  Main->GoOpenQueryExecute();
  EXPECT_EQ(Dialogs.FileDialogs.last(), QStringLiteral("open|Mendrix Algebra Query File|*.raq|SQL File|*.sql|raq|many"));
  // notes.txt is passed over without a tab or a message, while latin1.sql gives an error and no
  // tab. Neither disturbs the tabs of the other files.
  EXPECT_EQ(captions(), (QStringList{"Upper", "algebra"}));
  EXPECT_EQ(Dialogs.Errors, QStringList{QStringLiteral("The file latin1.sql is not a UTF-8 text file.")});

  Main->ModuleContainer->setCurrentIndex(0);
  TQueryPage *sql = Main->getCurrentQuery();
  EXPECT_EQ(sql->workspace().Kind, QStringLiteral("SQL"));
  // Loading keeps the blanks at the end of a line; they are dropped when a query is written to a
  // file.
  EXPECT_EQ(sql->editorLines(), (QStringList{"SELECT 1;  ", "SELECT 2;"}));
  EXPECT_FALSE(sql->workspace().Saved);
  EXPECT_FALSE(sql->workspace().Modified) << "nobody edited the file yet";
  EXPECT_EQ(sql->workspace().FileName, Dir.path(QStringLiteral("Upper.SQL")));

  // A file whose caption is open only activates that tab; the file is not loaded.
  Main->getCurrentQuery()->setEditorText(QStringLiteral("edited"));
  // Moves to the other tab first. Otherwise Upper would be current already, and the check below
  // would not show that the call activated it.
  Main->ModuleContainer->setCurrentIndex(1);
  Main->openQueryFiles({Dir.path(QStringLiteral("Upper.SQL"))});
  EXPECT_EQ(current(), QStringLiteral("Upper"));
  EXPECT_EQ(Main->getCurrentQuery()->editorLines(), QStringList{QStringLiteral("edited")});
  EXPECT_EQ(Main->ModuleContainer->count(), 2);
}

// Only regular files are read, and no more than a user may type: a FIFO that
// nobody writes to must not hold the window.
TEST_F(ShellTest, OpenQueryFileReadsRegularFilesOfQuerySizeOnly) {
  open();
  const QString fifo = Dir.path(QStringLiteral("pipe.sql"));
  // An assertion that stops the test, because the checks below mean nothing without a FIFO. The
  // mode lets the owner read it, so permissions are not what keeps it from being opened.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString big = Dir.path(QStringLiteral("big.sql"));
  // The two sizes stand on either side of the limit: one character over is refused, exactly the
  // limit is accepted. With plain ASCII, bytes and characters count the same.
  writeBytes(big, QByteArray(MAX_QUERY_TEXT_LENGTH + 1, 'x'));
  const QString fits = Dir.path(QStringLiteral("fits.sql"));
  writeBytes(fits, QByteArray(MAX_QUERY_TEXT_LENGTH, 'x'));
  QElapsedTimer clock;
  clock.start();
  const QString zero = Dir.path(QStringLiteral("zero.sql"));
  // A link whose name ends in .sql but which leads to a device with no end, so reading up to the
  // end of the file would not finish. The link has to be judged by its target.
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
  Main->openQueryFiles({fifo, zero, big, fits});
  // A wide margin for a loaded machine; the point is that the call returns without waiting for a
  // writer or for the end of the device.
  EXPECT_LT(clock.elapsed(), 20000);
  // The good file comes last in the list, so its tab shows that three refusals do not stop the
  // rest.
  EXPECT_EQ(captions(), QStringList{"fits"});
  EXPECT_EQ(Dialogs.Errors,
            (QStringList{"The file pipe.sql is not a regular file.",
                         "The file zero.sql is not a regular file.",
                         QStringLiteral("The file big.sql is too large for a query (more than %1 characters).")
                             .arg(MAX_QUERY_TEXT_LENGTH)}));
}

// Exports an algebra tab to a file, then cancels the export of an SQL tab.
TEST_F(ShellTest, ExportWritesTheFileAndRenamesOnlyTheTab) {
  open();
  TQueryPage *page = Main->NewQueryAlgebra(QString());
  page->setEditorText(QStringLiteral("R <- Student  \nS <- R"));
  const QString file = Dir.path(QStringLiteral("first try.raq"));
  Dialogs.expectFiles({file});
  Main->GoExportQueryExecute();
  // The filter and suffix follow the kind of the tab, and the proposed name is its title, RAQ_1.
  EXPECT_EQ(Dialogs.FileDialogs.last(), QStringLiteral("save|Relational Algebraic Query File|*.raq|raq|RAQ_1"));
  EXPECT_EQ(readBytes(file), QByteArray("R <- Student\r\nS <- R\r\n"));
  EXPECT_EQ(current(), QStringLiteral("first try"));
  // The caption now shows the file's base name, but the workspace keeps its own title and records
  // the path in FileName. Exporting does not count as saving, so Saved stays false.
  EXPECT_EQ(page->workspace().Title, QStringLiteral("RAQ_1"));
  EXPECT_EQ(page->workspace().FileName, file);
  EXPECT_FALSE(page->workspace().Saved);

  Main->NewQuerySQL(QString());
  // An empty list plays a cancelled dialog: SaveFileName takes it from the queue and returns an
  // empty name. The tab then keeps its caption.
  Dialogs.expectFiles({});
  Main->GoExportQueryExecute();
  EXPECT_EQ(Dialogs.FileDialogs.last(), QStringLiteral("save|SQL File|*.sql|sql|SQL_1"));
  EXPECT_EQ(current(), QStringLiteral("SQL_1"));
}

TEST_F(ShellTest, CommandLineOpensAnExistingProjectOnly) {
  const QString spaced = makeProject(Dir, QString(), QStringLiteral("my  project file.rap"));
  const QString folder = Dir.root();
  EXPECT_EQ(commandLinePath({}, folder), QString());
  // A literal %1 in first place gives no path, whatever follows it.
  EXPECT_EQ(commandLinePath({QStringLiteral("%1")}, folder), QString());
  EXPECT_EQ(commandLinePath({QStringLiteral("%1"), QStringLiteral("x.rap")}, folder), QString());
  // Unquoted, the path came in pieces; Trim shrinks the run of two spaces as it always has.
  EXPECT_EQ(commandLinePath({QStringLiteral("my"), QStringLiteral("project"), QStringLiteral("file.rap")}, folder),
            QDir(folder).filePath(QStringLiteral("my project file.rap")));
  // An absolute path is returned as it stands, without the folder in front.
  EXPECT_EQ(commandLinePath({QStringLiteral("/abs/p.rap")}, folder), QStringLiteral("/abs/p.rap"));

  // The current folder belongs to the whole process, so it is put back for the tests that follow.
  // The checks in between do not end the test when they fail, so the restoring line is still
  // reached.
  const QString saved = QDir::currentPath();
  QDir::setCurrent(folder);
  // The pieces join to "nothing here.rap", which does not exist. That must pass silently: no
  // project, no alert and no error.
  Main->openFromCommandLine({QStringLiteral("nothing"), QStringLiteral("here.rap")});
  EXPECT_FALSE(CurrentProject.Exists);
  EXPECT_TRUE(Dialogs.Alerts.isEmpty());
  EXPECT_TRUE(Dialogs.Errors.isEmpty());
  // A bare file name is resolved against the current folder, and the project label shows the
  // absolute path.
  Main->openFromCommandLine({QFileInfo(Project).fileName()});
  QDir::setCurrent(saved);
  EXPECT_TRUE(CurrentProject.Exists);
  EXPECT_EQ(Main->LProject->text(), QFileInfo(Project).absoluteFilePath());
  (void)spaced;
}

TEST(ShellDialogsPlacement, AlertSitsOverTheMiddleOfTheMainWindow) {
  const struct {
    QRect main;
    QSize box;
    QPoint at;
  } cases[] = {
      {{100, 50, 1000, 800}, {301, 151}, {449, 374}},
      // A box larger than the window overhangs it on the left and the top.
      {{100, 50, 200, 100}, {301, 151}, {50, 25}},
  };
  // Half the difference in size is added to the window's corner, rounded towards zero. First row:
  // 100 + (1000 - 301) / 2 = 449 and 50 + (800 - 151) / 2 = 374. Second row: 100 + (200 - 301) / 2
  // = 100 - 50 = 50 and 50 + (100 - 151) / 2 = 25; rounding down would give 49 and 24.
  for (const auto &c : cases) EXPECT_EQ(alertPosition(c.main, c.box), c.at);
  EXPECT_EQ(qtFileFilter(QStringLiteral("Mendrix Algebra Query File|*.raq|SQL File|*.sql")),
            QStringLiteral("Mendrix Algebra Query File (*.raq);;SQL File (*.sql)"));
}

// Points the XDG data variables at two temporary folders, so that Associe writes below Home and
// looks up known types below System instead of on the real desktop. Each test gets a new fixture
// and so starts with empty folders.
class ShellAssociation : public ::testing::Test {
 protected:
  void SetUp() override {
    savedHome = qgetenv("XDG_DATA_HOME");
    savedDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_HOME", Home.root().toUtf8());
    qputenv("XDG_DATA_DIRS", System.root().toUtf8());
  }
  void TearDown() override {
    qputenv("XDG_DATA_HOME", savedHome);
    qputenv("XDG_DATA_DIRS", savedDirs);
  }
  QString home(const QString &rel) const { return Home.path(rel); }
  TempDir Home, System;
  QByteArray savedHome, savedDirs;
};

TEST_F(ShellAssociation, BindsTheTypeToThisExecutable) {
  // A list with an entry of another program, to show that the binding is added and the existing
  // lines stay.
  writeBytes(home(QStringLiteral("applications/mimeapps.list")), "[Default Applications]\ntext/plain=gedit.desktop;\n");
  // The space needs quotes in the Exec line and the dollar sign needs escaping.
  const QString exe = QStringLiteral("/opt/my $apps/zelqa");
  Associe(QStringLiteral("rap"), exe, QStringLiteral("ZELQA Project File"), QString(), QString(), true);

  const QString mime = QString::fromUtf8(readBytes(home(QStringLiteral("mime/packages/zelqa-rap.xml"))));
  EXPECT_TRUE(mime.contains(QStringLiteral("<mime-type type=\"application/x-rap_file\">"))) << mime.toStdString();
  EXPECT_TRUE(mime.contains(QStringLiteral("<glob pattern=\"*.rap\"/>")));
  EXPECT_TRUE(mime.contains(QStringLiteral("<comment>ZELQA Project File</comment>")));

  const QString entry = QString::fromUtf8(readBytes(home(QStringLiteral("applications/zelqa-rap.desktop"))));
  // The C++ literal stands for two backslashes before the dollar sign in the file. Quoting in Exec
  // asks for one, and the string escaping of desktop entries doubles it.
  EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"/opt/my \\\\$apps/zelqa\" %f\n"))) << entry.toStdString();
  EXPECT_TRUE(entry.contains(QStringLiteral("\nMimeType=application/x-rap_file;\n")));
  EXPECT_EQ(QString::fromUtf8(readBytes(home(QStringLiteral("applications/mimeapps.list")))),
            QStringLiteral("[Default Applications]\ntext/plain=gedit.desktop;\napplication/x-rap_file=zelqa-rap.desktop;\n"));

  // A second start changes nothing.
  Associe(QStringLiteral("rap"), exe, QStringLiteral("ZELQA Project File"), QString(), QString(), true);
  EXPECT_EQ(QString::fromUtf8(readBytes(home(QStringLiteral("applications/mimeapps.list")))).count(QStringLiteral("rap_file")), 1);
}

TEST_F(ShellAssociation, AnExistingTypeOfTheExtensionIsReused) {
  // Lines have the form weight:type:pattern. The comment line and the row for another extension
  // must not be taken for a match.
  writeBytes(System.path(QStringLiteral("mime/globs2")), "# comment\n50:application/x-other-rap:*.rap\n50:text/plain:*.txt\n");
  EXPECT_EQ(existingMimeType(QStringLiteral("rap")), QStringLiteral("application/x-other-rap"));
  Associe(QStringLiteral("rap"), QStringLiteral("/usr/bin/zelqa"), QStringLiteral("ZELQA Project File"), QString(), QString(), true);
  // With a known type for the extension no definition of its own is written; the desktop entry
  // just refers to the type found.
  EXPECT_FALSE(QFile::exists(home(QStringLiteral("mime/packages/zelqa-rap.xml"))));
  EXPECT_TRUE(QString::fromUtf8(readBytes(home(QStringLiteral("applications/zelqa-rap.desktop"))))
                  .contains(QStringLiteral("\nMimeType=application/x-other-rap;\n")));
}

TEST_F(ShellAssociation, AnUnwritableDataFolderIsIgnored) {
  // A plain file stands where the data folder should be. Creating folders below it fails even for
  // root, whom permission bits would not stop.
  writeBytes(home(QStringLiteral("blocker")), "x");
  qputenv("XDG_DATA_HOME", home(QStringLiteral("blocker")).toUtf8());
  Associe(QStringLiteral("rap"), QStringLiteral("/usr/bin/zelqa"), QStringLiteral("ZELQA Project File"), QString(), QString(), true);
  // Nothing was written, the file in the way is untouched, and nothing was left half-made.
  EXPECT_EQ(readBytes(home(QStringLiteral("blocker"))), QByteArray("x"));
  // Hidden entries are listed too, so a leftover temporary file would show up.
  EXPECT_EQ(QDir(Home.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"blocker"});
  // Once the folder can be written, the next start binds the type.
  qputenv("XDG_DATA_HOME", home(QStringLiteral("data")).toUtf8());
  Associe(QStringLiteral("rap"), QStringLiteral("/usr/bin/zelqa"), QStringLiteral("ZELQA Project File"), QString(), QString(), true);
  EXPECT_TRUE(QFile::exists(home(QStringLiteral("data/applications/zelqa-rap.desktop"))));
}

TEST(ShellInstalled, OnlyAnInstalledEntryBesideTheProgramCounts) {
  const QString own = QStringLiteral("share/applications/" ZELQA_APP_ID ".desktop");
  const struct {
    const char *name;
    QString entry;  // what exists below the prefix besides bin/
    // True makes a folder with the name of the entry, to show that the name existing is not
    // enough.
    bool dir;
    bool installed;
  } cases[] = {
      {"installed", own, false, true},
      {"a build folder", QString(), false, false},
      {"another program's entry", QStringLiteral("share/applications/other.desktop"), false, false},
      {"a folder of that name", own, true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir prefix;
    QDir().mkpath(prefix.path(QStringLiteral("bin")));
    if (!c.entry.isEmpty() && c.dir) QDir().mkpath(prefix.path(c.entry));
    else if (!c.entry.isEmpty()) writeBytes(prefix.path(c.entry), "[Desktop Entry]\n");
    // The function gets the bin folder, and the entry is looked for under share beside it.
    EXPECT_EQ(isInstalledWithDesktopEntry(prefix.path(QStringLiteral("bin"))), c.installed);
  }
}

// A query named "<img src=...>" or "<a href='file:///...'>" is shown as it is
// written in every box: never a picture, never a link.
TEST(ShellDialogsText, BoxesShowNamesAsPlainText) {
  TGuiDialogs gui;
  const QString name = QStringLiteral("<a href='file:///etc/passwd'>q</a><img src='/tmp/x.png'>");
  const QString question = QStringLiteral("The query %1 has unsaved changes. Do you want to save it ?").arg(name);
  QStringList seen;
  // Each box blocks its caller in an event loop of its own, so this must be called before the box
  // opens. The timer then fires inside that loop, notes text, format and number of buttons, and
  // closes the box so that the call can return.
  const auto answerNextBox = [&] {
    QTimer::singleShot(0, [&] {
      for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
          seen << QStringLiteral("%1|%2|%3").arg(box->text()).arg(int(box->textFormat())).arg(box->buttons().size());
          // Closes the box as Escape would, which is why AskYesNoCancelAll below returns Cancel.
          box->reject();
        }
    });
  };
  answerNextBox();
  gui.Ask(question);
  answerNextBox();
  gui.AskYesNoCancel(question);
  answerNextBox();
  EXPECT_EQ(gui.AskYesNoCancelAll(question), TAnswer::Cancel);
  answerNextBox();
  gui.Alert(name);
  answerNextBox();
  gui.ShowError(name);
  const QString plain = QString::number(int(Qt::PlainText));
  EXPECT_EQ(seen, (QStringList{question + "|" + plain + "|2", question + "|" + plain + "|3",
                               question + "|" + plain + "|5", name + "|" + plain + "|1", name + "|" + plain + "|1"}));
}
