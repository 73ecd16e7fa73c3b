#pragma once
// Every question, warning and name prompt of the system goes through one
// replaceable service: message boxes in the desktop program, scripted answers
// in tests, flags in the command line.

#include <QString>
#include <QStringList>

// YesToAll and NoToAll: "Save All" and "Discard All" of a question asked for several tabs.
enum class TAnswer { Yes, No, Cancel, YesToAll, NoToAll };

class TDialogService {
 public:
  virtual ~TDialogService() = default;
  // Yes/No question; true for Yes.
  virtual bool Ask(const QString &question) = 0;
  virtual void Alert(const QString &message) = 0;
  // Asks for a text; false when the user cancelled. `value` holds the default on entry.
  virtual bool PromptText(const QString &caption, const QString &prompt, QString &value) = 0;

  // The hosts that can offer more answer these; the defaults suit a host that cannot.
  // Yes/No/Cancel question; without a Cancel button the Yes/No answer stands.
  virtual TAnswer AskYesNoCancel(const QString &question) { return Ask(question) ? TAnswer::Yes : TAnswer::No; }
  // The same with "Save All" and "Discard All" beside, for the first of several modified tabs.
  virtual TAnswer AskYesNoCancelAll(const QString &question) { return AskYesNoCancel(question); }
  // File dialogs. `filter` lists description and pattern pairs separated by
  // "|" ("SQL File|*.sql|..."); an empty result means cancelled.
  virtual QStringList OpenFileNames(const QString &filter, const QString &defaultSuffix, bool multiple) {
    (void)filter, (void)defaultSuffix, (void)multiple;
    return {};
  }
  // The same, starting in `folder` where the host can (empty: the host's choice).
  virtual QStringList OpenFileNamesIn(const QString &folder, const QString &filter, const QString &defaultSuffix,
                                      bool multiple) {
    (void)folder;
    return OpenFileNames(filter, defaultSuffix, multiple);
  }
  // Asks before overwriting an existing file.
  virtual QString SaveFileName(const QString &filter, const QString &defaultSuffix, const QString &proposed) {
    (void)filter, (void)defaultSuffix, (void)proposed;
    return {};
  }
  // Font dialog on `font` (QFont::toString form); false when cancelled, `font` then unchanged.
  virtual bool ChooseFont(QString &font) {
    (void)font;
    return false;
  }
  // The standard error box for a failure the user must see (a file that cannot be read).
  virtual void ShowError(const QString &message) { Alert(message); }
};

// The installed service; without one, questions are answered No, prompts are
// cancelled and warnings are written to stderr.
TDialogService &dialogs();
void setDialogService(TDialogService *service);  // caller keeps ownership; nullptr restores the default

bool Ask(const QString &question);
void Alert(const QString &message);
// Inside a catch block: the exception being handled, as the error box.
void showCurrentError();
