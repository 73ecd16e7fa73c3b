#pragma once
// A temporary folder that lives as long as the test that made it.

#include <QString>
#include <QTemporaryDir>

class TempDir {
 public:
  TempDir() : Dir(QStringLiteral("/tmp/zelqa-test-XXXXXX")) {}
  QString path(const QString &name) const { return Dir.filePath(name); }
  QString root() const { return Dir.path(); }

 private:
  QTemporaryDir Dir;
};
