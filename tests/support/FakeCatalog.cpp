/*
 * Answers catalog questions from lists in memory while counting table lookups and recording
 * statements. Nested fakes must end in reverse order, as each restores the catalog it found.
 */
#include "FakeCatalog.h"

#include "core/Tools.h"

FakeCatalog::FakeCatalog(const QStringList &tables) : Tables(tables), Previous(catalog()) {
  setCatalog(this);
}

FakeCatalog::~FakeCatalog() { setCatalog(Previous); }

bool FakeCatalog::isTable(const QString &name) {
  ++TableLookups;
  for (const QString &t : Tables)
    if (sameTextAscii(t, name)) return true;
  return false;
}

QString FakeCatalog::getQueryAttributes(const QString &sql, const QString &separator) {
  AskedSql.append(sql);
  return Attributes.value(sql, DefaultAttributes).join(separator);
}
