// Saving and restoring the local screen around outside programs and pop-ups.
#pragma once

#include "platform/screen_buffer.h"

namespace kite::msgbase {

using SavedScreen = platform::ScreenBuffer::Snapshot;

// Characters, attributes, cursor, window and current attribute.
inline SavedScreen SaveScreen(const platform::ScreenBuffer& screen) { return screen.Save(); }
inline void RestoreScreen(platform::ScreenBuffer& screen, const SavedScreen& saved) {
  screen.Restore(saved);
}

}  // namespace kite::msgbase
