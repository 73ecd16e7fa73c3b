#pragma once
// Grading each submission in a child process: a pool of `zelqa-cli grade
// --worker` processes, each with its own connection, reads the batch's
// settings and then one submission at a time on its standard input and
// answers with the grade on its standard output. A small submission waits
// in a worker's pipe while it grades the one before, so it never waits for
// the next. A child that dies (a crash
// of the pipeline, a signal) fails only the submission it was grading (and
// its copies, below); a new child takes the rest. Grades come back in any
// order; the caller orders them.
//
// Submissions of the same kind and the very same text are graded once: the
// copies get the first one's grade under their own names.

#include "workspace/Grading.h"

#include <QList>
#include <functional>

struct TGradingBatch {
  QString ProjectPath;
  TGradedQuery Reference;
  TGradingOptions Options;
  int Jobs = 1;
};

// Grades `submissions` (their texts read already); `started(index, ...)` is
// called as each one's grading begins (for a copy: just before its `done`)
// and `done(index, grade)` as each grade arrives. Stops early, without the
// rest, when requestInterrupt() was called; returns false then.
bool gradeInWorkers(const TGradingBatch &batch, const QList<TGradedQuery> &submissions,
                    const std::function<void(int, const TSubmissionGrade &)> &started,
                    const std::function<void(int, const TSubmissionGrade &)> &done);

// The worker's side: reads the batch from stdin, answers on stdout.
int runGradeWorker();

// The message of a submission that stopped the grader's process.
QString crashMessage(int signal);
