#pragma once
// Field types of result columns, as the grids and the schema show them.

#include <QString>

enum TFieldType {
  ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat,
  ftCurrency, ftBCD, ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes,
  ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftFixedChar, ftWideString,
  ftLargeint, ftVariant, ftGuid, ftTimeStamp, ftFMTBcd, ftFixedWideChar,
  ftWideMemo, ftLongWord, ftShortint, ftByte, ftExtended, ftSingle
};

// Display name: the type's name without "ft"; empty for the decimal, single,
// guid and formatted-memo types.
QString DataTypeToStr(TFieldType type);

struct TFieldTypeInfo {
  TFieldType Type = ftUnknown;
  int Size = 0;  // characters for text types with a declared length, else 0
};

// Maps an SQLite declared column type ("VARCHAR(50)", "INTEGER", "") to a field type.
TFieldTypeInfo fieldTypeFromDeclared(const QString &declaredType);
// For result columns without a declared type: maps the SQLite storage class of a value.
TFieldTypeInfo fieldTypeFromStorage(int sqliteType);
