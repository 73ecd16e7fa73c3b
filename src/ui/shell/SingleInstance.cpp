#include "SingleInstance.h"

#include "HandOver.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {
// The hand-over is a few paths; anything longer is not ours.
constexpr qint64 MaxMessageBytes = 64 * 1024;
constexpr int ConnectMs = 1000;

QString userId() {
#ifdef Q_OS_UNIX
  return QString::number(::getuid());
#else
  return qEnvironmentVariable("USERNAME");
#endif
}

// Only a peer of the same user may hand over, whatever the socket file's mode.
bool sameUser(QLocalSocket *socket) {
#if defined(Q_OS_LINUX)
  struct ucred cred {};
  socklen_t len = sizeof cred;
  if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::getuid();
#else
  (void)socket;
  return true;
#endif
}
}  // namespace

TSingleInstance::TSingleInstance(const QString &name, QObject *parent) : QObject(parent), Name(name) {}

TSingleInstance::~TSingleInstance() {
  if (Server) Server->close();
}

QString TSingleInstance::defaultName() {
  const QString chosen = qEnvironmentVariable("ZELQA_INSTANCE_NAME");
  if (!chosen.isEmpty()) return chosen;
  QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::tempPath();
  return folder + QStringLiteral("/zelqa-") + userId() + QStringLiteral(".socket");
}

bool TSingleInstance::send(const QStringList &lines) {
  QLocalSocket socket;
  socket.connectToServer(Name);
  if (!socket.waitForConnected(ConnectMs)) return false;
  QByteArray message;
  for (const QString &line : lines) message += line.toUtf8() + '\n';
  socket.write(message);
  socket.flush();
  while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(ConnectMs)) {
  }
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(ConnectMs);
  return true;
}

bool TSingleInstance::listen() {
  Server = new QLocalServer(this);
  Server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!Server->listen(Name)) {
    // Nobody answered on the name (we hold the lock), so the socket is a crashed instance's.
    QLocalServer::removeServer(Name);
    if (!Server->listen(Name)) return false;
  }
  connect(Server, &QLocalServer::newConnection, this, &TSingleInstance::accept);
  return true;
}

bool TSingleInstance::claim(const QStringList &lines) {
  QLockFile lock(Name + QStringLiteral(".lock"));
  lock.setStaleLockTime(10000);
  // A start that waits here hands over to the one that got the lock first.
  const bool locked = lock.tryLock(5000);
  if (send(lines)) return false;
  if (!locked) {
    // The lock could not be had; still prefer one instance over none.
    if (send(lines)) return false;
  }
  return listen();
}

void TSingleInstance::accept() {
  while (QLocalSocket *socket = Server->nextPendingConnection()) {
    if (!sameUser(socket)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, this, [socket, buffer] {
      buffer->append(socket->readAll());
      if (buffer->size() > MaxMessageBytes) socket->abort();
    });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
      buffer->append(socket->readAll());
      socket->deleteLater();
      if (buffer->size() > MaxMessageBytes) return;
      // A message that is not text of paths never reaches the window.
      QStringList lines;
      if (!decodeHandOverMessage(*buffer, lines)) return;
      Q_EMIT received(lines);
    });
  }
}
