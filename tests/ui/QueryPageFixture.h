#pragma once
// A query tab on a small project, with a host that records what the tab asks
// of the main window and helpers that answer the tab's modal dialogs.

#include "support/ProjectFixture.h"
#include "support/TempDir.h"

#include "project/Dialogs.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "ui/workspaces/AlgebraQueryPage.h"
#include "ui/workspaces/QueryEditor.h"
#include "ui/workspaces/QueryPages.h"
#include "ui/workspaces/SqlQueryPage.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Failures print texts, not UTF-16 code units.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace querypage {

// Answers the tab's questions from a script; a question it was not told about fails the test.
class ScriptedDialogs : public TDialogService {
 public:
  ScriptedDialogs() { setDialogService(this); }
  ~ScriptedDialogs() override {
    setDialogService(nullptr);
    EXPECT_TRUE(Answers.isEmpty());
    EXPECT_TRUE(Names.isEmpty());
  }
  void expectAsk(const QString &question, bool yes) { Answers << qMakePair(question, yes); }
  void expectPrompt(const QString &name) { Names << name; }
  bool Ask(const QString &question) override {
    if (Answers.isEmpty()) {
      ADD_FAILURE() << "unexpected question: " << question.toStdString();
      return false;
    }
    const auto next = Answers.takeFirst();
    EXPECT_EQ(next.first, question);
    return next.second;
  }
  void Alert(const QString &message) override { Alerts << message; }
  bool PromptText(const QString &, const QString &, QString &value) override {
    if (Names.isEmpty()) {
      ADD_FAILURE() << "unexpected prompt";
      return false;
    }
    value = Names.takeFirst();
    return true;
  }
  // The font dialog: shows what it was opened on and answers with `ChosenFont` (none: cancelled).
  bool ChooseFont(QString &font) override {
    OfferedFont.fromString(font);
    if (ChosenFont.family().isEmpty()) return false;
    font = ChosenFont.toString();
    return true;
  }
  QStringList Alerts;
  QFont OfferedFont, ChosenFont{QString()};

 private:
  QList<QPair<QString, bool>> Answers;
  QStringList Names;
};

class RecordingHost : public TWorkbench {
 public:
  TQueryPage *NewQueryAlgebra(const QString &) override { return nullptr; }
  TQueryPage *NewQuerySQL(const QString &) override { return nullptr; }
  int LocateTab(const QString &) const override { return -1; }
  bool TabExists(const QString &) override { return false; }
  void CloseTabs(const QString &) override {}
  void setCurrentCaption(const QString &caption) override { Captions << caption; }
  void ReloadProject() override { ++Reloads; }
  QStringList Captions;
  int Reloads = 0;
};

}  // namespace querypage

const char *const PageSchema = R"(
CREATE TABLE Student (StudentId INTEGER PRIMARY KEY, StudentName VARCHAR(30), DeptId INTEGER);
CREATE TABLE Department (DeptId INTEGER PRIMARY KEY, DeptName VARCHAR(30));
INSERT INTO Department VALUES (1,'Computer Science'),(2,'History');
INSERT INTO Student VALUES (1,'Ada',1),(2,'Alan',1),(3,'Herodotus',2);
CREATE TABLE N1 (a INTEGER);
CREATE TABLE N2 (b INTEGER);
CREATE TABLE N3 (c INTEGER);
INSERT INTO N1 WITH RECURSIVE k(v) AS (SELECT 1 UNION ALL SELECT v+1 FROM k WHERE v<1000) SELECT v FROM k;
INSERT INTO N2 SELECT a FROM N1;
INSERT INTO N3 SELECT a FROM N1;
CREATE VIEW Endless AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT x FROM c;
)";

class QueryPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Path = makeProject(Dir, QLatin1String(PageSchema));
    ASSERT_TRUE(OpenProject(Path));
  }
  void TearDown() override {
    Page.reset();
    CloseProject();
  }
  // A shown page of `kind`, connected to the project as the main window does it.
  template <class T = TQueryPageBase>
  T &open(const QString &kind) {
    Page.reset(static_cast<TQueryPageBase *>(createQueryPage(kind, nullptr)));
    TFQuery &ws = Page->workspace();
    ws.Title = kind == QLatin1String("SQL") ? QStringLiteral("SQL_1") : QStringLiteral("RAQ_1");
    // The hooks the main window sets, recorded.
    ws.TitleChanged = [this](const QString &caption) { Host.setCurrentCaption(caption); };
    ws.ReloadExplorer = [this] { Host.ReloadProject(); };
    Page->workspace().Connect(true);
    Page->resize(1200, 800);
    Page->show();
    QApplication::setActiveWindow(Page.get());
    Page->focusEditor();
    return static_cast<T &>(*Page);
  }
  TQueryEditor &editor() { return *Page->QueryEditor; }

  TempDir Dir;
  QString Path;
  querypage::ScriptedDialogs Dialogs;
  querypage::RecordingHost Host;
  std::unique_ptr<TQueryPageBase> Page;
};

// Runs `answer` on the next modal dialog once it is open, then closes it.
inline void whenDialogOpens(const std::function<void(QDialog *)> &answer) {
  QTimer::singleShot(0, [answer] {
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr) << "no dialog opened";
    answer(dialog);
    dialog->reject();
  });
}
