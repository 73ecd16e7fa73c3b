#pragma once
// The ribbon of the main window, on plain Qt widgets: the application button,
// tab headers, and per tab a row of captioned groups of large and small
// buttons. Every button is a view of one command's QAction; the ribbon holds
// no behaviour of its own.

#include "Commands.h"

#include <QHash>
#include <QToolButton>
#include <QWidget>

class QAction;
class QMenu;
class QStackedWidget;
class QTabBar;

// A button that shows an action: its icon, caption (wrapped under a large
// icon), tooltip and enabled state follow the action.
class TRibbonButton : public QToolButton {
  Q_OBJECT
 public:
  TRibbonButton(QAction *action, bool large, QWidget *parent);
  QAction *action() const { return Action; }

 private:
  void sync();
  QAction *Action;
  bool Large;
};

class TRibbon : public QWidget {
  Q_OBJECT
 public:
  TRibbon(const QList<TRibbonTab> &layout, const QHash<QString, QAction *> &actions, QMenu *applicationMenu,
          QWidget *parent = nullptr);

  QWidget *group(const QString &caption) const { return Groups.value(caption); }
  void setGroupVisible(const QString &caption, bool visible);
  bool isGroupShown(const QString &caption) const;  // not hidden by the project state
  TRibbonButton *button(const QString &command) const { return Buttons.value(command); }
  QToolButton *applicationButton() const { return AppButton; }
  QTabBar *tabBar() const { return Tabs; }

 private:
  QWidget *makeGroup(const TRibbonGroup &group, const QHash<QString, QAction *> &actions);
  QToolButton *AppButton;
  QTabBar *Tabs;
  QStackedWidget *Pages;
  QHash<QString, QWidget *> Groups;
  QHash<QString, TRibbonButton *> Buttons;
};
