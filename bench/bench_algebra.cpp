// Compile and translate time of generated algebraic queries, by size: chains
// of 10, 100 and 1000 lines and nesting depths from 10 to 500. Each family's
// times are also shown against its smallest case, so growth with size reads
// directly off the output. Nothing here fails on a number.

#include "../tests/support/SqliteCatalog.h"
#include "core/Hooks.h"
#include "core/Parser.h"
#include "core/Requete.h"
#include "core/ZelqaError.h"

#include <chrono>
#include <cstdio>

namespace {

const char *kSchema = R"sql(
CREATE TABLE Relation_1(Attribute_1, Attribute_2);
CREATE TABLE Relation_2(Attribute_2, Attribute_3);
INSERT INTO Relation_1 VALUES (1,'a'),(2,'b');
INSERT INTO Relation_2 VALUES ('a','x');
)sql";

// Every line uses the one before it; a chain starts again from the table
// every ten lines so that the last line stays within the nesting limit while
// the substitution and the checks still walk every line.
QStringList chainedLines(int count) {
  QStringList lines;
  for (int i = 0; i < count; ++i) {
    const QString source = i % 10 == 0 ? QStringLiteral("Relation_1") : QStringLiteral("X%1").arg(i - 1);
    if (i % 3 == 2)
      lines << QStringLiteral("X%1<-Product(%2,Relation_2)").arg(i).arg(source);
    else
      lines << QStringLiteral("X%1<-Restrict(%2,Attribute_1>%3)").arg(i).arg(source).arg(i);
  }
  lines << QStringLiteral("R<-Project(X%1,Attribute_1)").arg(count - 1);
  return lines;
}

QStringList nestedLines(int depth) {
  QString text = QStringLiteral("Relation_1");
  for (int i = 1; i < depth; ++i)
    text = i % 2 ? QStringLiteral("Restrict(%1,Attribute_1>%2)").arg(text).arg(i)
                 : QStringLiteral("Project(%1,Attribute_1,Attribute_2)").arg(text);
  return {QStringLiteral("R<-") + text};
}

struct Outcome {
  double Seconds = 0;
  double TranslateSeconds = 0;  // the part of Seconds spent in ExecuteQuery
  int Runs = 0;
  int SqlLength = 0;
  QString Message;  // why the query was refused, if it was
};

Outcome measure(const QStringList &text) {
  Outcome out;
  const auto start = std::chrono::steady_clock::now();
  double elapsed = 0;
  while (out.Runs < 3 || elapsed < 0.3) {
    QStringList lines = text;
    TQuery Q;
    Q.Query = &lines;
    QString Erreur;
    try {
      if (!CompileQuery(Q, Erreur)) {
        out.Message = Erreur;
      } else {
        const auto translating = std::chrono::steady_clock::now();
        ExecuteQuery(Q);
        out.TranslateSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - translating).count();
        out.SqlLength = int(Q.SQL.size());
      }
    } catch (const ZelqaError &e) {
      out.Message = e.message();
    }
    ++out.Runs;
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (out.Runs >= 1000) break;
  }
  out.Seconds = elapsed / out.Runs;
  out.TranslateSeconds /= out.Runs;
  return out;
}

void family(const char *title, const QList<int> &sizes, QStringList (*make)(int)) {
  std::printf("%s\n%8s %14s %14s %10s %12s  %s\n", title, "size", "ms per query", "ms translate", "x smallest",
              "SQL chars", "note");
  double baseline = 0;
  for (int size : sizes) {
    const Outcome o = measure(make(size));
    if (baseline == 0) baseline = o.Seconds;
    std::printf("%8d %14.3f %14.3f %10.1f %12d  %s\n", size, o.Seconds * 1000, o.TranslateSeconds * 1000,
                o.Seconds / baseline, o.SqlLength, qPrintable(o.Message));
  }
  std::printf("\n");
}

}  // namespace

int main() {
  SqliteCatalog db{QString::fromUtf8(kSchema)};
  seedRandom(1);
  std::printf("compile + translate; nesting limit of the pipeline: %d\n\n", MAX_NESTING_DEPTH);
  family("chained lines", {10, 100, 1000}, chainedLines);
  family("nesting depth", {10, 50, 100, 200, 500}, nestedLines);
  return 0;
}
