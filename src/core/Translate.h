#pragma once
// One SQL SELECT for each algebra operation, nesting the statements of its
// operands as sub-queries. Failures throw ZelqaError with the message text.

#include "Structures.h"

#include <QString>

// Leaves an operation whose SQL is already set untouched; translates the
// operations named by its "operation" parameters first.
void TranslateOperation(TQuery &Q, TOperation &OP);

QString Project(TQuery &Q, const TOperation &OP);
QString Restrict(TQuery &Q, const TOperation &OP);
QString Product(TQuery &Q, const TOperation &OP);
QString Union(TQuery &Q, const TOperation &OP);
QString Difference(TQuery &Q, const TOperation &OP);
QString Intersection(TQuery &Q, const TOperation &OP);
QString Join(TQuery &Q, const TOperation &OP);
QString OuterJoin(TQuery &Q, const TOperation &OP);
QString SemiJoin(TQuery &Q, const TOperation &OP);
QString Agregat(TQuery &Q, const TOperation &OP);
QString Division(TQuery &Q, const TOperation &OP);
