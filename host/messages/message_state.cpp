/*
 * Answers the questions the message commands share: which message base and folder the current area
 * uses, who the caller is, and what that caller may see or change. One library object per session
 * is created on first use and switched to an area's format on each request. Reading goes through
 * ReadVisible, which blanks private messages, so the permission checks after it treat them as
 * deleted. Lastread numbers share their slot with the ignore mark.
 */
#include <algorithm>
#include <cctype>

#include "host/messages/messages.h"
#include "msgbase/records/user_record.h"
#include "msgbase/text/body_text.h"
#include "msgbase/util/strings.h"

namespace kite::host {
namespace {}  // namespace

MessageState& Messages(Session& s) {
  MessageState& st = s.State<MessageState>();
  if (!st.base) {
    st.base = std::make_unique<msgbase::MessageBase>(s.fs());
    st.base->SetMessageBasePath(s.config().msg_path);
  }
  return st;
}

msgbase::AreaFormat FormatOf(const Session& s, const AreaEntry& area) {
  return msgbase::BoardAreaFormat(s.vxms || s.config().vxms, area.kind == kAreaKindNet);
}

msgbase::MessageBase& BaseFor(Session& s, const AreaEntry& area) {
  // The session has one base object, so a reference kept from an earlier call changes format too
  // when another area is asked for. Fetch it anew for each operation.
  msgbase::MessageBase& base = *Messages(s).base;
  base.SetAreaFormat(FormatOf(s, area));
  return base;
}

msgbase::MessageBase& Base(Session& s) { return BaseFor(s, s.area); }

std::string AreaTag(const Session& s) { return s.area.base_name; }

std::string AreaDir(const Session& s) {
  return std::string(msgbase::TrimRight(s.area_path.empty() ? s.area.path : s.area_path, "\\/"));
}

bool NamesCaller(const Session& s, std::string_view field) {
  const std::string_view who = msgbase::TrimRight(field);
  if (who.empty()) return false;
  const std::string_view name = msgbase::TrimRight(s.user.name);
  if (!name.empty() && msgbase::EqualIgnoringCase(who, name)) return true;
  // A one-character alias would match every message from or to that letter.
  const std::string_view alias = msgbase::TrimRight(s.user.alias);
  if (alias.size() < 2) return false;
  return msgbase::EqualIgnoringCase(who, alias) ||
         msgbase::EqualIgnoringCase(who, std::string(alias) + " (A)");
}

bool IsSysop(const Session& s) {
  const std::string_view name = msgbase::TrimRight(s.user.name);
  // Without the test for an empty name, a blank user would match a blank sysop_name.
  return !name.empty() &&
         msgbase::EqualIgnoringCase(name, msgbase::TrimRight(s.config().sysop_name));
}

bool AreaVisible(const Session& s, const AreaEntry& area) {
  // A conference with its own list decides by that list alone; the area's access rule counts only
  // when the list is empty.
  if (!s.conference.areas.empty()) {
    return std::find(s.conference.areas.begin(), s.conference.areas.end(), area.number) !=
           s.conference.areas.end();
  }
  return area.access.Admits(s.user.access_level, s.user.access_flags);
}

void ApplyVisibility(const Session& s, msgbase::MessageHeader* m) {
  if (m->IsDeleted() || (m->attribute & msgbase::attr::kPrivate) == 0) return;
  if (IsSysop(s) || NamesCaller(s, m->from) || NamesCaller(s, m->to)) return;
  // Starting from a new header drops the subject and text too, not just the names.
  msgbase::MessageHeader deleted;
  deleted.from = std::string(msgbase::kDeletedName);
  deleted.to = std::string(msgbase::kDeletedName);
  *m = std::move(deleted);
}

bool MayChange(const Session& s, const msgbase::MessageHeader& m) {
  if (m.IsDeleted()) return false;
  return IsSysop(s) || NamesCaller(s, m.from) || NamesCaller(s, m.to);
}

bool MayEdit(const Session& s, const msgbase::MessageHeader& m) {
  if (m.IsDeleted()) return false;
  return IsSysop(s) || NamesCaller(s, m.from);
}

int Lastread(const Session& s, bool* ignored) {
  *ignored = false;
  const int n = s.area_number;
  if (n < 1 || n > msgbase::kMaxLastreadArea) return 0;
  int v = s.user.last_read[n];
  // Example: 30125 is lastread 125 with the ignore mark, 125 is the same without it.
  if (v >= kIgnoreOffset) {
    *ignored = true;
    v -= kIgnoreOffset;
  }
  return v;
}

void StoreLastread(Session& s, int number, bool ignored) {
  const int n = s.area_number;
  if (n < 1 || n > msgbase::kMaxLastreadArea) return;
  // The cap of 29999 keeps a number from reading back as an ignore mark; with the mark the sum is
  // at most 59999, which fits uint16_t.
  number = std::clamp(number, 0, kIgnoreOffset - 1);
  s.user.last_read[n] = static_cast<uint16_t>(number + (ignored ? kIgnoreOffset : 0));
}

msgbase::MessageHeader ReadVisible(Session& s, int n) {
  msgbase::MessageHeader m;
  Status st = Base(s).ReadMessage(AreaTag(s), AreaDir(s), n, &m);
  if (!st.ok()) {
    s.Log("   Message read failed: " + st.ToString());
    m = msgbase::MessageHeader();
    m.from = std::string(msgbase::kDeletedName);
  }
  ApplyVisibility(s, &m);
  return m;
}

std::string Harmless(std::string_view text) { return msgbase::HarmlessText(text, true); }

std::string WithoutControls(std::string_view text) {
  std::string out;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 32 && u != 127) || u == '\t') out += c;
  }
  return out;
}

}  // namespace kite::host
