// One instance per user: the hand-over of a second start's arguments, in one process.
#include "support/TempDir.h"

#include "ui/shell/SingleInstance.h"

#include <QFile>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

TEST(ShellSingleInstance, ALaterStartHandsItsLinesToTheFirst) {
  TempDir dir;
  const QString name = dir.path(QStringLiteral("instance.socket"));
  TSingleInstance first(name);
  ASSERT_TRUE(first.claim({}));
  QSignalSpy received(&first, &TSingleInstance::received);

  TSingleInstance second(name);
  EXPECT_FALSE(second.claim({QStringLiteral("/tmp/My Project.rap"), QString::fromUtf8("\xC3\xA9t\xC3\xA9")}));
  ASSERT_TRUE(received.wait(3000));
  EXPECT_EQ(received.first().first().toStringList(),
            (QStringList{QStringLiteral("/tmp/My Project.rap"), QString::fromUtf8("\xC3\xA9t\xC3\xA9")}));

  // No arguments still reaches the first: its window comes to the front.
  TSingleInstance third(name);
  EXPECT_FALSE(third.claim({}));
  ASSERT_TRUE(received.wait(3000));
  EXPECT_EQ(received.last().first().toStringList(), QStringList());
}

TEST(ShellSingleInstance, AStaleSocketIsTakenOver) {
  TempDir dir;
  const QString name = dir.path(QStringLiteral("instance.socket"));
  {
    // What a crash leaves: the socket file with nobody listening.
    QFile stale(name);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  }
  TSingleInstance first(name);
  ASSERT_TRUE(first.claim({}));
  TSingleInstance second(name);
  EXPECT_FALSE(second.claim({QStringLiteral("x")}));
}

TEST(ShellSingleInstance, TheSocketIsTheUsersOnly) {
  TempDir dir;
  const QString name = dir.path(QStringLiteral("instance.socket"));
  TSingleInstance first(name);
  ASSERT_TRUE(first.claim({}));
  const QFile::Permissions p = QFile::permissions(name);
  EXPECT_FALSE(p & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)) << int(p);
  EXPECT_TRUE(TSingleInstance::defaultName().contains(QStringLiteral("zelqa-")));
}
