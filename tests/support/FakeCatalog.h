#pragma once
// A stand-in for the project database: a set of table names and canned
// attribute lists per statement. Installing it makes the core's relation test
// and attribute lookups answer from memory; the previous catalog comes back
// when the fake goes out of scope.

#include "core/Catalog.h"

#include <QMap>
#include <QString>
#include <QStringList>

class FakeCatalog : public TCatalog {
 public:
  // Installs itself; `tables` are matched ignoring ASCII case.
  explicit FakeCatalog(const QStringList &tables = {});
  ~FakeCatalog() override;
  FakeCatalog(const FakeCatalog &) = delete;
  FakeCatalog &operator=(const FakeCatalog &) = delete;

  void addTable(const QString &name) { Tables.append(name); }
  // The columns a statement yields, in order; an unknown statement yields
  // DefaultAttributes (none unless a test sets them).
  void setAttributes(const QString &sql, const QStringList &columns) { Attributes[sql] = columns; }
  QStringList DefaultAttributes;

  bool isTable(const QString &name) override;
  QStringList relationNames(bool views) override { return views ? Views : Tables; }
  QStringList Views;  // listed for suggestions only: a view is no operand
  QString getQueryAttributes(const QString &sql, const QString &separator) override;

  // Every statement asked about, in order, so tests can see what was run.
  QStringList AskedSql;
  int TableLookups = 0;

 private:
  QStringList Tables;
  QMap<QString, QStringList> Attributes;
  TCatalog *Previous = nullptr;
};
