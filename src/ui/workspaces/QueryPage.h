#pragma once
// The widgets every query tab shares: the toolbar, the help panel of code
// blocks, the editor above a movable splitter, and the result pages "Data",
// "Messages", "Details" and "Algebraic Tree" with the information labels.
// The page renders its workspace's data (src/workspace) and forwards the
// user's actions to it; the kinds add their own buttons and styler.

#include "ui/workbench/Workbench.h"
#include "workspace/Message.h"

#include <QFont>
#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QMenu;
class QListWidgetItem;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QToolButton;
class QHBoxLayout;
class TAlgebraTreeView;
class TCodeList;
class TQueryEditor;
class TQueryLexer;
class TResultGrid;
struct TCodeBlock;
struct TOperationEntry;

class TQueryPageBase : public TQueryPage {
  Q_OBJECT
 public:
  TQueryPageBase(std::unique_ptr<TFQuery> workspace, QWidget *parent);
  ~TQueryPageBase() override;

  TFQuery &workspace() override { return *Ws; }
  void setEditorText(const QString &text) override;
  void showLoadedText() override;
  QStringList editorLines() const override;
  void focusEditor() override;
  void applyFont(const QFont &font) override { setFont(font); }
  bool Compiler() override;
  void Executer() override;
  void Save() override;
  void getOperation(const QString &Op) override;
  void fullScreenLeft() override;

  // The editor font, the grid's and the tree's by their rules.
  void setFont(const QFont &F);

  // The handlers of the toolbar and the pages.
  void BFindClick();
  void BReplaceClick();
  void BFontClick();
  void BFullScreenClick();
  void BHelpClick();
  void ErrorListDblClick(QListWidgetItem *item);
  void BStopClick();

  // The parts, named as the workspace calls them.
  TQueryEditor *QueryEditor = nullptr;
  TQueryLexer *RAQStyle = nullptr;
  TQueryLexer *SQLStyle = nullptr;
  QWidget *HelpPanel = nullptr;
  TCodeList *CodeList = nullptr;
  QSplitter *Splitter = nullptr;
  QTabWidget *PC = nullptr;
  QWidget *DataTab = nullptr, *MessageTab = nullptr, *DetailTab = nullptr, *PlanTab = nullptr;
  TResultGrid *Grid = nullptr;
  QWidget *InformationPanel = nullptr;
  QLabel *LLignes = nullptr, *LColonnes = nullptr, *LTemps = nullptr, *LSize = nullptr;
  QLabel *LStatus = nullptr;
  QListWidget *ErrorList = nullptr;
  QPlainTextEdit *MDetail = nullptr;
  TAlgebraTreeView *Plan = nullptr;
  QToolButton *BOrientation = nullptr, *BExport = nullptr;
  QToolButton *BCopy = nullptr, *BCut = nullptr, *BPast = nullptr, *BUndo = nullptr, *BRedo = nullptr;
  QToolButton *BFind = nullptr, *BReplace = nullptr;
  QToolButton *BStop = nullptr, *BFont = nullptr, *BFullScreen = nullptr, *BHelp = nullptr;
  // Inserts each operation's template, from the toolbar and the editor's context menu.
  QToolButton *BOperations = nullptr;
  QMenu *OperationsMenu = nullptr;
  // The editor's context menu: its own editing commands, then Operations.
  // The caller deletes it while the editor, its parent, is alive.
  QMenu *editorContextMenu();

  bool isRunning() const { return Running; }

 protected:
  // The kind's styler, code blocks (with their height) and corrections.
  void setupKind(TQueryLexer *styler, const QList<TCodeBlock> &blocks, int blockHeight, bool autoCorrect);
  // The kind's picture at the left end of the toolbar.
  QLabel *addKindPicture(const QString &icon, const QString &name);
  // A toolbar button of the kind, placed after BReplace.
  QToolButton *addKindButton(const QString &icon, const QString &tip);
  // The Operations menu of the kind, its toolbar button placed after BReplace;
  // `showShapes` writes each operation's parameters beside its name.
  void addOperationsMenu(const QList<TOperationEntry> &entries, bool showShapes);
  // Copies the editor (its caret) into the workspace before a command.
  void syncToWorkspace();
  // Shows what a command produced.
  virtual void render(const TRunOutcome &outcome);
  // After an edit command of the workspace: its text and caret into the editor.
  void renderEditor();
  virtual bool findFromCursor() const { return false; }
  // Runs `work` with the window kept alive and the Stop button shown.
  TRunOutcome runStatement(const std::function<TRunOutcome()> &work);
  // An Execute-like `work`: the grid, the figures and the pages after it.
  void executeWith(const std::function<TRunOutcome()> &work);

  std::unique_ptr<TFQuery> Ws;
  void showEvent(QShowEvent *event) override;
  // While a run reads its result, the grid shows the rows read so far; the
  // first ones are worth showing without waiting for the next turn.
  void showRowsRead();
  bool firstRowsWaiting() const;
  // The rows a run reads before the grid shows them at once.
  static constexpr qint64 FirstRows = 1000;

 private:
  // The share of the page's height the results take: the user's last split
  // for this kind of tab ("Layout/ResultShare/ALGEBRA" or ".../SQL"), else
  // two fifths; never less than a third at start, so a short result is seen whole.
  void applySplit();
  void rememberSplit();
  bool SplitApplied = false;
  QWidget *makeToolbar();
  QWidget *makeResultPages();
  void onEditorChanged();
  QToolButton *toolButton(const QString &icon, const QString &tip, const QString &name);
  QHBoxLayout *ToolbarLayout = nullptr;
  int KindButtonsAt = 0;
  bool Running = false;
  bool Rendering = false;
  // The ResultGeneration of the workspace's RQuery that the grid shows while
  // it is read, and the rows it held when the columns were last fitted.
  quint64 ShownGeneration = 0;
  bool ShowingRead = false;
  qint64 SizedRows = -1;
};
