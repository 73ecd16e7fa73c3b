#include "QueryPages.h"

#include "AlgebraQueryPage.h"
#include "SqlQueryPage.h"

TQueryPage *createQueryPage(const QString &kind, TWorkbench *host, QWidget *parent) {
  if (kind == QLatin1String("SQL")) return new TSqlQueryPage(host, parent);
  return new TAlgebraQueryPage(host, parent);
}
