// The --board option every mode reads: the forms it takes and the one-line refusals.
#include "board/board_request.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quelnor::board {
namespace {

// One accepted --board text, whether it selects the USB board, and the port path it should give.
struct Accepted {
  const char* text;
  bool usb;
  const char* port_path;
};

class BoardOptionAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(BoardOptionAccepts, ReadsTheBoardAndWritesTheSameText) {
  const BoardRequest request = parse_board_option(GetParam().text);
  EXPECT_EQ(request.board == BoardKind::usb, GetParam().usb);
  EXPECT_EQ(request.usb_port_path, GetParam().port_path);
  // Every accepted form is written back as the same text.
  EXPECT_EQ(board_option_text(request), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, BoardOptionAccepts,
                         ::testing::Values(Accepted{"sim", false, ""}, Accepted{"usb", true, ""},
                                           Accepted{"usb:1-4", true, "1-4"},
                                           Accepted{"usb:3-1.2.7", true, "3-1.2.7"}));

class BoardOptionRefuses : public ::testing::TestWithParam<const char*> {};

// Every refusal must throw std::invalid_argument with a single-line message containing the refused
// text.
TEST_P(BoardOptionRefuses, WithOneLineNamingTheText) {
  try {
    parse_board_option(GetParam());
    FAIL() << GetParam() << " was accepted";
  } catch (const std::invalid_argument& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(GetParam()), std::string::npos) << what;
    EXPECT_EQ(what.find('\n'), std::string::npos) << what;
  }
}

// Refused: empty or wrong-case text, an unknown board, a port path that is empty, incomplete,
// non-numeric or out of range, a space instead of a colon, and a longer dotted chain.
INSTANTIATE_TEST_SUITE_P(Table, BoardOptionRefuses,
                         ::testing::Values("", "SIM", "pci", "usb:", "usb:1", "usb:1-", "usb:1-4.",
                                           "usb:a-b", "usb:1-300", "usb 1-4",
                                           "usb:1-1.1.1.1.1.1.1.1"));

// The two-argument form updates an existing request. A refused text leaves it as it was. An
// accepted one replaces the board and the port path but keeps trace_path.
TEST(BoardRequest, ARefusedOptionLeavesTheRequestAsItWas) {
  BoardRequest request = parse_board_option("usb:2-1.3");
  request.trace_path = "t.txt";
  EXPECT_THROW(parse_board_option("usb:x", request), std::invalid_argument);
  EXPECT_EQ(request.usb_port_path, "2-1.3");
  parse_board_option("sim", request);
  EXPECT_EQ(request.board, BoardKind::sim);
  EXPECT_EQ(request.usb_port_path, "");
  EXPECT_EQ(request.trace_path, "t.txt");
}

}  // namespace
}  // namespace quelnor::board
