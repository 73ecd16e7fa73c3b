#pragma once
// The SQL query tab: the SQL styler and code blocks; it has no tree page.

#include "QueryPage.h"

class TSqlQueryPage : public TQueryPageBase {
  Q_OBJECT
 public:
  explicit TSqlQueryPage(QWidget *parent = nullptr);
};
