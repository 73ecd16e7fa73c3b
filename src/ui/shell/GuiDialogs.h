#pragma once
// The dialog service of the desktop program: message boxes, the name prompt,
// file and font dialogs, and the error box, all modal over the main window.

#include "project/Dialogs.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

class TGuiDialogs : public TDialogService {
 public:
  // The window that the boxes belong to and that warnings are centred on.
  void setMainWindow(QWidget *window) { Main = window; }

  bool Ask(const QString &question) override;
  TAnswer AskYesNoCancel(const QString &question) override;
  TAnswer AskYesNoCancelAll(const QString &question) override;
  QStringList OpenFileNamesIn(const QString &folder, const QString &filter, const QString &defaultSuffix,
                              bool multiple) override;
  void Alert(const QString &message) override;
  bool PromptText(const QString &caption, const QString &prompt, QString &value) override;
  QStringList OpenFileNames(const QString &filter, const QString &defaultSuffix, bool multiple) override;
  QString SaveFileName(const QString &filter, const QString &defaultSuffix, const QString &proposed) override;
  bool ChooseFont(QString &font) override;
  void ShowError(const QString &message) override;

 private:
  QPointer<QWidget> Main;
};

// Where a warning box of `box` size goes over the main window: the same
// margin left and right (and above and below), each half the difference
// rounded toward zero, so a box larger than the window overhangs it.
QPoint alertPosition(const QRect &mainWindow, const QSize &box);

// "Desc|*.a|Other|*.b" as a file dialog filter: "Desc (*.a);;Other (*.b)".
QString qtFileFilter(const QString &filter);
