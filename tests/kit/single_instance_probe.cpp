// A program that starts the way kestrava and the updater do, for the single-instance tests:
//     single_instance_probe <instance-name> hidden|minimized
// prints "first" or "second". The first shows its window hidden or minimised and waits to be
// asked forward; then it prints "activated visible=<0|1> minimized=<0|1>" and ends with 0 (3 when
// nobody asked within the time limit). A later start ends with 0 at once.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>

#include "kit/single_instance.h"

namespace {

constexpr std::chrono::seconds kLifetime{20};
constexpr int kNotActivated = 3;
constexpr int kUsage = 2;

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: single_instance_probe <instance-name> hidden|minimized\n");
    return kUsage;
  }
  kestrava::kit::SingleInstance instance(args[1]);
  if (!instance.Claim()) {
    std::printf("second\n");
    return 0;
  }

  QWidget window;
  window.resize(200, 100);
  if (args[2] == QLatin1String("minimized")) window.showMinimized();
  QObject::connect(&instance, &kestrava::kit::SingleInstance::activationRequested, [&window] {
    kestrava::kit::SingleInstance::BringToFront(&window);
    std::printf("activated visible=%d minimized=%d\n", window.isVisible() ? 1 : 0,
                window.isMinimized() ? 1 : 0);
    std::fflush(stdout);
    QApplication::quit();
  });
  QTimer::singleShot(kLifetime, [] { QApplication::exit(kNotActivated); });
  std::printf("first\n");
  std::fflush(stdout);
  return QApplication::exec();
}
