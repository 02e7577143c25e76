// The analyzer's board opener: the virtual board's controls handed out only for it, the
// feedback resistor fitted as stated, and one-line refusals of what cannot be opened.
#include "board/opened_board.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace quelnor::board {
namespace {

BoardRequest sim_request() {
  BoardRequest request;
  request.executable_dir = program_dir();
  return request;
}

TEST(OpenedBoard, TheVirtualBoardHandsOutItsControls) {
  BoardRequest request = sim_request();
  request.dut = "R47k";
  request.feedback_resistance_ohm = 200e3;
  OpenedBoard board(request);
  VirtualBoardControls* controls = board.virtual_controls();
  ASSERT_NE(controls, nullptr);
  EXPECT_EQ(controls->dut(), "R47k");
  EXPECT_EQ(controls->setting("feedback_ohm"), 200e3);
  EXPECT_EQ(board.access().feedback_resistance_ohm, 200e3);
  EXPECT_EQ(board.description(), "virtual board");

  board.fit_feedback_resistor(10e3);
  EXPECT_EQ(controls->setting("feedback_ohm"), 10e3);
  EXPECT_EQ(board.access().feedback_resistance_ohm, 10e3);
  for (const double bad : {0.0, -1.0, 1.0 / 0.0}) {
    EXPECT_THROW(board.fit_feedback_resistor(bad), std::invalid_argument) << bad;
  }
  EXPECT_EQ(board.access().feedback_resistance_ohm, 10e3);

  EXPECT_THROW(controls->set_setting("clock", 1.0), std::invalid_argument);
  EXPECT_THROW(controls->set_dut("R("), std::invalid_argument);
  EXPECT_EQ(controls->dut(), "R47k");
  controls->set_fault("drop-request", {"3"});
  EXPECT_FALSE(controls->active_faults().empty());
}

TEST(OpenedBoard, RefusesInOneLineWhatItCannotOpen) {
  struct Case {
    const char* what;
    BoardRequest request;
    const char* message_has;
  };
  BoardRequest bad_dut = sim_request();
  bad_dut.dut = "R10k+" + std::string(100, '(');
  BoardRequest dut_on_usb = sim_request();
  dut_on_usb.board = BoardKind::usb;
  dut_on_usb.dut = "R10k";
  BoardRequest bad_trace = sim_request();
  bad_trace.trace_path = "/nonexistent/folder/trace.txt";
  const Case cases[] = {
      {"a malformed impedance under test", bad_dut, "--dut R10k+((((("},
      {"--dut on a real board", dut_on_usb, "--dut is for the virtual board"},
      {"a trace file that cannot be written", bad_trace, "cannot write the register trace"},
  };
  for (const Case& c : cases) {
    try {
      OpenedBoard board(c.request);
      ADD_FAILURE() << c.what << " was opened";
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.message_has), std::string::npos) << c.what << ": " << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
      EXPECT_LT(message.size(), 200u) << message;
    }
  }
}

}  // namespace
}  // namespace quelnor::board
