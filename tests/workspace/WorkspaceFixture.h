#pragma once
// A project made from SQL text, opened as the current project, and a dialog
// service that answers from a script and fails the test on any question it
// was not told about.

#include "support/ProjectFixture.h"
#include "support/TempDir.h"
#include "project/Dialogs.h"
#include "project/Project.h"
#include "project/ProjectFile.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>

// Readable failures for Qt texts.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

class ScriptedDialogs : public TDialogService {
 public:
  ScriptedDialogs() { setDialogService(this); }
  ~ScriptedDialogs() override {
    setDialogService(nullptr);
    EXPECT_TRUE(Answers.isEmpty()) << "unasked: " << Answers.first().first.toStdString();
    EXPECT_TRUE(Names.isEmpty());
  }
  // The next question must be `question`; answer it with `yes`.
  void expectAsk(const QString &question, bool yes) { Answers << qMakePair(question, yes); }
  // The next name prompt: confirmed with `name`, or cancelled.
  void expectPrompt(const QString &name, bool confirm = true) { Names << qMakePair(name, confirm); }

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
  void Alert(const QString &message) override { Alerts << message; }
  bool PromptText(const QString &caption, const QString &prompt, QString &value) override {
    Prompts << caption + QLatin1Char('|') + prompt + QLatin1Char('|') + value;
    if (Names.isEmpty()) {
      ADD_FAILURE() << "unexpected prompt: " << caption.toStdString();
      return false;
    }
    const auto next = Names.takeFirst();
    value = next.first;
    return next.second;
  }

  QStringList Asked, Alerts, Prompts;

 private:
  QList<QPair<QString, bool>> Answers;
  QList<QPair<QString, bool>> Names;
};

// Opens a project built from `sql` as CurrentProject; the workspace under test connects to it.
class ProjectTest : public ::testing::Test {
 protected:
  void openProject(const QString &sql) {
    Path = makeProject(Dir, sql);
    ASSERT_TRUE(OpenProject(Path));
  }
  void TearDown() override { CloseProject(); }

  TempDir Dir;
  QString Path;
  ScriptedDialogs Dialogs;
};
