// An area at the last message number: what IMPORT says, what PACK, KILLOLD and
// LINKREPLIES do there, and RETOSS bringing the held mail back.
#include <gtest/gtest.h>

#include "msgbase/vx/renumber_map.h"
#include "util/testing/util_fixture.h"
#include "util/toss.h"
#include "util/verb.h"

namespace kite::util {
namespace {

using msgbase::kMaxMessageNumber;
using testing::Echo;
using testing::PacketBytes;

class FullAreaTest : public testing::UtilFixture {
 public:
  FullAreaTest() {
    platform::DateTime t;
    t.year = 2026;
    t.month = 12;
    t.day = 25;
    clock_.Set(t);
  }

  // GENERAL with every number taken: `old` messages of 2020 first, then ones of
  // this month; the last two are "Hello" and "Re: Hello".
  void FillGeneral(int old) {
    msgbase::VxBase vx(fs_);
    vx.SetMessageBasePath("C:\\MSG\\");
    ASSERT_TRUE(vx.OpenVxArea("GENERAL").ok());
    ASSERT_TRUE(vx.BeginBatch().ok());
    msgbase::MessageHeader h;
    h.from = "Ann";
    h.to = "All";
    const std::string text = "Some text\r";
    for (int n = 1; n <= kMaxMessageNumber; ++n) {
      h.date = n <= old ? "01 Jan 20  10:00:00" : "20 Dec 26  10:00:00";
      h.subject = n == kMaxMessageNumber       ? "Re: Hello"
                  : n == kMaxMessageNumber - 1 ? "Hello"
                                               : "Subject " + std::to_string(n);
      auto stored = vx.WriteNewMessage("GENERAL", h, &text);
      ASSERT_TRUE(stored.ok()) << stored.status().ToString();
    }
    ASSERT_TRUE(vx.EndBatch().ok());
  }

  bool CanPostTo(const std::string& tag) {
    msgbase::VxBase vx(fs_);
    vx.SetMessageBasePath("C:\\MSG\\");
    msgbase::MessageHeader h;
    h.from = "Local";
    const std::string text = "x\r";
    return vx.WriteNewMessage(tag, h, &text).ok();
  }

