#include "Csv.h"

QString csvField(const QString &field, QChar separator) {
  if (!field.contains(separator) && !field.contains(QLatin1Char('"')) && !field.contains(QLatin1Char('\n')) &&
      !field.contains(QLatin1Char('\r')))
    return field;
  QString out = field;
  out.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + out + QLatin1Char('"');
}

void appendCsvField(std::string &out, QByteArrayView v, char separator) {
  bool quote = false;
  for (char c : v)
    if (c == separator || c == '"' || c == '\r' || c == '\n') quote = true;
  if (!quote) {
    out.append(v.data(), size_t(v.size()));
    return;
  }
  out += '"';
  for (char c : v) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}
