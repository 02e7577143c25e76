// A checked-in file that the tests generate from a table (a reference page, a fuzz
// dictionary): compared with its generated text, or rewritten when QUELNOR_UPDATE_DOCS=1.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quelnor::test {

inline std::string source_dir() {
  const char* dir = std::getenv("QUELNOR_SOURCE_DIR");
  return dir != nullptr ? dir : ".";
}

inline void expect_current(const std::string& relative_path, const std::string& generated) {
  const std::string path = source_dir() + "/" + relative_path;
  if (const char* update = std::getenv("QUELNOR_UPDATE_DOCS");
      update && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << generated;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path << " is missing; run this test with QUELNOR_UPDATE_DOCS=1";
  std::stringstream checked_in;
  checked_in << in.rdbuf();
  EXPECT_EQ(checked_in.str(), generated)
      << relative_path << " is stale: run this test with QUELNOR_UPDATE_DOCS=1 and commit it";
}

// A libFuzzer dictionary: the header's comment lines, then each word once, quoted, in the
// order first given.
inline std::string dictionary_text(const std::string& header,
                                   const std::vector<std::string>& words) {
  std::string text = header;
  std::vector<std::string> written;
  for (const std::string& word : words) {
    bool repeated = false;
    for (const std::string& w : written) repeated = repeated || w == word;
    if (repeated) continue;
    written.push_back(word);
    text += "\"" + word + "\"\n";
  }
  return text;
}

}  // namespace quelnor::test
