#include "FieldTypes.h"

#include "core/Tools.h"

#include <QHash>
#include <QRegularExpression>
#include <sqlite3.h>

QString DataTypeToStr(TFieldType type) {
  switch (type) {
    case ftUnknown: return QStringLiteral("Unknown");
    case ftString: return QStringLiteral("String");
    case ftSmallint: return QStringLiteral("Smallint");
    case ftInteger: return QStringLiteral("Integer");
    case ftWord: return QStringLiteral("Word");
    case ftBoolean: return QStringLiteral("Boolean");
    case ftFloat: return QStringLiteral("Float");
    case ftCurrency: return QStringLiteral("Currency");
    case ftDate: return QStringLiteral("Date");
    case ftTime: return QStringLiteral("Time");
    case ftDateTime: return QStringLiteral("DateTime");
    case ftBytes: return QStringLiteral("Bytes");
    case ftVarBytes: return QStringLiteral("VarBytes");
    case ftAutoInc: return QStringLiteral("AutoInc");
    case ftBlob: return QStringLiteral("Blob");
    case ftMemo: return QStringLiteral("Memo");
    case ftGraphic: return QStringLiteral("Graphic");
    case ftFixedChar: return QStringLiteral("FixedChar");
    case ftWideString: return QStringLiteral("WideString");
    case ftLargeint: return QStringLiteral("Largeint");
    case ftVariant: return QStringLiteral("Variant");
    case ftTimeStamp: return QStringLiteral("TimeStamp");
    case ftFixedWideChar: return QStringLiteral("FixedWideChar");
    case ftWideMemo: return QStringLiteral("WideMemo");
    case ftLongWord: return QStringLiteral("LongWord");
    case ftShortint: return QStringLiteral("Shortint");
    case ftByte: return QStringLiteral("Byte");
    case ftExtended: return QStringLiteral("Extended");
    default: return QString();
  }
}

namespace {
// How a declared SQLite column type becomes a field type. The rules are tried
// in order on the type name (the part before any "("), with only its ASCII
// letters folded, as SQLite itself reads type names; the first that matches
// wins, so the longer names come before the names they contain. A length in
// parentheses becomes the size of the text types.
//
//   declared type name                         field type       size
//   -----------------------------------------  ---------------  --------------
//   (empty)                                    Variant          0
//   BOOL, BOOLEAN                              Boolean          0
//   TINYINT                                    Shortint         0
//   SMALLINT, INT2                             Smallint         0
//   BIGINT, INT8, UNSIGNED BIG INT             Largeint         0
//   any other name containing INT              Integer          0
//   NCHAR, NVARCHAR, VARCHAR, CHAR, CHARACTER,
//     VARYING CHARACTER, NATIVE CHARACTER      WideString       the length (*)
//   TEXT, CLOB, NTEXT, MEMO, LONGTEXT, ...     WideMemo         0
//   BLOB, BINARY, VARBINARY, IMAGE             Blob             0
//   REAL, DOUBLE, DOUBLE PRECISION, FLOAT      Float            0
//   MONEY, CURRENCY                            Currency         0
//   DECIMAL, NUMERIC                           BCD              0
//   DATETIME                                   DateTime         0
//   TIMESTAMP                                  TimeStamp        0
//   DATE                                       Date             0
//   TIME                                       Time             0
//   GUID, UUID                                 Guid             0
//   anything else                              WideMemo         0
//
//   (*) a character type without a length is WideMemo.
struct Rule {
  const char *pattern;  // regular expression on the lower-cased type name
  TFieldType type;
  bool takesLength;
};

const Rule rules[] = {
    {"^bool(ean)?$", ftBoolean, false},
    {"^tinyint$", ftShortint, false},
    {"^(smallint|int2)$", ftSmallint, false},
    {"^(bigint|int8|unsigned big int)$", ftLargeint, false},
    {"int", ftInteger, false},
    {"char", ftWideString, true},
    {"text|clob|memo", ftWideMemo, false},
    {"blob|binary|image", ftBlob, false},
    {"real|floa|doub", ftFloat, false},
    {"^(money|currency)$", ftCurrency, false},
    {"^(decimal|numeric)$", ftBCD, false},
    {"^datetime$", ftDateTime, false},
    {"^timestamp$", ftTimeStamp, false},
    {"^date$", ftDate, false},
    {"^time$", ftTime, false},
    {"^(guid|uuid)$", ftGuid, false},
};
}  // namespace

namespace {
TFieldTypeInfo typeOfDeclared(const QString &declaredType) {
  const QString declared = lowerAscii(declaredType.trimmed());
  if (declared.isEmpty()) return {ftVariant, 0};
  const int paren = declared.indexOf(QLatin1Char('('));
  const QString name = (paren < 0 ? declared : declared.left(paren)).simplified();
  int length = 0;
  if (paren >= 0) {
    static const QRegularExpression digits(QStringLiteral("^\\(\\s*(\\d+)"));
    const auto m = digits.match(declared.mid(paren));
    if (m.hasMatch()) length = m.captured(1).toInt();
  }
  for (const Rule &rule : rules) {
    // Patterns are few and fixed; compiling them once each keeps this cheap.
    static QHash<const char *, QRegularExpression> compiled;
    auto it = compiled.find(rule.pattern);
    if (it == compiled.end())
      it = compiled.insert(rule.pattern, QRegularExpression(QString::fromLatin1(rule.pattern)));
    if (!it->match(name).hasMatch()) continue;
    if (rule.takesLength) return length > 0 ? TFieldTypeInfo{ftWideString, length} : TFieldTypeInfo{ftWideMemo, 0};
    return {rule.type, 0};
  }
  return {ftWideMemo, 0};
}
}  // namespace

TFieldTypeInfo fieldTypeFromDeclared(const QString &declaredType) {
  // A schema declares a handful of types over and over: a project of a
  // thousand tables matches its patterns a handful of times, not per column.
  static QHash<QString, TFieldTypeInfo> known;
  const auto found = known.constFind(declaredType);
  if (found != known.constEnd()) return *found;
  const TFieldTypeInfo info = typeOfDeclared(declaredType);
  if (known.size() < 4096) known.insert(declaredType, info);
  return info;
}

TFieldTypeInfo fieldTypeFromStorage(int sqliteType) {
  switch (sqliteType) {
    case SQLITE_INTEGER: return {ftLargeint, 0};
    case SQLITE_FLOAT: return {ftFloat, 0};
    case SQLITE_BLOB: return {ftBlob, 0};
    case SQLITE_TEXT: return {ftWideMemo, 0};
    default: return {ftUnknown, 0};
  }
}
