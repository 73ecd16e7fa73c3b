#pragma once
// The pieces the translators share: how an operand becomes a FROM source,
// which name addresses its columns, the names a statement already uses, and
// the select list of products and theta joins. Only the translators call them.

#include "Structures.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The longest statement the translators build; a nesting that multiplies its
// operands (a division of a division of ...) stops here with a message instead
// of exhausting memory.
constexpr int MAX_STATEMENT_LENGTH = 4000000;
// Operations nested deeper than this are refused; it bounds the recursion of
// the translators whatever the decomposition handed to them.
constexpr int MAX_TRANSLATION_DEPTH = 1000;

extern const QString DIFFERENT_DEFINITION;
extern const QString DIVISION_NOT_INCLUDED;
extern const QString DIVISION_NOTHING_LEFT;

// A statement as a translator builds it: text, and the places where the
// statement of an operand operation stands as a sub-query. It is written out
// in one of two ways: nested, each place holding the operand's statement in
// parentheses, or hoisted, each place holding the name of the operand's entry
// in a WITH list, for statements nested deeper than SQLite's parser takes.
class TSqlText {
 public:
  TSqlText() = default;
  TSqlText(const QString &text) { append(text); }
  TSqlText(QLatin1String text) { append(QString(text)); }
  TSqlText(QLatin1Char c) { append(QString(QChar(c))); }
  // The place of operation `index`'s statement.
  static TSqlText subQuery(int index);

  TSqlText &operator+=(const TSqlText &other);
  // The text with each place filled by `place(index)`.
  QString render(const std::function<QString(int)> &place) const;
  // The operations whose statements it holds, in order of first use.
  QList<int> subQueries() const;

 private:
  struct Piece {
    QString Text;
    int Operation = -1;  // a place when >= 0
  };
  void append(const QString &text);
  QList<Piece> Pieces;
};
TSqlText operator+(const TSqlText &a, const TSqlText &b);

// The name of operation `index`'s entry in a WITH list. System names start
// with "zelqa_", which no relation of the algebra may carry, so an entry
// never hides a table the query reads.
QString withEntryName(int index);
// The statement of `op`, an operation of Q, with every sub-query below it
// hoisted into one WITH list, innermost first; `op` must be translated.
QString hoistedStatement(const TQuery &Q, const TOperation &op);

// The six texts of a product or a join.
struct TJoinSources {
  TSqlText Table1;
  TSqlText Table2;
  QString Att1;  // attribute names joined with ","
  QString Att2;
  QString Alias1;
  QString Alias2;
  QStringList Names1;  // the same names as a list, safe for names holding ","
  QStringList Names2;
};

// The names one statement's sources go by. A drawn sub-query name that the
// statement already uses is drawn again, so two sources never share a name
// unless the user wrote the same alias twice.
class TStatementNames {
 public:
  // Reserves the names the operands of OP bring with them (relation names,
  // relation aliases, operation aliases) before any name is drawn.
  TStatementNames(const TQuery &Q, const TOperation &OP);
  bool isUsed(const QString &name) const;
  void reserve(const QString &name);
  // The operation's alias, or a drawn name this statement does not use yet.
  QString subQueryName(const TQuery &Q, int operationIndex);
  // A drawn name for a relation that must be renamed in this statement.
  QString drawName();

 private:
  QStringList Used;  // ASCII lower case
};

// One operand as a translator uses it.
struct TOperand {
  bool isRelation = true;
  QString Text;    // the relation as written (relation references)
  int Index = -1;  // the operation's index (operation references)
  QString Name;    // the name that qualifies its columns
  TSqlText Source;  // its rendering in a FROM clause
  bool NamedByUser = false;  // Name is an alias written in the query
};

bool isRelationParam(const TParam &P);
// The index named by an operation reference; throws on a bad reference.
int operationIndex(const TQuery &Q, const TParam &P);
// Translates the referenced operation when its SQL is still empty.
const TOperation &translatedOperand(TQuery &Q, const TParam &P);

// Plain source: Relation_1, Relation_1 AS R, (SQL) As O42.
TOperand plainOperand(TQuery &Q, const TParam &P, TStatementNames &names);
// Aliased source: Relation_1 As Relation_1, Relation_1 AS R, (SQL) As O42.
TOperand aliasedOperand(TQuery &Q, const TParam &P, TStatementNames &names);
// The same operand under a fresh drawn name, for a statement where its own
// name would hide another source's.
TOperand renamedOperand(const TQuery &Q, const TOperand &O, TStatementNames &names);
// Gives the two operands of a product or a join names of their own, so that
// Product(R,R) reads R twice: when both go by one name, the one whose name
// is not an alias written in the query takes a drawn name (the second when
// neither is). Two equal aliases written by the user stay as written.
void separateNames(const TQuery &Q, TOperand &first, TOperand &second, TStatementNames &names);
// The operand's attribute names in column order; empty when its lookup fails.
QStringList operandFields(const TQuery &Q, const TOperand &O);

// An attribute name read from the database, quoted only when SQL would not
// read it as the same plain identifier (spaces, punctuation, keywords).
QString sqlName(const QString &name);

TJoinSources InitJoin(TQuery &Q, const TOperation &OP);
QString getResultAttributes(const QString &Alias1, const QString &Alias2, const QString &Att1,
                            const QString &Att2);
QString getResultAttributes(const QString &Alias1, const QString &Alias2, const QStringList &Names1,
                            const QStringList &Names2);
