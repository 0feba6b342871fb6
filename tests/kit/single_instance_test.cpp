/*
 * Checks that a program runs once per instance name: a second start wakes the first and ends, and
 * the socket of a killed one does not stop its successor. The process tests launch the probe with
 * Start and follow it by the lines it prints ("first", "second", "activated ..."), taken with
 * ReadLine. This process and its children must share one XDG_RUNTIME_DIR, because the socket path
 * computed here by ServerName has to be the one the children use. The last test claims an instance
 * inside this process instead and sends it requests over its channel.
 */
#include "kit/single_instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/instance_channel.h"
#include "tests/support/temp_folder.h"

namespace kestrava::kit {
namespace {

// Limit for each single wait, not for a whole test.
constexpr int kWaitMs = 10000;

// Real processes of the probe program, sharing a runtime folder of their own.
class SingleInstanceTest : public ::testing::Test {
 protected:
  SingleInstanceTest() {
    // The XDG rules require a runtime folder that only its owner can access (mode 0700), so
    // whatever mode the temporary folder was created with is replaced, not added to.
    std::filesystem::permissions(runtime.Path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    previousRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", RuntimeFolder().toUtf8());
  }
  ~SingleInstanceTest() override {
    // A probe that nobody activated is still running here, as both are after the test with two
    // names. It has to be gone before the members are destroyed, since the folder holding its
    // socket goes with them.
    for (auto& process : processes) {
      if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(kWaitMs);
      }
    }
    qputenv("XDG_RUNTIME_DIR", previousRuntime);
  }

  QString RuntimeFolder() const { return QString::fromStdString(runtime.Path().string()); }

  // The fixture keeps ownership; the pointer stays valid when the vector grows, because only the
  // unique_ptr moves. The call returns without waiting for the program to start, so callers
  // synchronise through ReadLine or waitForFinished.
  QProcess* Start(const QString& instance, const char* window) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), RuntimeFolder());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process->setProcessEnvironment(environment);
    process->setProgram(QStringLiteral(SINGLE_INSTANCE_PROBE));
    process->setArguments({instance, QString::fromUtf8(window)});
    process->start();
    processes.push_back(std::move(process));
    return processes.back().get();
  }

  // Blocks until a complete line is there, so half a line is never returned. If nothing more
  // arrives in time, or the process ends first, the result is "(nothing)", which makes the
  // caller's comparison fail with a readable text instead of hanging.
  static QString ReadLine(QProcess* process) {
    while (!process->canReadLine()) {
      if (!process->waitForReadyRead(kWaitMs)) return QStringLiteral("(nothing)");
    }
    return QString::fromUtf8(process->readLine()).trimmed();
  }

  // Declared first so that it is destroyed last, after the processes that use the folder.
  testing::TempFolder runtime;
  QByteArray previousRuntime;
  std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(SingleInstanceTest, ASecondStartBringsTheFirstForwardAndEndsWithZero) {
  for (const char* window : {"hidden", "minimized"}) {
    SCOPED_TRACE(window);
    // The window mode is part of the name, so the two rounds use separate sockets and cannot meet.
    const QString instance = QStringLiteral("kit test ") + QString::fromUtf8(window);
    QProcess* first = Start(instance, window);
    // Waiting for this line settles who is first; without it the two processes would race for the
    // name.
    ASSERT_EQ(ReadLine(first), QStringLiteral("first"));

    QProcess* second = Start(instance, window);
    ASSERT_TRUE(second->waitForFinished(kWaitMs));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(second->readAllStandardOutput()).trimmed(),
              QStringLiteral("second"));

    EXPECT_EQ(ReadLine(first), QStringLiteral("activated visible=1 minimized=0"));
    ASSERT_TRUE(first->waitForFinished(kWaitMs));
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(SingleInstance::ServerName(instance)))
        << "an instance that ended normally leaves its socket behind";
  }
}

TEST_F(SingleInstanceTest, AnInstanceOfAnotherNameRunsBesideIt) {
  QProcess* first = Start(QStringLiteral("kestrava-kit-one"), "hidden");
  ASSERT_EQ(ReadLine(first), QStringLiteral("first"));
  QProcess* other = Start(QStringLiteral("kestrava-kit-two"), "hidden");
  EXPECT_EQ(ReadLine(other), QStringLiteral("first"));
}

