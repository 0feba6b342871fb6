// libFuzzer target for the skin's value tables "values:string", "values:color" and
// "values:skin", read as a skin reads them: through its index, one file holding the input for all
// three. Every entry the shared reader hands out is in its table as the table's rules say, image
// skins have at least one state, and references in the input itself resolve without trouble.
#include <QByteArray>
#include <QColor>
#include <QLoggingCategory>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_temp_file.h"
#include "kit/named_entries.h"
#include "kit/resource_provider.h"
#include "kit/skin.h"

namespace {

using kestrava::kit::NamedEntry;
using kestrava::kit::ReadNamedEntries;
using kestrava::kit::ResourceProvider;
using kestrava::kit::Skin;

constexpr std::string_view kIndex =
    "values:string = values.xml\n"
    "values:color = values.xml\n"
    "values:skin = values.xml\n";

const QString& SkinFolder() {
  static const QString folder = [] {
    const auto& scratch = kestrava::fuzz::ScratchFolder();
    kestrava::fuzz::WriteBytes(scratch / ResourceProvider::kIndexFile, kIndex.data(),
                               kIndex.size());
    return QString::fromStdString(scratch.string());
  }();
  return folder;
}

void CheckStrings(const Skin& skin, const QByteArray& xml) {
  ReadNamedEntries(
      xml, QStringLiteral("string"),
      [&skin](const NamedEntry& entry) {
        if (skin.Strings().Find(entry.name) != entry.text) std::abort();
        if (skin.Strings().Resolve(QStringLiteral("@string/") + entry.name) != entry.text)
          std::abort();
      },
      nullptr);
  for (int i = 1; i < skin.Strings().Size(); ++i) (void)skin.Strings().At(i);
  if (!skin.Strings().At(skin.Strings().Size()).isEmpty()) std::abort();
}

void CheckColors(const Skin& skin, const QByteArray& xml) {
  ReadNamedEntries(
      xml, QStringLiteral("color"),
      [&skin](const NamedEntry& entry) {
        if (skin.Colors().Find(entry.name).has_value() !=
            QColor::fromString(entry.text).isValid()) {
          std::abort();
        }
      },
      nullptr);
}

void CheckImageSkins(const Skin& skin, const QByteArray& xml) {
  ReadNamedEntries(
      xml, QStringLiteral("image"),
      [&skin](const NamedEntry& entry) {
        if (skin.ImageStates(entry.name) < 1) std::abort();
      },
      nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The kit's lines about broken input would drown libFuzzer's own.
  QLoggingCategory::setFilterRules(QStringLiteral("kestrava.kit=false"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString folder = SkinFolder();
  kestrava::fuzz::WriteBytes(kestrava::fuzz::ScratchFolder() / "values.xml", data, size);
  const Skin skin(ResourceProvider::FromFolder(folder));
  const QByteArray xml(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  CheckStrings(skin, xml);
  CheckColors(skin, xml);
  CheckImageSkins(skin, xml);
  (void)skin.ResolveReferences(QString::fromUtf8(xml));
  return 0;
}
