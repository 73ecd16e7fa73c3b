#pragma once
// What the explorer and diagram tests share: scripted dialogs, a main window
// of our own behind TWorkbench with pages that record what they are asked,
// and a project opened from SQL text.

#include "support/ProjectFixture.h"
#include "support/TempDir.h"

#include "project/Dialogs.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "ui/explorer/ProjectTree.h"
#include "ui/workbench/Workbench.h"
#include "workspace/QueryWorkspace.h"

#include <QStringList>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

// Failures print texts, not UTF-16 code units.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

class ScriptedDialogs : public TDialogService {
 public:
  ScriptedDialogs() { setDialogService(this); }
  ~ScriptedDialogs() override { setDialogService(nullptr); }
  bool Ask(const QString &question) override {
    Questions << question;
    return Answers.isEmpty() ? false : Answers.takeFirst();
  }
  void Alert(const QString &message) override { Alerts << message; }
  bool PromptText(const QString &, const QString &, QString &) override { return false; }
  QString SaveFileName(const QString &filter, const QString &defaultSuffix, const QString &) override {
    Filters << filter + QStringLiteral(" / ") + defaultSuffix;
    return SaveAnswer;
  }

  QList<bool> Answers;
  QString SaveAnswer;   // the save dialog's answer, empty for Cancel
  QStringList Filters;  // what each save dialog offered and its default suffix
  QStringList Questions;
  QStringList Alerts;
};

class RecordingPage : public TQueryPage {
 public:
  explicit RecordingPage(const QString &kind) : Workspace(kind) {}
  TFQuery &workspace() override { return Workspace; }
  void setEditorText(const QString &text) override {
    Text = text;
    Workspace.Modified = true;  // as typing would
  }
  void showLoadedText() override { Text = Workspace.text(); }
  QStringList editorLines() const override { return Text.split(QLatin1Char('\n')); }
  void focusEditor() override {}
  void applyFont(const QFont &) override {}
  bool Compiler() override { return ++Compiled, true; }
  void Executer() override { ++Executed; }
  void Save() override {}
  void getOperation(const QString &) override {}
  void fullScreenLeft() override {}

  TFQuery Workspace;
  QString Text;
  int Executed = 0;
  int Compiled = 0;
};

// Tabs as the main window keeps them: captions compared exactly, one tab per caption.
class FakeWorkbench : public TWorkbench {
 public:
  struct Tab {
    QString Caption;
    std::unique_ptr<RecordingPage> Page;
  };

  TQueryPage *NewQueryAlgebra(const QString &title) override { return open(title, QStringLiteral("ALGEBRA")); }
  TQueryPage *NewQuerySQL(const QString &title) override { return open(title, QStringLiteral("SQL")); }
  int LocateTab(const QString &caption) const override {
    for (size_t i = 0; i < Tabs.size(); ++i)
      if (Tabs[i].Caption == caption) return int(i);
    return -1;
  }
  bool TabExists(const QString &caption) override {
    const int i = LocateTab(caption);
    if (i >= 0) Active = i;
    return i >= 0;
  }
  void CloseTabs(const QString &caption) override {
    const int i = LocateTab(caption);
    if (i < 0) return;
    Tabs.erase(Tabs.begin() + i);
    Active = Tabs.empty() ? -1 : std::min<int>(Active, int(Tabs.size()) - 1);
  }
  void setCurrentCaption(const QString &caption) override {
    if (Active >= 0) Tabs[size_t(Active)].Caption = caption;
  }
  void ReloadProject() override {
    ++Reloads;
    ::ReloadProject();
    if (Tree) ReloadProjectTree(Tree);
  }

  RecordingPage *page(const QString &caption) const {
    const int i = LocateTab(caption);
    return i < 0 ? nullptr : Tabs[size_t(i)].Page.get();
  }
  QStringList captions() const {
    QStringList list;
    for (const Tab &t : Tabs) list << t.Caption;
    return list;
  }

  std::vector<Tab> Tabs;
  int Active = -1;
  int Reloads = 0;
  QTreeWidget *Tree = nullptr;

 private:
  TQueryPage *open(const QString &caption, const QString &kind) {
    if (!CurrentProject.Exists) return nullptr;
    if (TabExists(caption)) return Tabs[size_t(Active)].Page.get();
    auto page = std::make_unique<RecordingPage>(kind);
    page->Workspace.Title = caption;
    Tabs.push_back({caption, std::move(page)});
    Active = int(Tabs.size()) - 1;
    return Tabs.back().Page.get();
  }
};

// A project made from SQL text and opened as CurrentProject; closed again at the end.
class OpenedProject {
 public:
  explicit OpenedProject(const QString &sql, const QString &name = QStringLiteral("Shop.rap")) {
    Path = makeProject(Dir, sql, name);
    Opened = OpenProject(Path);
  }
  ~OpenedProject() { CloseProject(); }
  QStringList rows(const QString &sql) const { return projectRows(Path, sql); }

  TempDir Dir;
  QString Path;
  bool Opened = false;
};

// The node under `path` of captions from the root ("Shop/Tables/Customer"), nullptr if none.
inline QTreeWidgetItem *nodeAt(QTreeWidget *tree, const QStringList &path) {
  QTreeWidgetItem *node = nullptr;
  for (int i = 0; i < tree->topLevelItemCount() && !node; ++i)
    if (tree->topLevelItem(i)->text(0) == path.value(0)) node = tree->topLevelItem(i);
  for (int depth = 1; node && depth < path.size(); ++depth) {
    QTreeWidgetItem *next = nullptr;
    for (int i = 0; i < node->childCount() && !next; ++i)
      if (node->child(i)->text(0) == path[depth]) next = node->child(i);
    node = next;
  }
  return node;
}

inline QTreeWidgetItem *nodeAt(QTreeWidget *tree, const QString &path) {
  return nodeAt(tree, path.split(QLatin1Char('/')));
}
