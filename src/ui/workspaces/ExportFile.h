#pragma once
// The save dialog of the exports (grid, tree picture), behind one seam so that
// widget tests answer it from a script. Once the dialog service offers file
// dialogs this can forward to it.

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

struct TSaveRequest {
  QString Caption;
  QString FileName;       // proposed, with its suffix
  QStringList Filters;    // "BMP Image (*.bmp)", ...; the first is selected
  QString DefaultSuffix;  // without the dot; follows the chosen filter
};

// The chosen file; empty when the user cancelled.
using TSaveFileAsker = std::function<QString(const TSaveRequest &)>;
void setSaveFileAsker(TSaveFileAsker asker);  // an empty function restores the dialog
QString askSaveFileName(QWidget *parent, const TSaveRequest &request);

// A name proposed from a title: no folder separators or characters that no
// file system takes, so the proposal cannot point into another folder.
QString safeFileName(const QString &title);
