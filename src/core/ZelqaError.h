#pragma once
// The one exception type for translation and database failures. The code that
// started the work (a workspace, the command line) catches it and shows its
// text; its kind tells the caller what to do about it without reading the text.

#include <QString>
#include <stdexcept>

enum class TErrorKind {
  Failed,       // the query, the statement or the file is wrong
  Busy,         // another program holds the project; the same work succeeds later
  Interrupted,  // the user stopped the work (Stop, Escape, Ctrl+C) or a time limit did
  Limit,        // the work is beyond a limit of the program or of the database
  Refused,      // the program refused what the work asked for (a guarded statement, a non-project file)
};

class ZelqaError : public std::runtime_error {
 public:
  explicit ZelqaError(const QString &message, TErrorKind kind = TErrorKind::Failed)
      : std::runtime_error(message.toStdString()), Message(message), Kind(kind) {}
  const QString &message() const { return Message; }
  TErrorKind kind() const { return Kind; }

 private:
  QString Message;
  TErrorKind Kind;
};
