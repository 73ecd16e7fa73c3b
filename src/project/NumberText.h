#pragma once
// SQLite's own text of a number, made from the binary value: the bytes
// sqlite3_column_text gives for an INTEGER or a REAL cell. Results keep their
// numbers in binary and write them with these when a cell is shown, copied,
// exported or printed, so every text a user sees stays SQLite's.

#include <QtGlobal>

// The longest text either function writes ("-1.23456789012346e-308" is 22).
constexpr int NumberTextMax = 32;

// Writes the decimal digits of `v` (a '-' first when negative) to `out`,
// which holds NumberTextMax bytes; no terminating zero. Returns the length.
int integerText(qint64 v, char *out);
// The digits alone, without writing them.
int integerTextLength(qint64 v);

// Writes SQLite's "%!.15g" text of `v` to `out` (NumberTextMax bytes; no
// terminating zero): 15 significant digits, trailing zeros dropped but
// "1.0" keeps its ".0", an exponent of two digits or more from 1e15 and
// below 1e-4 ("1.0e+15", "1.5e-07"), "Inf" and "-Inf", and "0.0" for both
// zeros. Returns the length.
int realText(double v, char *out);
