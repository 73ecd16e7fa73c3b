/*
 * Implements the dialog service with Qt's modal dialogs. Message boxes go through plain() before
 * they open, which fixes plain text and reports the box to the trace; the questions then turn the
 * closing button into a bool or, through answerOf(), a TAnswer. Each dialog takes Main as its
 * parent; when that window was never set or is gone, the pointer is null and the dialog has no
 * parent. A cancelled prompt or font dialog leaves the caller's value as it was, and a cancelled
 * file dialog returns an empty result.
 */
#include "GuiDialogs.h"

#include "Trace.h"

#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

// For a window at left 100 and 1000 wide, a box 301 wide goes to 100 + 699 / 2 = 449.
QPoint alertPosition(const QRect &mainWindow, const QSize &box) {
  // Integer division truncates toward zero, also for a negative difference.
  return {mainWindow.left() + (mainWindow.width() - box.width()) / 2,
          mainWindow.top() + (mainWindow.height() - box.height()) / 2};
}

QString qtFileFilter(const QString &filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList entries;
  // Takes description and pattern in pairs, so a last piece without a partner is dropped and an
  // empty filter gives an empty string. "Image|*.png;*.jpg" becomes "Image (*.png *.jpg)", as Qt
  // separates patterns by spaces.
  for (int i = 0; i + 1 < parts.size(); i += 2)
    entries << QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')));
  return entries.join(QStringLiteral(";;"));
}

namespace {
QString title() { return QStringLiteral("ZELQA"); }

// Questions and messages carry names and texts of the project, of files and of
// the database: shown as they are, never read as markup.
// A driver of the real window learns from the trace which box is open.
void plain(QMessageBox &box) {
  box.setTextFormat(Qt::PlainText);
  // Has to run before exec(), which returns after the box is closed again.
  traceEvent(QStringLiteral("box ") + box.text());
}
}  // namespace

bool TGuiDialogs::Ask(const QString &question) {
  QMessageBox box(QMessageBox::Question, title(), question, QMessageBox::Yes | QMessageBox::No, Main);
  plain(box);
  box.setDefaultButton(QMessageBox::Yes);
  // Escape or closing the box counts as No, so a step is never confirmed by dismissing its
  // question.
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

namespace {
// The answer for the button that closed a question; closing it otherwise is a Cancel.
TAnswer answerOf(int button) {
  switch (button) {
    case QMessageBox::Yes:
      return TAnswer::Yes;
    case QMessageBox::No:
      return TAnswer::No;
    case QMessageBox::YesToAll:
      return TAnswer::YesToAll;
    case QMessageBox::NoToAll:
      return TAnswer::NoToAll;
    default:
      return TAnswer::Cancel;
  }
}
}  // namespace

TAnswer TGuiDialogs::AskYesNoCancel(const QString &question) {
  QMessageBox box(QMessageBox::Question, title(), question,
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, Main);
  plain(box);
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::Cancel);
  return answerOf(box.exec());
}

TAnswer TGuiDialogs::AskYesNoCancelAll(const QString &question) {
  QMessageBox box(QMessageBox::Question, title(), question,
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll | QMessageBox::NoToAll |
                      QMessageBox::Cancel,
                  Main);
  plain(box);
  // The new labels leave the button codes alone: answerOf() still sees YesToAll and NoToAll.
  box.button(QMessageBox::YesToAll)->setText(QStringLiteral("Save All"));
  box.button(QMessageBox::NoToAll)->setText(QStringLiteral("Discard All"));
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::Cancel);
  return answerOf(box.exec());
}

void TGuiDialogs::Alert(const QString &message) {
  QMessageBox box(QMessageBox::Warning, title(), message, QMessageBox::Ok, Main);
  plain(box);
  // Sized first, because the centring needs the final size; without a main window Qt places the
  // box.
  if (Main) {
    box.adjustSize();
    box.move(alertPosition(Main->frameGeometry(), box.frameGeometry().size()));
  }
  box.exec();
}

bool TGuiDialogs::PromptText(const QString &caption, const QString &prompt, QString &value) {
  bool ok = false;
  const QString text = QInputDialog::getText(Main, caption, prompt, QLineEdit::Normal, value, &ok);
  if (ok) value = text;
  return ok;
}

QStringList TGuiDialogs::OpenFileNames(const QString &filter, const QString &defaultSuffix, bool multiple) {
  return OpenFileNamesIn(QString(), filter, defaultSuffix, multiple);
}

QStringList TGuiDialogs::OpenFileNamesIn(const QString &folder, const QString &filter, const QString &defaultSuffix,
                                         bool multiple) {
  QFileDialog dialog(Main);
  if (!folder.isEmpty()) dialog.setDirectory(folder);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dialog.setNameFilter(qtFileFilter(filter));
  dialog.setDefaultSuffix(defaultSuffix);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

QString TGuiDialogs::SaveFileName(const QString &filter, const QString &defaultSuffix, const QString &proposed) {
  QFileDialog dialog(Main);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(qtFileFilter(filter));
  dialog.setDefaultSuffix(defaultSuffix);
  // The dialog itself asks before an existing file is chosen. Callers count on that:
  // TFMain::NewProject deletes the chosen file without another question.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  if (!proposed.isEmpty()) dialog.selectFile(proposed);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

bool TGuiDialogs::ChooseFont(QString &font) {
  QFont initial;
  initial.fromString(font);
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, initial, Main, QStringLiteral("Default Font"));
  if (ok) font = chosen.toString();
  return ok;
}

void TGuiDialogs::ShowError(const QString &message) {
  QMessageBox box(QMessageBox::Critical, title(), message, QMessageBox::Ok, Main);
  plain(box);
  box.exec();
}
