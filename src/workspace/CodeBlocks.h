#pragma once
// The help panel's code blocks of each kind of tab: a caption and the code a
// drag from the panel drops into the editor.

#include <QList>
#include <QString>
#include <QStringList>

struct TCodeBlock {
  QString Caption;
  QStringList Code;  // one entry per line
};

QList<TCodeBlock> algebraCodeBlocks();
QList<TCodeBlock> sqlCodeBlocks();
