#pragma once
// The one exception type for translation and database failures. The code that
// started the work (a workspace, the command line) catches it and shows its text.

#include <QString>
#include <stdexcept>

class ZelqaError : public std::runtime_error {
 public:
  explicit ZelqaError(const QString &message)
      : std::runtime_error(message.toStdString()), Message(message) {}
  const QString &message() const { return Message; }

 private:
  QString Message;
};
