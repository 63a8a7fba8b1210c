/*
 * Drives the FidoNet command-line switches through complete board starts on a fake platform and
 * compares printed text, exit codes and files byte for byte. The fixture writes one control file
 * and captures what is printed; a run starts the board afresh on the same fake file system, so
 * files left by one run are there for the next within a test. Queue tests look at the outbound
 * folder, while report tests first post messages straight into the message base and then list,
 * scan or dump them.
 */
#include "host/fidonet/fidonet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/startup.h"
#include "msgbase/message_base.h"
#include "host/testing/fake_board.h"

namespace kite::host {
namespace {

// Own zone 2 decides which outbound folder a destination uses, and the two ATTACHPATH folders
// bound what may be sent. The area table has 1 and 3 but no 2, which a refusal case below relies
// on.
constexpr char kControl[] =
    "BBSNAME 'Test Board'\r\n"
    "SYSOPNAME 'Sys Op'\r\n"
    "ZONE 2\r\n"
    "NET 250\r\n"
    "NODE 17\r\n"
    "MSGPATH MSG\\VX\\\r\n"
    "VXMS\r\n"
    "OUTBOUND OUT\r\n"
    "ATTACHPATH FILES\\OUT,FILES\\PUB\r\n"
    "AREATABLE\r\n"
    "1 GENERAL General MSG\\GENERAL E N N 0 0\r\n"
    "3 TECH Tech_Talk MSG\\TECH E N N 0 0\r\n"
    "ENDAREATABLE\r\n"
    "DESCTABLE\r\n"
    "1 Talk about anything\r\n"
    "3 Computers\r\n"
    "ENDDESCTABLE\r\n";

class FidonetTest : public FakeKite3Test {
 protected:
  FidonetTest() {
    // Batch jobs: no program run, no sound, no logon.
    platform_.runner = nullptr;
    platform_.speaker = nullptr;
    platform_.hasher = nullptr;
    // Printed text is appended, so a run that prints in several pieces is still compared as one
    // string.
    options_.print = [this](std::string_view t) { printed_ += t; };
    options_.register_subsystems = [](HostRegistry& r) { RegisterFidonet(r); };
    EXPECT_TRUE(fs_.WriteFile("Kite-1.CTL", kControl).ok());
  }

  // Clearing first means a check sees the output of the latest run alone.
  int Run(std::vector<std::string> args) {
    printed_.clear();
    return RunKite3(platform_, std::move(args), options_);
  }
  // The marker tells an absent file from an empty one, which matters because a request or poll
  // leaves an empty flow file.
  std::string File(const std::string& name) {
    auto t = fs_.ReadFile(name);
    return t.ok() ? *t : "<missing>";
  }
  // Writes straight to the message base without starting the board. It returns void because the
  // ASSERT macros leave the function with a bare return.
  void Post(const std::string& tag, const char* from, const char* to, const char* subject,
            std::vector<std::string> lines, bool priv = false) {
    ASSERT_TRUE(fs_.MakeDir("MSG\\VX").ok());
    msgbase::MessageBase base(fs_);
    base.SetMessageBasePath("MSG\\VX\\");
    msgbase::MessageHeader h;
    h.from = from;
    h.to = to;
    h.subject = subject;
    h.date = "01 Dec 26  10:00:00";
    if (priv) h.attribute = msgbase::attr::kPrivate;
    // The posted lines end in a carriage return, which the dump has to strip before adding its own
    // line end.
    for (const auto& l : lines) h.lines[static_cast<size_t>(h.line_count++)] = l + "\r";
    ASSERT_TRUE(base.WriteNewMessage(tag, "", h).ok());
  }

