// How long the kit takes to build kestrava's windows from the skin's layouts, on Qt's offscreen
// platform: the main window (with the first profile page it includes), a deferred profile page,
// the macro editor and the message box, each built and destroyed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <memory>

#include "ui/kestrava_kit.h"

namespace {

kestrava::ui::KestravaKit& Kit() {
  static kestrava::ui::KestravaKit* kit =
      new kestrava::ui::KestravaKit(QStringLiteral(KESTRAVA_SKIN_DIR), L"en");
  return *kit;
}

void BM_Layout(benchmark::State& state, const char* layout) {
  const QString name = QString::fromLatin1(layout);
  for (auto _ : state) {
    std::unique_ptr<QWidget> form(Kit().Layouts().Load(name));
    if (!form) state.SkipWithError("the layout does not load");
    benchmark::DoNotOptimize(form.get());
  }
}
BENCHMARK_CAPTURE(BM_Layout, main_window, "LAYOUT:XML_MAINWND")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Layout, profile_page, "LAYOUT:profile1")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Layout, macro_editor, "LAYOUT:macro")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Layout, message_box, "LAYOUT:SYS_XML_MSGBOX")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
