#include "kit/single_instance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QMetaObject>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "kit/trace.h"
#include "platform/instance_channel.h"
#include "platform/named_lock.h"

namespace kestrava::kit {

namespace {

constexpr const char* kActivate = "activate";
constexpr const char* kAnswered = "ok";
constexpr int kNameHashBytes = 16;

}  // namespace

SingleInstance::SingleInstance(const QString& instanceName, QObject* parent)
    : QObject(parent),
      instanceName_(instanceName),
      channelName_(ChannelName(instanceName).toStdString()) {}

// The channel goes first: once its destructor has returned, no request reaches this object.
SingleInstance::~SingleInstance() { channel_.reset(); }

QString SingleInstance::ChannelName(const QString& instanceName) {
  const QByteArray hash =
      QCryptographicHash::hash(instanceName.toUtf8(), QCryptographicHash::Sha256)
          .left(kNameHashBytes);
  return QStringLiteral("kestrava-") + QString::fromLatin1(hash.toHex());
}

QString SingleInstance::ServerName(const QString& instanceName) {
  return QString::fromStdString(
      platform::InstanceChannel::Address(ChannelName(instanceName).toStdString()));
}

bool SingleInstance::Claim() {
  if (channel_) return true;
  // Two starts at the same moment must not both find no answer and both become first. A
  // backslash in a mutex's name names a namespace on Windows, and the pipe's address has some.
  std::string lockName = "kestrava.instance." + ServerName(instanceName_).toStdString();
  std::replace(lockName.begin(), lockName.end(), '\\', '/');
  platform::NamedLock startup(lockName);
  const platform::ChannelAnswer answer =
      platform::InstanceChannel::Ask(channelName_, kActivate, kAnswerTimeout);
  if (answer == platform::ChannelAnswer::kSilent) {
    // An instance is there but did not answer in time; it is one all the same, and this start
    // ends.
    Trace(QStringLiteral("instance \"%1\" runs but did not answer").arg(instanceName_));
  }
  if (answer != platform::ChannelAnswer::kNobody) return false;

  // The request arrives on the channel's thread; the signal is emitted on this object's.
  std::string error;
  channel_ = platform::InstanceChannel::Listen(
      channelName_,
      [this](const std::string& request) -> std::optional<std::string> {
        if (request != kActivate) {
          std::shared_lock lock(requestMutex_);
          if (!requestHandler_) return std::string(kNotReady);
          return requestHandler_(request);
        }
        QMetaObject::invokeMethod(
            this, [this] { emit activationRequested(); }, Qt::QueuedConnection);
        return kAnswered;
      },
      &error);
  if (!channel_) {
    Trace(QStringLiteral("instance \"%1\" cannot listen (%2); later starts will not find it")
              .arg(instanceName_, QString::fromStdString(error)));
  }
  return true;
}

void SingleInstance::SetRequestHandler(RequestHandler handler) {
  std::unique_lock lock(requestMutex_, std::defer_lock);
  // A request being answered may wait for this thread to take its posted events (the window's
  // model takes values there): taken meanwhile, so that neither waits for the other.
  constexpr std::chrono::milliseconds kLook{1};
  while (!lock.try_lock()) {
    if (thread() == QThread::currentThread()) {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    std::this_thread::sleep_for(kLook);
  }
  requestHandler_ = std::move(handler);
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
