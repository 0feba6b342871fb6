// libFuzzer target for the skin's menu files ("SMENU:menu_tray", "SMENUEX:menu_more"), read
// through the skin as the windows read them: any bytes give a menu or none, every enabled item
// sends the command id it carries, and a language change retranslates what was built.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QMenu>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include "fuzz/fuzz_temp_file.h"
#include "kit/menu_loader.h"
#include "kit/resource_provider.h"
#include "kit/skin.h"

namespace {

using kestrava::kit::MenuLoader;
using kestrava::kit::ResourceProvider;
using kestrava::kit::Skin;

constexpr const char* kMenu = "SMENU:menu_fuzz";
constexpr std::string_view kIndex = "SMENU:menu_fuzz = menu.xml\n";

// Both live until the process ends: destroyed at exit, the application would outlive Qt's own
// statics.
QApplication* application = nullptr;
Skin* skin = nullptr;

void CheckCommands(QMenu* menu, std::optional<int>& sent) {
  for (QAction* action : menu->actions()) {
    if (QMenu* submenu = action->menu()) {
      CheckCommands(submenu, sent);
      continue;
    }
    if (action->isSeparator() || !action->isEnabled()) continue;
    bool ok = false;
    const int id = action->data().toInt(&ok);
    if (!ok) std::abort();  // enabled items always carry their id
    sent.reset();
    action->trigger();
    if (sent != id) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The kit's lines about broken input would drown libFuzzer's own.
  QLoggingCategory::setFilterRules(QStringLiteral("kestrava.kit=false\nqt.*=false"));
  application = new QApplication(*argc, *argv);
  const auto& folder = kestrava::fuzz::ScratchFolder();
  kestrava::fuzz::WriteBytes(folder / ResourceProvider::kIndexFile, kIndex.data(), kIndex.size());
  skin = new Skin(ResourceProvider::FromFolder(QString::fromStdString(folder.string())));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrava::fuzz::WriteBytes(kestrava::fuzz::ScratchFolder() / "menu.xml", data, size);
  std::optional<int> sent;
  std::unique_ptr<QMenu> menu(
      MenuLoader::Load(*skin, QString::fromLatin1(kMenu), nullptr, [&sent](int id) { sent = id; }));
  if (menu) {
    CheckCommands(menu.get(), sent);
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(menu.get(), &change);
    menu.reset();
  }
  // No event loop runs here: what the menus left to be deleted later is deleted now.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return 0;
}
