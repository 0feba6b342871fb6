#include "ui/profile_pages.h"

#include <QAbstractSlider>
#include <QComboBox>
#include <QSignalBlocker>
#include <QWidget>
#include <functional>
#include <optional>

#include "kit/event_router.h"
#include "kit/kit_event.h"
#include "kit/named_ids.h"
#include "kit/widget_lookup.h"
#include "ui/kestrava_named_ids.h"

namespace kestrava::ui {

namespace {

using ModeDat = ProfileModel::ModeDat;

struct PageIds {
  int mode;
  int speedRow;
  int speed;
  int brightnessRow;
  int brightness;
  int colorGroup;  // kit::kNoId: the page has no colour buttons
  int firstColor;
};

constexpr PageIds kPageIds[ProfileModel::kProfileCount] = {
    {kIdCmbProfile0Mode, kIdBarProfileSpeed0, kIdBarProfile0Speed, kIdBarProfileBrightness0,
     kIdBarProfile0Brightness, kit::kNoId, kit::kNoId},
    {kIdCmbProfile1Mode, kIdBarProfileSpeed1, kIdBarProfile1Speed, kIdBarProfileBrightness1,
     kIdBarProfile1Brightness, kIdGpProfile1Color, kIdRadioProfile1Color0},
    {kIdCmbProfile2Mode, kIdBarProfileSpeed2, kIdBarProfile2Speed, kIdBarProfileBrightness2,
     kIdBarProfile2Brightness, kIdGpProfile2Color, kIdRadioProfile2Color0},
};

// The modes of each profile whose look stands still: they have a brightness but no speed.
struct ModeRange {
  int first;
  int last;
};
constexpr ModeRange kBrightnessOnlyModes[ProfileModel::kProfileCount] = {{1, 1}, {9, 11}, {17, 23}};

enum class Field { kSpeed, kBrightness };

struct SliderRole {
  int id;
  int profile;
  Field field;
};
constexpr SliderRole kSliders[] = {
    {kIdBarProfile0Speed, 0, Field::kSpeed}, {kIdBarProfile0Brightness, 0, Field::kBrightness},
    {kIdBarProfile1Speed, 1, Field::kSpeed}, {kIdBarProfile1Brightness, 1, Field::kBrightness},
    {kIdBarProfile2Speed, 2, Field::kSpeed}, {kIdBarProfile2Brightness, 2, Field::kBrightness},
};

// Profiles whose pages carry colour buttons, and the groups that hold them.
constexpr int kFirstColorProfile = 1;

template <class T>
QPointer<T> Find(const QWidget* window, int id) {
  if (id == kit::kNoId) return nullptr;
  return kit::FindChildById<T>(window, id);
}

// The selected mode of a profile when it names one of its modes.
std::optional<int> SelectedMode(ProfileModel::ProfileGroup& group) {
  const int mode = group.modeSel.Get(0);
  if (mode < 0 || mode >= group.modeDatArr.Count()) return std::nullopt;
  return mode;
}

}  // namespace

ProfilePages::Rows ProfilePages::RowsOf(int profile, int mode) {
  if (profile < 0 || profile >= ProfileModel::kProfileCount) return {false, false};
  const int musicMode = ProfileModel::kModeCounts[profile] - 1;
  if (mode == musicMode) return {false, false};
  const ModeRange still = kBrightnessOnlyModes[profile];
  if (mode >= still.first && mode <= still.last) return {false, true};
  return {true, true};
}

void ProfilePages::Attach(int profile, const QWidget* root) {
  if (profile < 0 || profile >= ProfileModel::kProfileCount) return;
  const PageIds& ids = kPageIds[profile];
  Page& page = pages_[static_cast<size_t>(profile)];
  page.mode = Find<QComboBox>(root, ids.mode);
  page.speedRow = Find<QWidget>(root, ids.speedRow);
  page.speed = Find<QAbstractSlider>(root, ids.speed);
  page.brightnessRow = Find<QWidget>(root, ids.brightnessRow);
  page.brightness = Find<QAbstractSlider>(root, ids.brightness);
  page.colorGroup = Find<QWidget>(root, ids.colorGroup);
}

void ProfilePages::BuildColorGroup(int profile, const QWidget* root) {
  if (profile < kFirstColorProfile || profile >= ProfileModel::kProfileCount) return;
  colors_[static_cast<size_t>(profile - kFirstColorProfile)].Build(root,
                                                                   kPageIds[profile].firstColor);
}

void ProfilePages::Subscribe(int profile, const QWidget* root, kit::EventRouter& router) {
  if (profile < 0 || profile >= ProfileModel::kProfileCount) return;
  const PageIds& ids = kPageIds[profile];
  auto subscribe = [&](int id, int eventId, std::function<void(const kit::KitEvent&)> action) {
    QWidget* control = Find<QWidget>(root, id);
    if (!control) return;
    router.Subscribe(control, eventId, [action = std::move(action)](const kit::KitEvent& e) {
      action(e);
      return false;
    });
  };
  subscribe(ids.mode, kit::kEventComboSelChange,
            [this](const kit::KitEvent& e) { OnModeChosen(e.senderId, e.value); });
  for (const int slider : {ids.speed, ids.brightness}) {
    subscribe(slider, kit::kEventSliderPos,
              [this](const kit::KitEvent& e) { OnSliderPos(e.senderId, e.value); });
  }
  if (ids.firstColor == kit::kNoId) return;
  for (int color = 0; color < ColorRadioGroup::kColorCount; ++color) {
    subscribe(ids.firstColor + color, kit::kEventCommand,
              [this](const kit::KitEvent& e) { OnColorClicked(e.senderId); });
  }
}

void ProfilePages::OnModeChosen(int comboId, int index) {
  for (int p = 0; p < ProfileModel::kProfileCount; ++p) {
    if (kPageIds[p].mode != comboId) continue;
    model_.Profile(p)->modeSel.Set(index, kNoParam, kNotifySelf, kIfChanged);
    return;
  }
}

void ProfilePages::OnModeSel(int tag, const int* values, int count, int) {
  const int profile = UiThreadIndex(tag);
  ProfileModel::ProfileGroup* group = model_.Profile(profile);
  if (!group || !values || count < 1) return;
  const int mode = values[0];
  Page& page = pages_[static_cast<size_t>(profile)];

  if (page.mode && mode >= 0 && mode < page.mode->count()) {
    // Showing the model's choice is not a choice of the user's: no event.
    const QSignalBlocker quiet(page.mode);
    page.mode->setCurrentIndex(mode);
  }
  if (mode < 0 || mode >= group->modeDatArr.Count()) return;

  const Rows rows = RowsOf(profile, mode);
  if (page.speedRow) page.speedRow->setVisible(rows.speed);
  if (page.brightnessRow) page.brightnessRow->setVisible(rows.brightness);
  // No mode of these pages uses the colour buttons.
  if (page.colorGroup) page.colorGroup->setVisible(false);

  // Every page shows the settings of its selected mode, those that the next slider move sends
  // with the value moved.
  const ModeDat settings = group->modeDatArr.Get(mode);
  ColorRadioGroup* colors = profile < kFirstColorProfile
                                ? nullptr
                                : &colors_[static_cast<size_t>(profile - kFirstColorProfile)];
  if (colors) colors->Check(settings.colorIndex);
  if (page.brightness) page.brightness->setValue(settings.brightness);
  if (page.speed) page.speed->setValue(settings.speed);
  if (colors) colors->Check(settings.colorIndex);
}

void ProfilePages::OnSliderPos(int sliderId, int position) {
  for (const SliderRole& role : kSliders) {
    if (role.id != sliderId) continue;
    ProfileModel::ProfileGroup& group = *model_.Profile(role.profile);
    const std::optional<int> mode = SelectedMode(group);
    if (!mode) return;
    group.modeDatArr.Modify([&](ModeDat* modes, int) {
      ModeDat& settings = modes[*mode];
      (role.field == Field::kSpeed ? settings.speed : settings.brightness) = position;
    });
    group.modeDatArr.Notify(kNoParam, kIfChanged, kScopeAll);
    return;
  }
}

void ProfilePages::OnColorClicked(int buttonId) {
  const int profile = model_.profileSel.Get(0);
  if (profile < kFirstColorProfile || profile >= ProfileModel::kProfileCount) return;
  ProfileModel::ProfileGroup& group = *model_.Profile(profile);
  const std::optional<int> mode = SelectedMode(group);
  if (!mode) return;
  // Only the shown page's buttons can be clicked; a button of another page changes nothing.
  const int color = buttonId - kPageIds[profile].firstColor;
  if (color < 0 || color >= ColorRadioGroup::kColorCount) return;
  group.modeDatArr.Modify([&](ModeDat* modes, int) { modes[*mode].colorIndex = color; });
  group.modeDatArr.NotifyOthers(kNoParam, kIfChanged);
}

}  // namespace kestrava::ui
