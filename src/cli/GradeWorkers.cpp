#include "GradeWorkers.h"

#include "Cli.h"

#include "core/ZelqaError.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/CipherKeys.h"
#include "project/ProjectKey.h"
#include "core/Hooks.h"
#include "project/Sqlite.h"

#include <QDataStream>
#include <QHash>
#include <QIODevice>
#include <QElapsedTimer>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr quint32 WireVersion = 2;

// --- The grade as it crosses the pipe.
QDataStream &operator<<(QDataStream &s, const TCompareRows &r) { return s << r.Columns << r.Rows; }
QDataStream &operator>>(QDataStream &s, TCompareRows &r) { return s >> r.Columns >> r.Rows; }

QDataStream &operator<<(QDataStream &s, const TComparison &c) {
  return s << qint32(c.Verdict) << c.Reason << c.Columns << c.Missing << c.Extra;
}
QDataStream &operator>>(QDataStream &s, TComparison &c) {
  qint32 v = 0;
  s >> v >> c.Reason >> c.Columns >> c.Missing >> c.Extra;
  c.Verdict = TVerdict(v);
  return s;
}

QDataStream &operator<<(QDataStream &s, const TCounterexample &c) {
  s << c.Found << c.Minimal << c.Smallest << c.ConstraintsKept << c.Note << qint32(c.Tables.size());
  for (const TCounterexampleTable &t : c.Tables) s << t.Name << t.Columns << t.Rows << t.Referenced;
  return s << c.Reference << c.Submission << c.Difference << c.StartRows << qint32(c.Tests) << c.Ms;
}
QDataStream &operator>>(QDataStream &s, TCounterexample &c) {
  qint32 tables = 0, tests = 0;
  s >> c.Found >> c.Minimal >> c.Smallest >> c.ConstraintsKept >> c.Note >> tables;
  for (qint32 i = 0; i < tables && s.status() == QDataStream::Ok; ++i) {
    TCounterexampleTable t;
    s >> t.Name >> t.Columns >> t.Rows >> t.Referenced;
    c.Tables << t;
  }
  s >> c.Reference >> c.Submission >> c.Difference >> c.StartRows >> tests >> c.Ms;
  c.Tests = tests;
  return s;
}

QDataStream &operator<<(QDataStream &s, const TSubmissionGrade &g) {
  return s << g.Name << qint32(g.Kind) << qint32(g.Verdict) << qint32(g.Reason) << qint32(g.Mode) << g.Messages
           << g.Comparison << g.OnGenerated << g.GeneratedSeed << g.Searched << g.Counterexample << g.Ms;
}
QDataStream &operator>>(QDataStream &s, TSubmissionGrade &g) {
  qint32 kind = 0, verdict = 0, reason = 0, mode = 0;
  s >> g.Name >> kind >> verdict >> reason >> mode >> g.Messages >> g.Comparison >> g.OnGenerated >> g.GeneratedSeed >>
      g.Searched >> g.Counterexample >> g.Ms;
  g.Kind = TQueryKind(kind);
  g.Verdict = TVerdict(verdict);
  g.Reason = TFailReason(reason);
  g.Mode = TCompareMode(mode);
  return s;
}

QDataStream &operator<<(QDataStream &s, const TGradedQuery &q) { return s << q.Name << qint32(q.Kind) << q.Text; }
QDataStream &operator>>(QDataStream &s, TGradedQuery &q) {
  qint32 kind = 0;
  s >> q.Name >> kind >> q.Text;
  q.Kind = TQueryKind(kind);
  return s;
}

