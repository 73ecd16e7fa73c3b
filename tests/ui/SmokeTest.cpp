/*
 * Shows one bare widget and expects it to report itself visible.
 */
#include <QWidget>
#include <gtest/gtest.h>

TEST(UiSmoke, WidgetShowsOffscreen) {
  QWidget w;
  w.show();
  EXPECT_TRUE(w.isVisible());
}
