/*
 * Gets an export's target file from an installed function or a QFileDialog, and turns titles into
 * file names to propose. An installed function takes over completely, so no dialog is built.
 */
#include "ExportFile.h"

#include <QFileDialog>
#include <QRegularExpression>

namespace {
TSaveFileAsker &installedAsker() {
  static TSaveFileAsker asker;
  return asker;
}

// The first suffix in a filter: "BMP Image (*.bmp)" gives "bmp", "All files (*)" gives an empty
// string.
QString suffixOfFilter(const QString &filter) {
  static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
  const QRegularExpressionMatch m = pattern.match(filter);
  return m.hasMatch() ? m.captured(1) : QString();
}
}  // namespace

void setSaveFileAsker(TSaveFileAsker asker) { installedAsker() = std::move(asker); }

QString askSaveFileName(QWidget *parent, const TSaveRequest &request) {
  if (installedAsker()) return installedAsker()(request);
  QFileDialog dialog(parent, request.Caption);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(request.Filters);
  dialog.setDefaultSuffix(request.DefaultSuffix);
  dialog.selectFile(request.FileName);
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &filter) {
    const QString suffix = suffixOfFilter(filter);
    if (suffix.isEmpty()) return;
    // Without this, a name typed with no suffix would get the one proposed at the start, whatever
    // filter is chosen.
    dialog.setDefaultSuffix(suffix);
  });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

QString safeFileName(const QString &title) {
  QString name = title;
  static const QRegularExpression unsafe(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1F]"));
  name.replace(unsafe, QStringLiteral("_"));
  while (name.startsWith(QLatin1Char('.'))) name.remove(0, 1);
  // A title of dots or spaces alone leaves nothing, so "query" takes its place.
  return name.trimmed().isEmpty() ? QStringLiteral("query") : name.trimmed();
}
