/*
 * Drives TelnetCodec through its public calls and compares the exact bytes that come out. Most
 * tests are tables: each row gets a fresh codec, because negotiation state, refused options and
 * half-read sequences stay in the object. Decoded data and negotiation answers are collected in
 * separate strings, so a row can show that a command yields an answer without leaking into the
 * data, or the reverse. Rows with several chunks check that state survives from one call to the
 * next.
 */
#include "platform/telnet_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kite::platform {
namespace {

using namespace telnet;

// The span borrows the string's bytes. Passing a temporary works because it lives until the end of
// the full expression, and so through the Decode or Encode call; a stored span would dangle.
std::span<const uint8_t> Bytes(const std::string &s) {
  return {reinterpret_cast<const uint8_t *>(s.data()), s.size()};
}
// Building from a list keeps zero bytes, which a string made from a plain literal would be cut at;
// option 0 (binary) and CR NUL depend on this.
std::string S(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// The expected data and reply are totals over all the chunks, not per chunk.
struct DecodeCase {
  const char *name;
  bool started;                     // Start() was sent first
  std::vector<std::string> chunks;  // fed one Decode() each
  std::string data;
  std::string reply;
};

// The offers returned by Start() are discarded, so the expected reply holds only what Decode()
// answers. After Start() a DO ECHO finds the option in kWantYes and is taken silently as the
// answer; without Start() the same DO finds kNo and earns a WILL.
TEST(TelnetCodecTest, DecodeTable) {
  const DecodeCase kCases[] = {
      {"plain text", false, {"hello"}, "hello", ""},
      {"IAC IAC is 255", false, {S({'a', kIac, kIac, 'b'})}, S({'a', 255, 'b'}), ""},
      {"IAC IAC split", false, {S({'a', kIac}), S({kIac, 'b'})}, S({'a', 255, 'b'}), ""},
      {"CR NUL", false, {S({'x', '\r', 0, 'y'})}, "x\ry", ""},
      {"CR LF", false, {"x\r\ny"}, "x\ry", ""},
      {"CR LF split", false, {"x\r", "\ny"}, "x\ry", ""},
      {"CR NUL split", false, {"x\r", S({0, 'y'})}, "x\ry", ""},
      {"CR CR keeps both", false, {"\r\r\n"}, "\r\r", ""},
      {"bare LF stays", false, {"a\nb"}, "a\nb", ""},
      {"DEL is backspace", false, {S({'a', 127})}, "a\b", ""},
      {"NUL alone stays", false, {S({0})}, S({0}), ""},
      {"NOP and GA vanish", false, {S({'a', kIac, kNop, kIac, kGa, 'b'})}, "ab", ""},
      {"subnegotiation skipped",
       false,
       {S({'a', kIac, kSb, 24, 0, 'v', 't', kIac, kIac, 1, kIac, kSe, 'b'})},
       "ab",
       ""},
      {"subnegotiation split",
       false,
       {S({kIac, kSb, 31}), S({0, 80, 0, 24, kIac}), S({kSe, 'z'})},
       "z",
       ""},
      {"answers to our offers need no reply",
       true,
       {S({kIac, kDo, kOptEcho, kIac, kDo, kOptSga, kIac, kWill, kOptSga, kIac, kDo, kOptBinary,
           kIac, kWill, kOptBinary})},
       "",
       ""},
      {"unknown DO is refused once",
       false,
       {S({kIac, kDo, 24, kIac, kDo, 24})},
       "",
       S({kIac, kWont, 24})},
      {"unknown WILL is refused once",
       false,
       {S({kIac, kWill, 24, kIac, kWill, 24})},
       "",
       S({kIac, kDont, 24})},
      {"window size offered unasked is accepted",
       false,
       {S({kIac, kWill, kOptNaws, kIac, kWill, kOptNaws})},
       "",
       S({kIac, kDo, kOptNaws})},
      {"client WILL ECHO refused",
       false,
       {S({kIac, kWill, kOptEcho})},
       "",
       S({kIac, kDont, kOptEcho})},
      {"unasked DO ECHO accepted",
       false,
       {S({kIac, kDo, kOptEcho})},
       "",
       S({kIac, kWill, kOptEcho})},
      {"unasked WILL SGA accepted",
       false,
       {S({kIac, kWill, kOptSga})},
       "",
       S({kIac, kDo, kOptSga})},
      {"DONT after yes is acknowledged once",
       true,
       {S({kIac, kDo, kOptEcho, kIac, kDont, kOptEcho, kIac, kDont, kOptEcho})},
       "",
       S({kIac, kWont, kOptEcho})},
      {"refused offer is not offered again",
       true,
       {S({kIac, kDont, kOptBinary, kIac, kDo, kOptBinary})},
       "",
       ""},
      {"WONT after yes is acknowledged",
       true,
       {S({kIac, kWill, kOptSga, kIac, kWont, kOptSga})},
       "",
       S({kIac, kDont, kOptSga})},
      {"negotiation split over three reads",
       false,
       {S({'a', kIac}), S({kDo}), S({24, 'b'})},
       "ab",
       S({kIac, kWont, 24})},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    TelnetCodec codec;
    if (c.started) codec.Start();
    std::string data, reply;
    // Both strings are appended to, so a sequence cut between chunks must give the same result as
    // an uncut one.
    for (const auto &chunk : c.chunks) codec.Decode(Bytes(chunk), &data, &reply);
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(reply, c.reply);
  }
}

// A client that never reads and repeats requests must not earn an answer per
// request: each option and side is answered at most once per change, and a
// refused or switched-off option stays off.
TEST(TelnetCodecTest, RepeatedRequestsAreAnsweredOncePerChange) {
  struct Case {
    const char *name;
    bool started;
    std::string round;  // repeated 1000 times
    std::string reply;  // all the answers of the whole flood
  };
  // Echo unasked shows the most one side of an option can earn: DO gets WILL, DONT gets WONT, and
  // from then on the option is closed and the other 999 rounds are silent. After our own offer the
  // first DO is merely its answer, so only the WONT remains. An unsupported option is closed by
  // the first refusal, and the DONT or WONT after it finds it already off.
  const Case kCases[] = {
      {"DO DONT of an unknown option", false, S({kIac, kDo, 32, kIac, kDont, 32}),
       S({kIac, kWont, 32})},
      {"WILL WONT of an unknown option", false, S({kIac, kWill, 24, kIac, kWont, 24}),
       S({kIac, kDont, 24})},
      {"DO DONT of echo, unasked", false, S({kIac, kDo, kOptEcho, kIac, kDont, kOptEcho}),
       S({kIac, kWill, kOptEcho, kIac, kWont, kOptEcho})},
      {"DO DONT of echo after our offer", true, S({kIac, kDo, kOptEcho, kIac, kDont, kOptEcho}),
       S({kIac, kWont, kOptEcho})},
      {"WILL WONT of SGA, unasked", false, S({kIac, kWill, kOptSga, kIac, kWont, kOptSga}),
       S({kIac, kDo, kOptSga, kIac, kDont, kOptSga})},
      {"WILL WONT of echo (refused)", false, S({kIac, kWill, kOptEcho, kIac, kWont, kOptEcho}),
       S({kIac, kDont, kOptEcho})},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    TelnetCodec codec;
    if (c.started) codec.Start();
    std::string data, reply;
    // The same codec takes all the rounds, since the closed flags that silence it live in the
    // object.
    for (int i = 0; i < 1000; ++i) codec.Decode(Bytes(c.round), &data, &reply);
    EXPECT_EQ(reply, c.reply);
    EXPECT_EQ(data, "");
  }
}

TEST(TelnetCodecTest, AnswersOfAWholeCallStayUnderTheirBound) {
  // Every verb for every option, many times over.
  std::string flood;
  for (int round = 0; round < 4; ++round) {
    for (int opt = 0; opt < 256; ++opt) {
      // DONT and WONT stand in the middle so that the last DO and WILL ask again for options that
      // have just been closed.
      for (int verb : {kDo, kWill, kDont, kWont, kDo, kWill}) flood += S({kIac, verb, opt});
    }
  }
  TelnetCodec codec;
  const std::string start = codec.Start();
  std::string data, reply;
  codec.Decode(Bytes(flood), &data, &reply);
  // The offers count towards the bound too. Here each of the 256 options gets one answer per side,
  // 512 answers or 1536 bytes, and with the 18 bytes of offers that makes 1554 against a limit of
  // 3072.
  EXPECT_LE(start.size() + reply.size(), TelnetCodec::kMaxAnswerBytes);
  // An answer is IAC, verb and option, so a remainder would mean a torn one.
  EXPECT_EQ(reply.size() % 3, 0u);
  // By now every option is back in kNo, so it is the closed flag alone that keeps Start() from
  // offering again.
  EXPECT_EQ(codec.Start(), "");  // nothing switched off is offered again
}

TEST(TelnetCodecTest, StartOffersEchoSgaBinaryOnce) {
  TelnetCodec codec;
  EXPECT_EQ(codec.Start(), S({kIac, kWill, kOptEcho, kIac, kWill, kOptSga, kIac, kDo, kOptSga, kIac,
                              kWill, kOptBinary, kIac, kDo, kOptBinary, kIac, kDo, kOptNaws}));
  // The options are still waiting for an answer (kWantYes), and Start() offers only those in kNo.
  EXPECT_EQ(codec.Start(), "");
  std::string data, reply;
  // DO answers our WILL and sets the local side; WONT answers our DO and sets the remote side. SGA
  // was offered in both directions, and only the client's side is refused here.
  codec.Decode(Bytes(S({kIac, kDo, kOptEcho, kIac, kDo, kOptBinary, kIac, kWont, kOptSga})), &data,
               &reply);
  EXPECT_TRUE(codec.local_enabled(kOptEcho));
  EXPECT_TRUE(codec.local_enabled(kOptBinary));
  EXPECT_FALSE(codec.remote_enabled(kOptSga));
  EXPECT_EQ(reply, "");  // WONT answering our DO needs nothing back
}

TEST(TelnetCodecTest, EncodeDoublesIacAndGuardsBareCr) {
  struct Case {
    const char *name;
    bool binary;
    std::vector<std::string> chunks;
    std::string out;
  };
  // Whether a CR needs its NUL is known only from the next byte, so the NUL is written by a later
  // call if need be: "a\r" goes out as it is, and "b" then adds NUL and 'b'. An LF in that place
  // adds nothing.
  const Case kCases[] = {
      {"IAC doubled", true, {S({'a', kIac, 'b'})}, S({'a', kIac, kIac, 'b'})},
      {"binary bare CR as is", true, {"a\rb"}, "a\rb"},
      {"NVT bare CR gets NUL", false, {"a\rb"}, S({'a', '\r', 0, 'b'})},
      {"NVT CR LF unchanged", false, {"a\r\n"}, "a\r\n"},
      {"NVT CR then next chunk", false, {"a\r", "b"}, S({'a', '\r', 0, 'b'})},
      {"NVT CR then LF in next chunk", false, {"a\r", "\n"}, "a\r\n"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    TelnetCodec codec;
    if (c.binary) {
      codec.Start();
      std::string data, reply;
      // Encode() looks at our own side of binary, which a DO switches on; a WILL would only switch
      // on the client's.
      codec.Decode(Bytes(S({kIac, kDo, kOptBinary})), &data, &reply);
      ASSERT_TRUE(codec.local_enabled(kOptBinary));
    }
    std::string out;
    for (const auto &chunk : c.chunks) codec.Encode(Bytes(chunk), &out);
    EXPECT_EQ(out, c.out);
  }
}

TEST(TelnetCodecTest, EncodedBytesDecodeBack) {
  std::string all;
  for (int i = 0; i < 256; ++i) {
    // Decode() turns DEL into backspace and swallows an LF or NUL after a CR, so these two values
    // are left out of an exact round trip.
    if (i != '\r' && i != 127) all.push_back(static_cast<char>(i));
  }
  TelnetCodec server, client;
  std::string wire, data, reply;
  server.Encode(Bytes(all), &wire);
  client.Decode(Bytes(wire), &data, &reply);
  EXPECT_EQ(data, all);
  // An undoubled 255 would have been read as the start of a command and might have drawn an
  // answer.
  EXPECT_EQ(reply, "");
}

TEST(TelnetCodecTest, WindowSizeReports) {
  struct Case {
    const char* name;
    bool agreed;  // the client answered DO NAWS with WILL NAWS
    std::string sb;
    int columns, rows;
  };
  // A report counts only with exactly five stored bytes, the option and two 16-bit numbers, after
  // undoubling. In the second row 0, 255 gives 255 columns and 1, 44 gives 1 * 256 + 44 = 300
  // rows. The overlong row has nine bytes: eight fill the buffer and the ninth sets the size to 9,
  // so its valid-looking start is not used.
  const Case kCases[] = {
      {"80 by 50", true, S({kIac, kSb, kOptNaws, 0, 80, 0, 50, kIac, kSe}), 80, 50},
      {"255 columns doubled", true, S({kIac, kSb, kOptNaws, 0, kIac, kIac, 1, 44, kIac, kSe}), 255,
       300},
      {"short report ignored", true, S({kIac, kSb, kOptNaws, 0, 80, 0, kIac, kSe}), 0, 0},
      {"overlong report ignored", true, S({kIac, kSb, kOptNaws, 0, 80, 0, 50, 1, 2, 3, 4, kIac, kSe}),
       0, 0},
      {"not agreed: ignored", false, S({kIac, kSb, kOptNaws, 0, 80, 0, 50, kIac, kSe}), 0, 0},
      {"another option's subnegotiation", true, S({kIac, kSb, 24, 0, 80, 0, 50, kIac, kSe}), 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TelnetCodec codec;
    codec.Start();
    std::string data, reply;
    // Without this WILL the option stays in kWantYes, and a well-formed report is still ignored.
    if (c.agreed) codec.Decode(Bytes(S({kIac, kWill, kOptNaws})), &data, &reply);
    // The trailing "x" shows that the decoder is back in plain data after the report, whether it
    // was used or ignored.
    codec.Decode(Bytes(c.sb + "x"), &data, &reply);
    EXPECT_EQ(data, "x");
    EXPECT_EQ(codec.window_columns(), c.columns);
    EXPECT_EQ(codec.window_rows(), c.rows);
  }
}

}  // namespace
}  // namespace kite::platform
