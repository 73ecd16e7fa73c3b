/*
 * Maps a kind to its page class: only exactly "SQL" gives the SQL page, any other text the algebra
 * page.
 */
#include "QueryPages.h"

#include "AlgebraQueryPage.h"
#include "SqlQueryPage.h"

TQueryPage *createQueryPage(const QString &kind, QWidget *parent) {
  if (kind == QLatin1String("SQL")) return new TSqlQueryPage(parent);
  return new TAlgebraQueryPage(parent);
}
