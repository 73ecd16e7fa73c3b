#pragma once
// TFAbout: the about box, shown modally by the About command (F1).

#include <QDialog>

class QLabel;

class TFAbout : public QDialog {
  Q_OBJECT
 public:
  explicit TFAbout(QWidget *parent = nullptr);
  QLabel *LVersion = nullptr;

 protected:
  void showEvent(QShowEvent *event) override;
};

extern TFAbout *FAbout;
