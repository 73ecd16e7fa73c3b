/*
 * Builds a main window over a small temporary project and replaces the program's dialog service
 * with a scripted one, so tests run without anybody answering. A test first queues its answers,
 * then triggers commands; the window's dialogs take the answers from the queues in order and leave
 * a record to compare. The window starts without a project, so a test that needs one calls open()
 * first. Answers for questions, choices, prompts and files still queued when the service is
 * destroyed fail the test.
 */
#pragma once
// The main window under test: a TFMain over a small project, with every
// question, warning, prompt and file or font dialog answered from a script.

#include "support/ProjectFixture.h"
#include "support/TempDir.h"

#include "project/Dialogs.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "ui/shell/MainWindow.h"
#include "ui/explorer/ProjectExplorer.h"
#include "ui/shell/ModuleContainer.h"
#include "ui/shell/Ribbon.h"
#include "workspace/QueryWorkspace.h"

#include <QLabel>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <utility>
#include <ostream>

// GoogleTest finds this overload by the argument's type and uses it to print a QString as readable
// text when a comparison fails.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

// Answers are queued in the order the window will ask; an unexpected question fails the test.
class ShellDialogs : public TDialogService {
 public:
  // Installs itself as the dialog service, so it must exist before the window asks anything.
  ShellDialogs() { setDialogService(this); }
  // Withdraws the service first, so that no later call reaches a destroyed object. The checks then
  // catch a window that asked less than the test foretold.
  ~ShellDialogs() override {
    setDialogService(nullptr);
    EXPECT_TRUE(Answers.isEmpty()) << "unasked: " << (Answers.isEmpty() ? "" : Answers.first().first.toStdString());
    EXPECT_TRUE(Choices.isEmpty()) << "unasked Yes/No/Cancel";
    EXPECT_TRUE(Names.isEmpty()) << "unasked name prompt";
    EXPECT_TRUE(Files.isEmpty()) << "unshown file dialog";
  }
  void expectAsk(const QString &question, bool yes) { Answers << qMakePair(question, yes); }
  void expectChoice(TAnswer answer) { Choices << answer; }
  // With confirm false the name is still filled in, but the prompt reports that it was cancelled.
  void expectPrompt(const QString &name, bool confirm = true) { Names << qMakePair(name, confirm); }
  void expectFiles(const QStringList &files) { Files << files; }
  void expectFont(const QString &font, bool confirm) { Fonts << qMakePair(font, confirm); }

  // Compares the text as well as the order. On a different question the test fails, but the answer
  // is used up and returned, so the run goes on. With an empty queue the reply is No.
  bool Ask(const QString &question) override {
    Asked << question;
    if (Answers.isEmpty()) {
      ADD_FAILURE() << "unexpected question: " << question.toStdString();
      return false;
    }
    const auto next = Answers.takeFirst();
    EXPECT_EQ(next.first, question);
    return next.second;
  }
  TAnswer AskYesNoCancelAll(const QString &question) override {
    // The prefix lets a test tell from Asked which of the two kinds of question was shown, as both
    // draw on the same Choices.
    Asked << QStringLiteral("[all] ") + question;
    return answerChoice(question);
  }
  TAnswer AskYesNoCancel(const QString &question) override {
    Asked << question;
    return answerChoice(question);
  }
  // Runs while the next question is open, as an event of its nested loop would.
  std::function<void()> DuringQuestion;
  TAnswer answerChoice(const QString &question) {
    // The hook is emptied before it runs, so a question opened from inside it does not start it
    // again. It runs before the queue is checked and may therefore still queue the answer.
    if (DuringQuestion) std::exchange(DuringQuestion, nullptr)();
    if (Choices.isEmpty()) {
      ADD_FAILURE() << "unexpected Yes/No/Cancel: " << question.toStdString();
      return TAnswer::Cancel;
    }
    return Choices.takeFirst();
  }
  // Alerts and errors are just recorded and do not fail a test; one that cares compares the lists
  // itself.
  void Alert(const QString &message) override { Alerts << message; }
  void ShowError(const QString &message) override { Errors << message; }
  bool PromptText(const QString &, const QString &, QString &value) override {
    if (Names.isEmpty()) {
      ADD_FAILURE() << "unexpected name prompt";
      return false;
    }
    const auto next = Names.takeFirst();
    value = next.first;
    return next.second;
  }
  QStringList OpenFileNames(const QString &filter, const QString &suffix, bool multiple) override {
    FileDialogs << QStringLiteral("open|%1|%2|%3").arg(filter, suffix, multiple ? QStringLiteral("many") : QStringLiteral("one"));
    // An empty queue acts as a cancelled dialog and not as a failure. What was asked is still
    // recorded in FileDialogs.
    return Files.isEmpty() ? QStringList() : Files.takeFirst();
  }
  QStringList OpenFileNamesIn(const QString &folder, const QString &filter, const QString &suffix,
                              bool multiple) override {
    Folders << folder;
    return OpenFileNames(filter, suffix, multiple);
  }
  QStringList Folders;
  QString SaveFileName(const QString &filter, const QString &suffix, const QString &proposed) override {
    FileDialogs << QStringLiteral("save|%1|%2|%3").arg(filter, suffix, proposed);
    if (Files.isEmpty()) return {};
    const QStringList next = Files.takeFirst();
    // A save dialog has one result, so the first name of the queued list counts.
    return next.isEmpty() ? QString() : next.first();
  }
  bool ChooseFont(QString &font) override {
    if (Fonts.isEmpty()) return false;
    const auto next = Fonts.takeFirst();
    // On cancel the caller's font is left as it was.
    if (next.second) font = next.first;
    return next.second;
  }

  QStringList Asked, Alerts, Errors, FileDialogs;

 private:
  QList<QPair<QString, bool>> Answers;
  QList<TAnswer> Choices;
  QList<QPair<QString, bool>> Names;
  QList<QStringList> Files;
  QList<QPair<QString, bool>> Fonts;
};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Project = makeProject(Dir, QStringLiteral("CREATE TABLE Student (Id INTEGER PRIMARY KEY, Name TEXT);"
                                              "INSERT INTO Student VALUES (1, 'Ada'), (2, 'Alan');"));
    Main = std::make_unique<TFMain>();
  }
  void TearDown() override {
    // The window goes before the project is closed, and both while Dialogs is still installed, as
    // members are destroyed after TearDown.
    Main.reset();
    CloseProject();
  }
  void open() { ASSERT_TRUE(Main->OpenProject(Project)); }
  QStringList captions() const {
    QStringList out;
    for (int i = 0; i < Main->ModuleContainer->count(); ++i) out << Main->ModuleContainer->tabText(i);
    return out;
  }
  QString current() const { return Main->ModuleContainer->tabText(Main->ModuleContainer->currentIndex()); }
  // A tab whose text differs from what is stored, as typing leaves it.
  TQueryPage *modifiedTab(const QString &text = QStringLiteral("SELECT 2")) {
    TQueryPage *p = Main->NewQuerySQL(QString());
    p->setEditorText(text);
    // Set directly, so the tab counts as modified whatever setEditorText does with the flag.
    p->workspace().Modified = true;
    return p;
  }

  TempDir Dir;
  QString Project;
  // Declared before Main, so it is constructed earlier and destroyed later than the window that
  // uses it.
  ShellDialogs Dialogs;
  std::unique_ptr<TFMain> Main;
};
