/*
 * Turns a middle click into the same close request a tab's own button makes, and recomputes which
 * close button is visible whenever a tab is inserted, removed or made current.
 */
#include "ModuleContainer.h"

#include "Fonts.h"

#include <QMouseEvent>

void TModuleTabBar::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::MiddleButton) {
    const int index = tabAt(event->position().toPoint());
    if (index >= 0) {
      Q_EMIT tabCloseRequested(index);
      return;
    }
  }
  QTabBar::mouseReleaseEvent(event);
}

void TModuleTabBar::tabInserted(int index) {
  QTabBar::tabInserted(index);
  showCloseButtonOnCurrent();
}

void TModuleTabBar::tabRemoved(int index) {
  QTabBar::tabRemoved(index);
  showCloseButtonOnCurrent();
}

// Both sides are tried because the style decides where the button sits; tabButton gives null for a
// side without one.
void TModuleTabBar::showCloseButtonOnCurrent() {
  for (int i = 0; i < count(); ++i)
    for (auto side : {QTabBar::LeftSide, QTabBar::RightSide})
      if (QWidget *b = tabButton(i, side)) b->setVisible(i == currentIndex());
}

TModuleContainer::TModuleContainer(QWidget *parent) : QTabWidget(parent), Bar(new TModuleTabBar(this)) {
  setObjectName(QStringLiteral("ModuleContainer"));
  setAccessibleName(QStringLiteral("Workspaces"));
  // The bar goes in before setTabsClosable and setMovable, which act on the bar installed at that
  // moment.
  setTabBar(Bar);
  setTabsClosable(true);
  setMovable(true);
  setDocumentMode(true);
  setFont(pickFont(QStringLiteral("Tahoma"), 13, TFontKind::Sans));
  connect(Bar, &QTabBar::currentChanged, Bar, &TModuleTabBar::showCloseButtonOnCurrent);
}
