// The checked-in libFuzzer dictionary of the circuit fuzz target is the one generated from
// the element table and the number reader's prefixes. With QUELNOR_UPDATE_DOCS=1 the test
// rewrites tests/fuzz/circuit_fuzz.dict instead of failing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "circuit/circuit_elements.h"
#include "support/checked_in_file.h"
#include "util/si_number.h"

namespace quelnor::circuit {
namespace {

std::string fuzz_dictionary() {
  std::vector<std::string> words;
  const auto add = [&](const std::string& word) { words.push_back(word); };
  for (const Element& e : circuit_elements()) {
    add(std::string(e.letter));
    for (const ElementParameter& p : e.parameters) {
      if (!p.name_suffix.empty()) add(std::string(p.name_suffix));
    }
    add(std::string(e.fit_example));
  }
  for (const util::SiPrefix& p : util::si_prefixes()) add(std::string(1, p.letter));
  for (const char* word :
       {"+",   "||",   "(",   ")",    "=", ",", ".", " ",  "e",     "e+",      "e-",     "E",
        "R1=", "Q1=(", "0.9", "1e-3", "?", "[", "]", "=?", "(?,?)", "[10,1M]", "[0.5,1]"}) {
    add(word);
  }
  return test::dictionary_text(
      "# Tokens of the circuit-expression grammar, generated from the element table by the\n"
      "# circuit tests: element letters, parameter suffixes, examples, SI prefixes, syntax.\n",
      words);
}

TEST(CircuitDictionary, FuzzDictionaryIsCurrent) {
  test::expect_current("tests/fuzz/circuit_fuzz.dict", fuzz_dictionary());
}

}  // namespace
}  // namespace quelnor::circuit
