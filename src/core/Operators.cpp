/*
 * Builds the one table that describes the algebra's operations and answers lookups into it by
 * operation name or command code. A row ties a name to its checker, its translator, a function for
 * the tree's detail line, a function for the result's attribute names, and the texts the tabs
 * offer. The detail functions read a parsed TOperation, while the heading functions work on names
 * and parameter text alone. In both, parameter 0 is the first operand, so loops over attributes
 * start at 1. The table is built on first use and stays constant afterwards.
 */
#include "Operators.h"

#include "Parser.h"
#include "Tools.h"
#include "Translate.h"

namespace {

// An index past the end gives an empty string, so the detail functions can ask for a parameter
// that was not written. Only the upper end is tested: n must not be negative.
QString paramText(const TOperation &op, int n) { return n < op.Params.size() ? op.Params.at(n).Name : QString(); }

// Both ends are inclusive and `to` may lie past the last parameter. When `from` is greater than
// `to` the result is empty, as for an operation that has nothing but its operand.
QString joinedParams(const TOperation &op, int from, int to) {
  QStringList parts;
  for (int i = from; i <= to && i < op.Params.size(); ++i) parts << op.Params.at(i).Name;
  return parts.join(QLatin1Char(','));
}

// Stands in the rows whose operands are the whole operation, so that TreeDetail is not null there.
QString noDetail(const TOperation &) { return QString(); }

QString conditionDetail(const TOperation &op) { return paramText(op, 1); }

QString attributesDetail(const TOperation &op) { return joinedParams(op, 1, int(op.Params.size()) - 1); }

// Only a third parameter is a join condition; with two the join is natural and the line stays
// empty.
QString joinDetail(const TOperation &op) { return op.Params.size() == 3 ? paramText(op, 2) : QString(); }

// The last two parameters are the function and its attribute, and what lies between the operand
// and them is the grouping. With Enrollment, CourseId, avg and Grade:AverageGrade, n is 4, the
// grouping runs from 1 to 1, and the text is "CourseId : avg(Grade:AverageGrade)".
QString agregatDetail(const TOperation &op) {
  const int n = int(op.Params.size());
  if (n == 3) return paramText(op, 1) + QLatin1Char('(') + paramText(op, 2) + QLatin1Char(')');
  if (n > 3)
    return joinedParams(op, 1, n - 3) + QLatin1String(" : ") + paramText(op, n - 2) + QLatin1Char('(') +
           paramText(op, n - 1) + QLatin1Char(')');
  // Fewer than three parameters cannot hold operand, function and attribute, so nothing is shown.
  return QString();
}

// The name an attribute parameter gives its column: the alias after ":",
// else the attribute without its qualifier.
QString resultName(const QString &parameter) {
  const QString p = trimSpaces(parameter);
  // The alias is looked for before the dot, since it wins when both are there: "E.Grade:G" gives
  // "G", "E.Grade" gives "Grade".
  const int colon = p.lastIndexOf(QLatin1Char(':'));
  if (colon >= 0) return trimSpaces(p.mid(colon + 1));
  const int dot = p.lastIndexOf(QLatin1Char('.'));
  return dot >= 0 ? p.mid(dot + 1) : p;
}

// Names are compared without regard to ASCII case, so "City" and "CITY" count as one attribute in
// the headings below.
bool holds(const QStringList &names, const QString &name) {
  for (const QString &n : names)
    if (sameTextAscii(n, name)) return true;
  return false;
}

// Serves Union, Difference, Intersect, Restrict and SJoin, whose results carry the columns of the
// first operand.
QStringList firstHeading(const QStringList &first, const QStringList &, const QStringList &) { return first; }

// Testing against `out` and not against `first` also drops a name that the second operand itself
// repeats. (A, B) with (b, C) gives A, B, C: the first spelling is kept.
QStringList bothHeading(const QStringList &first, const QStringList &second, const QStringList &) {
  QStringList out = first;
  for (const QString &n : second)
    if (!holds(out, n)) out << n;
  return out;
}

// The operands' headings are not needed, because the parameters name the columns themselves. The
// order is the written one.
QStringList projectHeading(const QStringList &, const QStringList &, const QStringList &params) {
  QStringList out;
  for (int i = 1; i < params.size(); ++i) out << resultName(params.at(i));
  return out;
}

// A name is replaced in place, so the attributes keep the order they have in the operand.
QStringList renameHeading(const QStringList &first, const QStringList &, const QStringList &params) {
  QStringList out = first;
  for (int i = 1; i < params.size(); ++i) {
    QString oldName, newName;
    // A parameter that does not read as old:new is passed over, so a renaming still being typed
    // leaves the other names usable.
    if (!splitRenaming(params.at(i), oldName, newName)) continue;
    for (QString &a : out)
      if (sameTextAscii(a, oldName)) a = newName;
  }
  return out;
}

// Grouping attributes come first, the aggregate's column last. With Enrollment, CourseId, avg and
// Grade:AverageGrade the loop takes index 1 only and the heading is CourseId, AverageGrade.
// Without the alias the last name would be "avg(Grade)".
QStringList agregatHeading(const QStringList &, const QStringList &, const QStringList &params) {
  const int n = int(params.size());
  QStringList out;
  for (int i = 1; i <= n - 3; ++i) out << resultName(params.at(i));
  if (n >= 3) {
    const QString last = trimSpaces(params.at(n - 1));
    out << (last.contains(QLatin1Char(':'))
                ? resultName(last)
                : trimSpaces(params.at(n - 2)) + QLatin1Char('(') + last + QLatin1Char(')'));
  }
  return out;
}

// Keeps what the divisor lacks: (StudentId, CourseId) divided by (CourseId) leaves StudentId.
QStringList divisionHeading(const QStringList &first, const QStringList &second, const QStringList &) {
  QStringList out;
  for (const QString &a : first)
    if (!holds(second, a)) out << a;
  return out;
}

// `back` must fit the template it comes with. "Join(,,)" has 8 characters, so 3 back puts the
// caret at position 5, right after the parenthesis, where the first operand is typed.
TOperationForm form(const char *code, const char *command, const char *caption, const char *templ, int back,
                    QStringList algebraBlock, QStringList sqlBlock, QStringList sqlTemplate) {
  return TOperationForm{
      QLatin1String(code),     QLatin1String(command), QLatin1String(caption), QLatin1String(templ), back,
      std::move(algebraBlock), std::move(sqlBlock),    std::move(sqlTemplate)};
}

TOperator row(const char *name, const char *symbol, const char *shape, TOperationChecker check,
              TOperationTranslator translate, const char *second, TNodeShape treeShape, TTreeDetail detail,
              THeading heading, QList<TOperationForm> forms) {
  TOperator o;
  o.Name = QLatin1String(name);
  // The keyword is derived from the name, so the two cannot disagree.
  o.Keyword = lowerAscii(o.Name);
  // Symbol and Shape hold characters outside ASCII, such as "π" and "…", and need UTF-8 decoding.
  // The other strings are read as Latin-1 and must stay ASCII.
  o.Symbol = QString::fromUtf8(symbol);
  o.Shape = QString::fromUtf8(shape);
  o.Check = check;
  o.Translate = translate;
  o.SecondParameter = QLatin1String(second);
  o.TreeShape = treeShape;
  o.TreeDetail = detail;
  o.Heading = heading;
  o.Forms = std::move(forms);
  return o;
}

// Rows share functions. Product and Division use the same check as Union, and Join, XJoin and
// SJoin share theirs, so a change to one of these checkers reaches every row that names it.
QList<TOperator> buildTable() {
  const QStringList sqlDifference = {"SELECT *",
                                     "FROM Table1 As T1",
                                     "WHERE T1.KeyField NOT IN (",
                                     "     SELECT T2.ForeignKeyField",
                                     "     FROM Table2 AS T2",
                                     ")"};
  const QStringList sqlIntersect = {"SELECT *",
                                    "FROM Table1 As T1",
                                    "WHERE T1.KeyField IN (",
                                    "     SELECT T2.ForeignKeyField",
                                    "     FROM Table2 AS T2",
                                    ")"};
  // The word after the translator becomes SecondParameter. Only "relation" makes hasTwoOperands()
  // true, so Project, Restrict, Agregat and Rename count as one-operand operations. The form
  // "ragregat" in the last row has no command and no blocks: it is a template alone, found by its
  // code, and its 6 puts the caret inside the nested Agregat.
  return {
      row("Union", "∪", "Union(R, S)", isCorrectSetOperationSyntaxe, Union, "relation", TNodeShape::Ellipse, noDetail,
          firstHeading,
          {form("union", "GoUnion", "Union", "Union(,)", 2,
                {"Cities<-Union(Project(Student,City),Project(Professor,City))"},
                {"SELECT City FROM Student", "UNION", "SELECT City FROM Professor"},
                {"SELECT *", "FROM Table1", "UNION", "SELECT *", "FROM Table2"})}),
      row("Difference", "−", "Difference(R, S)", isCorrectSetOperationSyntaxe, Difference, "relation",
          TNodeShape::Ellipse, noDetail, firstHeading,
          {form("difference", "GoDifference", "Difference", "Difference(,)", 2,
                {"NotEnrolled<-Difference(Project(Student,StudentId),Project(Enrollment,StudentId))"},
                {"SELECT StudentId FROM Student", "EXCEPT", "SELECT StudentId FROM Enrollment"}, sqlDifference)}),
      row("Product", "×", "Product(R, S)", isCorrectSetOperationSyntaxe, Product, "relation", TNodeShape::Ellipse,
          noDetail, bothHeading,
          {form("product", "GoProduct", "Product", "Product(,)", 2,
                {"Pairs<-Product(Project(Department,DeptName),Project(Enrollment,Semester))"},
                {"SELECT *", "FROM (SELECT DISTINCT DeptName FROM Department) AS D",
                 "CROSS JOIN (SELECT DISTINCT Semester FROM Enrollment) AS S"},
                {"SELECT *", "FROM Table1 CROSS JOIN Table2"})}),
      row("Project", "π", "Project(R, attribute, …)", isCorrectProjectSyntaxe, Project, "attribute",
          TNodeShape::RoundedRectangle, attributesDetail, projectHeading,
          {form("project", "GoProject", "Project", "Project(,)", 2, {"Courses<-Project(Course,Title,Credits)"},
                {"SELECT DISTINCT Title, Credits", "FROM Course"}, {"SELECT ATT1, ATT2,...,ATTn", "FROM Table"})}),
      row("Restrict", "σ", "Restrict(R, condition)", isCorrectRestrictSyntaxe, Restrict, "condition",
          TNodeShape::Diamond, conditionDetail, firstHeading,
          {form("restrict", "GoRestrict", "Restrict", "Restrict(,)", 2, {"LyonStudents<-Restrict(Student,City='Lyon')"},
                {"SELECT *", "FROM Student", "WHERE City = 'Lyon'"}, {"SELECT *", "FROM Table", "WHERE Condition"})}),
      row("Join", "⋈", "Join(R, S[, condition])", isCorrectJoinSyntaxe, Join, "relation", TNodeShape::Rectangle,
          joinDetail, bothHeading,
          {form("tjoin", "GoTJoin", "Theta-Join", "Join(,,)", 3,
                {"Teachers<-Join(Course:C,Professor:P,C.ProfId=P.ProfId)"},
                {"SELECT *", "FROM Course AS C INNER JOIN Professor AS P ON C.ProfId = P.ProfId"},
                {"SELECT *", "FROM Table1 AS T1 INNER JOIN Table2 AS T2 ON T1.PrimaryKeyField=T2.ForeignKeyField"}),
           form("njoin", "GoNJoin", "Natural Join", "Join(,)", 2, {"StudentDepartments<-Join(Student,Department)"},
                {"SELECT *", "FROM Student NATURAL JOIN Department"},
                {"SELECT *", "FROM Table1 AS T1 NATURAL JOIN Table2 AS T2"})}),
      row("Intersect", "∩", "Intersect(R, S)", isCorrectSetOperationSyntaxe, Intersection, "relation",
          TNodeShape::Ellipse, noDetail, firstHeading,
          {form("intersect", "GoIntersect", "Intersection", "Intersect(,)", 2,
                {"SharedCities<-Intersect(Project(Student,City),Project(Professor,City))"},
                {"SELECT City FROM Student", "INTERSECT", "SELECT City FROM Professor"}, sqlIntersect)}),
      row("Division", "÷", "Division(R, S)", isCorrectSetOperationSyntaxe, Division, "relation", TNodeShape::Ellipse,
          noDetail, divisionHeading,
          {form("division", "GoDivision", "Division", "Division(,)", 2,
                {"AllCS<-Division(Project(Enrollment,StudentId,CourseId),Project(Restrict(Course,DeptId=1),CourseId))"},
                {"SELECT DISTINCT E.StudentId", "FROM Enrollment AS E", "WHERE NOT EXISTS (",
                 "    SELECT * FROM Course AS C", "    WHERE C.DeptId = 1 AND NOT EXISTS (",
                 "        SELECT * FROM Enrollment AS E2",
                 "        WHERE E2.StudentId = E.StudentId AND E2.CourseId = C.CourseId))"},
                {})}),
      row("XJoin", "⟕", "XJoin(R, S[, condition])", isCorrectJoinSyntaxe, OuterJoin, "relation", TNodeShape::Rectangle,
          joinDetail, bothHeading,
          {form("xjoin", "GoXJoin", "Outer Join", "XJoin(,)", 2,
                {"AllEnrollments<-XJoin(Student:S,Enrollment:E,S.StudentId=E.StudentId)"},
                {"SELECT *", "FROM Student AS S LEFT OUTER JOIN Enrollment AS E ON S.StudentId = E.StudentId"},
                {"SELECT *", "FROM Table1 AS T1 NATURAL LEFT OUTER JOIN Table2 AS T2"})}),
      row("SJoin", "⋉", "SJoin(R, S[, condition])", isCorrectJoinSyntaxe, SemiJoin, "relation", TNodeShape::Rectangle,
          joinDetail, firstHeading,
          {form("sjoin", "GoSJoin", "Semi-Join", "SJoin(,)", 2,
                {"Teaching<-SJoin(Professor:P,Course:C,P.ProfId=C.ProfId)"},
                {"SELECT P.*", "FROM Professor AS P",
                 "WHERE EXISTS (SELECT * FROM Course AS C WHERE C.ProfId = P.ProfId)"},
                {"SELECT T1.*", "FROM Table1 AS T1 NATURAL JOIN Table2 AS T2"})}),
      row("Agregat", "γ", "Agregat(R[, group, …], function, attribute[:alias])", isCorrectAgregatSyntaxe, Agregat,
          "none", TNodeShape::Rectangle, agregatDetail, agregatHeading,
          {form("agregat", "GoAgregat", "Aggregate", "Agregat(,,)", 3,
                {"CourseAverages<-Agregat(Enrollment,CourseId,avg,Grade:AverageGrade)"},
                {"SELECT CourseId, AVG(Grade) AS AverageGrade", "FROM Enrollment", "GROUP BY CourseId"},
                {"SELECT Att1, Att2, Att3,...,Attn,{COUNT|MIN|MAX|AVG|SUM}(AttF) AS Alias", "FROM Table",
                 "GROUP BY Att1, Att2, Att3,...,Attn", "HAVING Condition"})}),
      row("Rename", "ρ", "Rename(R, old:new, …)", isCorrectRenameSyntaxe, Rename, "none", TNodeShape::RoundedRectangle,
          attributesDetail, renameHeading,
          {form("rename", "GoRename", "Rename", "Rename(,,)", 3, {"Names<-Rename(Student,StudentName:Name,City:Town)"},
                {"SELECT StudentId, StudentName AS Name, City AS Town, BirthDate, DeptId", "FROM Student"}, {}),
           form("ragregat", "", "", "Rename(Agregat(,,),,)", 6, {}, {}, {})}),
  };
}

}  // namespace

const QList<TOperator> &operatorTable() {
  // A function-local static is built at the first call, so constants of other source files, such
  // as OPERATION_LIST in the parser, can read the table while they are being initialised.
  static const QList<TOperator> table = buildTable();
  return table;
}

// The pointer aims into the static list, which does not change once built, so a caller may keep it
// and must not delete it.
const TOperator *findOperator(const QString &name) {
  for (const TOperator &o : operatorTable())
    if (sameTextAscii(o.Keyword, name)) return &o;
  return nullptr;
}

// One row may hold several forms ("tjoin" and "njoin" both belong to Join), hence the inner loop.
// The first match wins, so a code has to be unique across the whole table.
const TOperationForm *findOperationForm(const QString &code) {
  for (const TOperator &o : operatorTable())
    for (const TOperationForm &f : o.Forms)
      if (sameTextAscii(f.Code, code)) return &f;
  return nullptr;
}
