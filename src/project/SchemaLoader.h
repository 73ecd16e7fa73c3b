#pragma once
// Reads the catalog of the open project file into a model value. Runs only
// while DM is connected (inside OpenProject and ReloadProject); shows nothing
// and never touches CurrentProject.
//
// Keys come from SQLite's own parser (table_info and foreign_key_list), not
// from the text of the creation statement, so any spelling SQLite accepts is
// read right. What users see keeps its familiar form: foreign-key names are
// lower-cased in the definitions and the algebraic text.

#include "Project.h"

#include <QString>

// The whole model of the connected project file: tables, views and stored
// queries, read in one read transaction. Throws ZelqaError when the catalog
// cannot be read; the caller's model is untouched then.
TProject LoadProjectModel();

// Rebuilds the tables of `Model`; false when a table could not be read
// completely (the others are still loaded).
bool LoadTables(TProject &Model);
// Rebuilds the views. A view SQLite cannot run (it names a dropped table) is
// loaded without columns.
void LoadViews(TProject &Model);
// Rebuilds the stored queries; false when an error stopped it.
bool LoadRequetes(TProject &Model);

// The nested steps of LoadTables, each on the table being loaded.
void LoadColumns(TTable &Table);
void LoadPrimaryKeys(TTable &Table);
void LoadForeignKeys(TTable &Table);
void LoadIndexes(TTable &Table);
void LoadTriggers(TTable &Table);
void SetAlgebraic(TTable &Table);

// "Name: Type" and, for a positive size, "(Size)".
QString columnDefinition(const QString &name, const QString &dataType, int size);
