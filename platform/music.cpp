/*
 * Reads a music string one command at a time and turns it into notes with a frequency, a sounding
 * time and a rest. Reader walks the text; ParseMusic acts on each letter, changing the caller's
 * MusicState or adding a note from NoteFrequency, LengthMs and Sounded. Settings take effect from
 * the next note on and remain in the state afterwards.
 */
#include "platform/music.h"

#include <algorithm>

namespace kite::platform {

namespace {

// Two octaves of semitones from C; higher octaves are doublings of the second row.
constexpr int kBaseHz[24] = {65,  69,  73,  78,  82,  87,  92,  98,  104, 110, 116, 123,
                             131, 139, 147, 156, 165, 175, 185, 196, 208, 220, 233, 247};
// Semitones of C D E F G A B from C; the letters A..G index it as 'A' + i.
constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Keeps a view, so the text must outlive the reader. Next needs done() to be false, while Peek
// gives '\0' at the end.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  bool done() const { return pos_ >= text_.size(); }
  char Next() { return Upper(text_[pos_++]); }
  char Peek() const { return done() ? '\0' : Upper(text_[pos_]); }
  // A number at the reading position, or -1 when there is none.
  int Number() {
    int value = -1;
    while (!done() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      // The cap keeps a long run of digits from overflowing, yet all of them are consumed.
      value = std::min(9999, (value < 0 ? 0 : value * 10) + (text_[pos_++] - '0'));
    }
    return value;
  }
  int Dots() {
    int dots = 0;
    while (!done() && text_[pos_] == '.') {
      ++pos_;
      ++dots;
    }
    return dots;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// Milliseconds of a note of `length` (4 is a quarter) at `tempo`, with dots.
int LengthMs(int length, int tempo, int dots) {
  // 240000 ms is four quarter notes at one a minute: tempo 120 and length 4 give 500 ms.
  double ms = 240000.0 / (static_cast<double>(tempo) * length);
  double add = ms / 2;
  // Each dot adds half of the previous addition: 250 ms with two dots is 250 + 125 + 62.5, cut to
  // 437. Dots past the eighth add nothing.
  for (int i = 0; i < dots && i < 8; ++i, add /= 2) ms += add;
  return static_cast<int>(ms);
}

Note Sounded(int hz, int ms, MusicState::Style style) {
  int sound = ms;
  if (style == MusicState::Style::kNormal) sound = ms * 7 / 8;
  if (style == MusicState::Style::kStaccato) sound = ms * 3 / 4;
  // The rest is the remainder, so rounding loses no time: 500 ms in normal style is 437 + 63.
  return Note{hz, sound, ms - sound};
}

}  // namespace

int NoteFrequency(int note) {
  if (note < 1 || note > 84) return 0;
  int octaves = (note - 1) / 12;
  // Note 25 has octaves 2 and index 12, 131 Hz, doubled once to 262. Note 84 takes 247 and doubles
  // five times to 7904.
  int hz = kBaseHz[(note - 1) % 12 + (octaves > 0 ? 12 : 0)];
  for (int i = 1; i < octaves; ++i) hz *= 2;
  return hz;
}

std::vector<Note> ParseMusic(std::string_view text, MusicState* state) {
  std::vector<Note> notes;
  Reader in(text);
  while (!in.done() && notes.size() < kMaxNotes) {
    const char c = in.Next();
    if (c >= 'A' && c <= 'G') {
      // O2C gives 2 * 12 + 0 + 1 = 25. A flat on the lowest C gives 0 and a sharp on the highest B
      // gives 85, hence the clamp below.
      int note = state->octave * 12 + kSemitone[c - 'A'] + 1;
      if (in.Peek() == '#' || in.Peek() == '+') {
        in.Next();
        ++note;
      } else if (in.Peek() == '-') {
        in.Next();
        --note;
      }
      int length = in.Number();
      // Number gives -1 when no digits follow, so a missing length takes the default as a bad one
      // does.
      if (length < 1 || length > 64) length = state->length;
      const int ms = LengthMs(length, state->tempo, in.Dots());
      notes.push_back(Sounded(NoteFrequency(std::clamp(note, 1, 84)), ms, state->style));
    } else if (c == 'O') {
      const int o = in.Number();
      state->octave = (o >= 0 && o <= 6) ? o : 4;
    } else if (c == '<') {
      state->octave = std::max(0, state->octave - 1);
    } else if (c == '>') {
      state->octave = std::min(6, state->octave + 1);
    } else if (c == 'L') {
      const int l = in.Number();
      if (l >= 1 && l <= 64) state->length = l;
    } else if (c == 'T') {
      const int t = in.Number();
      if (t >= 32 && t <= 255) state->tempo = t;
    } else if (c == 'P') {
      int length = in.Number();
      if (length < 1 || length > 64) length = state->length;
      notes.push_back(Note{0, 0, LengthMs(length, state->tempo, in.Dots())});
    } else if (c == 'N') {
      const int n = in.Number();
      if (n < 0 || n > 84) continue;
      // The digits after N were the note number, so the length can only be the default.
      const int ms = LengthMs(state->length, state->tempo, in.Dots());
      if (n == 0) {
        notes.push_back(Note{0, 0, ms});
      } else {
        notes.push_back(Sounded(NoteFrequency(n), ms, state->style));
      }
    } else if (c == 'M') {
      const char m = in.Peek();
      // The letter is consumed only when it belongs to M; otherwise the B of MB would sound as a
      // note, while in MC the C still plays.
      if (m == 'N' || m == 'L' || m == 'S' || m == 'F' || m == 'B') in.Next();
      if (m == 'N') state->style = MusicState::Style::kNormal;
      if (m == 'L') state->style = MusicState::Style::kLegato;
      if (m == 'S') state->style = MusicState::Style::kStaccato;
    }
  }
  return notes;
}

int64_t TuneMs(const std::vector<Note>& notes) {
  int64_t ms = 0;
  for (const Note& n : notes) ms += n.sound_ms + n.rest_ms;
  return ms;
}

}  // namespace kite::platform
