#pragma once
// The page control of the main window: one tab per workspace. The close button
// shows on the active tab only; a middle click on any tab asks to close it.
// Both come out as tabCloseRequested(index); the main window decides.

#include <QTabBar>
#include <QTabWidget>

class TModuleTabBar : public QTabBar {
  Q_OBJECT
 public:
  using QTabBar::QTabBar;

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override;
  void tabInserted(int index) override;
  void tabRemoved(int index) override;

 private:
  friend class TModuleContainer;
  void showCloseButtonOnCurrent();
};

class TModuleContainer : public QTabWidget {
  Q_OBJECT
 public:
  explicit TModuleContainer(QWidget *parent = nullptr);
  TModuleTabBar *moduleTabBar() const { return Bar; }

 private:
  TModuleTabBar *Bar;
};
