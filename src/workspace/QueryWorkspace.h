#pragma once
// TFQuery: what every query tab does, without a widget. A tab renders this
// object's plain data (editor lines and caret, messages, details, labels, the
// result set) and forwards the user's commands to it. The two kinds,
// TFQueryAlgebra and TFQuerySQL, fill the virtual operations.
//
// One workspace belongs to one tab, on the UI thread; it owns its connection
// to the project file for as long as it lives.

#include "Message.h"

#include "core/Structures.h"
#include "project/ResultSet.h"
#include "project/Sqlite.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct TCaret {
  int Line = 0;    // from 0
  int Column = 0;  // from 0, in characters
};

class TFQuery {
 public:
  explicit TFQuery(const QString &kind);
  virtual ~TFQuery();
  TFQuery(const TFQuery &) = delete;
  TFQuery &operator=(const TFQuery &) = delete;

  QString Title;
  QString Kind;  // "ALGEBRA" or "SQL"
  bool Saved = false;
  bool Modified = true;
  QString FileName;
  TQuery Query;

  // The virtual operations through which the main window drives a tab.
  virtual void getOperation(const QString &Op);
  virtual void Open();
  virtual bool Compiler();
  virtual void Executer();
  virtual void Save();
  virtual void Export();

  // Opens the workspace's own connection on the open project's file.
  // Errors (a missing file, a wrong key) are raised as ZelqaError.
  bool Connect(bool Encrypted);
  // The same on a given file; Connect uses the open project's path.
  void connectTo(const QString &path, bool Encrypted);
  // Takes over an open connection to the project file (made with the same
  // settings Connect uses), which spares opening the file a second time.
  void adoptConnection(SqliteDatabase &connection);
  SqliteDatabase &connection() { return ZDB; }

  // --- The editor, as lines and a caret. A tab copies its editor into these
  // before a command and back after it.
  QStringList Lines{QString()};
  TCaret Caret;
  QString text() const { return Lines.join(QLatin1Char('\n')); }
  // Replaces the text and runs QueryEditorChange, as typing would.
  void setText(const QString &text);
  // Replaces the text without counting as a change (loading a stored query).
  void loadText(const QString &text);

  // --- How a tab comes to hold a text. Each decides Saved, Modified and
  // FileName itself, so the window and the explorer never set them.
  // A new tab under `title`, empty: not a stored query, and a change until
  // the editing rule says otherwise.
  void startNew(const QString &title);
  // The stored query `name` of the project: saved and unchanged.
  void loadStoredQuery(const QString &name, const QString &text);
  // The lines of the query file at `path`: not stored, and unchanged until edited.
  void loadFile(const QString &path, const QStringList &lines);
  // The statement that shows every row of the table `tableName`, unchanged until edited.
  void loadTableContent(const QString &tableName);
  // A definition the project holds (a creation statement, an algebraic
  // schema): unchanged until edited.
  void loadDefinition(const QString &text);
  // The editor was written to the query file at `path`; nothing else changes.
  void exportedTo(const QString &path);
  // Every change of the text.
  void QueryEditorChange();
  // Rows of the editor marked as error lines (from 1).
  QList<int> ErrorMarks;
  // The message whose culprit the editor underlines (its Row and Range); a
  // Row of 0 underlines nothing.
  TMessage MarkedCulprit;
  // ErrorListDblClick: the editor row that the index-th message points at
  // (from 1), marked and with the caret moved there; 0 when it points nowhere.
  // A message without a row points at the first statement line holding the
  // text it quotes between "[" and "]".
  int ErrorListDblClick(int index);

  // --- The result pages.
  TResultPage ActivePage = TResultPage::Data;
  QList<TMessage> ErrorList;  // the Messages page
  QStringList errorTexts() const { return messageTexts(ErrorList); }
  QStringList MDetail;    // the Details page, one entry per line
  QString LLignes, LColonnes, LTemps, LSize;
  QString Status;  // the line beside the figures; see TRunOutcome::Status
  TResultSet RQuery;      // what the grid shows
  // When set, the rows of the final result go to it as they are read and
  // RQuery keeps only its columns and figures (the command line's CSV and
  // JSON). The host owns it.
  TRowSink *ResultSink = nullptr;
  bool RQueryOpen = false;
  // True while a run reads RQuery's rows in place: a tab may show the rows
  // read so far whenever the engine lets pending events run.
  bool RQueryReading = false;
  // Counts every replacement of RQuery, so that a tab showing it while it is
  // read sees that it now holds another result.
  quint64 ResultGeneration = 0;
  void closeResult();

  // --- Compile and Execute as the tab and the command line run them: every
  // error, thrown or listed, ends up as a message, a stopped run says so in
  // one more line, and the outcome holds all that the pages show.
  TRunOutcome compile();
  TRunOutcome execute();
  // What the pages hold now, as an outcome.
  TRunOutcome outcome(bool succeeded) const;

  // --- What a tab does beyond this layer, set once by the main window.
  std::function<void()> ReloadExplorer;               // refill the project explorer
  std::function<void(const QString &)> TitleChanged;  // rename the tab

 protected:
  // What a kind adds to an outcome (the tree, the plan).
  virtual void completeOutcome(TRunOutcome &) const {}
  // Runs one command's work, turning whatever it throws into messages.
  TRunOutcome runWork(const std::function<bool()> &work);
  // The question, the name prompt and the store of Save, shared by both kinds.
  void saveAs(const QString &kind);
  void clearLabels();
  // Lists a message on the Messages page.
  void addMessage(const TMessage &message);
  void addMessage(const QString &text, int row);
  void clearMessages();
  // The run time of a run of `ms` milliseconds, recorded in Query and on the Time label.
  void showRunTime(qint64 ms);
  // The counts of RQuery, recorded in Query and on the Rows and Columns labels.
  void showResultCounts();

  SqliteDatabase ZDB;
};

// The line the Messages list adds after an error of a run that the user stopped.
QString interruptedMessage();

// The editor columns of the characters [from, to) of cleanQueryLine(raw):
// the cleaned line drops comments and runs of blanks, so its positions are
// not the editor's. An invalid range when they cannot be placed.
TColumnRange editorColumns(const QString &raw, int from, int to);

// Elapsed time as "hh:nn:ss.zzz" (hours, minutes, seconds, milliseconds).
QString formatElapsed(qint64 milliseconds);
// Milliseconds as a fraction of a day, the unit of TQuery::RunTime.
double elapsedAsDays(qint64 milliseconds);

// The editor's corrections as the user types: "restriction", "projection",
// "diff" and "renam" are completed or cut to the operation names, and "->"
// becomes "<-". Called after a character was typed into `line` just left of
// `column`; returns true when the line was changed (the column follows).
bool applyAutoCorrection(QString &line, int &column);
