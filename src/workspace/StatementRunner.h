#pragma once
// Statements run through the SQLite layer of the project (project/Sqlite.h,
// project/ResultSet.h); this header stays for the tabs that include it.

#include "core/Hooks.h"
#include "project/ResultSet.h"
#include "project/Sqlite.h"

#include <functional>

// The engine has one "let pending events run" hook (setProcessEventsHook),
// called by the pipeline and while statements run; this is its old name.
inline void setStatementProgressHook(std::function<void()> hook) { setProcessEventsHook(std::move(hook)); }
