#include "NumberText.h"

#include <cmath>
#include <cstring>
#include <sqlite3.h>

namespace {
// Two digits at a time: a million integers are written in every large result.
const char DigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the digits of `u` so that they end at `end`; returns where they start.
char *digitsBackwards(quint64 u, char *end) {
  while (u >= 100) {
    const unsigned pair = unsigned(u % 100) * 2;
    u /= 100;
    *--end = DigitPairs[pair + 1];
    *--end = DigitPairs[pair];
  }
  if (u >= 10) {
    const unsigned pair = unsigned(u) * 2;
    *--end = DigitPairs[pair + 1];
    *--end = DigitPairs[pair];
  } else {
    *--end = char('0' + u);
  }
  return end;
}

int unsignedLength(quint64 u) {
  int n = 1;
  while (u >= 10000) {
    u /= 10000;
    n += 4;
  }
  while (u >= 10) {
    u /= 10;
    ++n;
  }
  return n;
}

// Powers of ten up to 10^19, all exact in a double.
const double Pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                        1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
}  // namespace

int integerTextLength(qint64 v) {
  return v < 0 ? 1 + unsignedLength(quint64(0) - quint64(v)) : unsignedLength(quint64(v));
}

int integerText(qint64 v, char *out) {
  char digits[24];
  char *const end = digits + sizeof digits;
  // Negated in unsigned arithmetic, so that -2^63 has its digits too.
  char *p = digitsBackwards(v < 0 ? quint64(0) - quint64(v) : quint64(v), end);
  if (v < 0) *--p = '-';
  const int n = int(end - p);
  std::memcpy(out, p, size_t(n));
  return n;
}

int realText(double v, char *out) {
  // SQLite writes no sign for a zero, not even for -0.0.
  if (v == 0) {
    std::memcpy(out, "0.0", 3);
    return 3;
  }
  // Most reals a result holds are short decimals (prices, marks, averages of
  // a few values). When v is the double nearest to n / 10^k for an integer n
  // of at most 15 digits, SQLite's 15 significant digits are those of n: v
  // lies within half a unit in the last place (2^-53 relative) of n / 10^k,
  // while the next 15-digit decimal rounding boundary is more than 5 * 10^-16
  // relative away, far beyond the error of SQLite's long double arithmetic.
  // From 1e-4 up to 1e15 such a number is written without an exponent. Any
  // other value is formatted by SQLite itself.
  const double a = std::fabs(v);
  if (a >= 1e-4 && a < 1e15) {
    for (int k = 0; k < int(sizeof Pow10 / sizeof Pow10[0]); ++k) {
      const double n = std::nearbyint(a * Pow10[k]);
      if (n >= 1e15) break;
      if (n / Pow10[k] != a) continue;
      char digits[24];
      char *const end = digits + sizeof digits;
      const char *first = digitsBackwards(quint64(n), end);
      const char *last = end;  // the fraction's trailing zeros are dropped
      const char *point = end - k;
      while (last > point && last[-1] == '0') --last;
      char *o = out;
      if (v < 0) *o++ = '-';
      if (first >= point) {
        // Below 1: "0." and the zeros before the first digit.
        *o++ = '0';
        *o++ = '.';
        for (const char *z = point; z < first; ++z) *o++ = '0';
        std::memcpy(o, first, size_t(last - first));
        o += last - first;
      } else {
        std::memcpy(o, first, size_t(point - first));
        o += point - first;
        *o++ = '.';
        if (last > point) {
          std::memcpy(o, point, size_t(last - point));
          o += last - point;
        } else {
          *o++ = '0';
        }
      }
      return int(o - out);
    }
  }
  char text[NumberTextMax];
  sqlite3_snprintf(int(sizeof text), text, "%!.15g", v);
  const int n = int(std::strlen(text));
  std::memcpy(out, text, size_t(n));
  return n;
}
