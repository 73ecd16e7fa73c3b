#pragma once
// Fills CurrentProject from the catalog of the open project file. Runs only
// while DM is connected (inside OpenProject and ReloadProject); shows nothing.
//
// Keys come from SQLite's own parser (table_info and foreign_key_list), not
// from the text of the creation statement, so any spelling SQLite accepts is
// read right. What users see keeps its familiar form: foreign-key names are
// lower-cased in the definitions and the algebraic text.

#include <QString>

// Rebuilds the tables; false when a table could not be read completely (the
// others are still loaded).
bool LoadTables();
// Rebuilds the views. A view SQLite cannot run (it names a dropped table) is
// loaded without columns.
void LoadViews();
// Rebuilds the stored queries; false when an error stopped it.
bool LoadRequetes();

// The nested steps of LoadTables, each on the last table of the model.
void LoadColumns(const QString &TableName);
void LoadPrimaryKeys(const QString &TableName);
void LoadForeignKeys(const QString &TableName);
void LoadIndexes(const QString &TableName);
void LoadTriggers(const QString &TableName);
void SetAlgebraic(const QString &TableName);

// "Name: Type" and, for a positive size, "(Size)".
QString columnDefinition(const QString &name, const QString &dataType, int size);
