#pragma once
// The help panel's code blocks of each kind of tab: a caption and the code a
// drag from the panel drops into the editor. Each is an example on the sample
// project that runs as dropped into an empty tab.

#include <QList>
#include <QString>
#include <QStringList>

struct TCodeBlock {
  QString Caption;
  QStringList Code;  // one entry per line
};

QList<TCodeBlock> algebraCodeBlocks();
QList<TCodeBlock> sqlCodeBlocks();

// The code a drop inserts after `lineBeforeDrop`, the text left of the drop
// point on its line: a block dropped behind an assignment ("r1<-") gives its
// expression without the block's own variable.
QString droppedCode(const QString &lineBeforeDrop, const QString &code);

// One entry of a tab's Operations menu: the command code the tab's
// getOperation takes, and how the menu names it.
struct TOperationEntry {
  QString Code;     // "tjoin"
  QString Caption;  // "Theta-Join"
  QString Symbol;   // "⋈"
  QString Shape;    // "Join(R, S[, condition])"
};
// The operations whose template each kind of tab inserts, in the order of the window's commands.
QList<TOperationEntry> algebraOperationEntries();
QList<TOperationEntry> sqlOperationEntries();
