/* sound.cpp - the sound player: sndPlaySoundW plays nothing aloud here but records every
 * sound it starts, and keeps the looping one as playing until it is stopped or another
 * sound takes its place. Tests and hosts read the record. */
#include <mutex>
#include <string>
#include <vector>

#include "ce_internal.h"

namespace {

struct Played {
  std::u16string path;
  UINT flags;
};

struct Player {
  std::mutex lock;
  std::vector<Played> played;
  std::u16string looping;   /* the looping sound that plays now, "" when none */
  int stops = 0;            /* sounds stopped by a NULL sound or by the next one */
};

Player& player() {
  static auto* p = new Player;
  return *p;
}

bool is_file(LPCWSTR path) {
  DWORD a = GetFileAttributesW(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

/* NULL stops the sound that plays. A file sound that does not exist plays nothing and
 * answers FALSE; sounds from memory are not played here. */
BOOL sndPlaySoundW(LPCWSTR sound, UINT flags) {
  bool playable = sound && !(flags & SND_MEMORY) && is_file(sound);
  Player& p = player();
  std::lock_guard<std::mutex> hold(p.lock);
  if (!sound || playable) {
    if (!p.looping.empty()) p.stops++;
    p.looping.clear();
  }
  if (!sound) return TRUE;
  if (!playable) return FALSE;
  p.played.push_back(Played{sound, flags});
  if ((flags & SND_LOOP) && (flags & SND_ASYNC)) p.looping = sound;   /* a loop plays only asynchronously */
  return TRUE;
}

int qx_sound_played_count(void) {
  Player& p = player();
  std::lock_guard<std::mutex> hold(p.lock);
  return int(p.played.size());
}

BOOL qx_sound_played(int index, LPWSTR path, int max, UINT* flags) {
  Player& p = player();
  std::lock_guard<std::mutex> hold(p.lock);
  if (index < 0 || index >= int(p.played.size())) return FALSE;
  if (path && max > 0) lstrcpynW(path, p.played[index].path.c_str(), max);
  if (flags) *flags = p.played[index].flags;
  return TRUE;
}

int qx_sound_looping(LPWSTR path, int max) {
  Player& p = player();
  std::lock_guard<std::mutex> hold(p.lock);
  if (path && max > 0) lstrcpynW(path, p.looping.c_str(), max);
  return p.looping.empty() ? 0 : 1;
}

int qx_sound_stop_count(void) {
  Player& p = player();
  std::lock_guard<std::mutex> hold(p.lock);
  return p.stops;
}

void qx_sound_reset(void) {
  Player& p = player();
  std::lock_guard<std::mutex> hold(p.lock);
  p.played.clear();
  p.looping.clear();
  p.stops = 0;
}
