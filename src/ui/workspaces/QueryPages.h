#pragma once
// The factory through which the main window makes the page of a new query tab.

#include "ui/workbench/Workbench.h"

// A page for a workspace of `kind` ("ALGEBRA" or "SQL"). The main window sets
// the workspace's TitleChanged and ReloadExplorer hooks.
TQueryPage *createQueryPage(const QString &kind, QWidget *parent);
