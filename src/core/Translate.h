#pragma once
// One SQL SELECT for each algebra operation, nesting the statements of its
// operands as sub-queries. Failures throw ZelqaError with the message text.

#include "Structures.h"
#include "TranslateSources.h"

#include <QString>

// Leaves an operation whose SQL is already set untouched; translates the
// operations named by its "operation" parameters first. The SQL is the
// nested statement when SQLite's parser takes it, and the same statement
// with its sub-queries hoisted into a WITH list when it nests too deeply.
void TranslateOperation(TQuery &Q, TOperation &OP);

TSqlText Project(TQuery &Q, const TOperation &OP);
TSqlText Restrict(TQuery &Q, const TOperation &OP);
TSqlText Product(TQuery &Q, const TOperation &OP);
TSqlText Union(TQuery &Q, const TOperation &OP);
TSqlText Difference(TQuery &Q, const TOperation &OP);
TSqlText Intersection(TQuery &Q, const TOperation &OP);
TSqlText Join(TQuery &Q, const TOperation &OP);
TSqlText OuterJoin(TQuery &Q, const TOperation &OP);
TSqlText SemiJoin(TQuery &Q, const TOperation &OP);
TSqlText Agregat(TQuery &Q, const TOperation &OP);
TSqlText Division(TQuery &Q, const TOperation &OP);
// Every attribute of the operand, in its order, those listed as old:new under their new names.
TSqlText Rename(TQuery &Q, const TOperation &OP);
