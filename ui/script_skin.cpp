#include "ui/script_skin.h"

#include <QXmlStreamReader>
#include <filesystem>

#include "kit/named_strings.h"
#include "kit/resource_provider.h"
#include "ui/kestrava_kit.h"
#include "ui/key_region_file.h"

namespace kestrava::ui {

namespace {

constexpr const char* kStrings = "values:string";
constexpr const char* kKeyRegionsString = "keyboard_regions";
constexpr const char* kProfileLayouts[] = {"LAYOUT:profile0", "LAYOUT:profile1", "LAYOUT:profile2"};
constexpr const char* kModeLists[] = {"cmb_profile0_mode", "cmb_profile1_mode",
                                      "cmb_profile2_mode"};
constexpr const char* kSpeedSliders[] = {"bar_profile0_speed", "bar_profile1_speed",
                                         "bar_profile2_speed"};
constexpr const char* kBrightnessSliders[] = {"bar_profile0_brightness", "bar_profile1_brightness",
                                              "bar_profile2_brightness"};
constexpr const char* kColorPrefixes[] = {nullptr, "radio_profile1_color", "radio_profile2_color"};
constexpr int kColorButtons = 7;

// The facts of one layout: per named widget its number and text properties and, for a list,
// its items' texts. The layout loader's full reading needs widgets; this needs none.
struct LayoutFacts {
  struct Widget {
    std::map<QString, QString> properties;
    QStringList items;
  };
  std::map<QString, Widget> widgets;
};

LayoutFacts ReadLayout(const QByteArray& xml) {
  LayoutFacts facts;
  QXmlStreamReader reader(xml);
  std::vector<QString> widgets;   // names of the widgets we are in
  std::vector<QString> elements;  // the open elements
  QString property;               // the widget property being read
  bool inItemText = false;
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement()) {
      const QString tag = reader.name().toString();
      const QString parent = elements.empty() ? QString() : elements.back();
      elements.push_back(tag);
      if (tag == QLatin1String("widget")) {
        widgets.push_back(reader.attributes().value(QLatin1String("name")).toString());
      } else if (tag == QLatin1String("property") && !widgets.empty()) {
        const QString name = reader.attributes().value(QLatin1String("name")).toString();
        if (parent == QLatin1String("widget")) property = name;
        if (parent == QLatin1String("item") && elements.size() >= 3 &&
            elements[elements.size() - 3] == QLatin1String("widget") &&
            name == QLatin1String("text")) {
          inItemText = true;
        }
      } else if ((tag == QLatin1String("number") || tag == QLatin1String("string")) &&
                 !widgets.empty()) {
        const QString text = reader.readElementText();
        elements.pop_back();
        LayoutFacts::Widget& widget = facts.widgets[widgets.back()];
        if (inItemText) {
          widget.items.push_back(text);
        } else if (!property.isEmpty()) {
          widget.properties[property] = text;
        }
      }
    } else if (reader.isEndElement()) {
      const QString tag = reader.name().toString();
      if (!elements.empty()) elements.pop_back();
      if (tag == QLatin1String("widget") && !widgets.empty()) widgets.pop_back();
      if (tag == QLatin1String("property")) {
        property.clear();
        inItemText = false;
      }
    }
  }
  return facts;
}

std::optional<ScriptSkin::Range> RangeOf(const LayoutFacts& facts, const char* slider) {
  auto it = facts.widgets.find(QString::fromUtf8(slider));
  if (it == facts.widgets.end()) return std::nullopt;
  const auto& props = it->second.properties;
  auto number = [&](const char* name, int fallback) {
    auto p = props.find(QString::fromUtf8(name));
    bool ok = false;
    const int value = p == props.end() ? fallback : p->second.toInt(&ok);
    return ok ? value : fallback;
  };
  // A slider's own defaults where the layout sets none.
  constexpr int kSliderMinimum = 0;
  constexpr int kSliderMaximum = 99;
  return ScriptSkin::Range{number("minimum", kSliderMinimum), number("maximum", kSliderMaximum)};
}

}  // namespace

ScriptSkin ScriptSkin::Read(const QString& skinFolder, const QString& programFolder) {
  ScriptSkin skin;
  const kit::ResourceProvider provider = kit::ResourceProvider::FromFolder(skinFolder);
  kit::NamedStrings strings;
  if (std::optional<QByteArray> xml = provider.Read(QString::fromUtf8(kStrings))) {
    strings = kit::NamedStrings::Parse(*xml);
  }
  skin.instanceName_ = strings.At(KestravaKit::kInstanceNameIndex);
  if (skin.instanceName_.isEmpty()) {
    skin.instanceName_ = QString::fromUtf8(KestravaKit::kFallbackInstanceName);
  }

  for (int p = 0; p < ProfileModel::kProfileCount; ++p) {
    std::optional<QByteArray> xml = provider.Read(QString::fromUtf8(kProfileLayouts[p]));
    if (!xml) {
      skin.problems_
          << QStringLiteral("the skin has no layout %1").arg(QString::fromUtf8(kProfileLayouts[p]));
      continue;
    }
    const LayoutFacts facts = ReadLayout(*xml);
    Profile& profile = skin.profiles_[static_cast<size_t>(p)];
    if (auto list = facts.widgets.find(QString::fromUtf8(kModeLists[p]));
        list != facts.widgets.end()) {
      profile.modes = list->second.items;
    }
    profile.speed = RangeOf(facts, kSpeedSliders[p]);
    profile.brightness = RangeOf(facts, kBrightnessSliders[p]);
    if (kColorPrefixes[p]) {
      for (int c = 0; c < kColorButtons; ++c) {
        const QString name = QString::fromUtf8(kColorPrefixes[p]) + QString::number(c);
        auto it = facts.widgets.find(name);
        if (it == facts.widgets.end()) break;
        auto text = it->second.properties.find(QStringLiteral("text"));
        profile.colors << (text == it->second.properties.end() ? QString::number(c + 1)
                                                               : text->second);
      }
    }
  }

  const std::optional<QString> regions = strings.Find(QString::fromUtf8(kKeyRegionsString));
  if (!regions) {
    skin.problems_ << QStringLiteral("the skin names no key-region file");
  } else {
    QString path = *regions;
    path.replace(u'\\', u'/');
    while (path.startsWith(u'/')) path.remove(0, 1);
    const std::filesystem::path file =
        std::filesystem::path(programFolder.toStdString()) / path.toStdString();
    KeyRegionFile::Result result = KeyRegionFile::Read(file);
    if (!result.error.empty()) skin.problems_ << QString::fromStdString(result.error);
    skin.keys_ = std::move(result.keys);
  }
  return skin;
}

}  // namespace kestrava::ui
