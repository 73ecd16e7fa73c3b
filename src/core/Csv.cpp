/*
 * Quotes CSV fields, once for QString and once for UTF-8 bytes, by the same rule. The byte version
 * scans the field first, so a plain one is a single memcpy. It writes into room the caller
 * provides, which appendCsvField makes at the end of its string.
 */
#include "Csv.h"

#include <cstring>

QString csvField(const QString &field, QChar separator) {
  if (!field.contains(separator) && !field.contains(QLatin1Char('"')) && !field.contains(QLatin1Char('\n')) &&
      !field.contains(QLatin1Char('\r')))
    return field;
  QString out = field;
  out.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + out + QLatin1Char('"');
}

namespace {
// Whether any byte of the word equals b (the classic test for a zero byte
// of w ^ b repeated).
inline bool hasByte(quint64 w, unsigned char b) {
  const quint64 x = w ^ (0x0101010101010101ull * b);
  // A byte equal to b is 0 in x; subtracting 1 borrows into its high bit, which ~x lets through.
  return ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0;
}

bool needsQuotes(const char *data, size_t size, char separator) {
  // Eight bytes at a time: most fields of a large result are plain.
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    quint64 w = 0;
    std::memcpy(&w, data + i, 8);
    if (hasByte(w, static_cast<unsigned char>(separator)) || hasByte(w, '"') || hasByte(w, '\r') || hasByte(w, '\n'))
      return true;
  }
  for (; i < size; ++i) {
    const char c = data[i];
    if (c == separator || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}
}  // namespace

char *writeCsvField(char *out, const char *data, size_t size, char separator) {
  if (size == 0) return out;
  if (!needsQuotes(data, size, separator)) {
    std::memcpy(out, data, size);
    return out + size;
  }
  *out++ = '"';
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '"') *out++ = '"';
    *out++ = data[i];
  }
  *out++ = '"';
  return out;
}

void appendCsvField(std::string &out, QByteArrayView v, char separator) {
  const size_t at = out.size();
  // Sized for a field of nothing but quotes: three need 2 * 3 + 2 = 8 bytes. The last resize cuts
  // off what was not used.
  out.resize(at + 2 * size_t(v.size()) + 2);
  char *const end = writeCsvField(out.data() + at, v.data(), size_t(v.size()), separator);
  out.resize(size_t(end - out.data()));
}
