// The floor for kestrava's whole-program measurement: a Qt Widgets program that shows one window
// of about the main window's size with a few plain controls, and does nothing else.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// kestrava's main window at 100%.
constexpr int kWidth = 980;
constexpr int kHeight = 658;

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Minimal window"));
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("A minimal Qt Widgets window")));
  layout->addWidget(new QSlider(Qt::Horizontal));
  layout->addWidget(new QPushButton(QStringLiteral("OK")));
  window.resize(kWidth, kHeight);
  window.show();
  return QApplication::exec();
}
