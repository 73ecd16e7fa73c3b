#pragma once
// The help panel's list of code blocks, each drawn as its caption over its
// code in the tab's styler colours. A block dragged onto the editor drops its
// code there; a selection dragged from an editor onto the list, or text
// pasted into it, becomes a new block.

#include "QueryLexer.h"
#include "workspace/CodeBlocks.h"

#include <QListWidget>

// The MIME type of a code block dragged from the help panel.
inline const char *codeBlockMimeType() { return "application/x-zelqa-code-block"; }
// The MIME type that marks text dragged (or copied) out of a query editor.
inline const char *editorTextMimeType() { return "application/x-zelqa-editor-text"; }

class TCodeList : public QListWidget {
  Q_OBJECT
 public:
  TCodeList(const TStylerSettings &styler, int itemHeight, QWidget *parent = nullptr);

  void setBlocks(const QList<TCodeBlock> &blocks);
  // `picture`: 0 for a block dropped from an editor, 1 for one pasted from the clipboard.
  void addBlock(const QString &caption, const QStringList &code, int picture);
  TCodeBlock block(int row) const;
  int blockPicture(int row) const;
  const TStylerSettings &styler() const { return Styler; }
  int itemHeight() const { return ItemHeight; }

  // Adds the clipboard's text as a block; false when it holds none.
  bool pasteBlock();

 protected:
  QStringList mimeTypes() const override;
  QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override;
  Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

 private:
  TStylerSettings Styler;
  int ItemHeight;
};

// The caption of a block made from `code`: its first line with text, shortened.
QString captionForCode(const QStringList &code);
