/*
 * Checks the address keys, the two admission limits and the node table without sockets or
 * sleeping: time is a plain number handed to Consider, so the edges of a window can be hit
 * exactly. The tests of the open-call and rate limits set the other limit to 100 to keep it out of
 * the way.
 */
#include "frontend/admission.h"

#include <gtest/gtest.h>

#include "frontend/node_table.h"

namespace kite::frontend {
namespace {

platform::PeerAddress V4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  platform::PeerAddress p;
  // The remaining bytes become zero, and is_v6 is left at its default, which LimitKey must see as
  // false.
  p.bytes = {a, b, c, d};
  return p;
}

platform::PeerAddress V6(std::array<uint8_t, 16> bytes) {
  platform::PeerAddress p;
  p.is_v6 = true;
  p.bytes = bytes;
  return p;
}

TEST(LimitKey, CountsIpv4ByAddressAndIpv6ByNetwork) {
  EXPECT_EQ(LimitKey(V4(10, 0, 0, 7)), "10.0.0.7");
  EXPECT_NE(LimitKey(V4(10, 0, 0, 7)), LimitKey(V4(10, 0, 0, 8)));
  auto a = V6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1});
  // Differs from the first address only in bytes 8 and 15, beyond the eight that go into the key;
  // the next one differs in byte 7, the last that counts.
  auto same_net = V6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0xff, 0, 0, 0, 0, 0, 0, 9});
  auto other_net = V6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1});
  EXPECT_EQ(LimitKey(a), "2001:0db8:0000:0001::/64");
  EXPECT_EQ(LimitKey(a), LimitKey(same_net));
  EXPECT_NE(LimitKey(a), LimitKey(other_net));
}

TEST(Admission, LimitsOpenCallsPerAddress) {
  Admission adm({/*max_per_address=*/2, /*rate_count=*/100, /*rate_window_ms=*/60'000});
  EXPECT_EQ(adm.Consider("a", 0), Verdict::kAdmit);
  EXPECT_EQ(adm.Consider("a", 1), Verdict::kAdmit);
  EXPECT_EQ(adm.Consider("a", 2), Verdict::kTooManyOpen);
  EXPECT_EQ(adm.Consider("b", 3), Verdict::kAdmit) << "another host is not held up";
  EXPECT_EQ(adm.open_calls("a"), 2) << "a refused call is not counted as open";
  adm.Closed("a");
  // One Closed frees one place: the count went from 2 to 1, so this call fits again.
  EXPECT_EQ(adm.Consider("a", 4), Verdict::kAdmit);
  adm.Closed("nobody");  // no effect, no crash
  EXPECT_EQ(adm.open_calls("nobody"), 0);
}

TEST(Admission, RateLimitSlidesAndCountsRefusedAttempts) {
  Admission adm({/*max_per_address=*/100, /*rate_count=*/3, /*rate_window_ms=*/10'000});
  EXPECT_EQ(adm.Consider("a", 0), Verdict::kAdmit);
  EXPECT_EQ(adm.Consider("a", 1000), Verdict::kAdmit);
  EXPECT_EQ(adm.Consider("a", 2000), Verdict::kAdmit);
  EXPECT_EQ(adm.Consider("a", 3000), Verdict::kTooFrequent);
  EXPECT_EQ(adm.Consider("b", 3000), Verdict::kAdmit);
  // The window slides past the first attempt at 10000, but the refused attempt at 3000 still
  // counts: the host keeps knocking, so it stays out.
  EXPECT_EQ(adm.Consider("a", 10'500), Verdict::kTooFrequent);
  // The cut-off is 15,000 and the latest attempt was at 10,500, so none is left to count.
  EXPECT_EQ(adm.Consider("a", 25'000), Verdict::kAdmit) << "a quiet window lets it in again";
}

TEST(Admission, ForgetsQuietHostsButNotOpenOnes) {
  Admission adm({/*max_per_address=*/1, /*rate_count=*/5, /*rate_window_ms=*/1000});
  ASSERT_EQ(adm.Consider("kept", 0), Verdict::kAdmit);
  // The hosts arrive 1 ms apart and close at once, so a sweep leaves the 999 still inside the
  // window plus "kept". That sets the next sweep at 2,000 entries, well under the 3,000 allowed
  // below.
  for (int i = 0; i < 5000; ++i) {
    std::string key = "h" + std::to_string(i);
    adm.Consider(key, 2000 + i);
    adm.Closed(key);
  }
  EXPECT_LT(adm.tracked_addresses(), 3000u);
  EXPECT_EQ(adm.Consider("kept", 100'000), Verdict::kTooManyOpen)
      << "the open call of a host survives forgetting";
}

TEST(NodeTable, ClaimsLowestFreeNodeSkippingThoseTakenElsewhere) {
  NodeTable t(3, 6);
  auto none = [](int) { return false; };
  auto four_elsewhere = [](int n) { return n == 4; };
  EXPECT_EQ(t.Claim(none), 3);
  EXPECT_EQ(t.Claim(four_elsewhere), 5);
  // Passing over node 4 while it was taken elsewhere must not mark it busy in the table itself.
  EXPECT_EQ(t.Claim(none), 4);
  EXPECT_EQ(t.Claim(none), 6);
  EXPECT_EQ(t.Claim(none), std::nullopt);
  EXPECT_EQ(t.busy_count(), 4);
  t.Release(5);
  t.Release(99);  // outside the range: ignored
  EXPECT_FALSE(t.IsBusy(5));
  EXPECT_EQ(t.Claim(none), 5);
  // Node 4 is released first, so a table that reused nodes in order of release would hand out 4
  // here.
  t.Release(4);
  t.Release(3);
  EXPECT_EQ(t.Claim(none), 3) << "lowest first";
}

}  // namespace
}  // namespace kite::frontend