// --- Frames: a 4-byte length, then the payload.
bool writeAll(int fd, const QByteArray &bytes) {
  qint64 done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

bool writeFrame(int fd, const QByteArray &payload) {
  QByteArray frame;
  QDataStream s(&frame, QIODevice::WriteOnly);
  s << quint32(payload.size());
  frame += payload;
  return writeAll(fd, frame);
}

bool readExactly(int fd, char *out, qint64 size) {
  qint64 done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, out + done, size_t(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

bool readFrame(int fd, QByteArray &payload) {
  char header[4];
  if (!readExactly(fd, header, 4)) return false;
  quint32 size = 0;
  QDataStream(QByteArray(header, 4)) >> size;
  payload.resize(qsizetype(size));
  return readExactly(fd, payload.data(), size);
}

struct TWorker {
  pid_t Pid = -1;
  int In = -1, Out = -1;  // its stdin (we write), its stdout (we read)
  QList<int> Tasks;       // sent to it, in order: the first is the one it grades
  QByteArray Buffer;
  QElapsedTimer Clock;    // since it began the first of `Tasks`
};

QByteArray ownProgram() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? QByteArray(path, int(n)) : QByteArray();
}

bool startWorker(TWorker &w, const QByteArray &header) {
  int toChild[2], fromChild[2];
  if (pipe2(toChild, O_CLOEXEC) != 0) return false;
  if (pipe2(fromChild, O_CLOEXEC) != 0) {
    close(toChild[0]);
    close(toChild[1]);
    return false;
  }
  static const QByteArray program = ownProgram();
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // Only async-signal-safe calls until exec.
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    // Ctrl+C reaches the whole terminal's process group: the parent decides.
    signal(SIGINT, SIG_IGN);
    const char *argv[] = {program.constData(), "grade", "--worker", nullptr};
    execv(program.constData(), const_cast<char *const *>(argv));
    _exit(127);
  }
  close(toChild[0]);
  close(fromChild[1]);
  w = TWorker();
  w.Pid = pid;
  w.In = toChild[1];
  w.Out = fromChild[0];
  // A worker that died leaves a closed pipe: a write must fail, not kill us.
  signal(SIGPIPE, SIG_IGN);
  return writeFrame(w.In, header);
}

void stopWorker(TWorker &w, bool kill) {
  if (w.Pid < 0) return;
  if (w.In >= 0) close(w.In);
  if (kill) ::kill(w.Pid, SIGKILL);
  int status = 0;
  waitpid(w.Pid, &status, 0);
  if (w.Out >= 0) close(w.Out);
  w = TWorker();
}

// How a worker ended, once its pipe closed.
int reapWorker(TWorker &w) {
  int status = 0;
  if (w.In >= 0) close(w.In);
  waitpid(w.Pid, &status, 0);
  if (w.Out >= 0) close(w.Out);
  w.Pid = -1;
  w.In = w.Out = -1;
  return status;
}

TSubmissionGrade failedGrade(const TGradedQuery &q, TCompareMode mode, TFailReason reason, const QString &message, qint64 ms) {
  TSubmissionGrade g;
  g.Name = q.Name;
  g.Kind = q.Kind;
  g.Mode = mode;
  g.Verdict = TVerdict::Fails;
  g.Reason = reason;
  g.Messages << message;
  g.Ms = ms;
  return g;
}
}  // namespace

QString crashMessage(int signal) { return QStringLiteral("the submission stopped the grader (signal %1)").arg(signal); }

