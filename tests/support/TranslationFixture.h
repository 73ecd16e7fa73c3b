#pragma once
// Compiles and translates query texts against a small in-memory database, and
// runs the statements to compare their rows. Each test file gives its schema.

#include "support/SqliteCatalog.h"
#include "core/Requete.h"
#include "core/ZelqaError.h"

#include <gtest/gtest.h>

using Rows = QList<QStringList>;

class TranslationFixture : public ::testing::Test {
 protected:
  explicit TranslationFixture(const char *schema) : Db(QString::fromUtf8(schema)) {}

  SqliteCatalog Db;
  QStringList Lines;
  TQuery Q;

  // The SQL of a query text; a failed compile fails the test.
  QString translate(const QString &text) {
    Lines = text.split(QLatin1Char('\n'));
    Q = TQuery();
    Q.Query = &Lines;
    QString Erreur;
    if (!CompileQuery(Q, Erreur)) {
      ADD_FAILURE() << "compile failed: " << Erreur.toStdString();
      return QString();
    }
    ExecuteQuery(Q);
    return Q.SQL;
  }

  // The message of the translation failure, or "<no error>".
  QString translationError(const QString &text) {
    try {
      translate(text);
    } catch (const ZelqaError &e) {
      return e.message();
    }
    return QStringLiteral("<no error>");
  }

  // Translates the query and compares the sorted rows of its statement.
  void expectRows(const char *query, const Rows &expected) {
    SCOPED_TRACE(query);
    const QString sql = translate(QString::fromUtf8(query));
    try {
      EXPECT_EQ(Db.rows(sql), expected) << sql.toStdString();
    } catch (const ZelqaError &e) {
      ADD_FAILURE() << e.message().toStdString() << "\n" << sql.toStdString();
    }
  }
};
