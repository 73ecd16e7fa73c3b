/*
 * Builds the tabs, pages and buttons from a layout and a map of command names to actions. The
 * constructor calls makeGroup() per group, which fills the Groups and Buttons maps that later
 * lookups and setGroupVisible() rely on. A click goes from the button to QAction::trigger, and a
 * change of the action comes back through sync(). Tabs and pages are added in step, because the
 * tab bar selects the page by index alone.
 */
#include "Ribbon.h"

#include "Fonts.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace {
// A long caption under a large icon goes on two lines, broken at the space
// nearest its middle.
QString wrapCaption(const QString &caption) {
  if (caption.size() <= 10) return caption;
  int best = -1;
  // The strict comparison keeps the earlier of two equally near spaces. "Open Project File" has 17
  // characters and middle 8; its spaces at 4 and 12 are both 4 away, so it breaks after "Open".
  for (int i = 0; i < caption.size(); ++i)
    if (caption[i] == QLatin1Char(' ') && (best < 0 || qAbs(i - caption.size() / 2) < qAbs(best - caption.size() / 2)))
      best = i;
  // A long caption without a space stays on one line.
  if (best < 0) return caption;
  QString wrapped = caption;
  wrapped[best] = QLatin1Char('\n');
  return wrapped;
}
}  // namespace

