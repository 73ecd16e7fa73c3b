/*
 * Sends the questions, warnings and errors of the free functions to the installed service, or to a
 * built-in one that refuses and writes to stderr; the pointer is read at each call, so a newly
 * installed service answers the very next one.
 */
#include "Dialogs.h"

#include "core/ZelqaError.h"

#include <QTextStream>
#include <exception>

namespace {
// Without a host that can ask, nothing is changed on the user's behalf.
class DefaultDialogs : public TDialogService {
 public:
  bool Ask(const QString &) override { return false; }
  void Alert(const QString &message) override {
    QTextStream err(stderr);
    err << message << Qt::endl;
  }
  bool PromptText(const QString &, const QString &, QString &) override { return false; }
};

DefaultDialogs defaultDialogs;
TDialogService *installed = nullptr;
}  // namespace

TDialogService &dialogs() { return installed ? *installed : defaultDialogs; }
void setDialogService(TDialogService *service) { installed = service; }

bool Ask(const QString &question) { return dialogs().Ask(question); }
void Alert(const QString &message) { dialogs().Alert(message); }

void showCurrentError() {
  try {
    // Rethrowing recovers the type of the exception in flight; with none being handled, this would
    // end the program through std::terminate.
    throw;
  } catch (const ZelqaError &e) {
    dialogs().ShowError(e.message());
  } catch (const std::exception &e) {
    dialogs().ShowError(QString::fromUtf8(e.what()));
  } catch (...) {
    dialogs().ShowError(QStringLiteral("Unexpected error."));
  }
}