  size_t Count(const std::string& text) {
    size_t n = 0;
    for (size_t at = Output().find(text); at != std::string::npos;
         at = Output().find(text, at + 1))
      ++n;
    return n;
  }
};

// PACK, PACKALL, and KILLOLD followed by PACK, on an area whose every number is
// taken: the new numbers, the map past 1,000 and the reply links at 32,766 and
// 32,767 come out right, and the area has room again.
TEST_F(FullAreaTest, AFullAreaPacksDownAndTakesMailAgain) {
  constexpr int kOld = 20000;
  constexpr int kKept = kMaxMessageNumber - kOld;
  const std::vector<std::vector<std::string>> runs = {
      {"PACK GENERAL /D 30"},
      {"PACKALL /D 30"},
      {"KILLOLD GENERAL /D 30", "PACK GENERAL"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.back());
    for (const char* f : {"GENERAL.IDX", "GENERAL.BDY", "GENERAL.RNM", "HIMARK.DAT"})
      (void)fs_.Remove(std::string("C:\\MSG\\") + f);
    FillGeneral(kOld);
    ASSERT_EQ(Run({"LINKREPLIES", "GENERAL"}), 0);
    EXPECT_NE(Output().find("Linked message number 32767 to message number 32766\n"),
              std::string::npos);
    ASSERT_EQ(Record("GENERAL", kMaxMessageNumber - 1).next_reply, kMaxMessageNumber);
    ASSERT_EQ(Record("GENERAL", kMaxMessageNumber).reply_to, kMaxMessageNumber - 1);
    EXPECT_FALSE(CanPostTo("GENERAL"));

    for (const std::string& line : run) {
      std::vector<std::string> args;
      for (size_t at = 0; at <= line.size();) {
        size_t end = line.find(' ', at);
        if (end == std::string::npos) end = line.size();
        args.push_back(line.substr(at, end - at));
        at = end + 1;
      }
      ASSERT_EQ(Run(args), 0) << Output();
    }
    EXPECT_NE(Output().find("Packed GENERAL: " + std::to_string(kKept) + " of 32767 messages kept."),
              std::string::npos)
        << Output();
    ASSERT_EQ(Highest("GENERAL"), kKept);
    EXPECT_EQ(Record("GENERAL", 1).subject, "Subject " + std::to_string(kOld + 1));
    EXPECT_EQ(Record("GENERAL", kKept - 1).subject, "Hello");
    EXPECT_EQ(Record("GENERAL", kKept - 1).next_reply, kKept);
    EXPECT_EQ(Record("GENERAL", kKept).reply_to, kKept - 1);
    EXPECT_EQ(Body("GENERAL", kKept), "Some text\r");
    auto map = msgbase::ReadRenumberMap(fs_, "C:\\MSG\\", "GENERAL");
    ASSERT_TRUE(map.ok()) << map.status().ToString();
    EXPECT_EQ(map->entries().size(), static_cast<size_t>(kMaxMessageNumber) + 1);
    EXPECT_EQ(map->Map(kOld), 0);
    EXPECT_EQ(map->Map(kOld + 1), 1);
    EXPECT_EQ(map->Map(kMaxMessageNumber), kKept);
    EXPECT_EQ(map->Map(40000), kKept);
    EXPECT_TRUE(CanPostTo("GENERAL"));
    EXPECT_EQ(Highest("GENERAL"), kKept + 1);
  }
}

// A pack that finds nothing to remove says the area is still full.
TEST_F(FullAreaTest, APackThatRemovesNothingSaysTheAreaIsStillFull) {
  FillGeneral(0);
  ASSERT_EQ(Run({"PACK", "GENERAL"}), 0);
  EXPECT_NE(Output().find("Packed GENERAL: 32767 of 32767 messages kept.\n"
                          "Area GENERAL is still full (32767 messages): nothing was old enough to "
                          "go; pack with a shorter /D.\n"),
            std::string::npos)
      << Output();
  EXPECT_FALSE(CanPostTo("GENERAL"));
  ASSERT_EQ(Run({"PACK", "GENERAL", "/D", "3"}), 0);
  EXPECT_EQ(Output().find("still full"), std::string::npos);
}

// IMPORT into a full area says so once per area, with what to do; the mail is
// held in BADMAIL, and RETOSS stores it in its area once PACK made room. Mail
// BADMAIL took for other reasons stays there.
TEST_F(FullAreaTest, HeldMailIsToldOnceAndGoesBackAfterAPack) {
  FillGeneral(100);
  PackedMessage twice = Echo("GENERAL", "twice", "same text");
  ASSERT_TRUE(fs_.WriteFile("C:\\IN\\A.PKT",
                            PacketBytes({Echo("GENERAL", "first", "one"), twice, twice,
                                         Echo("..\\ETC", "bad tag", "x")}))
                  .ok());
  ASSERT_TRUE(
      fs_.WriteFile("C:\\IN\\B.PKT", PacketBytes({Echo("general", "second", "two")})).ok());
  ASSERT_EQ(Run({"IMPORT"}), 0) << Output();
  EXPECT_EQ(Highest("BADMAIL"), 5);
  EXPECT_EQ(Count("area GENERAL is full (32767 messages)]"), 4u) << Output();
  const std::string advice =
      "Area GENERAL is full (32767 messages): 4 message(s) held in BADMAIL; run VXUTIL PACK "
      "GENERAL, then VXUTIL RETOSS GENERAL.\n";
  EXPECT_EQ(Count(advice), 1u) << Output();
  for (int n : {1, 2, 3, 5}) {
    SCOPED_TRACE(n);
    EXPECT_NE(Record("BADMAIL", n).attribute & kHeldForFullArea, 0);
    // Ready for the area: this system is in its SEEN-BY and PATH.
    EXPECT_NE(Body("BADMAIL", n).find("SEEN-BY: 100/5 9\r"), std::string::npos) << Body("BADMAIL", n);
  }
  EXPECT_EQ(Record("BADMAIL", 4).attribute & kHeldForFullArea, 0);

  // Still full: nothing moves, and the run says so.
  EXPECT_EQ(Run({"RETOSS"}), kExitRefused);
  EXPECT_NE(Output().find("Area GENERAL is full (32767 messages): 4 message(s) stay in BADMAIL"),
            std::string::npos)
      << Output();
  EXPECT_EQ(Highest("GENERAL"), kMaxMessageNumber);

  ASSERT_EQ(Run({"PACK", "GENERAL", "/D", "30"}), 0);
  const int top = Highest("GENERAL");
  ASSERT_EQ(top, kMaxMessageNumber - 100);
  EXPECT_EQ(Run({"RETOSS", "TECH"}), 0);
  EXPECT_NE(Output().find("No mail is held in BADMAIL for TECH.\n"), std::string::npos);
  EXPECT_EQ(Highest("GENERAL"), top);

  ASSERT_EQ(Run({"RETOSS", "GENERAL"}), 0) << Output();
  EXPECT_NE(Output().find("BADMAIL 1 ==> GENERAL " + std::to_string(top + 1) + "\n"
                          "BADMAIL 2 ==> GENERAL " + std::to_string(top + 2) + "\n"
                          "BADMAIL 3 ==> GENERAL [Duplicate message -=- not written]\n"
                          "BADMAIL 5 ==> GENERAL " + std::to_string(top + 3) + "\n"
                          "Re-tossed 3 message(s) from BADMAIL, 0 still held.\n"),
            std::string::npos)
      << Output();
  EXPECT_EQ(Highest("GENERAL"), top + 3);
  const std::vector<std::string> subjects = {"first", "twice", "second"};
  for (int i = 0; i < 3; ++i) {
    const msgbase::VxIndexRecord r = Record("GENERAL", top + 1 + i);
    EXPECT_EQ(r.subject, subjects[i]);
    EXPECT_EQ(r.attribute & kHeldForFullArea, 0);
  }
  EXPECT_NE(Body("GENERAL", top + 1).find("one\r"), std::string::npos);
  for (int n : {1, 2, 3, 5}) EXPECT_TRUE(Record("BADMAIL", n).IsDeleted()) << n;
  EXPECT_FALSE(Record("BADMAIL", 4).IsDeleted());

  EXPECT_EQ(Run({"RETOSS"}), 0);
  EXPECT_NE(Output().find("No mail is held in BADMAIL for a full area.\n"), std::string::npos);
  EXPECT_FALSE(Record("BADMAIL", 4).IsDeleted());
}

}  // namespace
}  // namespace kite::util
