#include "QueryWorkspace.h"

#include "core/Tools.h"
#include "project/CipherVfs.h"
#include "project/Dialogs.h"
#include "project/Dm.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/ResultSet.h"
#include "project/Sqlite.h"

#include <algorithm>

TFQuery::TFQuery(const QString &kind) : Kind(kind) {}

TFQuery::~TFQuery() { releaseInterruptible(ZDB); }

void TFQuery::getOperation(const QString &) {}
void TFQuery::Open() {}
bool TFQuery::Compiler() { return false; }
void TFQuery::Executer() {}
void TFQuery::Save() {}
void TFQuery::Export() {}

bool TFQuery::Connect(bool Encrypted) {
  connectTo(CurrentProject.Path, Encrypted);
  return true;
}

void TFQuery::connectTo(const QString &path, bool Encrypted) {
  releaseInterruptible(ZDB);
  closeResult();
  if (Encrypted)
    openProjectConnection(ZDB, path, false);
  else
    ZDB.openPlain(path);
  makeInterruptible(ZDB);
}

void TFQuery::adoptConnection(SqliteDatabase &connection) {
  releaseInterruptible(ZDB);
  closeResult();
  ZDB.takeOver(connection);
  makeInterruptible(ZDB);
}

void TFQuery::setText(const QString &text) {
  loadText(text);
  QueryEditorChange();
}

void TFQuery::loadText(const QString &text) {
  QString t = text;
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  Lines = t.split(QLatin1Char('\n'));
  Caret = TCaret{};
}

void TFQuery::startNew(const QString &title) {
  Title = title;
  loadText(QString());
  Saved = false;
  Modified = true;
  ActivePage = TResultPage::Data;
}

void TFQuery::loadStoredQuery(const QString &name, const QString &text) {
  Title = name;
  loadText(text);
  Saved = true;
  Modified = false;
}

void TFQuery::loadFile(const QString &path, const QStringList &lines) {
  loadText(lines.join(QLatin1Char('\n')));
  Saved = false;
  Modified = false;
  FileName = path;
}

void TFQuery::loadTableContent(const QString &tableName) {
  loadDefinition(QStringLiteral("SELECT * FROM ") + quoteIdentifier(tableName));
}

void TFQuery::loadDefinition(const QString &text) {
  loadText(text);
  // Nobody edited it yet; only a stored query whose tab bears the same
  // caption has lost its stored text.
  Modified = Saved;
}

void TFQuery::exportedTo(const QString &path) { FileName = path; }

void TFQuery::QueryEditorChange() {
  // A new tab with nothing but spaces or comments is not worth a question on
  // close. Trim reads one line: on the whole text a comment in the first line
  // would hide every line after it, and a typed query would close unasked.
  if (Saved) {
    Modified = true;
    return;
  }
  Modified = std::any_of(Lines.cbegin(), Lines.cend(), [](const QString &l) { return !Trim(l).isEmpty(); });
}

int TFQuery::ErrorListDblClick(int index) {
  if (index < 0 || index >= ErrorList.size()) return 0;
  const TMessage picked = ErrorList.at(index);
  const QString &message = picked.Text;
  int row = picked.Row;
  // Only the algebra's messages may name their place as a quoted text.
  if (row <= 0 && Kind != QLatin1String("ALGEBRA")) return 0;
  if (row <= 0) {
    const int open = message.indexOf(QLatin1Char('['));
    if (open < 0) return 0;
    const int close = message.indexOf(QLatin1Char(']'));
    if (close <= open + 1) return 0;
    const QString needle = message.mid(open + 1, close - open - 1);
    for (int i = 0; i < Lines.size(); ++i) {
      const QString &line = Lines.at(i);
      if (!line.isEmpty() && !line.startsWith(QLatin1Char('/')) && line.contains(needle)) {
        row = i + 1;
        break;
      }
    }
    if (row == 0) return 0;
  }
  ErrorMarks.clear();
  MarkedCulprit = TMessage();
  if (row < 1 || row > Lines.size()) return 0;
  ErrorMarks << row;
  if (picked.Row == row) MarkedCulprit = picked;
  // The caret goes to the culprit when the message knows it.
  Caret = TCaret{row - 1, picked.Row == row && picked.Range.isValid() ? picked.Range.From : 0};
  return row;
}

void TFQuery::closeResult() {
  RQuery = TResultSet();
  RQueryOpen = false;
  RQueryReading = false;
  ++ResultGeneration;
}

void TFQuery::addMessage(const TMessage &message) { ErrorList << message; }

void TFQuery::addMessage(const QString &text, int row) {
  TMessage m;
  m.Row = row;
  m.Text = text;
  ErrorList << m;
}

void TFQuery::clearMessages() {
  ErrorList.clear();
  MarkedCulprit = TMessage();
}

TRunOutcome TFQuery::runWork(const std::function<bool()> &work) {
  bool ok = false;
  auto thrown = [this](const QString &text, TErrorKind cause) {
    TMessage m;
    m.Text = text;
    m.Cause = cause;
    addMessage(m);
    ActivePage = TResultPage::Messages;
  };
  try {
    ok = work();
  } catch (const ZelqaError &e) {
    thrown(e.message(), e.kind());
  } catch (const std::exception &e) {
    thrown(QString::fromLocal8Bit(e.what()), TErrorKind::Failed);
  }
  const auto anyError = [this] {
    return std::any_of(ErrorList.cbegin(), ErrorList.cend(), [](const TMessage &m) { return m.Kind == TMessageKind::Error; });
  };
  if (interruptRequested() && anyError()) {
    // SQLite's own word for it is "interrupted"; say what happened and that
    // it ended the work.
    for (TMessage &m : ErrorList)
      if (m.Kind == TMessageKind::Error) m.Cause = TErrorKind::Interrupted;
    TMessage stopped;
    stopped.Kind = TMessageKind::Warning;
    stopped.Cause = TErrorKind::Interrupted;
    stopped.Text = interruptedMessage();
    addMessage(stopped);
    ActivePage = TResultPage::Messages;
  }
  return outcome(ok && !anyError());
}

