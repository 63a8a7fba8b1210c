#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace kite::platform {
namespace {

TEST(Cp437Test, MapsGlyphsToUtf8) {
  struct Case {
    uint8_t ch;
    const char *utf8;
  };
  const Case kCases[] = {{'A', "A"},      {179, "\u2502"}, {205, "\u2550"}, {176, "\u2591"},
                         {254, "\u25A0"}, {225, "\u00DF"}, {3, "\u2665"},   {0, " "},
                         {127, "\u2302"}, {128, "\u00C7"}, {255, "\u00A0"}, {219, "\u2588"}};
  for (const auto &c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.ch));
    EXPECT_EQ(Cp437ToUtf8(std::string(1, static_cast<char>(c.ch))), c.utf8);
  }
}

}  // namespace
}  // namespace kite::platform
