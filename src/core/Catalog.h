#pragma once
// What the algebra needs to know about the open project. The core links only
// QtCore, so the database module installs its implementation at start-up and
// tests may install a fake.

#include <QString>
#include <QStringList>

class TCatalog {
 public:
  virtual ~TCatalog() = default;
  // True when `name` is a table of the project (not a view), ignoring ASCII case.
  virtual bool isTable(const QString &name) = 0;
  // Column names of the statement's result joined with `separator`; empty when
  // the statement cannot run.
  virtual QString getQueryAttributes(const QString &sql, const QString &separator) = 0;
  // The same names as the statement would have them, read without running
  // it, as the translators want them: running an operand to its first row
  // costs its whole run when that row is a union's or an aggregate's. A
  // catalog that cannot prepare alone answers as getQueryAttributes.
  virtual QString getStatementAttributes(const QString &sql, const QString &separator) {
    return getQueryAttributes(sql, separator);
  }
  // The names of the project's tables (or of its views), for the
  // suggestions of a misspelt name; a catalog that cannot list answers none.
  virtual QStringList relationNames(bool views) {
    Q_UNUSED(views);
    return {};
  }
  // True when the database refuses `sql` only because it nests deeper than
  // its parser's stack holds (SQLite's "parser stack overflow"). A catalog
  // that cannot tell answers false, and statements stay nested.
  virtual bool exceedsParserDepth(const QString &sql) {
    Q_UNUSED(sql);
    return false;
  }
};

// The installed catalog, or nullptr. The caller keeps ownership.
TCatalog *catalog();
void setCatalog(TCatalog *c);
