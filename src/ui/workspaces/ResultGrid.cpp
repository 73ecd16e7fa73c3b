#include "ResultGrid.h"

TResultGrid::TResultGrid(QWidget *parent) : QTableView(parent) {}
void TResultGrid::showResult(const TResultSet *) {}
void TResultGrid::AutoSizeColumns(int) {}
void TResultGrid::applyFont(const QFont &font) { setFont(font); }
