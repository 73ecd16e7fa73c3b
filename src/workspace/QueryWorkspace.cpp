#include "QueryWorkspace.h"
#include "StatementRunner.h"

#include "core/Tools.h"
#include "project/CipherVfs.h"
#include "project/Dialogs.h"
#include "project/Dm.h"
#include "project/Project.h"
#include "project/ProjectFile.h"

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

namespace {
// The number between the fourth character and the first ":", as the
// messages "Row N: ..." carry it; leading spaces are allowed.
bool readRowNumber(const QString &message, int &n) {
  const int colon = message.indexOf(QLatin1Char(':'));
  if (colon < 3) return false;
  QString digits = message.mid(3, colon - 3);
  int i = 0;
  while (i < digits.size() && digits.at(i) == QLatin1Char(' ')) ++i;
  digits = digits.mid(i);
  if (digits.isEmpty()) return false;
  bool ok = false;
  n = digits.toInt(&ok);
  return ok && digits.at(digits.size() - 1).isDigit();
}
}  // namespace

int TFQuery::ErrorListDblClick(const QString &message) {
  if (Kind != QLatin1String("ALGEBRA") || ErrorList.isEmpty() || message.isEmpty()) return 0;
  int row = 0;
  if (!readRowNumber(message, row)) {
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
  if (row < 1 || row > Lines.size()) return 0;
  ErrorMarks << row;
  Caret = TCaret{row - 1, 0};
  return row;
}

void TFQuery::closeResult() {
  RQuery = TResultSet();
  RQueryOpen = false;
}

void TFQuery::addMessage(const QString &text, int row) {
  ErrorList << text;
  MessageRows << TMessageLine{row, text};
}

void TFQuery::clearMessages() {
  ErrorList.clear();
  MessageRows.clear();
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
