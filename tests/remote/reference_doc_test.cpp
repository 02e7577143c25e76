// The checked-in SCPI reference and the SCPI fuzz dictionary are the ones generated from the
// command table, and every command has help and an example that really uses it. With
// QUELNOR_UPDATE_DOCS=1 the tests rewrite docs/scpi.md and tests/fuzz/scpi.dict instead of
// failing.
#include "remote/reference_doc.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string_view>
#include <vector>

#include "remote/command_table.h"
#include "support/checked_in_file.h"

namespace quelnor::remote {
namespace {

using test::expect_current;

// The whole reference text is regenerated from the command table and compared with the checked-in
// file, so any change to a header, help text or example makes this fail until docs/scpi.md is
// rewritten.
TEST(ReferenceDoc, CheckedInReferenceIsCurrent) {
  expect_current("docs/scpi.md", scpi_reference_markdown());
}

// The libFuzzer dictionary of the SCPI parser and session fuzz targets: every header node
// of the table in short and long form, then parameter words, suffixes and syntax.
std::string fuzz_dictionary() {
  // Words are collected in table order and then in the fixed order below; a node whose short and
  // long forms are equal, such as *IDN, is added twice.
  std::vector<std::string> words;
  const auto add = [&](const std::string& word) { words.push_back(word); };
  for (const CommandSpec& entry : command_table()) {
    std::string_view header = entry.header;
    while (!header.empty()) {
      // A header is cut at each ':', '[', ']' or '?'. A header such as "[SENSe]:FREQuency:STARt?"
      // yields the nodes SENSe, FREQuency and STARt.
      const std::size_t end = header.find_first_of(":[]?");
      const std::string_view node = header.substr(0, end);
      // Leading or adjacent delimiters, such as the '[' at the start or the "]:" pair in that
      // example, give empty nodes, which are skipped.
      if (!node.empty()) {
        std::string short_form, long_form;
        // The short form keeps only uppercase letters, digits, '*' and '_', and the long form
        // uppercases every character. "STARt" gives "STAR" and "START".
        for (const char c : node) {
          if (std::isupper(static_cast<unsigned char>(c)) || std::isdigit(c) || c == '*' ||
              c == '_') {
            short_form += c;
          }
          long_form += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        add(short_form);
        add(long_form);
      }
      // Once no delimiter is left, the last node has been taken and the loop ends; otherwise the
      // delimiter itself is skipped.
      header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
    }
  }
  // These entries are written in the dictionary file's own escape syntax: \\\" in the source
  // stands for an escaped double quote and \\x0a for a line feed.
  for (const char* word : {"LIN",
                           "LOG",
                           "LINEAR",
                           "LOGARITHMIC",
                           "AUTO",
                           "MIN",
                           "MAX",
                           "DEF",
                           "MINIMUM",
                           "MAXIMUM",
                           "DEFAULT",
                           "ON",
                           "OFF",
                           "ASC",
                           "ASCII",
                           "REAL",
                           "NORM",
                           "NORMAL",
                           "SWAP",
                           "SWAPPED",
                           "KHZ",
                           "MHZ",
                           "HZ",
                           "OHM",
                           "KOHM",
                           "MOHM",
                           ":",
                           "?",
                           ";",
                           " ",
                           ",",
                           "\\\"",
                           "'",
                           "#",
                           "#H",
                           "#Q",
                           "#B",
                           "#0",
                           "#1",
                           "#2",
                           "#3",
                           "E",
                           "e-3",
                           "\\\"R200k\\\"",
                           "\\\"fail-at\\\"",
                           "\\\"off\\\"",
                           "\\x0a"}) {
    add(word);
  }
  return test::dictionary_text(
      "# SCPI words, generated from the command table by the remote tests: every header node in\n"
      "# short and long form, parameter words, unit suffixes and syntax.\n",
      words);
}

TEST(ReferenceDoc, FuzzDictionaryIsCurrent) {
  expect_current("tests/fuzz/scpi.dict", fuzz_dictionary());
}

// Each example, read with the path rules, reaches its own row of the table.
TEST(ReferenceDoc, EveryCommandHasHelpAndAnExampleThatUsesIt) {
  for (const CommandSpec& entry : command_table()) {
    EXPECT_FALSE(entry.help.empty()) << entry.header;
    // Each example must parse without error as a whole program message, not only in the unit that
    // names this row.
    const ParsedMessage parsed = parse_program_message(entry.example);
    EXPECT_FALSE(parsed.error) << entry.example;
    // This is the current path: the nodes of the last non-common unit without its leaf, so a
    // relative header continues under that leaf's parent.
    std::vector<std::string> path;
    bool reached = false;
    for (const ProgramUnit& unit : parsed.units) {
      std::vector<std::string> nodes;
      // Common (*) commands and headers that begin with ':' are looked up from the root. Every
      // other header is prefixed with the current path.
      if (!unit.common && !unit.absolute) nodes = path;
      nodes.insert(nodes.end(), unit.nodes.begin(), unit.nodes.end());
      // Every unit of the example has to resolve to some row, including the units that only set up
      // the path or the state.
      const CommandSpec* found = find_command(nodes, unit.query);
      EXPECT_NE(found, nullptr) << entry.example;
      // The test compares addresses, so a unit counts as reaching this row only when find_command
      // returns this exact table entry.
      if (found == &entry) {
        reached = true;
        const int count = static_cast<int>(unit.parameters.size());
        EXPECT_TRUE(count >= entry.min_parameters && count <= entry.max_parameters)
            << entry.example;
      }
      // For "FREQ:STAR 2kHz;STOP 3kHz" the path becomes [FREQ] after the first unit, so STOP
      // resolves to [FREQ, STOP]. A common command leaves the path unchanged.
      if (!unit.common) path.assign(nodes.begin(), nodes.end() - 1);
    }
    EXPECT_TRUE(reached) << entry.header << ": example " << entry.example;
  }
}

// Every pair of rows is compared once.
TEST(ReferenceDoc, HeadersAreUnique) {
  const std::vector<CommandSpec>& table = command_table();
  for (std::size_t i = 0; i < table.size(); ++i) {
    for (std::size_t j = i + 1; j < table.size(); ++j) {
      EXPECT_NE(table[i].header, table[j].header);
    }
  }
}

}  // namespace
}  // namespace quelnor::remote
