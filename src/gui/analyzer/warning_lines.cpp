// Grouping the engine's per-combination warnings.
#include "gui/analyzer/warning_lines.h"

#include <algorithm>
#include <cctype>
#include <regex>

#include "instrument/engine.h"

namespace quelnor::gui::analyzer {
namespace {

// As instrument::combination_name writes one.
const std::regex combination_pattern("range [0-9]+ pga x[0-9]+", std::regex::icase);
constexpr char placeholder[] = "\x01";

struct Group {
  std::string pattern;  // the sentence with its combination's name replaced by the placeholder
  std::vector<std::string> names;
};

std::string with_capital(std::string text, bool capital) {
  if (capital && !text.empty())
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace

std::vector<std::string> distinct_warnings(const std::vector<std::string>& sentences) {
  std::vector<Group> groups;
  for (const std::string& sentence : sentences) {
    std::string pattern = sentence;
    std::string name;
    const auto first = std::sregex_iterator(sentence.begin(), sentence.end(), combination_pattern);
    // Only a sentence about exactly one combination joins a group by the name.
    if (first != std::sregex_iterator() && std::next(first) == std::sregex_iterator()) {
      name = first->str();
      pattern.replace(static_cast<std::size_t>(first->position()), name.size(), placeholder);
      // Capitalised only where it starts a sentence; in a list it is written as named.
      name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    }
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const Group& g) { return g.pattern == pattern; });
    if (group == groups.end()) {
      groups.push_back({pattern, {}});
      group = std::prev(groups.end());
    }
    if (!name.empty() &&
        std::find(group->names.begin(), group->names.end(), name) == group->names.end())
      group->names.push_back(name);
  }
  const std::size_t every = instrument::all_combinations().size();
  std::vector<std::string> lines;
  for (const Group& g : groups) {
    const std::size_t at = g.pattern.find(placeholder);
    if (at == std::string::npos) {
      lines.push_back(g.pattern);
      continue;
    }
    std::string names;
    if (g.names.size() == 1) {
      names = g.names.front();
    } else if (g.names.size() >= every) {
      names = "every range/PGA combination";
    } else {
      names = "each of " + std::to_string(g.names.size()) + " range/PGA combinations (";
      for (std::size_t i = 0; i < g.names.size(); ++i) names += (i ? ", " : "") + g.names[i];
      names += ")";
    }
    lines.push_back(g.pattern.substr(0, at) + with_capital(names, at == 0) +
                    g.pattern.substr(at + 1));
  }
  return lines;
}

}  // namespace quelnor::gui::analyzer
