#pragma once
// One instance per user. The first start listens on a local socket that only
// the same user can reach; a later start hands it its arguments (one per
// line) and ends. A socket left by a crashed instance is taken over, and two
// starts at the same moment are put in order by a lock file, so exactly one
// of them becomes the instance.

#include <QObject>
#include <QStringList>

class QLocalServer;

class TSingleInstance : public QObject {
  Q_OBJECT
 public:
  // `name` is the server's full socket path; defaultName() unless a test chooses another.
  explicit TSingleInstance(const QString &name = defaultName(), QObject *parent = nullptr);
  ~TSingleInstance() override;

  // True: this process is the instance and now listens. False: another
  // instance runs and has received `lines`; this process should end.
  bool claim(const QStringList &lines);

  // The socket path of this user: in the user's runtime folder when there is
  // one, else in the temporary folder, named with the user id.
  // ZELQA_INSTANCE_NAME replaces it (separate sessions, tests).
  static QString defaultName();

 Q_SIGNALS:
  void received(const QStringList &lines);

 private:
  bool send(const QStringList &lines);
  bool listen();
  void accept();
  QString Name;
  QLocalServer *Server = nullptr;
};
