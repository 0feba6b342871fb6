// libFuzzer target for the layout reader: any bytes as a skin's .ui file must give a form or an
// error, within the reader's bounds, never a crash, a hang or a leak. The form is built for real
// (widgets, layouts, our control tags) on Qt's offscreen platform, then thrown away.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLoggingCategory>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "kit/control_registry.h"
#include "kit/ui_form_reader.h"

namespace {

struct Kit {
  Kit() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<QApplication>(argc, argv);
    // Broken input is reported on standard error line by line; at this rate that is all noise.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    controls.Register<QRadioButton>(QStringLiteral("radioex"));
    controls.Register<QCheckBox>(QStringLiteral("checkex"));
    controls.Register<QTabWidget>(QStringLiteral("tabctrl2"));
    controls.Register<QWidget>(QStringLiteral("page2"));
    // Qt and fontconfig fill their caches of fonts and styles on first use and keep them: fill
    // them here, so that the leak check sees only what one input leaves behind.
    QLabel label(QStringLiteral("Warm-up 0123 \u4e2d\u6587"));
    label.setStyleSheet(QStringLiteral("QLabel { font-weight: bold; }"));
    label.adjustSize();
    QComboBox combo;
    combo.addItem(QStringLiteral("item"));
    combo.adjustSize();
    (void)QFontDatabase::families();
  }

  int argc = 1;
  char name[16] = "fuzz";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<QApplication> app;
  kestrava::kit::ControlRegistry controls;
  QTemporaryDir skin;  // an empty skin folder: image files from the input find nothing
};

}  // namespace

// Qt keeps fontconfig's answer for every font family a form asks for (<font><family>...) in a
// cache of its own; fontconfig itself is not instrumented, so those cached answers look leaked.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Kit* kit = new Kit;
  // A new reader each time: what it reported once stays with it.
  kestrava::kit::UiFormReader reader(
      kit->controls,
      [](const QString& text) {
        return QString(text).replace(QLatin1String("@string/"), QLatin1String("s:"));
      },
      kit->skin.path());
  const QByteArray ui(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const kestrava::kit::UiFormReader::Result result = reader.Read(ui, QStringLiteral("LAYOUT:fuzz"));
  if (result.form) {
    // Lay it out, as showing it would, without a window.
    result.form->adjustSize();
    delete result.form;
    // Without an event loop, what Qt deletes later and its timed cache clean-ups would pile up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  } else if (result.error.isEmpty()) {
    std::abort();  // a failure must say why
  }
  return 0;
}
