#pragma once
// TFQueryBuilder: the visual query builder window, created hidden at start-up.

#include <QWidget>

class TFQueryBuilder : public QWidget {
  Q_OBJECT
 public:
  explicit TFQueryBuilder(QWidget *parent = nullptr);
};

extern TFQueryBuilder *FQueryBuilder;
