// vxreader's text files from outside: VXREADER.CTL, the areas file, the echo
// lists, <n>.UDF and <n>.LST. None may crash the reader, and what the reader
// writes back must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "reader/reader_config.h"
#include "reader/user_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace kite::reader;

  ReaderConfig config;
  ParseReaderControl(text, &config.settings);
  BuildAreas(text, &config);
  ApplyDescriptions(text, &config.areas);
  if (config.areas.empty() || config.areas.size() > kMaxReaderAreas) std::abort();
  for (const ReaderArea& a : config.areas) {
    if (a.tag.size() > 20 || a.path.size() > 80 || a.description.size() > 80) std::abort();
  }
  MakeOriginText(text, kite::msgbase::FtnAddress{.net = 1, .node = 2, .zone = 3, .point = 4});
  DecodeFunctionText(text);

  UdfFile udf = ParseUdf(text);
  UdfFile again = ParseUdf(FormatUdf(udf));
  if (again.name != udf.name || again.password != udf.password || again.Kind() != udf.Kind()) {
    std::abort();
  }

  auto entries = ParseLst(text);
  if (ParseLst(FormatLst(entries)) != entries) std::abort();
  return 0;
}
