#include "lighting/music_step.h"

#include <cstdlib>

#include "core/shape_notifier.h"
#include "device/keyboard_protocol.h"
#include "device/pause.h"
#include "lighting/music_color_timer.h"

namespace kestrava::lighting {

int MusicLevel(int16_t sample) {
  // Widened first, so that -32768 has a magnitude of its own.
  const int l = std::abs(static_cast<int>(sample)) >> 8;
  if (l <= 2) return 0;
  if (l <= 5) return 1;
  if (l <= 8) return 2;
  if (l <= 11) return 3;
  if (l <= 13) return 4;
  return 5;
}

int MusicLevelOfBlock(const int16_t* samples, size_t count) {
  return count == 0 || samples == nullptr ? 0 : MusicLevel(samples[count - 1]);
}

void MusicStep::OnSamples(const int16_t* samples, size_t count) {
  const int level = MusicLevelOfBlock(samples, count);
  HandlerLockGuard exclusive;
  MusicColorTimer& timer = MusicColorTimer::Instance();
  // Only the properties' value locks are taken here, never their mutexes: a handler on the
  // notifier thread holds a property mutex while it waits for the handler lock.
  // The keyboard's active profile: the frame, as every lighting command, lands there.
  const int profile = model_.modeGpSel.Get(0);
  bool sent = false;
  if (ProfileModel::ProfileGroup* group = model_.Profile(profile)) {
    const int modes = group->modeDatArr.Count();
    if (modes > 0) {
      device::SendMusicFrame(device_, static_cast<uint8_t>(modes - 1), static_cast<uint8_t>(level),
                             timer.Color());
      sent = true;  // the send includes the frame's pause, whatever its result
    }
  }
  if (!sent) device::Pause(device::pause::kMusicFrame);
  timer.Advance();
}

}  // namespace kestrava::lighting
