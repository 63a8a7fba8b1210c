#include "msgbase/config/control_keywords.h"

#include <algorithm>
#include <iterator>

#include "msgbase/util/strings.h"

namespace kite::msgbase {

namespace {

const TextKeyword kTexts[] = {
    {"BBSNAME", &HostConfig::bbs_name, 255,
     "the board's name: in the drop files doors get and in the mail packets of command 58"},
    {"SYSOPNAME", &HostConfig::sysop_name, 255,
     "the sysop's user name; a caller whose name is this (letter case ignored) is the sysop, and "
     "the first logon under it at the console registers the sysop's account"},
    {"ORIGIN", &HostConfig::origin, 255,
     "the origin-line text of echomail written on the board (the address is added)"},
    {"MSGPATH", &HostConfig::msg_path, 255,
     "the folder of the VX message base (used with `VXMS`)"},
    {"USERFILE", &HostConfig::user_file, 255, "the user file"},
    {"CATALOGFILE", &HostConfig::catalog_file, 255, "the file catalog"},
    {"NEWUSERFILE", &HostConfig::new_user_file, 255,
     "the text shown to a new caller before the questionnaire, and by command 14"},
    {"PRELOGFILE", &HostConfig::prelog_file, 255, "the text shown before the name prompt"},
    {"GRAPHICSHELPFILE", &HostConfig::graphics_help_file, 255,
     "the help text of the graphics-mode question"},
    {"UNVALMENU", &HostConfig::unval_menu, 255,
     "file-name stem of the menu screens unvalidated callers see (stem + menu number); without "
     "such a file the menu is generated from the menu table"},
    {"HOMECODE", &HostConfig::home_code, 255,
     "the board's own telephone area code, for call-back verification (command 20)"},
    {"COMMENTNAME", &HostConfig::comment_name, 20,
     "to whom a private message to the sysop (command 57) is addressed"},
    {"DIRINFOPATH", &HostConfig::dir_info_path, 255,
     "folder of the `<directory>.PRE` texts shown before a file-directory listing"},
    {"PLAYPEN", &HostConfig::playpen, 255,
     "work folder of batch downloads; with it a batch takes up to 30 files, without it 5"},
    {"OUTBOUND", &HostConfig::outbound, 255,
     "the mailer's outbound folder for our own zone (binkd's `outbound`); other zones are its "
     "`.zzz` siblings, points its `.PNT` folders. Empty: `/GET`, `/SEND`, `/POLL` and command 191 "
     "cannot queue anything"},
    {"CDROMPATH", &HostConfig::cdrom_path, 255,
     "folder of the CD-ROM lists (`CDROM.DIR`, `CDROM1.DIR` .. `CDROM4.DIR`, `CDFILES.LST`)"},
};

const NumberKeyword kNumbers[] = {
    {"ZONE", &HostConfig::zone, NumberForm::kNumber, "this system's FidoNet zone"},
    {"NET", &HostConfig::net, NumberForm::kNumber, "this system's FidoNet net"},
    {"NODE", &HostConfig::node, NumberForm::kNumber, "this system's FidoNet node"},
    {"SCREENSIZE", &HostConfig::screen_size, NumberForm::kNumber,
     "rows of the sysop's console, 25 to 60 (another value is reported and read as 25)"},
    {"LOCKBAUD", &HostConfig::lock_baud, NumberForm::kNumber,
     "program the serial port at this speed whatever the caller's speed (255: no lock); transfer "
     "estimates keep the caller's speed"},
    {"POSTGEN", &HostConfig::post_gen, NumberForm::kNumber,
     "posts per hundred calls below which a caller is shown current events (command 157) at "
     "logon; 0 never"},
    {"FORWARDACCESS", &HostConfig::forward_access, NumberForm::kNumber,
     "lowest access level that may forward a message while reading"},
    {"KILLMSGACCESS", &HostConfig::kill_msg_access, NumberForm::kByte,
     "lowest access level that may kill a message while reading (a message from or to the "
     "caller; the sysop may kill any)"},
    {"READVALACCESS", &HostConfig::read_val_access, NumberForm::kByte,
     "lowest access level that may validate a message's author while reading"},
    {"COMMENTAREA", &HostConfig::comment_area, NumberForm::kByte,
     "the message area that receives private messages to the sysop (command 57)"},
    {"DAYSTODEL", &HostConfig::days_to_del, NumberForm::kNumber,
     "days without a call after which `kite3 1 /U` locks a user out (level 0) before packing the "
     "user file"},
    {"CHATSOUND", &HostConfig::chat_sound, NumberForm::kNumber,
     "tune (1 to 8) played at the console when a caller pages the sysop"},
    {"MESSAGEHEADERCOLOR", &HostConfig::message_header_color, NumberForm::kColour,
     "message header lines"},
    {"MESSAGETEXTCOLOR", &HostConfig::message_text_color, NumberForm::kColour, "message text"},
    {"HILIGHTCOLOR", &HostConfig::hilight_color, NumberForm::kColour,
     "highlighted values of the message screens"},
    {"PROMPTCOLOR", &HostConfig::prompt_color, NumberForm::kColour,
     "prompts of the message screens"},
    {"SCANBARCOLOR", &HostConfig::scan_bar_color, NumberForm::kColour,
     "the bar of the message scan list"},
    {"SCANLINECOLOR", &HostConfig::scan_line_color, NumberForm::kColour,
     "lines of the message scan list"},
    {"CHATSYSOPCOLOR", &HostConfig::chat_sysop_color, NumberForm::kColour,
     "the sysop's typing in sysop chat"},
    {"CHATUSERCOLOR", &HostConfig::chat_user_color, NumberForm::kColour,
     "the caller's typing in sysop chat"},
    {"AREALINECOLOR", &HostConfig::area_line_color, NumberForm::kColour,
     "brackets and labels of the status line above the menu prompt"},
    {"BOARDDESCCOLOR", &HostConfig::board_desc_color, NumberForm::kColour,
     "the conference name in that status line"},
    {"AREADESCCOLOR", &HostConfig::area_desc_color, NumberForm::kColour,
     "the message-area name in that status line"},
    {"MENULINECOLOR", &HostConfig::menu_line_color, NumberForm::kColour, "the menu prompt line"},
    {"TOPUPLOADTIME", &HostConfig::top_upload_time, NumberForm::kNumber,
     "bonus minutes a day for a top uploader (0: no such ranking)"},
    {"TOPPOSTTIME", &HostConfig::top_post_time, NumberForm::kNumber,
     "bonus minutes a day for a top poster (0: no such ranking)"},
    {"TOPCALLERTIME", &HostConfig::top_caller_time, NumberForm::kNumber,
     "bonus minutes a day for a top caller (0: no such ranking)"},
    {"TOPXUPLOADER", &HostConfig::top_x_uploader, NumberForm::kNumber,
     "how many top uploaders get the bonus (`kite3 1 /CALCTOP` marks them)"},
    {"TOPXPOSTER", &HostConfig::top_x_poster, NumberForm::kNumber,
     "how many top posters get the bonus"},
    {"TOPXCALLER", &HostConfig::top_x_caller, NumberForm::kNumber,
     "how many top callers get the bonus"},
    {"MAXTOPTIME", &HostConfig::max_top_time, NumberForm::kNumber,
     "ceiling of a caller's bonus minutes a day"},
    {"USERLISTLEVEL", &HostConfig::user_list_level, NumberForm::kByte,
     "the user list (command 7) shows where callers live only to the sysop and to callers of at "
     "least this level"},
    {"VALIDATEDLEVEL", &HostConfig::validated_level, NumberForm::kByte,
     "validating a caller raises a lower access level to this one (0: the level stays)"},
};

const FlagKeyword kFlags[] = {
    {"VXMS", &HostConfig::vxms,
     "the echo areas are VX areas in `MSGPATH` (by their base name) instead of Fido folders (the "
     "same as starting kite3 with `/VXMS`); netmail areas stay Fido folders"},
    {"COLOR", &HostConfig::color, "colours on the sysop's console"},
    {"LONGDISTCALLBACK", &HostConfig::long_dist_callback,
     "call-back verification may dial numbers outside `HOMECODE`"},
    {"USELASTREADS", &HostConfig::use_lastreads,
     "the sysop's lastread pointers are kept in each Fido area's `lastread` file (loaded at "
     "logon, saved at exit)"},
    {"SHELLTOCONFMAIL", &HostConfig::shell_to_confmail,
     "the lastread adjustment (command 60) runs the outside mail processor's delete and rename "
     "passes around it"},
    {"NOUPLOADTIME", &HostConfig::no_upload_time,
     "uploads do not earn back the time they took"},
};

const OtherKeyword kOthers[] = {
    {"ATTACHPATH", "`ATTACHPATH folder [folder ...]`", "none",
     "folders whose files the sysop may attach with `/SEND` or command 191; every value of every "
     "line counts; a path outside them is refused"},
    {"LOGLEVEL", "`LOGLEVEL VERBOSE`", "normal",
     "with `VERBOSE` (upper case) the message commands write more lines to the caller log"},
    {"MENUS", "`MENUS name [name ...]`", "none",
     "names of the menus, for the prompt: each line fills the next of 20 slots (the first name "
     "of the file is menu 1); up to 9 names a line, at most 20 in all (more are reported)"},
    {"ZIPEXTS", "`ZIPEXTS ext [ext ...]`", "none",
     "archive extensions (3 characters each) offered for the automatic ZIP conversion of "
     "uploads; up to 9 a line, at most 20 in all (more are reported)"},
    {"LINKMSGAREA", "`LINKMSGAREA conference area`", "none",
     "adds a message area to a conference's area list (after `CONFERENCETABLE`; at most 25 "
     "areas a conference, more are reported); ignored when either number is 0 or the conference "
     "is not defined"},
    {"QUIT", "`QUIT`", "", "ends reading: the rest of the file is ignored"},
};

const TableColumn kMenuColumns[] = {
    {"menu", "number of the menu the row belongs to (0..255)"},
    {"key", "the key that selects it (first character, upper-cased)"},
    {"access", "level and flags needed"},
    {"audience",
     "`A` every caller, `V` validated callers only, `U` unvalidated callers only; a second "
     "letter `P` clears the screen before the command and waits for a key after it"},
    {"post ratio", "`Y`: the post ratio is checked before the command runs"},
    {"upload ratio", "`Y`: the upload ratio is checked before the command runs"},
    {"command", "the command number run ([commands.md](commands.md))"},
    {"description", "shown beside the key in generated menus (60 characters)"},
};

const TableColumn kAreaColumns[] = {
    {"number", "area number, 1..200, the number used everywhere else"},
    {"base name", "file name of the area in the VX base (25, upper-cased)"},
    {"name", "display name, `_` shown as a space (25)"},
    {"path", "the area's Fido folder (60, upper-cased)"},
    {"kind",
     "`E` echomail, `N` netmail (always a Fido folder), `B`, `A` auto-display (new messages shown "
     "to every caller at logon, left out of the new-mail scans), `I` echomail marked "
     "international; another letter is `E`"},
    {"privacy", "`Y` private messages allowed, `A` aliases allowed, `B` both, other neither"},
    {"reserved", "kept, nothing depends on it"},
    {"access",
     "level and flags needed to select and read the area (vxreader reads a plain level: letters "
     "make the area sysop-only there)"},
    {"purge count", "the count passed to the outside renumbering tool (`SHELLTOCONFMAIL`)"},
};

const TableColumn kDescColumns[] = {
    {"area", "an area number of `AREATABLE` (an unknown one is ignored)"},
    {"description", "the area's description (60)"},
};

const TableColumn kConferenceColumns[] = {
    {"number", "conference number, 1..188"},
    {"name", "shown in the status line and the conference list (30)"},
    {"first area", "when not 0, the first area of the conference's area list"},
    {"file area", "the conference's file area, 0 for none"},
    {"access", "level and flags needed to join"},
    {"welcome file", "file-name stem of the welcome screens (command 13)"},
    {"welcome count", "number of welcome-screen variants"},
    {"bulletin file", "file-name stem of the bulletins (command 5)"},
    {"bulletin count", "number of bulletins"},
};

const TableColumn kCon2Columns[] = {
    {"conference", "a conference number (an unknown one is ignored)"},
    {"sigop", "the conference operator's name (30; default `None`)"},
    {"menu file",
     "file-name stem of the conference's menu screens (stem + menu number; `None`: menus are "
     "generated from the menu table)"},
    {"help file", "file-name stem of the menu help screens (stem + menu number, command 2)"},
};

const TableColumn kCon3Columns[] = {
    {"conference", "a conference number (an unknown one is ignored)"},
    {"description", "shown in the conference list (60)"},
};

const TableColumn kDoorColumns[] = {
    {"id", "what the caller types to open the door (first character, upper-cased)"},
    {"access", "level and flags needed"},
    {"mode",
     "`E`: kite3 ends and the door runs from `KITEDOR<node>.BAT` (kite-telnetd runs it and "
     "resumes the call); other: the door runs while kite3 waits"},
    {"command", "the command line of the door (60)"},
    {"description", "shown in the door list (60)"},
};

const TableColumn kAccessColumns[] = {
    {"level", "the access level the row describes; a caller gets the row with the greatest "
              "level above 0 and not above the caller's"},
    {"name", "the level's name (30)"},
    {"post ratio", "post ratio (%) the menu rows' ratio check asks for"},
    {"upload ratio", "upload ratio (%) the menu rows' ratio check asks for"},
    {"logon conference", "conference joined at logon, 0 for none"},
    {"time limit", "minutes a day"},
    {"file area list", "when not empty, a text shown instead of the generated file-area list"},
    {"area list", "when not empty, a text shown instead of the generated message-area list"},
    {"door list", "when not empty, a text shown instead of the generated door list"},
};

const TableColumn kDirColumns[] = {
    {"number", "directory number"},
    {"second number", "kept, nothing depends on it"},
    {"use", "`U` an upload directory (uploads go to the first so marked), other download only"},
    {"path", "the folder; all rows in order are the search path of the catalog's files (60)"},
};

const TableColumn kProtocolColumns[] = {
    {"letter", "what the caller types and the transfer batch files get (upper-cased)"},
    {"name", "(20)"},
    {"style", "`Y` batch, `B` bidirectional (also batch), other one file at a time"},
    {"efficiency", "time factor of the transfer-time estimates (a decimal number)"},
    {"description", "shown in the protocol list (60)"},
};

const TableColumn kFileAreaColumns[] = {
    {"number", "file area number"},
    {"access", "level and flags needed"},
    {"name", "(20)"},
    {"description", "(60)"},
};

const TableColumn kComputerColumns[] = {
    {"number", "computer type number, offered to new callers and counted by command 46"},
    {"name", "(40)"},
};

const TableColumn kTopicColumns[] = {
    {"number", "topic number"},
    {"name", "becomes the subject of comments (25)"},
    {"text file", "shown before the question to comment"},
    {"area", "the message area that receives the comments"},
    {"vote", "a vote tied to the topic, 0 for none"},
    {"description", "(80)"},
};

const TableColumn kVoteColumns[] = {
    {"number", "vote number, 1..11 (the slot of the caller's answer in the user record)"},
    {"name", "(20)"},
    {"mandatory", "`Y`: asked at logon until answered (command 161)"},
    {"text file", "shown before the answers when it exists"},
    {"description", "(80)"},
};

const TableColumn kOptionColumns[] = {
    {"vote", "a vote number of `VOTETABLE` (an unknown one is ignored)"},
    {"answer", "answer number 1..10 (another is ignored)"},
    {"text", "the answer (60)"},
};

const TableSection kSections[] = {
    {"MAINMENUTABLE", true, "the menus: each row binds a key of a menu to a command number",
     kMenuColumns},
    {"AREATABLE", true, "the message areas (rows outside 1..200 are reported and ignored)",
     kAreaColumns},
    {"DESCTABLE", false, "descriptions of the message areas", kDescColumns},
    {"DIRTABLE", true, "the file directories", kDirColumns},
    {"DOORTABLE", true, "the doors of command 12", kDoorColumns},
    {"CONFERENCETABLE", true,
     "the conferences (sub-boards); `LINKMSGAREA` adds areas to them", kConferenceColumns},
    {"CON2TABLE", false, "a conference's operator, menu screens and help screens", kCon2Columns},
    {"CON3TABLE", false, "a conference's description", kCon3Columns},
    {"ACCESSTABLE", true, "the access levels: names, ratios, logon conference, time limits",
     kAccessColumns},
    {"PROTOCOLTABLE", true, "the transfer protocols", kProtocolColumns},
    {"FILEAREATABLE", true, "the file areas of the catalog", kFileAreaColumns},
    {"COMPTABLE", true, "the computer types", kComputerColumns},
    {"TOPICTABLE", true, "the current-events topics", kTopicColumns},
    {"VOTETABLE", true, "the votes (rows outside 1..11 are reported and ignored)", kVoteColumns},
    {"OPTIONTABLE", false, "the answers of the votes", kOptionColumns},
};

std::string Code(std::string_view text) { return "`" + std::string(text) + "`"; }

std::string Quoted(const std::string& text) {
  return text.empty() ? std::string("empty") : Code(text);
}

const char* FormOf(NumberForm form) {
  switch (form) {
    case NumberForm::kByte:
      return "number 0..255";
    case NumberForm::kColour:
      return "colour 0..15";
    case NumberForm::kNumber:
      break;
  }
  return "number";
}

constexpr const char* kIntroduction = R"(# The control file

Generated by `kite3-control-file` from the table the board reads the file by
(do not edit by hand: `build/host/app/kite3-control-file > docs/control-file.md`).

Each node of the board reads its own `Kite-<node>.CTL` in the board folder once,
at start-up; nothing writes it. The sample board's `Kite-2.CTL` .. `Kite-50.CTL`
are copies of `Kite-1.CTL` made by `sample/make-nodes.sh` (run it again after
editing `Kite-1.CTL`). `vxreader` reads only the `AREATABLE` of the file.
What the board cannot use (a level out of range, an area number past 200, a
section without its end line, ...) is reported on the console at start-up and in
the caller log, one line each with its line number, and made strict (a
malformed access column makes the row sysop-only).

## Syntax

- One setting a line: the keyword, then its values. Keywords are read without
  regard to letter case; values are used as written. A keyword given twice keeps
  the last value. Keywords that are none of the ones below are ignored.
- Values end at a space or a comma; text between single quotes is one value,
  spaces and commas included (`SYSOPNAME 'Board Keeper'`; `SYSOPNAME Board
  Keeper` sets the name `Board`). Two spaces make an empty value. At most 10
  values a line (the keyword is the first) of at most 75 characters each.
- A `;` outside quotes ends the line (a comment); a line that starts with `;` or
  `:`, or is shorter than two characters, is skipped.
- A number that is not a number (`12x`, empty) reads as 0.
- A table is a section: its name alone on a line, one row a line, and a line that
  is exactly `END` + its name (`ENDAREATABLE`, nothing after it). Empty lines and
  lines starting with `;` inside are skipped. A run of spaces separates the
  columns; the last column takes the rest of the line, spaces included; missing
  columns are empty. Texts are cut to the width in brackets.
- A section that makes rows replaces the rows of an earlier section of its name;
  the ones that change rows (`DESCTABLE`, `CON2TABLE`, `CON3TABLE`,
  `OPTIONTABLE`) must come after the section whose rows they change.
- An access column is a level followed directly by any of the flags `A` to `H`
  (`10`, `20AC`): a caller passes with at least the level and every flag named.

## Keywords

| keyword | form | default | what it does |
|---|---|---|---|
)";

}  // namespace

