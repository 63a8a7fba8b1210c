#include <array>
#include <cctype>
#include <forward_list>
#include <string>

#include "host/messages/common_words.h"
#include "host/messages/messages.h"
#include "platform/spell_checker.h"

namespace kite::host {
namespace {

constexpr size_t kWrapBeyond = 72;  // a longer line wraps
constexpr size_t kWrapColumn = 60;  // the last space must stand beyond this column
constexpr int kBuckets = 212;
constexpr std::string_view kSeparators = "!@#$%^&*()1234567890-_=+[]{};:\"'<>,./?\\~| ";

class CommonWordTable {
 public:
  CommonWordTable() {
    for (const char* w : kCommonWords) {
      buckets_[CommonWordBucket(w)].push_front(w);
      ++count_;
    }
  }
  bool Contains(std::string_view word) const {
    for (const std::string& w : buckets_[CommonWordBucket(word)]) {
      if (w == word) return true;
    }
    return false;
  }
  size_t count() const { return count_; }

 private:
  std::array<std::forward_list<std::string>, kBuckets> buckets_;
  size_t count_ = 0;
};

const CommonWordTable& Table() {
  static const CommonWordTable table;
  return table;
}

std::string LinePrompt(int n) { return (n < 10 ? " " : "") + std::to_string(n) + ":"; }

bool WordIsCorrect(platform::SpellChecker* engine, const std::string& word) {
  if (word.size() <= 1) return true;
  std::string lower = word;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (IsCommonWord(lower)) return true;
  if (engine == nullptr || !engine->Judges(word)) return true;
  return engine->Check(word);
}

}  // namespace

int CommonWordBucket(std::string_view word) {
  uint16_t v = 0;
  for (char c : word) {
    v = static_cast<uint16_t>((v << 3) | (v >> 13));
    v ^= static_cast<uint8_t>(c);
  }
  return v % kBuckets;
}

bool IsCommonWord(std::string_view lower_word) { return Table().Contains(lower_word); }
size_t CommonWordCount() { return Table().count(); }

bool SpellingOffered(Session& s) { return s.platform().spell != nullptr; }

void EnterLines(Session& s, msgbase::MessageHeader* m, int limit) {
  SessionIo& io = s.io();
  limit = std::min(limit, static_cast<int>(msgbase::kMaxMessageLines));
  int n = m->line_count + 1;
  std::string line;
  auto start_line = [&](const std::string& carried) {
    io.RestoreDefaultColor();
    io.SendText(LinePrompt(n));
    io.SetColor(s.config().message_text_color);
    line = carried;
    io.SendText(line);
  };
  auto at_limit = [&] {
    if (n < limit) return false;
    io.SendLine();
    io.SendLine("Message line limit has been reached.");
    m->lines[limit - 1] = line;
    m->line_count = static_cast<int16_t>(limit);
    return true;
  };
  if (n > limit) return;
  if (at_limit()) {
    io.RestoreDefaultColor();
    return;
  }
  start_line("");
  for (;;) {
    const uint8_t key = io.WaitKey();
    if (key == 8 || key == 127) {
      if (!line.empty()) {
        io.SendText("\b \b");
        line.pop_back();
      }
      continue;
    }
    if (key == '\r') {
      if (line.empty()) {
        m->line_count = static_cast<int16_t>(n - 1);
        break;
      }
      m->lines[n - 1] = line + "\r";
      ++n;
      io.SendLine();
      line.clear();
      if (at_limit()) break;
      start_line("");
      continue;
    }
    // No control character reaches a stored message: it could forge a
    // control line or drive another caller's terminal.
    if ((key < 32 && key != '\t') || key == 127) continue;
    line += static_cast<char>(key);
    io.SendText(std::string(1, static_cast<char>(key)));
    if (line.size() <= kWrapBeyond) continue;
    std::string carried;
    const size_t space = line.rfind(' ');
    if (space != std::string::npos && space + 1 > kWrapColumn) {
      carried = line.substr(space + 1);
      for (size_t i = 0; i < carried.size(); ++i) io.SendText("\b \b");
      line.resize(space);
    }
    m->lines[n - 1] = line;
    ++n;
    io.SendLine();
    line = carried;
    if (at_limit()) break;
    start_line(carried);
  }
  io.SendLine();
  io.RestoreDefaultColor();
}

void SpellCheck(Session& s, const msgbase::MessageHeader& original) {
  SessionIo& io = s.io();
  const msgbase::MessageHeader m = original;
  io.ClearScreen();
  io.SetColor(2);
  io.SendLine("Spell-checking message, standy-by.");
  io.SendLine();
  io.SetColor(15);
  const bool plain = s.user.graphics_mode <= 1;
  platform::SpellChecker* engine = s.platform().spell;
  auto show_word = [&](std::string& word) {
    if (word.empty()) return;
    if (WordIsCorrect(engine, word)) {
      io.SendText(Harmless(word));
    } else {
      io.SetColor(12);
      std::string shown = word;
      if (plain) {
        for (char& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
      io.SendText(Harmless(shown));
      io.SetColor(15);
    }
    word.clear();
  };
  for (int i = 0; i < m.line_count; ++i) {
    std::string text = m.lines[i];
    if (!text.empty() && text.back() == '\r') text.pop_back();
    text += ' ';
    std::string word;
    for (char c : text) {
      if (kSeparators.find(c) == std::string_view::npos) {
        word += c;
        continue;
      }
      show_word(word);
      io.SendText(std::string(1, c));
    }
    io.SendLine();
  }
  io.RestoreDefaultColor();
}

}  // namespace kite::host
