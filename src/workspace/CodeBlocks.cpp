#include "CodeBlocks.h"

#include "core/Operators.h"

#include <algorithm>

QList<TCodeBlock> algebraCodeBlocks() {
  QList<TCodeBlock> blocks;
  for (const TOperator &o : operatorTable())
    for (const TOperationForm &f : o.Forms)
      if (!f.AlgebraBlock.isEmpty()) blocks << TCodeBlock{f.Caption, f.AlgebraBlock};
  return blocks;
}

QList<TCodeBlock> sqlCodeBlocks() {
  QList<TCodeBlock> blocks;
  for (const TOperator &o : operatorTable())
    for (const TOperationForm &f : o.Forms)
      if (!f.SqlBlock.isEmpty()) blocks << TCodeBlock{f.Caption, f.SqlBlock};
  // A block with no SQL in it comes after those that show something.
  std::stable_partition(blocks.begin(), blocks.end(), [](const TCodeBlock &b) {
    return std::any_of(b.Code.begin(), b.Code.end(), [](const QString &line) { return !line.trimmed().isEmpty(); });
  });
  return blocks;
}