bool gradeInWorkers(const TGradingBatch &batch, const QList<TGradedQuery> &submissions,
                    const std::function<void(int, const TSubmissionGrade &)> &started,
                    const std::function<void(int, const TSubmissionGrade &)> &done) {
  QByteArray header;
  {
    QDataStream s(&header, QIODevice::WriteOnly);
    // The derived keys go along with the key: a worker then opens the
    // project without the key derivation's deliberate cost.
    const QString key = projectKey();
    s << WireVersion << key << cipherKeyMaterial(key) << batch.ProjectPath << batch.Reference << batch.Options.LimitMs
      << qint32(batch.Options.Generated) << batch.Options.Seed << batch.Options.KeepConstraints
      << batch.Options.TrySmallest;
  }
  const TCompareMode mode = compareModeFor(batch.Reference.Kind);
  // A worker past every limit it applies itself (the run, the generated
  // databases, the search) and a margin is stuck where no limit reaches: stopped.
  const qint64 limit = batch.Options.LimitMs;
  const qint64 stuckMs = limit > 0 ? 3 * limit + 5000 : -1;
  // A class hands in the same answer many times over (the canonical solution,
  // a shared file). Within one batch the grade depends only on the kind and
  // the exact text, so only the first of each is graded and the rest share
  // its grade. `firstOf[i]` is that first submission's index.
  QList<int> firstOf(submissions.size());
  int distinct = 0;
  QList<int> firstsFrom(submissions.size() + 1, 0);  // how many first submissions from index i on
  {
    QHash<std::pair<int, QString>, int> seen;
    for (int i = 0; i < submissions.size(); ++i) {
      const TGradedQuery &q = submissions.at(i);
      const auto key = std::make_pair(int(q.Kind), q.Text);
      const auto found = seen.constFind(key);
      if (found != seen.constEnd()) {
        firstOf[i] = *found;
        continue;
      }
      seen.insert(key, i);
      firstOf[i] = i;
      ++distinct;
    }
    for (qsizetype i = submissions.size() - 1; i >= 0; --i) firstsFrom[i] = firstsFrom[i + 1] + (firstOf.at(i) == i ? 1 : 0);
  }
  QList<TSubmissionGrade> known(submissions.size());
  QList<bool> isKnown(submissions.size(), false);
  QHash<int, QList<int>> waiting;  // a first submission being graded -> its copies met since
  QList<TWorker> workers(qMax(1, qMin(batch.Jobs, distinct)));
  int left = int(submissions.size());
  // `next`: the first submission not yet met in folder order (met: begun,
  // or, for a copy, shared or waiting). `sendAt`: the first one not yet sent
  // to a worker; `again`: sent ones to send again, their worker gone first.
  int next = 0, sendAt = 0;
  QList<int> again;
  auto unsent = [&]() { return again.size() + firstsFrom.at(sendAt); };
  auto begin = [&](int task) {
    if (started) started(task, failedGrade(submissions.at(task), mode, TFailReason::None, QString(), 0));
  };
  auto share = [&](int task) {
    begin(task);
    // The copy's time is the first one's: the report's time is what grading this text takes.
    TSubmissionGrade g = known.at(firstOf.at(task));
    g.Name = submissions.at(task).Name;
    done(task, g);
    --left;
  };
  // A first submission's grade (or its failure: a crash, a stuck worker)
  // goes to each of its copies too.
  auto finish = [&](int task, const TSubmissionGrade &g) {
    done(task, g);
    --left;
    known[task] = g;
    isKnown[task] = true;
    for (int copy : waiting.take(task)) share(copy);
  };
  // Meets the copies before `end`: each gets its grade, known or on its way.
  auto meetCopies = [&](int end) {
    for (; next < end; ++next) {
      const int first = firstOf.at(next);
      if (first == next) continue;
      if (isKnown.at(first)) share(next);
      else waiting[first] << next;
    }
  };
  // `task` is graded now: its line comes after the copies before it.
  auto reach = [&](int task) {
    meetCopies(task);
    if (next == task) ++next;
    begin(task);
  };
  auto toSend = [&]() {
    if (!again.isEmpty()) return again.takeFirst();
    while (sendAt < submissions.size() && firstOf.at(sendAt) != sendAt) ++sendAt;
    return sendAt < submissions.size() ? sendAt++ : -1;
  };
  // A worker has the next submission in its pipe while it grades one: it
  // goes on at once instead of waiting for us to read its grade and answer.
  // Near the end, one each: an idle worker should not watch another's queue.
  auto fill = [&](TWorker &w) {
    while (w.Tasks.size() < (unsent() > workers.size() ? 2 : 1)) {
      const int task = toSend();
      if (task < 0) break;
      if (w.Pid < 0) {
        QByteArray h = header;
        if (!startWorker(w, h)) {
          w = TWorker();
          again.prepend(task);
          return;
        }
      }
      QByteArray payload;
      {
        QDataStream s(&payload, QIODevice::WriteOnly);
        s << qint32(task) << submissions.at(task);
      }
      // One that waits in the pipe must fit in it whole, whatever the pipe's
      // size: else we would block writing it while the worker blocks writing
      // a large grade that we do not read.
      if (!w.Tasks.isEmpty() && payload.size() + 4 > PIPE_BUF) {
        again.prepend(task);
        break;
      }
      w.Tasks << task;
      if (w.Tasks.size() == 1) {
        w.Clock.start();
        reach(task);
      }
      writeFrame(w.In, payload);
    }
    if (w.Tasks.isEmpty()) {
      // Nothing left for it: the copies past the last graded text get theirs.
      meetCopies(int(submissions.size()));
      stopWorker(w, false);
    }
  };
  // The worker is gone with its first submission failed: the ones queued
  // behind it go to another.
  auto lose = [&](TWorker &w) {
    const QList<int> queued = w.Tasks.mid(1);
    w.Tasks.clear();
    again = queued + again;
  };
  for (TWorker &w : workers) fill(w);

  while (left > 0) {
    if (interruptRequested()) {
      for (TWorker &w : workers) stopWorker(w, true);
      return false;
    }
    std::vector<pollfd> fds;
    std::vector<int> owners;
    for (int i = 0; i < workers.size(); ++i)
      if (workers[i].Pid >= 0) {
        fds.push_back(pollfd{workers[i].Out, POLLIN, 0});
        owners.push_back(i);
      }
    if (fds.empty()) {
      // No worker could start: the rest fails rather than waiting for ever.
      for (int task; (task = toSend()) >= 0;) {
        reach(task);
        finish(task, failedGrade(submissions.at(task), mode, TFailReason::Crashed,
                                 QStringLiteral("The grader's process could not be started"), 0));
      }
      meetCopies(int(submissions.size()));
      break;
    }
    const int ready = poll(fds.data(), nfds_t(fds.size()), 100);
    if (ready < 0 && errno != EINTR) break;
    for (size_t k = 0; k < fds.size(); ++k) {
      TWorker &w = workers[owners[k]];
      if (fds[k].revents == 0) {
        if (stuckMs > 0 && !w.Tasks.isEmpty() && w.Clock.hasExpired(stuckMs)) {
          const int task = w.Tasks.first();
          const qint64 ms = w.Clock.elapsed();
          lose(w);
          stopWorker(w, true);
          // Stuck past every limit of its own: the message says how long it really ran.
          finish(task, failedGrade(submissions.at(task), mode, TFailReason::TimeLimit, timeLimitMessage(1000 * ((ms + 999) / 1000)), ms));
          fill(w);
        }
        continue;
      }
      char chunk[65536];
      const ssize_t n = ::read(w.Out, chunk, sizeof chunk);
      if (n > 0) {
        w.Buffer.append(chunk, int(n));
        while (w.Buffer.size() >= 4) {
          quint32 size = 0;
          QDataStream(w.Buffer.left(4)) >> size;
          if (w.Buffer.size() < 4 + qsizetype(size)) break;
          QDataStream s(w.Buffer.mid(4, size));
          w.Buffer.remove(0, 4 + size);
          qint32 task = -1;
          TSubmissionGrade g;
          s >> task >> g;
          if (w.Tasks.isEmpty() || task != w.Tasks.first() || s.status() != QDataStream::Ok) continue;
          w.Tasks.removeFirst();
          finish(task, g);
          if (!w.Tasks.isEmpty()) {
            w.Clock.start();
            reach(w.Tasks.first());
          }
          fill(w);
        }
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // The pipe closed: the worker ended, normally only when told to.
      const int task = w.Tasks.isEmpty() ? -1 : w.Tasks.first();
      const qint64 ms = task >= 0 ? w.Clock.elapsed() : 0;
      lose(w);
      const int status = reapWorker(w);
      if (task >= 0) {
        const QString message = WIFSIGNALED(status) ? crashMessage(WTERMSIG(status))
                                                    : QStringLiteral("the submission stopped the grader (exit status %1)")
                                                          .arg(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        finish(task, failedGrade(submissions.at(task), mode, TFailReason::Crashed, message, ms));
      }
      fill(w);
    }
  }
  for (TWorker &w : workers) stopWorker(w, false);
  return true;
}

int runGradeWorker() {
  // Ctrl+C is the parent's to handle; it ends us when it must.
  signal(SIGINT, SIG_IGN);
  // A worker grades on this thread alone; its time limits only interrupt.
  useSqliteFromOneThread();
  QByteArray header;
  if (!readFrame(0, header)) return ExitUsage;
  QDataStream h(header);
  quint32 version = 0;
  QString key, projectPath;
  QByteArray keyMaterial;
  TGradedQuery reference;
  TGradingOptions options;
  qint32 generated = 0;
  h >> version >> key >> keyMaterial >> projectPath >> reference >> options.LimitMs >> generated >> options.Seed >>
      options.KeepConstraints >> options.TrySmallest;
  options.Generated = generated;
  if (version != WireVersion || h.status() != QDataStream::Ok) return ExitUsage;
  setProjectKeyOverride(key);
  adoptCipherKeyMaterial(key, keyMaterial);
  keyMaterial.fill('\0');
  TGradingSession session;
  try {
    if (!OpenProject(projectPath)) return ExitUsage;
    session.connect();
    // The shared lock is taken once and held for the batch: each statement
    // would otherwise lock and unlock the file, look for a journal and read
    // the change counter again. A writer waits for the batch to end.
    session.connection().exec(QStringLiteral("PRAGMA main.locking_mode=EXCLUSIVE"));
  } catch (const ZelqaError &) {
    return ExitUsage;
  }
  const TQueryRun referenceRun = session.run(reference, options.LimitMs);
  if (!referenceRun.Ok) return ExitFailed;
  const TCompareMode mode = compareModeFor(reference.Kind);
  // The tests' way to make the pipeline crash on some submissions: their names, separated by '/'.
  const QList<QByteArray> abortOn = qgetenv("ZELQA_TEST_GRADER_ABORT_ON").split('/');
  QByteArray task;
  while (readFrame(0, task)) {
    QDataStream s(task);
    qint32 index = -1;
    TGradedQuery submission;
    s >> index >> submission;
    if (s.status() != QDataStream::Ok) return ExitUsage;
    if (!submission.Name.isEmpty() && abortOn.contains(submission.Name.toUtf8())) std::abort();
    clearInterrupt();
    const TSubmissionGrade grade = gradeSubmission(session, referenceRun, mode, submission, options);
    QByteArray payload;
    {
      QDataStream out(&payload, QIODevice::WriteOnly);
      out << index << grade;
    }
    if (!writeFrame(1, payload)) return ExitFailed;
  }
  return ExitOk;
}