std::span<const TextKeyword> TextKeywords() { return kTexts; }
std::span<const NumberKeyword> NumberKeywords() { return kNumbers; }
std::span<const FlagKeyword> FlagKeywords() { return kFlags; }
std::span<const OtherKeyword> OtherKeywords() { return kOthers; }
std::span<const TableSection> TableSections() { return kSections; }

const TableSection* FindTableSection(std::string_view name) {
  auto it = std::find_if(std::begin(kSections), std::end(kSections),
                         [&](const TableSection& t) { return name == t.name; });
  return it == std::end(kSections) ? nullptr : &*it;
}

std::string ControlFileReference() {
  const HostConfig defaults;
  std::string out = kIntroduction;
  auto row = [&](std::string_view word, const std::string& form, const std::string& value,
                 std::string_view what) {
    out += "| " + Code(word) + " | " + form + " | " + value + " | " + std::string(what) + " |\n";
  };
  for (const auto& t : kTexts) {
    row(t.word, t.width == 255 ? "text" : "text (" + std::to_string(t.width) + ")",
        Quoted(defaults.*t.field), t.what);
  }
  for (const auto& n : kNumbers) {
    row(n.word, FormOf(n.form), std::to_string(defaults.*n.field), n.what);
  }
  for (const auto& f : kFlags) row(f.word, "the word alone", defaults.*f.field ? "on" : "off", f.what);
  for (const auto& o : kOthers) row(o.word, o.form, o.default_text, o.what);
  out += "\nA colour is a number of the PC text palette: 0 black, 1 blue, 2 green, 3 cyan, "
         "4 red, 5 magenta, 6 brown, 7 light grey, 8 dark grey, 9 light blue, 10 light green, "
         "11 light cyan, 12 light red, 13 light magenta, 14 yellow, 15 white.\n";
  out += "\n## Tables\n";
  for (const auto& t : kSections) {
    std::string what = t.what;
    what[0] = UpperChar(what[0]);
    out += "\n### " + Code(t.name) + "\n\n" + what + ".";
    if (!t.creates_rows) out += " Changes rows an earlier section made.";
    out += " Rows end at " + Code(std::string("END") + t.name) + ".\n\n";
    out += "| column | | what it is |\n|---|---|---|\n";
    int number = 0;
    for (const auto& c : t.columns) {
      out += "| " + std::to_string(++number) + " | " + c.name + " | " + c.what + " |\n";
    }
  }
  return out;
}

}  // namespace kite::msgbase
