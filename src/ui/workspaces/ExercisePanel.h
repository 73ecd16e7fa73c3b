#pragma once
// An exercise in a query tab: the statement above the editor (read-only,
// wrapping), a Check button (and F6) with its verdict bar, and a
// Counterexample page. The page never holds the reference's text: it keeps
// only the exercise's name and asks the project for the exercise at each check.

#include "workspace/ExerciseCheck.h"

#include <functional>

class TQueryPageBase;

// Turns `page` (a new tab of the reference's kind) into the exercise's tab.
// `stateChanged` is told each verdict's state, for the explorer.
void attachExercise(TQueryPageBase *page, const TExercise &exercise,
                    std::function<void(const QString &, TExerciseState)> stateChanged);
