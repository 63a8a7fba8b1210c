/*
 * Checks the outbound names against literal paths, then the two writing functions on an in-memory
 * file system. The expected paths fix the hex widths and letter case.
 */
#include "msgbase/fido/outbound.h"

#include <gtest/gtest.h>

#include "platform/fake/mem_file_system.h"

namespace kite::msgbase {
namespace {

TEST(OutboundTest, NamesFollowTheBinkleyTermLayout) {
  EXPECT_EQ(OutboundBaseName(250, 3), "00FA0003");
  EXPECT_EQ(OutboundFile("OUT\\", 2, {.net = 250, .node = 3, .zone = 2}, "FLO"),
            "OUT\\00FA0003.FLO");
  // Zone 1 is not our zone 2, so the folder gets a suffix; net 100 is 0x64.
  EXPECT_EQ(OutboundFile("OUT", 2, {.net = 100, .node = 2, .zone = 1}, "REQ"),
            "OUT.001\\00640002.REQ");
  EXPECT_EQ(OutboundFile("OUT", 2, {.net = 250, .node = 3, .zone = 2, .point = 7}, "HLO"),
            "OUT\\00FA0003.PNT\\00000007.HLO");
  // Zone 42 is "02a" in lower case, while the hex in file names is upper case.
  EXPECT_EQ(OutboundFile("OUT", 2, {.net = 1, .node = 1, .zone = 42}, "BSY"),
            "OUT.02a\\00010001.BSY");
  EXPECT_STREQ(FlowExtension(FlavourFromLetter('C')), "CLO");
  EXPECT_STREQ(FlowExtension(FlavourFromLetter('c')), "FLO");  // upper case only
  EXPECT_STREQ(FlowExtension(FlavourFromLetter('H')), "HLO");
  EXPECT_STREQ(FlowExtension(FlavourFromLetter('D')), "DLO");
}

TEST(OutboundTest, AppendsLinesAndTouchesWithoutTruncating) {
  platform::MemFileSystem fs;
  // The file system starts empty, so the first append also has to create the folder and the file.
  ASSERT_TRUE(AppendOutboundLine(fs, "OUT\\00FA0003.REQ", "FILES").ok());
  ASSERT_TRUE(AppendOutboundLine(fs, "OUT\\00FA0003.REQ", "MORE").ok());
  EXPECT_EQ(*fs.ReadFile("OUT\\00FA0003.REQ"), "FILES\r\nMORE\r\n");
  ASSERT_TRUE(fs.WriteFile("OUT\\00FA0003.CLO", "/x/y\r\n").ok());
  ASSERT_TRUE(TouchOutboundFile(fs, "OUT\\00FA0003.CLO").ok());
  EXPECT_EQ(*fs.ReadFile("OUT\\00FA0003.CLO"), "/x/y\r\n");
  // Touching must create another zone's folder too.
  ASSERT_TRUE(TouchOutboundFile(fs, "OUT.003\\00010001.FLO").ok());
  EXPECT_EQ(*fs.ReadFile("OUT.003\\00010001.FLO"), "");
}

}  // namespace
}  // namespace kite::msgbase
