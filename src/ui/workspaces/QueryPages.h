#pragma once
// The factory through which the main window makes the page of a new query tab.

#include "ui/shell/Workbench.h"

// A page for a workspace of `kind` ("ALGEBRA" or "SQL"); `host` is the main window.
TQueryPage *createQueryPage(const QString &kind, TWorkbench *host, QWidget *parent);
