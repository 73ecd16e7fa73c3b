#pragma once
// The command line's one writer of results: a table, CSV (RFC 4180) or JSON
// on stdout. CSV and JSON rows go out as the statement yields them, the
// writer being the run's row sink, so memory does not grow with the row
// count; a table needs every row first, for its column widths. The messages,
// figures, details, tree and plan come from the run's outcome.

#include "project/ResultSet.h"
#include "workspace/Message.h"

#include <memory>
#include <string>

enum class TOutputFormat { Table, Csv, Json };
TOutputFormat outputFormat(const QString &name);  // "table", "csv" or "json"

class TRawOut;

class TResultWriter : public TRowSink {
 public:
  explicit TResultWriter(TOutputFormat format);
  ~TResultWriter() override;
  TResultWriter(const TResultWriter &) = delete;
  TResultWriter &operator=(const TResultWriter &) = delete;

  // What the workspace writes its final rows to while it runs; none for a table.
  TRowSink *rowSink() { return Format == TOutputFormat::Table ? nullptr : this; }
  void begin(const QList<TField> &fields) override;
  void row(const TCell *cells, int count) override;

  // After the run: the rows of a result the workspace had to hold, then the
  // rest of the outcome where the format puts it. A table goes to stdout with
  // its figures, details and tree; CSV keeps stdout a CSV file and writes the
  // messages, figures and details to stderr; JSON ends its document with them.
  void finish(const TRunOutcome &outcome);

  // The messages alone (check): one text per line, or a JSON document.
  static void writeMessages(const QList<TMessage> &messages, TOutputFormat format);

 private:
  void writeHeldRows(const TResultSet *result);
  TOutputFormat Format;
  bool Begun = false;
  qint64 Rows = 0;
  std::unique_ptr<TRawOut> Out;
};
