// Recursive-descent parser of circuit expressions. Elements and their values come from the
// element table; numbers from the one reader of util/si_number.h.
#include "circuit/circuit_parser.h"

#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "util/si_number.h"

namespace quelnor::circuit {
namespace {

using Node = CircuitExpression::Node;

bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

class Parser {
 public:
  explicit Parser(const std::string& text) : text_(text) {}

  ParsedCircuit parse_all() {
    if (text_.size() > max_text_length) {
      pos_ = max_text_length;
      fail("expected at most " + std::to_string(max_text_length) + " characters");
    }
    Node root = parse_series();
    skip_blanks();
    if (pos_ < text_.size()) {
      fail(text_[pos_] == ')' ? "expected '+', '||' or the end, not ')'"
                              : "expected '+', '||' or the end");
    }
    return {std::move(root), std::move(parameters_), std::move(named_values_)};
  }

 private:
  Node parse_series() {
    Node first = parse_parallel();
    skip_blanks();
    if (pos_ >= text_.size() || text_[pos_] != '+') return first;
    Node chain;
    chain.kind = Node::Kind::series;
    chain.branches.push_back(std::move(first));
    while (pos_ < text_.size() && text_[pos_] == '+') {
      ++pos_;
      chain.branches.push_back(parse_parallel());
      skip_blanks();
    }
    span_branches(chain);
    return chain;
  }

  Node parse_parallel() {
    Node first = parse_primary();
    if (!at_parallel_operator()) return first;
    Node chain;
    chain.kind = Node::Kind::parallel;
    chain.branches.push_back(std::move(first));
    while (at_parallel_operator()) {
      pos_ += 2;
      chain.branches.push_back(parse_primary());
    }
    span_branches(chain);
    return chain;
  }

  static void span_branches(Node& chain) {
    chain.first_parameter = chain.branches.front().first_parameter;
    chain.end_parameter = chain.branches.back().end_parameter;
  }

  bool at_parallel_operator() {
    skip_blanks();
    if (pos_ >= text_.size() || text_[pos_] != '|') return false;
    if (pos_ + 1 >= text_.size() || text_[pos_ + 1] != '|') {
      ++pos_;
      fail("expected '||' (a single '|' is not an operator)");
    }
    return true;
  }

  Node parse_primary() {
    skip_blanks();
    if (pos_ >= text_.size()) fail(expected_element());
    if (text_[pos_] == '(') {
      if (++depth_ > max_nesting_depth) {
        fail("expected at most " + std::to_string(max_nesting_depth) + " nested parentheses");
      }
      ++pos_;
      Node inner = parse_series();
      skip_blanks();
      if (pos_ >= text_.size() || text_[pos_] != ')') fail("expected ')'");
      ++pos_;
      --depth_;
      return inner;
    }
    Node node;
    node.element = element_at(std::string_view(text_).substr(pos_));
    if (node.element == nullptr) fail(expected_element());
    const std::size_t letter = pos_;
    pos_ += node.element->letter.size();
    node.first_parameter = static_cast<int>(parameters_.size());
    // An element without values (open) has nothing to name or read.
    if (node.element->parameters.empty()) {
      // Nothing to read.
    } else if (auto name = parameter_name(letter)) {
      add_parameters(node, *name, letter);
    } else {
      read_values(node, false);
    }
    node.end_parameter = static_cast<int>(parameters_.size());
    return node;
  }

  // "R1=" names a parameter: the letter, name characters, blanks, '='. Anything else is a
  // fixed value and leaves the position where it was.
  std::optional<std::string> parameter_name(std::size_t letter) {
    std::size_t end = pos_;
    while (end < text_.size() && is_name_char(text_[end])) ++end;
    std::size_t after = end;
    while (after < text_.size() && (text_[after] == ' ' || text_[after] == '\t')) ++after;
    if (after >= text_.size() || text_[after] != '=') return std::nullopt;
    std::string name = text_.substr(letter, end - letter);
    pos_ = after + 1;
    return name;
  }