TEST_F(SingleInstanceTest, ASocketLeftByAKilledInstanceDoesNotBlockTheNextStart) {
  const QString instance = QStringLiteral("kestrava-kit-killed");
  QProcess* killed = Start(instance, "hidden");
  ASSERT_EQ(ReadLine(killed), QStringLiteral("first"));
  // On Unix this is SIGKILL, which gives the probe no chance to remove its socket. The check that
  // the file is still there keeps the test from passing without the leftover it is about.
  killed->kill();
  ASSERT_TRUE(killed->waitForFinished(kWaitMs));
  ASSERT_TRUE(QFileInfo::exists(SingleInstance::ServerName(instance)))
      << "the killed one left its socket";

  QProcess* next = Start(instance, "hidden");
  ASSERT_EQ(ReadLine(next), QStringLiteral("first"));
  // Printing "first" is not enough: the successor must also be reachable, so a third start has to
  // find it and bring it forward.
  QProcess* later = Start(instance, "hidden");
  ASSERT_TRUE(later->waitForFinished(kWaitMs));
  EXPECT_EQ(QString::fromUtf8(later->readAllStandardOutput()).trimmed(), QStringLiteral("second"));
  EXPECT_EQ(ReadLine(next), QStringLiteral("activated visible=1 minimized=0"));
}

TEST_F(SingleInstanceTest, TheSocketIsInTheUsersRuntimeFolderWhateverTheInstanceName) {
  // The name is reduced to 32 hexadecimal digits, so slashes, "..", spaces, an empty name or
  // non-ASCII letters never show up in the path. Different names must give different files, and
  // the same name the same file again, or a second start could not find the first.
  const QRegularExpression file(QStringLiteral("^kestrava-[0-9a-f]{32}$"));
  QStringList seen;
  for (const char* name : {"kestrava", "Firmware upgrade", "../../tmp/x", "a/b\\c", "", "升级"}) {
    SCOPED_TRACE(name);
    const QString path = SingleInstance::ServerName(QString::fromUtf8(name));
    const QFileInfo info(path);
    EXPECT_EQ(QDir::cleanPath(info.absolutePath()), QDir::cleanPath(RuntimeFolder()));
    EXPECT_TRUE(file.match(info.fileName()).hasMatch()) << info.fileName().toStdString();
    EXPECT_FALSE(seen.contains(path));
    seen.append(path);
    EXPECT_EQ(SingleInstance::ServerName(QString::fromUtf8(name)), path);
  }
}

TEST_F(SingleInstanceTest, OtherRequestsGoToTheHandlerWhichCanBeRemovedWhileItWaitsForThisThread) {
  // The process id keeps test programs running at the same time from claiming the same name.
  const QString name = QStringLiteral("requests-%1").arg(QCoreApplication::applicationPid());
  SingleInstance instance(name);
  ASSERT_TRUE(instance.Claim());
  const std::string channel = SingleInstance::ChannelName(name).toStdString();
  std::string answer;
  // No handler yet: said so, not left unanswered.
  ASSERT_EQ(platform::InstanceChannel::Ask(channel, "status", std::chrono::milliseconds(kWaitMs),
                                           &answer),
            platform::ChannelAnswer::kAnswered);
  EXPECT_EQ(answer, SingleInstance::kNotReady);

  // A handler that waits for a call posted to this (the UI) thread, as the command line's does.
  QObject receiver;
  std::atomic<bool> entered{false};
  instance.SetRequestHandler([&](const std::string& request) -> std::optional<std::string> {
    entered.store(true);
    // Shared with the posted call, which may run after the handler has given up and returned; a
    // plain local would be gone by then.
    auto reached = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::invokeMethod(
        &receiver, [reached] { reached->store(true); }, Qt::QueuedConnection);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!reached->load() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return reached->load() ? "done " + request : "the UI thread never came";
  });
  std::thread asker([&] {
    platform::InstanceChannel::Ask(channel, "status", std::chrono::milliseconds(kWaitMs), &answer);
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  // Only sleeps and handles no events, so the call posted to the receiver is still pending when
  // the handler is removed below.
  while (!entered.load() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Not an ASSERT: leaving the test here would destroy a thread that is still joinable, which
  // terminates the program.
  EXPECT_TRUE(entered.load());
  // Removing the handler takes this thread's events while the request is answered.
  instance.SetRequestHandler(nullptr);
  // The other thread writes the answer, so it may be read only after the join.
  asker.join();
  EXPECT_EQ(answer, "done status");
}

}  // namespace
}  // namespace kestrava::kit
