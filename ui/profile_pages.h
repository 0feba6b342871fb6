// The lighting pages of the main window, one per keyboard profile: the mode list, the speed and
// brightness rows shown for the modes that use them, the sliders that write the selected mode's
// settings, and the colour buttons. Everything goes through the window's profile model; the
// driver service sends the selected mode with its settings to the keyboard.
#pragma once

#include <QPointer>
#include <array>

#include "core/profile_model.h"
#include "ui/color_radio_group.h"

class QAbstractSlider;
class QComboBox;
class QWidget;

namespace kestrava::kit {
class EventRouter;
}

namespace kestrava::ui {

class ProfilePages {
 public:
  // Which rows a mode shows: the music mode (the last) neither, the static looks brightness only.
  struct Rows {
    bool speed;
    bool brightness;
  };
  static Rows RowsOf(int profile, int mode);

  explicit ProfilePages(ProfileModel& model) : model_(model) {}

  // Looks the controls of one profile's page up below root (the main window, or the page once it
  // is built); missing ones are named on standard error and left alone. A page not attached
  // shows nothing and its handlers change no control.
  void Attach(int profile, const QWidget* root);
  // The colour buttons of a profile's page as a group, all unchecked (profiles 1 and 2).
  void BuildColorGroup(int profile, const QWidget* root);
  // Routes the user's changes on a profile's page found below root (mode list, sliders, colour
  // buttons) to the handlers below. The events go on to the window's own routing as well.
  void Subscribe(int profile, const QWidget* root, kit::EventRouter& router);

  // A mode chosen in the list with that id: stored as the profile's "mode.sel".
  void OnModeChosen(int comboId, int index);
  // Handler of each profile's "mode.sel", bound with UiThreadTag(profile) so that one handler
  // serves all three on the UI thread: shows the mode, its rows and its settings.
  void OnModeSel(int tag, const int* values, int count, int param);
  // The user moved a slider: its position goes into the selected mode's settings.
  void OnSliderPos(int sliderId, int position);
  // A colour button: the colour of the selected mode of the profile in "profile.sel".
  void OnColorClicked(int buttonId);

  const ColorRadioGroup& Colors(int profile) const {
    return colors_[static_cast<size_t>(profile == 2)];
  }

 private:
  struct Page {
    QPointer<QComboBox> mode;
    QPointer<QWidget> speedRow;
    QPointer<QAbstractSlider> speed;
    QPointer<QWidget> brightnessRow;
    QPointer<QAbstractSlider> brightness;
    QPointer<QWidget> colorGroup;
  };

  ProfileModel& model_;
  std::array<Page, ProfileModel::kProfileCount> pages_;
  std::array<ColorRadioGroup, 2> colors_;  // profiles 1 and 2
};

}  // namespace kestrava::ui
