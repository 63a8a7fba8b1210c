// Login at start-up and on ALT-L: the name, a first-time user's file, the password.
#include <cctype>
#include <string>

#include "msgbase/util/strings.h"
#include "platform/clock.h"
#include "reader/screen_common.h"
#include "reader/vxreader.h"

namespace kite::reader {

using platform::Key;
using platform::MakeAttr;

bool Reader::Login() {
  platform::ScreenBuffer& s = term_.screen();
  // The lastread marks belong to the user who was logged in before. SelectArea loads them afresh
  // for the new one.
  for (ReaderArea& a : config_.areas) {
    a.lastread_loaded = false;
    a.lastread = 0;
    a.opened = false;
  }
  // A name from the settings skips the question and its confirmation.
  std::string name = config_.settings.login_name;
  while (name.empty()) {
    auto snap = s.Save();
    term_.Box(15, 9, 65, 13, MakeAttr(15, 1));
    term_.Put(17, 10, " Please login.", MakeAttr(15, 1));
    auto answer = term_.Ask(17, 11, " What is your name ? ", 35, MakeAttr(15, 1), MakeAttr(14, 1));
    if (!answer) {
      s.Restore(snap);
      return false;
    }
    std::string n = UpperCase(TrimBlanks(*answer));
    if (n.empty()) {
      s.Restore(snap);
      continue;
    }
    term_.Put(17, 12, Fit(n + ", correct (Y/N) ? ", 47), MakeAttr(15, 1));
    Key k = term_.ReadKey();
    s.Restore(snap);
    // Any other key leaves name empty, so the loop asks again.
    if (!k.extended() && std::toupper(k.ch) == 'Y') name = n;
  }
  Status_("Standby, searching UDF files for " + name + ".");
  UdfSearch found;
  if (!FindUdf(*platform_.fs, ".", name, &found).ok()) return false;
  int n = found.number;
  // Number 0 means that no file carries this name. The new user gets the number after the highest
  // found, so 5 when the highest is 4.
  if (n == 0) {
    n = found.highest + 1;
    auto snap = s.Save();
    term_.Box(10, 8, 70, 10, MakeAttr(15, 1));
    term_.Put(25, 9, "You must be a first-time user!", MakeAttr(15, 1));
    term_.Show();
    platform_.clock->SleepMs(1000);
    s.Restore(snap);
    UdfFile udf;
    udf.name = name;
    Status_("If you wish to password protect your access to VXReader, then enter a");
    Status_("password below. If not, then enter a blank line.");
    for (;;) {
      Status_("Password ? ");
      auto pw = term_.Input(20, MakeAttr(14), /*secret=*/true);
      if (!pw) return false;
      if (pw->empty()) break;
      // The password is never shown: it is confirmed by typing it again.
      Status_("Password again ? ");
      auto again = term_.Input(20, MakeAttr(14), true);
      if (!again) return false;
      // Compared in capitals, so a difference in case between the two entries does not count.
      if (UpperCase(*again) == UpperCase(*pw)) {
        udf.password = HashUdfPassword(hasher_, name, *pw);
        break;
      }
      Status_("The two entries differ.");
    }
    // The loop ends once a type is confirmed with Y. A wrong digit or another answer shows the
    // whole menu again, and abandoning an entry ends the login before a file is created.
    for (;;) {
      Status_("Please select a bbs type: ");
      Status_("      1) LASTREAD file (most users choose this)");
      Status_("      2) KITE-3 bbs");
      Status_("      3) none");
      Status_("BBS type ? ");
      auto t = term_.Input(1, MakeAttr(14));
      if (!t) return false;
      if (*t != "1" && *t != "2" && *t != "3") continue;
      s.SetAttr(MakeAttr(10));
      s.Write(", correct (Y/N) ? ");
      Key k = term_.ReadKey();
      if (k.extended() || std::toupper(k.ch) != 'Y') continue;
      if (*t == "1") udf.kind = "LASTREAD";
      if (*t == "3") udf.kind = "None";
      if (*t == "2") {
        udf.kind = "KITE3";
        Status_("Please enter the path of your KITE-3 subdirectory ? ");
        auto path = term_.Input(60, MakeAttr(14));
        if (!path) return false;
        udf.host_path = *path;
        udf.host_node = "1";
      }
      break;
    }
    Result<int> created = CreateUdf(*platform_.fs, n, udf);
    if (!created.ok()) {
      Status_("Cannot write " + UdfFileName(n) + ": " + created.status().ToString());
      return false;
    }
    // From here on the number CreateUdf returned counts, not the one asked for, since the file is
    // read and rewritten under n.
    n = *created;
    Status_("UDF file successfully created");
    term_.Show();
    platform_.clock->SleepMs(1000);
  }
  user_ = n;
  // New and known users take the same path: the file is read into udf_, so someone who has just
  // chosen a password is asked for it below.
  if (!LoadUserLastreads(lastreads_, n, &udf_).ok()) {
    Status_("Cannot read " + UdfFileName(n) + ".");
    return false;
  }
  if (udf_.HasPassword()) {
    for (;;) {
      auto snap = s.Save();
      term_.Box(15, 9, 65, 12, MakeAttr(15, 1));
      term_.Put(17, 10, "Please enter your password", MakeAttr(15, 1));
      auto pw = term_.Ask(17, 11, ": ", 20, MakeAttr(15, 1), MakeAttr(14, 1), true);
      s.Restore(snap);
      // An empty entry gives up and fails the login, while a wrong one leads to another question.
      if (!pw || pw->empty()) {
        term_.ClearRows(1, term_.rows());
        term_.Show();
        return false;
      }
      if (CheckUdfPassword(hasher_, udf_, *pw)) {
        if (!udf_.PasswordIsHashed()) {
          // A password written in clear by hand is replaced by its hash now.
          udf_.password = HashUdfPassword(hasher_, udf_.name, *pw);
          // The status is dropped on purpose of the flow: the password has already been accepted,
          // and a failed write does not stop the login.
          WriteUdf(*platform_.fs, n, udf_).ok();
        }
        break;
      }
      Status_("Incorrect.");
    }
  }
  return true;
}

}  // namespace kite::reader
