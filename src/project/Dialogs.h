#pragma once
// Every question, warning and name prompt of the system goes through one
// replaceable service: message boxes in the desktop program, scripted answers
// in tests, flags in the command line.

#include <QString>

class TDialogService {
 public:
  virtual ~TDialogService() = default;
  // Yes/No question; true for Yes.
  virtual bool Ask(const QString &question) = 0;
  virtual void Alert(const QString &message) = 0;
  // Asks for a text; false when the user cancelled. `value` holds the default on entry.
  virtual bool PromptText(const QString &caption, const QString &prompt, QString &value) = 0;
};

// The installed service; without one, questions are answered No, prompts are
// cancelled and warnings are written to stderr.
TDialogService &dialogs();
void setDialogService(TDialogService *service);  // caller keeps ownership; nullptr restores the default

bool Ask(const QString &question);
void Alert(const QString &message);