  // One parameter per value of the element, named NAME plus the value's suffix ("Q1",
  // "Q1_n"); none of those names may be in use already.
  void add_parameters(Node& node, const std::string& name, std::size_t letter) {
    std::vector<std::string> names;
    for (const ElementParameter& p : node.element->parameters) {
      names.push_back(name + std::string(p.name_suffix));
    }
    for (const Parameter& known : parameters_) {
      for (const std::string& n : names) {
        if (known.name == n) {
          pos_ = letter;
          fail("expected a name not used before, not '" + known.name + "' again");
        }
      }
    }
    node.parameter = static_cast<int>(parameters_.size());
    skip_blanks();
    CircuitExpression::NamedValues named{
        pos_, 0, node.parameter, static_cast<int>(names.size()), {}};
    const std::vector<ReadValue> read = read_values(node, true);
    named.end = pos_;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const ElementParameter& p = node.element->parameters[i];
      const ReadValue& r = read[i];
      named.bounds.push_back(text_.substr(r.end, r.bounds_end - r.end));
      parameters_.push_back({names[i], std::string(p.unit), r.start, p.is_exponent, r.lower,
                             r.upper, r.bounds_typed});
    }
    named_values_.push_back(std::move(named));
  }

  // One value as read: its number (none for "?"), its bounds and where the number stands.
  struct ReadValue {
    std::optional<double> start;
    double lower = 0.0;
    double upper = std::numeric_limits<double>::infinity();
    bool bounds_typed = false;
    std::size_t begin = 0;
    std::size_t end = 0;         // of the number or '?'
    std::size_t bounds_end = 0;  // of its bounds, the same as end without
  };

  // The element's value ("1k"), or its values in parentheses ("(10u, 0.9)"). A value of a
  // "?" is NaN in node.values.
  std::vector<ReadValue> read_values(Node& node, bool to_fit) {
    const Element& e = *node.element;
    std::vector<ReadValue> read;
    if (e.parameters.size() == 1) {
      read.push_back(read_value(e, 0, to_fit));
    } else {
      skip_blanks();
      if (pos_ >= text_.size() || text_[pos_] != '(') {
        std::string symbols;
        for (std::size_t i = 0; i < e.parameters.size(); ++i) {
          symbols += (i == 0 ? "" : " and ") + std::string(e.parameters[i].symbol);
        }
        fail("expected '(' and the " + the_elements(e) + symbols);
      }
      ++pos_;
      for (std::size_t i = 0; i < e.parameters.size(); ++i) {
        if (i > 0) {
          skip_blanks();
          if (pos_ >= text_.size() || text_[pos_] != ',') {
            fail("expected ',' and the " + the_elements(e) + std::string(e.parameters[i].symbol));
          }
          ++pos_;
        }
        read.push_back(read_value(e, i, to_fit));
      }
      skip_blanks();
      if (pos_ >= text_.size() || text_[pos_] != ')') {
        fail("expected ')' after the " + the_elements(e) + std::string(e.parameters.back().symbol));
      }
      ++pos_;
    }
    for (const ReadValue& r : read) {
      node.values.push_back(r.start.value_or(std::numeric_limits<double>::quiet_NaN()));
    }
    return read;
  }

  static std::string the_elements(const Element& e) { return std::string(e.short_name) + "'s "; }

