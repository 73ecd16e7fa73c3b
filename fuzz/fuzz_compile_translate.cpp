// Compiles and translates arbitrary query text against a small in-memory
// catalog. Every outcome but a ZelqaError with a message, or SQL, is a fault.

#include "../tests/support/SqliteCatalog.h"
#include "core/Hooks.h"
#include "core/Requete.h"
#include "core/ZelqaError.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const char *kSchema = R"sql(
CREATE TABLE Relation_1(Attribute_1, Attribute_2);
CREATE TABLE Relation_2(Attribute_2, Attribute_3);
CREATE TABLE Relation_3(Attribute_1, Attribute_2);
CREATE TABLE "Odd"("first name", "order");
CREATE VIEW V AS SELECT * FROM Relation_1;
INSERT INTO Relation_1 VALUES (1,'a'),(2,NULL);
INSERT INTO Relation_2 VALUES ('a','x');
INSERT INTO Relation_3 VALUES (1,'a');
)sql";

SqliteCatalog &fixture() {
  static SqliteCatalog *db = [] {
    auto *c = new SqliteCatalog(QString::fromUtf8(kSchema));
    c->PrepareOnly = true;
    return c;
  }();
  return *db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fixture();
  // Longer texts only repeat what shorter ones reach, more slowly.
  if (size > 8192) return 0;
  QStringList lines = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size)).split(QLatin1Char('\n'));
  TQuery Q;
  Q.Query = &lines;
  seedRandom(7);
  QString Erreur;
  try {
    if (!CompileQuery(Q, Erreur)) {
      if (!Erreur.startsWith(QLatin1String("Row "))) abort();
      return 0;
    }
    ExecuteQuery(Q);
    if (Q.Operations.isEmpty()) abort();
  } catch (const ZelqaError &e) {
    if (e.message().isEmpty()) abort();
  }
  return 0;
}
