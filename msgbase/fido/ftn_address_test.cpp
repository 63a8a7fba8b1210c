/*
 * Runs tables of address texts through the exact and the lenient rule, then checks the text form
 * of an address. Some texts stand in both tables to show where the rules part: "2:250/3." is
 * refused by the first and read as 2:250/3 by the second.
 */
#include "msgbase/fido/ftn_address.h"

#include <gtest/gtest.h>

namespace kite::msgbase {
namespace {

TEST(FtnAddressTest, ParsesTheFormsMailersWriteAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool ok;
    FtnAddress want;
  };
  const Case kCases[] = {
      {"250/3", true, {.net = 250, .node = 3, .zone = 2}},
      {"1/2", true, {.net = 1, .node = 2, .zone = 2}},
      {"1:100/2", true, {.net = 100, .node = 2, .zone = 1}},
      {"2:250/17.4", true, {.net = 250, .node = 17, .zone = 2, .point = 4}},
      {"250/0", true, {.net = 250, .node = 0, .zone = 2}},
      {"12", false, {}},
      {"1/", false, {}},
      {"/3", false, {}},
      {"x/3", false, {}},  // not read as 0
      {"250/3x", false, {}},
      {"250/-3", false, {}},
      {"0:250/3", false, {}},
      {"250/99999", false, {}},
      {"2:250/3.", false, {}},
      {" 250/3", false, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    // Starts from nines, a value no case expects, so that a refusal which still wrote to the
    // address would be noticed.
    FtnAddress a{9, 9, 9, 9};
    EXPECT_EQ(ParseFtnAddress(c.text, 2, &a), c.ok);
    if (c.ok) {
      EXPECT_EQ(a, c.want);
    } else {
      EXPECT_EQ(a, (FtnAddress{9, 9, 9, 9}));
    }
  }
}

TEST(FtnAddressTest, TheLenientRuleReadsWhatItCanAndNeverFailsOnContent) {
  struct Case {
    const char* text;
    FtnAddress want;
  };
  // The lenient conversion keeps the low 16 bits of a number, so a net of 70000 becomes 70000 -
  // 65536 = 4464.
  const Case kCases[] = {
      {"250/3", {.net = 250, .node = 3}},  // no zone given: 0
      {"2:250/17.4@fidonet", {.net = 250, .node = 17, .zone = 2, .point = 4}},
      {"x/5", {.net = 0, .node = 5}},
      {"17/y", {.net = 17, .node = 0}},
      {"2:250/3.", {.net = 250, .node = 3, .zone = 2}},
      {"1:70000/3", {.net = 70000 & 0xffff, .node = 3, .zone = 1}},  // kept to 16 bits
      {"12", {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseNetNode(c.text), c.want);
  }
  // ParseNetNode passes 0 as default zone, so a non-zero default under the lenient rule needs the
  // direct call.
  FtnAddress a;
  EXPECT_TRUE(ParseFtnAddress("250/3", 2, &a, AddressRule::kLenient));
  EXPECT_EQ(a, (FtnAddress{.net = 250, .node = 3, .zone = 2}));
  // The missing "/" is the one thing the lenient rule refuses.
  EXPECT_FALSE(ParseFtnAddress("250", 2, &a, AddressRule::kLenient));
}

TEST(FtnAddressTest, FormatLeavesOutAZoneOrPointOfZero) {
  EXPECT_EQ(FormatFtnAddress({.net = 250, .node = 3}), "250/3");
  EXPECT_EQ(FormatFtnAddress({.net = 250, .node = 3, .zone = 2}), "2:250/3");
  EXPECT_EQ(FormatFtnAddress({.net = 250, .node = 3, .zone = 2, .point = 7}), "2:250/3.7");
}

}  // namespace
}  // namespace kite::msgbase
