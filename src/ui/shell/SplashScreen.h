#pragma once
// TSplashScreen: the borderless window shown on top while the program starts.

#include <QWidget>

class QLabel;

class TSplashScreen : public QWidget {
  Q_OBJECT
 public:
  explicit TSplashScreen(QWidget *parent = nullptr);
  QLabel *LV = nullptr;  // "V" and the version
  // Shows the window centred and lets it paint before start-up continues.
  void showAndPaint();

 protected:
  void paintEvent(QPaintEvent *event) override;
};
