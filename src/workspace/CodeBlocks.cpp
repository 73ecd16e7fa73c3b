#include "CodeBlocks.h"

QList<TCodeBlock> algebraCodeBlocks() {
  auto b = [](const char *caption, const char *code) {
    return TCodeBlock{QLatin1String(caption), QStringList{QLatin1String(code)}};
  };
  return {
      b("Union", "Union(Relation_1,Relation_B)"),
      b("Difference", "Difference(Relation_1,Relation_2)"),
      b("Product", "Product(Relation_1,Relation_2)"),
      b("Project", "Project(Relation,*)"),
      b("Restrict", "Restrict(Relation,Condition)"),
      b("Theta-Join", "Join(Relation_1:R,Relation_2:S,R.Attribute_1=S.Attribute_2)"),
      b("Natural Join", "Join(Relation_1:R,Relation_2:S)"),
      b("Intersection", "Intersect(Relation_1,Relation_2)"),
      b("Division", "Division(Relation_1,Relation_2)"),
      b("Outer Join", "XJoin(Relation_1:R,Relation_2:S,R.Attribute_1=S.Attribute_2)"),
      b("Semi-Join", "SJoin(Relation_1:R,Relation_2:S,R.Attribute_1=S.Attribute_2)"),
      b("Aggregate", "Agregat(Relation,Attribute_1,Function,Attibute_2:Alias)"),
  };
}

QList<TCodeBlock> sqlCodeBlocks() {
  auto b = [](const char *caption, QStringList code) { return TCodeBlock{QLatin1String(caption), code}; };
  return {
      b("Union", {"SELECT * FROM Table1", "UNION", "SELECT * FROM Table2"}),
      b("Difference", {"SELECT *", "FROM Table", "WHERE KeyField NOT IN (SELECT Field FROM Table2)"}),
      b("Product", {"SELECT *", "FROM Table1 CROSS JOIN Table2"}),
      b("Project", {"SELECT *", "FROM Table"}),
      b("Restrict", {"SELECT *", "FROM Table", "WHERE Condition"}),
      b("Theta-Join", {"SELECT *", "FROM Table1 INNER JOIN Table2 ON Condition"}),
      b("Natural Join", {"SELECT *", "FROM Table1 NATURAL JOIN Table2"}),
      b("Intersection", {"SELECT *", "FROM Table", "WHERE KeyField IN (SELECT Field FROM Table2)"}),
      b("Outer Join", {"SELECT *", "FROM Table1 LEFT OUTER JOIN Table2 ON Condition"}),
      b("Semi-Join", {"SELECT T1.*", "FROM Table1 AS T1 INNER JOIN Table2 AS T2 ON Condition"}),
      b("Aggregate", {"SELECT Attribut,COUNT(Attribut) AS Alias", "FROM Table", "GROUP BY Attribut", "HAVING COUNT(Attribut)>1"}),
      b("Division", {""}),
  };
}
