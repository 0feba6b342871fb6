// One running instance per user and instance name (kestrava's named string 1, the updater's
// "title"). The first instance answers on a local channel named after the instance name; a later
// start asks it to come forward and then ends. A socket left behind by a first instance that was
// killed does not block the next start: nobody answers on it, so it is replaced.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>

class QWidget;

namespace kestrava::platform {
class InstanceChannel;
}

namespace kestrava::kit {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // How long a later start waits for the first instance to answer.
  static constexpr std::chrono::milliseconds kAnswerTimeout{3000};

  explicit SingleInstance(const QString& instanceName, QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when this process is the first instance, and from now on answers later starts. False
  // when another instance runs; it has been asked to come forward (call on the UI thread).
  bool Claim();

  // The channel's name: made of the instance name's hash, so any text is safe.
  static QString ChannelName(const QString& instanceName);

  // Where the channel lives (the socket's path in the user's runtime folder on Linux).
  static QString ServerName(const QString& instanceName);

  // Answers the requests of later starts other than coming forward (the command line's), on the
  // channel's thread: the answer line, or nothing to close the connection unanswered. An empty
  // handler stops them; setting one waits for a request being answered to end (taking this
  // object's thread's posted events meanwhile, which the handler may wait for), so once it has
  // returned the old handler is not called again.
  using RequestHandler = std::function<std::optional<std::string>(const std::string& request)>;
  void SetRequestHandler(RequestHandler handler);
  // What a later start is told while no handler is set.
  static constexpr const char* kNotReady = "not-ready";

  // Restores a minimised window, shows a hidden one, and brings it to the front.
  static void BringToFront(QWidget* window);

 signals:
  // A later start asked this instance to come forward.
  void activationRequested();

 private:
  QString instanceName_;
  std::string channelName_;
  std::shared_mutex requestMutex_;  // held shared while a request is answered
  RequestHandler requestHandler_;
  std::unique_ptr<platform::InstanceChannel> channel_;
};

}  // namespace kestrava::kit