TRunOutcome TFQuery::compile() {
  // A Stop of an earlier run must not read as one of this run.
  clearInterrupt();
  return runWork([this] { return Compiler(); });
}

TRunOutcome TFQuery::execute() {
  clearInterrupt();
  return runWork([this] {
    Executer();
    return true;
  });
}

TRunOutcome TFQuery::outcome(bool succeeded) const {
  TRunOutcome o;
  o.Succeeded = succeeded;
  o.Messages = ErrorList;
  o.Result = RQueryOpen ? &RQuery : nullptr;
  o.LLignes = LLignes;
  o.LColonnes = LColonnes;
  o.LTemps = LTemps;
  o.LSize = LSize;
  o.Status = Status;
  o.Details = MDetail;
  o.ActivePage = ActivePage;
  completeOutcome(o);
  return o;
}

QString interruptedMessage() {
  return QStringLiteral("Interrupted: the statement was stopped before it finished.");
}

TColumnRange editorColumns(const QString &raw, int from, int to) {
  // The cleaned line keeps the editor's characters in their order and only
  // drops (or turns into one space) blanks and the comment at the end, so
  // each of its characters is the next equal one of the editor's line.
  const QString cleaned = cleanQueryLine(raw);
  if (from < 0 || to <= from || to > cleaned.size()) return {};
  TColumnRange out;
  int j = 0;
  for (int k = 0; k < to; ++k) {
    const QChar c = cleaned.at(k);
    while (j < raw.size() && !(raw.at(j) == c || (c == QLatin1Char(' ') && raw.at(j).isSpace()))) ++j;
    if (j >= raw.size()) return {};
    if (k == from) out.From = j;
    ++j;
  }
  out.To = j;
  return out;
}

void TFQuery::clearLabels() {
  LLignes.clear();
  LColonnes.clear();
  LTemps.clear();
}

void TFQuery::showRunTime(qint64 ms) {
  Query.RunTime = elapsedAsDays(ms);
  LTemps = QStringLiteral("Time : ") + formatElapsed(ms) + QLatin1Char(' ');
}

void TFQuery::showResultCounts() {
  Query.RowCount = qint32(RQuery.rowCount());
  Query.ColCount = RQuery.columnCount();
  Query.Fields = getDataSetAttributs(RQuery);
  LLignes = QStringLiteral("Rows : ") + QString::number(RQuery.rowCount());
  LColonnes = QStringLiteral("Columns : ") + QString::number(RQuery.columnCount());
}

void TFQuery::saveAs(const QString &kind) {
  try {
    if (Saved) {
      if (!Ask(QStringLiteral("Do you want to update the current query ?"))) return;
      DM.UpdateQuery(Title, kind, text(), true);
      ReloadProject();
      Modified = false;
      return;
    }
    if (!Ask(QStringLiteral("Do you want to save the current query ?"))) return;
    QString name = Title;
    if (!dialogs().PromptText(QStringLiteral("Query Name"), QStringLiteral("Name :"), name) || name.isEmpty()) return;
    // A No to "update the existing query of that name ?" stores nothing: the
    // tab then stays unsaved under its old title, so that a later save cannot
    // overwrite the query the user chose to keep.
    if (!DM.UpdateQuery(name, kind, text(), false)) return;
    Title = name;
    if (TitleChanged) TitleChanged(name);
    Saved = true;
    ReloadProject();
    if (ReloadExplorer) ReloadExplorer();
    Modified = false;
  } catch (const ZelqaError &e) {
    Alert(e.message());
  }
}

QString formatElapsed(qint64 ms) {
  if (ms < 0) ms = 0;
  const qint64 h = ms / 3600000, m = ms / 60000 % 60, s = ms / 1000 % 60, z = ms % 1000;
  return QStringLiteral("%1:%2:%3.%4")
      .arg(h % 24, 2, 10, QLatin1Char('0'))
      .arg(m, 2, 10, QLatin1Char('0'))
      .arg(s, 2, 10, QLatin1Char('0'))
      .arg(z, 3, 10, QLatin1Char('0'));
}

double elapsedAsDays(qint64 ms) { return double(ms) / 86400000.0; }

namespace {
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

struct Correction {
  const char *from;
  const char *to;
};
const Correction wordCorrections[] = {
    {"restriction", "restrict"}, {"projection", "project"}, {"diff", "difference"}, {"renam", "rename"}};
}  // namespace

bool applyAutoCorrection(QString &line, int &column) {
  if (column < 2 || column > line.size()) return false;
  if (line.mid(column - 2, 2) == QLatin1String("->")) {
    line.replace(column - 2, 2, QStringLiteral("<-"));
    return true;
  }
  // A word is corrected once it is finished, that is when the character just
  // typed cannot belong to it: "rename" itself never becomes "renamee".
  if (isWordChar(line.at(column - 1))) return false;
  int start = column - 1;
  while (start > 0 && isWordChar(line.at(start - 1))) --start;
  const QString word = line.mid(start, column - 1 - start);
  for (const Correction &c : wordCorrections) {
    if (!sameTextAscii(word, QLatin1String(c.from))) continue;
    const QString to = QLatin1String(c.to);
    line.replace(start, word.size(), to);
    column += int(to.size() - word.size());
    return true;
  }
  return false;
}
