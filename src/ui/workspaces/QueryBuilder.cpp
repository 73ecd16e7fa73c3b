#include "QueryBuilder.h"

TFQueryBuilder *FQueryBuilder = nullptr;

TFQueryBuilder::TFQueryBuilder(QWidget *parent) : QWidget(parent) {
  setWindowTitle(QStringLiteral("Query Builder"));
}
