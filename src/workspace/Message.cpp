/*
 * Gives message kinds their names and reads from a run's messages whether it failed and why.
 */
#include "Message.h"

QString messageKindName(TMessageKind kind) {
  switch (kind) {
    case TMessageKind::Warning: return QStringLiteral("warning");
    case TMessageKind::Note: return QStringLiteral("note");
    default: return QStringLiteral("error");
  }
}

QStringList messageTexts(const QList<TMessage> &messages) {
  QStringList texts;
  texts.reserve(messages.size());
  for (const TMessage &m : messages) texts << m.Text;
  return texts;
}

bool TRunOutcome::hasErrors() const {
  for (const TMessage &m : Messages)
    if (m.Kind == TMessageKind::Error) return true;
  return false;
}

TErrorKind TRunOutcome::cause() const {
  for (const TMessage &m : Messages)
    if (m.Kind == TMessageKind::Error) return m.Cause;
  // A list without errors ends here too, so only hasErrors() tells a run without errors from a
  // plain failure.
  return TErrorKind::Failed;
}
