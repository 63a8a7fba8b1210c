/*
 * Splits address text at its separators, turns the parts into 16-bit numbers and writes an address
 * back as text. One splitter serves both rules, which differ in how a part becomes a number and in
 * whether an "@" tail is cut off. ExactPart can refuse a part; the lenient conversion cannot.
 */
#include "msgbase/fido/ftn_address.h"

#include "msgbase/config/areas_bbs.h"

namespace kite::msgbase {

namespace {

constexpr int kMaxPart = 32767;

bool ExactPart(std::string_view text, int min, int* out) {
  // Five digits reach 99999 at most, so v cannot overflow before the range check. The limit counts
  // leading zeros too: "00003" reads as 3, "000003" is refused.
  if (text.empty() || text.size() > 5) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < min || v > kMaxPart) return false;
  *out = v;
  return true;
}

}  // namespace

bool ParseFtnAddress(std::string_view text, int default_zone, FtnAddress* out, AddressRule rule) {
  const bool exact = rule == AddressRule::kExact;
  const size_t slash = text.find('/');
  if (slash == std::string_view::npos) return false;
  std::string_view net = text.substr(0, slash);
  std::string_view node = text.substr(slash + 1);
  std::string_view zone, point;
  const size_t colon = net.find(':');
  if (colon != std::string_view::npos) {
    zone = net.substr(0, colon);
    net.remove_prefix(colon + 1);
  }
  if (!exact) node = node.substr(0, node.find('@'));
  const size_t dot = node.find('.');
  if (dot != std::string_view::npos) {
    point = node.substr(dot + 1);
    node = node.substr(0, dot);
  }
  // A colon or dot after the parts they end is left in a part, where the
  // exact rule refuses it as not a number.
  auto part = [&](std::string_view t, int min, int* v) {
    if (exact) return ExactPart(t, min, v);
    *v = static_cast<uint16_t>(ParseSettingNumber(t));
    return true;
  };
  // Parts are collected in locals, so a refusal halfway leaves *out as it was.
  int z = default_zone, n = 0, d = 0, p = 0;
  if (colon != std::string_view::npos && !part(zone, 1, &z)) return false;
  if (!part(net, 1, &n) || !part(node, 0, &d)) return false;
  // Testing for the dot instead of for point text makes the exact rule refuse the empty point in
  // "2:250/3.".
  if (dot != std::string_view::npos && !part(point, 0, &p)) return false;
  // A zone from the text has already passed its minimum of 1, so this catches a default zone below
  // 1.
  if (exact && z < 1) return false;
  *out = FtnAddress{.net = static_cast<uint16_t>(n),
                    .node = static_cast<uint16_t>(d),
                    .zone = static_cast<uint16_t>(z),
                    .point = static_cast<uint16_t>(p)};
  return true;
}

FtnAddress ParseNetNode(std::string_view word) {
  FtnAddress a;
  (void)ParseFtnAddress(word, 0, &a, AddressRule::kLenient);
  return a;
}

std::string FormatFtnAddress(const FtnAddress& a) {
  std::string s;
  if (a.zone != 0) s = std::to_string(a.zone) + ":";
  s += std::to_string(a.net) + "/" + std::to_string(a.node);
  if (a.point != 0) s += "." + std::to_string(a.point);
  return s;
}

}  // namespace kite::msgbase
