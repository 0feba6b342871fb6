#include "kit/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QWidget>

#include "kit/trace.h"
#include "platform/named_lock.h"

namespace kestrava::kit {

namespace {

constexpr const char* kActivate = "activate\n";
constexpr const char* kAnswered = "ok\n";
constexpr int kNameHashBytes = 16;

}  // namespace

SingleInstance::SingleInstance(const QString& instanceName, QObject* parent)
    : QObject(parent), instanceName_(instanceName), serverName_(ServerName(instanceName)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::ServerName(const QString& instanceName) {
  const QByteArray hash =
      QCryptographicHash::hash(instanceName.toUtf8(), QCryptographicHash::Sha256).left(kNameHashBytes);
  const QString file = QStringLiteral("kestrava-") + QString::fromLatin1(hash.toHex());
  // The user's own runtime folder keeps other users out and makes the name per user; where
  // there is none, Qt's default place for local sockets.
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) return file;
  return QDir(folder).filePath(file);
}

bool SingleInstance::Claim() {
  if (server_) return true;
  // Two starts at the same moment must not both find no answer and both become first.
  platform::NamedLock startup("kestrava.instance." + serverName_.toStdString());
  if (AskFirstInstance()) return false;

  // Nobody answers: a socket file still there is a leftover of a killed instance.
  QLocalServer::removeServer(serverName_);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(serverName_)) {
    Trace(QStringLiteral("instance \"%1\" cannot listen on %2 (%3); later starts will not find it")
              .arg(instanceName_, serverName_, server_->errorString()));
    return true;
  }
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::Answer);
  return true;
}

bool SingleInstance::AskFirstInstance() {
  QLocalSocket socket;
  socket.connectToServer(serverName_);
  if (!socket.waitForConnected(static_cast<int>(kAnswerTimeout.count()))) return false;
  socket.write(kActivate);
  socket.flush();
  // Whether or not it answers in time (its window may be busy), an instance is there, and this
  // start ends.
  if (!socket.waitForReadyRead(static_cast<int>(kAnswerTimeout.count()))) {
    Trace(QStringLiteral("instance \"%1\" runs but did not answer").arg(instanceName_));
  }
  return true;
}

void SingleInstance::Answer() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) return;
      const QByteArray request = socket->readLine();
      if (request == kActivate) {
        emit activationRequested();
        socket->write(kAnswered);
        socket->flush();
      }
      socket->disconnectFromServer();
    });
  }
}

void SingleInstance::BringToFront(QWidget* window) {
  if (!window) return;
  if (window->isMinimized()) {
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  }
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace kestrava::kit