  // A value of the element: a number with an SI prefix (none on an exponent); an exponent
  // in (0, 1], a parameter to fit above 0. A parameter to fit may be "?" (no start) and
  // may be followed by its bounds "[lower,upper]".
  ReadValue read_value(const Element& e, std::size_t index, bool to_fit) {
    const ElementParameter& p = e.parameters[index];
    skip_blanks();
    ReadValue r;
    r.begin = pos_;
    if (p.is_exponent) r.upper = 1.0;
    if (pos_ < text_.size() && text_[pos_] == '?') {
      if (!to_fit) {
        std::string unknowns;
        for (std::size_t i = 0; i < e.parameters.size(); ++i) unknowns += i == 0 ? "?" : ",?";
        if (e.parameters.size() > 1) unknowns = "(" + unknowns + ")";
        fail("expected a value after '" + std::string(e.letter) +
             "' ('?' is for a named parameter to fit, e.g. " + std::string(e.letter) +
             "1=" + unknowns + ")");
      }
      ++pos_;
    } else {
      r.start = read_number(e, p, "a value after '" + std::string(e.letter) + "'");
      if (!p.is_exponent && to_fit && !(*r.start > 0.0)) {
        fail("expected a start value above 0 for a parameter to fit");
      }
    }
    r.end = pos_;
    skip_blanks();
    if (pos_ < text_.size() && text_[pos_] == '[') {
      if (!to_fit) fail("expected bounds only on a named parameter to fit, e.g. R1=1k[10,1M]");
      read_bounds(e, p, r);
    } else {
      pos_ = r.end;  // blanks after a value belong to what follows
    }
    r.bounds_end = pos_;
    return r;
  }

  // "[lower,upper]" after a value: lower below upper, at 0 or above; an exponent's within
  // 0 to 1; the start, if any, between them.
  void read_bounds(const Element& e, const ElementParameter& p, ReadValue& r) {
    ++pos_;  // '['
    skip_blanks();
    const std::size_t lower_at = pos_;
    r.lower = read_number(e, p, "the lower bound", true);
    skip_blanks();
    if (pos_ >= text_.size() || text_[pos_] != ',') fail("expected ',' and the upper bound");
    ++pos_;
    skip_blanks();
    const std::size_t upper_at = pos_;
    r.upper = read_number(e, p, "the upper bound", true);
    skip_blanks();
    if (pos_ >= text_.size() || text_[pos_] != ']') fail("expected ']' after the upper bound");
    const std::size_t close = pos_;
    if (p.is_exponent && r.upper > 1.0) {
      pos_ = upper_at;
      fail("expected an upper bound of the " + the_elements(e) + std::string(p.symbol) +
           " at most 1");
    }
    if (!(r.lower < r.upper)) {
      pos_ = lower_at;
      fail("expected a lower bound below the upper one");
    }
    if (r.start && !(*r.start >= r.lower && *r.start <= r.upper)) {
      pos_ = r.begin;
      fail("expected a start value within the bounds");
    }
    pos_ = close + 1;
    r.bounds_typed = true;
  }

  // A number through the one reader: with an SI prefix unless an exponent; an exponent
  // from above 0 to 1, a bound of one from 0 to 1.
  double read_number(const Element& e, const ElementParameter& p, const std::string& what,
                     bool is_bound = false) {
    const std::size_t start = pos_;
    const util::SiNumber n =
        util::read_si_number(std::string_view(text_).substr(pos_),
                             {.sign = false, .prefix = !p.is_exponent, .digit_after_point = true});
    switch (n.error) {
      case util::SiError::none:
        break;
      case util::SiError::no_digits:
        fail("expected " + what);
      case util::SiError::no_fraction_digits:
        pos_ = start + n.error_at;
        fail("expected a digit after '.'");
      case util::SiError::too_large:
        fail("expected a value small enough to compute with");
      case util::SiError::too_small:
        fail("expected 0 or a value large enough to compute with");
    }
    pos_ += n.length;
    if (p.is_exponent && !is_bound && !(n.value > 0.0 && n.value <= 1.0)) {
      pos_ = start;
      fail("expected the " + the_elements(e) + std::string(p.symbol) + " from above 0 to 1");
    }
    return n.value;
  }

  void skip_blanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }

  static std::string expected_element() {
    return "expected an element (" + element_letters() + ") or '('";
  }

  [[noreturn]] void fail(const std::string& expected) const {
    throw std::invalid_argument("at position " + std::to_string(pos_ + 1) + ": " + expected);
  }

  const std::string& text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  std::vector<Parameter> parameters_;
  std::vector<CircuitExpression::NamedValues> named_values_;
};

}  // namespace

ParsedCircuit parse_circuit(const std::string& text) {
  return Parser(text).parse_all();
}

}  // namespace quelnor::circuit
