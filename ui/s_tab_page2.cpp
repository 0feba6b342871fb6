/*
 * Turns the animation names set on a page into Motion values through one lookup table, keeping the
 * text as given beside the motion so that the getters return what was set.
 */
#include "ui/s_tab_page2.h"

#include <cstdio>

#include "core/diagnostics.h"

namespace kestrava::ui {

namespace {

struct NamedMotion {
  const char* name;
  STabPage2::Motion motion;
};

constexpr NamedMotion kMotions[] = {
    {"fade", STabPage2::Motion::kFade},
    {"slide_left", STabPage2::Motion::kSlideLeft},
    {"slide_right", STabPage2::Motion::kSlideRight},
    {"slide_up", STabPage2::Motion::kSlideUp},
    {"slide_down", STabPage2::Motion::kSlideDown},
};

}  // namespace

STabPage2::STabPage2(QWidget* parent) : QWidget(parent) {}

STabPage2::Motion STabPage2::MotionFromName(const QString& name, const char* attribute) {
  const QString key = name.trimmed();
  if (key.isEmpty()) return Motion::kNone;
  for (const NamedMotion& m : kMotions) {
    // The key has lost its outer blanks and letter case does not count, so " Slide_Left " gives
    // kSlideLeft; a text of blanks only left above without a warning.
    if (key.compare(QLatin1String(m.name), Qt::CaseInsensitive) == 0) return m.motion;
  }
  WarnPrint("%s: attribute \"%s\" names no animation: \"%s\"\n", kTag, attribute,
            qUtf8Printable(name));
  return Motion::kNone;
}

void STabPage2::SetInAnimation(const QString& name) {
  inName_ = name;
  in_ = MotionFromName(name, "ani_in");
}

void STabPage2::SetOutAnimation(const QString& name) {
  outName_ = name;
  out_ = MotionFromName(name, "ani_out");
}

}  // namespace kestrava::ui
