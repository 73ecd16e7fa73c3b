#pragma once
// The line the SQL tab writes after a statement ran: what the statement did,
// decided by how its text begins ("create", "insert", "select", ...).

#include <QString>

// `returnedRows` is the row count of the statement's result (for "select").
QString getStatementMessage(const QString &statementText, qint64 returnedRows);

// The text lower-cased, cut at its first "//" and with its runs of spaces
// outside quotes reduced, as the SQL tab tests how a text begins.
QString normalisedSqlText(const QString &text);