  std::string printed_;
};

TEST_F(FidonetTest, RequestsPollsAndAttachesLandWhereBinkdLooks) {
  // The file name is net and node in four hex digits each: 250 is 00FA and 3 is 0003. The request
  // goes in the .REQ file, and the empty .FLO stands beside it.
  EXPECT_EQ(Run({"1", "/GET", "FILES", "FROM", "250/3"}), 0);
  EXPECT_EQ(printed_, "Requesting FILES from 250/3.\r\n");
  EXPECT_EQ(File("OUT\\00FA0003.FLO"), "");
  EXPECT_EQ(File("OUT\\00FA0003.REQ"), "FILES\r\n");

  // Zone 1 is not the board's own, so the folder gains the zone in hex as an extension. Net 100 is
  // 0064, and the letter C selects .CLO instead of .FLO.
  EXPECT_EQ(Run({"1", "/GET", "NODELIST", "FROM", "1:100/2", "C"}), 0);
  EXPECT_EQ(printed_, "Requesting NODELIST from 1:100/2.\r\n");
  EXPECT_EQ(File("OUT.001\\00640002.CLO"), "");
  EXPECT_EQ(File("OUT.001\\00640002.REQ"), "NODELIST\r\n");

  // A poll needs the flow file to exist but must keep attaches already queued in it.
  ASSERT_TRUE(fs_.WriteFile("OUT\\00FA0003.CLO", "/kept\r\n").ok());
  EXPECT_EQ(Run({"1", "/POLL", "250/3", "C"}), 0);
  EXPECT_EQ(printed_, "Polling 250/3.\r\n");
  EXPECT_EQ(File("OUT\\00FA0003.CLO"), "/kept\r\n");

  ASSERT_TRUE(fs_.WriteFile("FILES\\OUT\\A.ZIP", "zip").ok());
  EXPECT_EQ(Run({"1", "/SEND", "FILES\\OUT\\A.ZIP", "TO", "250/3", "H"}), 0);
  EXPECT_EQ(printed_, "Sending FILES\\OUT\\A.ZIP to 250/3.\r\n");
  // The queue entry holds the real path on disk, not the board-style path that was typed.
  EXPECT_EQ(File("OUT\\00FA0003.HLO"), fs_.RealPath("FILES\\OUT\\A.ZIP") + "\r\n");
}

TEST_F(FidonetTest, RefusalsChangeNothingAndExitOne) {
  // Both files exist, so the refusals that name them come from the path rules and not from a
  // missing file.
  ASSERT_TRUE(fs_.WriteFile("USERS.KT3", "x").ok());
  ASSERT_TRUE(fs_.WriteFile("FILES\\PUB\\B.ZIP", "zip").ok());
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // "12" and "1/" are too short to be an address, while "x/3" is long enough and fails in the
  // parser. The path with two ".." steps leads from an allowed folder back to the user file.
  // "ttach" matches the message with either case of its first letter.
  const Case kCases[] = {
      {{"1", "/GET", "FILES", "FROM"}, "Invalid number of parameters!"},
      {{"1", "/GET", "FILES", "FROM", "12"}, "Invalid destination string"},
      {{"1", "/GET", "FILES", "FROM", "x/3"}, "Invalid destination string"},
      {{"1", "/GET", "^FILES", "FROM", "250/3"}, "not a file name"},
      {{"1", "/POLL", "1/"}, "Invalid destination string"},
      {{"1", "/SEND", "USERS.KT3", "TO", "250/3"}, "ATTACHPATH"},
      {{"1", "/SEND", "FILES\\PUB\\..\\..\\USERS.KT3", "TO", "250/3"}, "ttach"},
      {{"1", "/SEND", "FILES\\PUB\\NONE.ZIP", "TO", "250/3"}, "File not found on disk"},
      {{"1", "/SEND", "~FILES\\PUB\\B.ZIP", "TO", "250/3"}, "cannot be attached"},
      {{"1", "/SEND", "FILES\\PUB", "TO", "250/3"}, "folder"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    EXPECT_EQ(Run(c.args), 1);
    EXPECT_NE(printed_.find(c.says), std::string::npos) << printed_;
  }
  // Checked after all the cases: no refusal may even create the outbound folder.
  EXPECT_FALSE(fs_.Exists("OUT"));

  // The mailer in session with the node: its files are left alone.
  ASSERT_TRUE(fs_.WriteFile("OUT\\00FA0003.BSY", "").ok());
  // The .BSY file carries the node's name, so both attach and request for 250/3 must fail and
  // leave neither a flow nor a request file.
  EXPECT_EQ(Run({"1", "/SEND", "FILES\\PUB\\B.ZIP", "TO", "250/3"}), 1);
  EXPECT_NE(printed_.find("in session with the mailer"), std::string::npos);
  EXPECT_EQ(Run({"1", "/GET", "FILES", "FROM", "250/3"}), 1);
  EXPECT_FALSE(fs_.Exists("OUT\\00FA0003.FLO"));
  EXPECT_FALSE(fs_.Exists("OUT\\00FA0003.REQ"));
}

TEST_F(FidonetTest, ListsOfWhatIsQueuedHideBundlesAndGoIntoAFile) {
  // The second entry is a mail bundle. It is hidden but keeps its number, so the listing shows
  // rows 1 and 3.
  ASSERT_TRUE(
      fs_.WriteFile("OUT\\00FA0003.FLO", "/f/a.zip\r\n^/out/00FA0003.MO1\r\n/f/b.zip\r\n").ok());
  // The second word on a request line is left out of the listing, as the NODELIST row shows.
  ASSERT_TRUE(fs_.WriteFile("OUT\\00640002.REQ", "FILES\r\nNODELIST pw\r\n").ok());
  EXPECT_EQ(Run({"1", "/ATTACHLIST"}), 0);
  EXPECT_EQ(printed_,
            "\r\nOutbound file attaches\r\n\r\nNum Node     Filename\r\n"
            "--- -------- -----------------------------------------------------\r\n"
            "  1 250/3    /f/a.zip\r\n"
            "  3 250/3    /f/b.zip\r\n");
  // The keyword is accepted in lower case.
  EXPECT_EQ(Run({"1", "/REQLIST", "into", "REQ.TXT"}), 0);
  EXPECT_EQ(File("REQ.TXT"),
            "\r\nOutbound file requests\r\n\r\nNum Node     Filename\r\n"
            "--- -------- -----------------------------------------------------\r\n"
            "  1 100/2    FILES\r\n"
            "  2 100/2    NODELIST\r\n");
  EXPECT_EQ(Run({"1", "/REQLIST", "INTO", "printer"}), 0);
  ASSERT_EQ(printer_.jobs().size(), 1u);
  // The printer job ends with a form feed, while the file compared above has none.
  EXPECT_EQ(printer_.jobs()[0].back(), '\f');
  EXPECT_EQ(Run({"1", "/REQLIST", "INTO", "Users.kt3"}), 1);
  EXPECT_NE(printed_.find("one of the board's own files"), std::string::npos);
}

TEST_F(FidonetTest, EchoListScanAndDump) {
  // The first line merely begins with AREA and must survive a dump; the tear line must not.
  Post("GENERAL", "John Smith", "Sysop", "Hello", {"AREA lines in text stay", "--- tear"});
  Post("GENERAL", "Sysop", "JOHN SMITH", "Re: Hello",
       {"\x01MSGID: 2:250/17 1", "Hi John", "SEEN-BY: 250/17", "PATH: 250/17"});
  Post("GENERAL", "Sysop", "John Smith", "Private", {"secret"}, /*priv=*/true);

  EXPECT_EQ(Run({"1", "/LIST", "ECHO.LST"}), 0);
  EXPECT_EQ(printed_, "Creating echo list file: ECHO.LST\r\n");
  EXPECT_EQ(File("ECHO.LST"),
            "GENERAL........... Talk about anything\r\nTECH.............. Computers\r\n");

  // Message 1 is addressed to Sysop and fails the TO filter. Messages 2 and 3 match, but 3 is
  // private, which gives one row and one held back.
  EXPECT_EQ(Run({"1", "/SCAN", "AREA", "1", "TO", "john", "smith", "FROM", "SYSOP"}), 0);
  EXPECT_EQ(printed_,
            "Scanning message area.\r\nScan criteria\r\n\r\n\r\n"
            "Area...........1 (MSG\\GENERAL)\r\nTo-user........JOHN SMITH\r\n"
            "From-user......SYSOP\r\nSubject........***\r\nStart msg num..1\r\n"
            "End msg num....3\r\n\r\n\r\noutput to screen\r\n\r\n"
            "Num  From                   To                   Subject\r\n"
            "---- ---------------------- -------------------- ----------------------------\r\n"
            "   2 Sysop                  JOHN SMITH           Re: Hello\r\n"
            "1 private message(s) held back (add PRIVATE to include them).\r\n");

  // START beyond the highest is lowered to it; PRIVATE lists the private one; into a file.
  EXPECT_EQ(Run({"1", "/SCAN", "AREA", "1", "PRIVATE", "START", "99", "INTO", "SCAN.TXT"}), 0);
  EXPECT_NE(printed_.find("Start msg num..3\r\nEnd msg num....3\r\n\r\n\r\n"
                          "output to file: SCAN.TXT\r\n"),
            std::string::npos)
      << printed_;
  // The file receives the table alone; the criteria went to the screen.
  EXPECT_EQ(File("SCAN.TXT"),
            "Num  From                   To                   Subject\r\n"
            "---- ---------------------- -------------------- ----------------------------\r\n"
            "   3 Sysop                  John Smith           Private\r\n");

  // END 2 stops before the private message. From message 2 just "Hi John" remains, since its other
  // lines are control or routing lines.
  EXPECT_EQ(Run({"1", "/DUMP", "AREA", "1", "END", "2", "INTO", "DUMP.TXT"}), 0);
  EXPECT_EQ(File("DUMP.TXT"),
            "Num  From                   To                   Subject\r\n"
            "---- ---------------------- -------------------- ----------------------------\r\n"
            "\r\n\r\n\r\n Number: 1\r\n   Date: 01 Dec 26  10:00:00\r\n   From: John Smith\r\n"
            "     To: Sysop\r\nSubject: Hello\r\n\r\nAREA lines in text stay\r\n"
            "\r\n\r\n\r\n Number: 2\r\n   Date: 01 Dec 26  10:00:00\r\n   From: Sysop\r\n"
            "     To: JOHN SMITH\r\nSubject: Re: Hello\r\n\r\nHi John\r\n");

  struct Refusal {
    std::vector<std::string> args;
    const char* says;
  };
  const Refusal kRefusals[] = {
      {{"1", "/SCAN"}, "No area specified, aborting."},
      {{"1", "/SCAN", "AREA", "2"}, "Area not found, aborting."},
      {{"1", "/DUMP", "AREA", "1", "LASTREAD", "NOBODY"},
       "Cannot find lastread of specified user, aborting."},
      {{"1", "/LIST"}, "Invalid number of parameters!"},
      {{"1", "/LIST", "KITE-1.CTL"}, "one of the board's own files"},
  };
  for (const auto& r : kRefusals) {
    SCOPED_TRACE(r.args.size());
    EXPECT_EQ(Run(r.args), 1);
    EXPECT_NE(printed_.find(r.says), std::string::npos) << printed_;
  }
  // The refused /LIST named this file in different letter case, and its contents must be
  // untouched.
  EXPECT_EQ(File("Kite-1.CTL"), kControl);
}

}  // namespace
}  // namespace kite::host
