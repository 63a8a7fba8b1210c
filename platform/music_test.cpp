/*
 * Checks the note table, the parser and the tune length against exact millisecond values. Most
 * parser cases are rows of one table, each run from default settings; the last test reuses one
 * state across two calls to show what is carried over.
 */
#include "platform/music.h"

#include <gtest/gtest.h>

#include <vector>

namespace kite::platform {
namespace {

TEST(MusicTest, NoteFrequencies) {
  EXPECT_EQ(NoteFrequency(1), 65);
  // Notes 24 and 25 lie on either side of the switch from table values to doubled ones.
  EXPECT_EQ(NoteFrequency(24), 247);
  EXPECT_EQ(NoteFrequency(25), 262);  // twice note 13
  EXPECT_EQ(NoteFrequency(37), 524);
  EXPECT_EQ(NoteFrequency(84), 7904);
  EXPECT_EQ(NoteFrequency(0), 0);
  EXPECT_EQ(NoteFrequency(85), 0);
}

TEST(MusicTest, PlaySyntax) {
  // Tempo 120: a quarter note is 500 ms; normal style sounds 7/8 of it.
  struct Case {
    const char* name;
    const char* text;
    // Each note is frequency, sounding time, rest. L2 at tempo 120 lasts 1000 ms, giving 875 and
    // 125; an eighth with a dot lasts 375 ms, giving 328 and 47.
    std::vector<Note> want;
  };
  const Case kCases[] = {
      {"quarter C in octave 2", "O2C", {{262, 437, 63}}},
      {"sharp and flat", "O2C#D-", {{278, 437, 63}, {278, 437, 63}}},
      {"plus is sharp, lower case", "o2c+", {{278, 437, 63}}},
      {"length and dot", "O2C8.", {{262, 328, 47}}},
      {"default length", "L2O2C", {{262, 875, 125}}},
      {"tempo", "T240O2C", {{262, 218, 32}}},
      {"legato and staccato", "MLO2CMSC", {{262, 500, 0}, {262, 375, 125}}},
      {"pause", "P4", {{0, 0, 500}}},
      {"note number and rest", "N25N0", {{262, 437, 63}, {0, 0, 500}}},
      {"octave steps limited", "O6>C", {{NoteFrequency(73), 437, 63}}},
      {"octave steps down", "O0<<C", {{65, 437, 63}}},
      {"bad octave digit is 4", "O9C", {{NoteFrequency(49), 437, 63}}},
      {"flat of the lowest C stays on the scale", "O0C-", {{65, 437, 63}}},
      {"out-of-range values ignored", "T9L99N99O2C", {{262, 437, 63}}},
      {"marker and junk skipped", "MF !?O2C", {{262, 437, 63}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new state for each row, so one row's tempo or style cannot affect the next.
    MusicState state;
    EXPECT_EQ(ParseMusic(c.text, &state), c.want);
  }
}

TEST(MusicTest, SettingsCarryToTheNextTuneAndTunesAreBounded) {
  MusicState state;
  ParseMusic("T240O2L8MS", &state);
  // Tempo 240 and length 8 give 125 ms, and staccato sounds 93 of them and rests 32.
  EXPECT_EQ(ParseMusic("C", &state), (std::vector<Note>{{262, 93, 32}}));
  MusicState fresh;
  const std::vector<Note> long_tune = ParseMusic(std::string(5000, 'C'), &fresh);
  EXPECT_EQ(long_tune.size(), kMaxNotes);
  EXPECT_EQ(TuneMs({{262, 437, 63}, {0, 0, 500}}), 1000);
}

}  // namespace
}  // namespace kite::platform
