// Music strings in the syntax of BASIC's PLAY statement, as ANSI music screens
// carry them, turned into notes for the speaker.
//
//   A..G  a note, then # or + (sharp) or - (flat), a length 1..64, dots
//   On    octave 0..6 (any other digit: 4);  < > one octave down or up (0..6)
//   Ln    default length 1..64;  Tn tempo, quarter notes a minute, 32..255
//   Pn    pause of length n (dots too);  Nn note number 0..84 (0 is a rest)
//   MN ML MS  normal, legato, staccato: a note sounds 7/8, all or 3/4 of its length
//   MF MB     foreground / background (the board never waits either way)
// Letters are case-insensitive; anything else is skipped.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kite::platform {

struct Note {
  int hz = 0;        // 0: silence
  int sound_ms = 0;  // how long it sounds
  int rest_ms = 0;   // silence after it
  bool operator==(const Note&) const = default;
};

// The player's settings, kept from one tune to the next for the whole run.
struct MusicState {
  int octave = 4;
  int length = 4;  // a quarter note
  int tempo = 120;
  enum class Style : uint8_t { kNormal, kLegato, kStaccato } style = Style::kNormal;
};

// Frequency of note number 1..84 (65 Hz up to 7904 Hz); 0 outside.
int NoteFrequency(int note);

// The notes of `text`. A tune is cut at kMaxNotes notes.
inline constexpr size_t kMaxNotes = 1024;
std::vector<Note> ParseMusic(std::string_view text, MusicState* state);

// The whole tune's length, milliseconds.
int64_t TuneMs(const std::vector<Note>& notes);

}  // namespace kite::platform