TRibbonButton::TRibbonButton(QAction *action, bool large, QWidget *parent)
    : QToolButton(parent), Action(action), Large(large) {
  setObjectName(action->objectName() + QStringLiteral("Button"));
  setAutoRaise(true);
  setFocusPolicy(Qt::NoFocus);
  setToolButtonStyle(large ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
  setIconSize(large ? QSize(32, 32) : QSize(16, 16));
  if (large) setMinimumWidth(64);
  setSizePolicy(QSizePolicy::Preferred, large ? QSizePolicy::Expanding : QSizePolicy::Preferred);
  connect(this, &QToolButton::clicked, action, &QAction::trigger);
  connect(action, &QAction::changed, this, &TRibbonButton::sync);
  // QAction::changed reports later changes only, so the first state is copied here.
  sync();
}

// Copies every property each time, since QAction::changed does not say which one changed. The
// accessible name and the tooltip take the unwrapped text, so the line break stays in the visible
// caption.
void TRibbonButton::sync() {
  setText(Large ? wrapCaption(Action->text()) : Action->text());
  setIcon(Action->icon());
  setEnabled(Action->isEnabled());
  setVisible(Action->isVisible());
  setAccessibleName(Action->text());
  const QString keys = Action->shortcut().toString(QKeySequence::NativeText);
  // Both values go in with one arg() call, so a "%2" inside the action's text is not replaced by
  // the keys.
  setToolTip(keys.isEmpty() ? Action->text() : QStringLiteral("%1 (%2)").arg(Action->text(), keys));
}

TRibbon::TRibbon(const QList<TRibbonTab> &layout, const QHash<QString, QAction *> &actions, QMenu *applicationMenu,
                 QWidget *parent)
    : QWidget(parent), AppButton(new QToolButton(this)), Tabs(new QTabBar(this)), Pages(new QStackedWidget(this)) {
  setObjectName(QStringLiteral("Ribbon"));
  setAccessibleName(QStringLiteral("Ribbon"));
  setAutoFillBackground(true);
  // The rules find their widgets by object name, so a name set below must change together with its
  // rule here.
  setStyleSheet(QStringLiteral(
      "#Ribbon { background: #f3f5f8; border-bottom: 1px solid #c8ced8; }"
      "#RibbonApplicationButton { background: #1e3a5f; color: white; font-weight: bold; padding: 3px 14px;"
      " border: none; }"
      "#RibbonApplicationButton::menu-indicator { image: none; }"
      "QTabBar::tab { padding: 4px 16px; background: transparent; border: none; color: #334; }"
      "QTabBar::tab:selected { background: white; border: 1px solid #c8ced8; border-bottom: none; color: #1e3a5f; }"
      "#RibbonPage { background: white; border-top: 1px solid #c8ced8; }"
      "QLabel#RibbonGroupCaption { color: #556; }"
      "QFrame#RibbonSeparator { color: #d5dae2; }"));

  const QFont tabFont = pickFont(QStringLiteral("Segoe UI"), 15, TFontKind::Sans);
  const QFont groupFont = pickFont(QStringLiteral("Segoe UI"), 13, TFontKind::Sans);

  AppButton->setObjectName(QStringLiteral("RibbonApplicationButton"));
  AppButton->setText(QStringLiteral("ZELQA"));
  AppButton->setAccessibleName(QStringLiteral("ZELQA"));
  AppButton->setFont(tabFont);
  AppButton->setMenu(applicationMenu);
  AppButton->setPopupMode(QToolButton::InstantPopup);
  AppButton->setFocusPolicy(Qt::NoFocus);

  Tabs->setObjectName(QStringLiteral("RibbonTabs"));
  Tabs->setFont(tabFont);
  Tabs->setDrawBase(false);
  Tabs->setExpanding(false);
  Tabs->setFocusPolicy(Qt::NoFocus);

  auto *header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(8);
  header->addWidget(AppButton);
  header->addWidget(Tabs);
  header->addStretch(1);

  for (const TRibbonTab &tab : layout) {
    Tabs->addTab(tab.Caption);
    auto *page = new QWidget(Pages);
    page->setObjectName(QStringLiteral("RibbonPage"));
    page->setAttribute(Qt::WA_StyledBackground);
    page->setFont(groupFont);
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(4, 2, 4, 0);
    row->setSpacing(0);
    for (const TRibbonGroup &g : tab.Groups) {
      row->addWidget(makeGroup(g, actions));
      auto *line = new QFrame(page);
      line->setObjectName(QStringLiteral("RibbonSeparator"));
      line->setFrameShape(QFrame::VLine);
      // setGroupVisible() finds the separator again by this property.
      line->setProperty("group", g.Caption);
      row->addWidget(line);
    }
    row->addStretch(1);
    Pages->addWidget(page);
  }
  // Connected after both are filled: each makes its first entry current by itself, so they already
  // agree on index 0.
  connect(Tabs, &QTabBar::currentChanged, Pages, &QStackedWidget::setCurrentIndex);

  auto *layoutBox = new QVBoxLayout(this);
  layoutBox->setContentsMargins(0, 0, 0, 0);
  layoutBox->setSpacing(0);
  layoutBox->addLayout(header);
  layoutBox->addWidget(Pages);
  // Comes last because the size hint needs the filled layouts. The fixed height also keeps the
  // ribbon from shrinking when groups are hidden later.
  setFixedHeight(sizeHint().height());
}

// The box is returned without a parent; it gets one when the caller adds it to the page's row
// layout.
QWidget *TRibbon::makeGroup(const TRibbonGroup &group, const QHash<QString, QAction *> &actions) {
  auto *box = new QWidget;
  box->setObjectName(QStringLiteral("RibbonGroup_") + group.Caption);
  box->setAccessibleName(group.Caption);
  auto *outer = new QVBoxLayout(box);
  outer->setContentsMargins(4, 2, 4, 2);
  outer->setSpacing(0);
  auto *columns = new QHBoxLayout;
  columns->setSpacing(2);
  for (const TRibbonColumn &column : group.Columns) {
    auto *stack = new QVBoxLayout;
    stack->setSpacing(0);
    for (const QString &name : column.Commands) {
      QAction *action = actions.value(name);
      // A command without an action gets no button, and button() then returns null for it.
      if (!action) continue;
      auto *button = new TRibbonButton(action, column.Large, box);
      // A command placed twice gets two working buttons, but the map keeps the last one.
      Buttons.insert(name, button);
      stack->addWidget(button, 0, column.Large ? Qt::Alignment() : Qt::AlignLeft);
    }
    // The stretch takes the spare height, so small buttons gather at the top; large ones fill the
    // column instead.
    if (!column.Large) stack->addStretch(1);
    columns->addLayout(stack);
  }
  outer->addLayout(columns, 1);
  auto *caption = new QLabel(group.Caption, box);
  caption->setObjectName(QStringLiteral("RibbonGroupCaption"));
  caption->setAlignment(Qt::AlignCenter);
  outer->addWidget(caption);
  // The caption is the key for lookups across all tabs, so it has to be unique in the whole
  // layout.
  Groups.insert(group.Caption, box);
  return box;
}

void TRibbon::setGroupVisible(const QString &caption, bool visible) {
  QWidget *g = Groups.value(caption);
  if (!g) return;
  g->setVisible(visible);
  // The separator after the group goes with it.
  for (QFrame *line : findChildren<QFrame *>(QStringLiteral("RibbonSeparator")))
    if (line->property("group").toString() == caption) line->setVisible(visible);
}

bool TRibbon::isGroupShown(const QString &caption) const {
  QWidget *g = Groups.value(caption);
  // isHidden() is used because isVisible() is also false for a group on a tab that is not
  // selected. Such a group counts as shown; an unknown caption does not.
  return g && !g->isHidden();
}
