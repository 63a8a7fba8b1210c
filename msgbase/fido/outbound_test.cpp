#include "msgbase/fido/outbound.h"

#include <gtest/gtest.h>

#include "platform/fake/mem_file_system.h"

namespace kite::msgbase {
namespace {

TEST(FtnAddressTest, ParsesTheFormsMailersWriteAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool ok;
    FtnAddress want;
  };
  const Case kCases[] = {
      {"250/3", true, {2, 250, 3, 0}},
      {"1/2", true, {2, 1, 2, 0}},
      {"1:100/2", true, {1, 100, 2, 0}},
      {"2:250/17.4", true, {2, 250, 17, 4}},
      {"250/0", true, {2, 250, 0, 0}},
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
    FtnAddress a{9, 9, 9, 9};
    EXPECT_EQ(ParseFtnAddress(c.text, 2, &a), c.ok);
    if (c.ok) {
      EXPECT_EQ(a, c.want);
    } else {
      EXPECT_EQ(a, (FtnAddress{9, 9, 9, 9}));
    }
  }
}

TEST(OutboundTest, NamesFollowTheBinkleyTermLayout) {
  EXPECT_EQ(OutboundBaseName(250, 3), "00FA0003");
  EXPECT_EQ(OutboundFile("OUT\\", 2, {2, 250, 3, 0}, "FLO"), "OUT\\00FA0003.FLO");
  EXPECT_EQ(OutboundFile("OUT", 2, {1, 100, 2, 0}, "REQ"), "OUT.001\\00640002.REQ");
  EXPECT_EQ(OutboundFile("OUT", 2, {2, 250, 3, 7}, "HLO"), "OUT\\00FA0003.PNT\\00000007.HLO");
  EXPECT_EQ(OutboundFile("OUT", 2, {42, 1, 1, 0}, "BSY"), "OUT.02a\\00010001.BSY");
  EXPECT_STREQ(FlowExtension(FlavourFromLetter('C')), "CLO");
  EXPECT_STREQ(FlowExtension(FlavourFromLetter('c')), "FLO");  // upper case only
  EXPECT_STREQ(FlowExtension(FlavourFromLetter('H')), "HLO");
  EXPECT_STREQ(FlowExtension(FlavourFromLetter('D')), "DLO");
}

TEST(OutboundTest, AppendsLinesAndTouchesWithoutTruncating) {
  platform::MemFileSystem fs;
  ASSERT_TRUE(AppendOutboundLine(fs, "OUT\\00FA0003.REQ", "FILES").ok());
  ASSERT_TRUE(AppendOutboundLine(fs, "OUT\\00FA0003.REQ", "MORE").ok());
  EXPECT_EQ(*fs.ReadFile("OUT\\00FA0003.REQ"), "FILES\r\nMORE\r\n");
  ASSERT_TRUE(fs.WriteFile("OUT\\00FA0003.CLO", "/x/y\r\n").ok());
  ASSERT_TRUE(TouchOutboundFile(fs, "OUT\\00FA0003.CLO").ok());
  EXPECT_EQ(*fs.ReadFile("OUT\\00FA0003.CLO"), "/x/y\r\n");
  ASSERT_TRUE(TouchOutboundFile(fs, "OUT.003\\00010001.FLO").ok());
  EXPECT_EQ(*fs.ReadFile("OUT.003\\00010001.FLO"), "");
}

}  // namespace
}  // namespace kite::msgbase
