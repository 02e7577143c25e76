// The analyzer's board opener: the virtual board's controls handed out only for it, the
// feedback resistor fitted as stated, and one-line refusals of what cannot be opened.
#include "board/opened_board.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace quelnor::board {
namespace {

// Only the program folder is set, so the board kind is left at its default; the next test gets
// non-null virtual controls from this request, so that default opens the virtual board.
BoardRequest sim_request() {
  BoardRequest request;
  request.executable_dir = program_dir();
  return request;
}

TEST(OpenedBoard, TheVirtualBoardHandsOutItsControls) {
  BoardRequest request = sim_request();
  // The impedance under test and the feedback resistance given in the request must reach both the
  // virtual board's controls and the access view.
  request.dut = "R47k";
  request.feedback_resistance_ohm = 200e3;
  OpenedBoard board(request);
  VirtualBoardControls* controls = board.virtual_controls();
  ASSERT_NE(controls, nullptr);
  EXPECT_EQ(controls->dut(), "R47k");
  EXPECT_EQ(controls->setting("feedback_ohm"), 200e3);
  EXPECT_EQ(board.access().feedback_resistance_ohm, 200e3);
  EXPECT_EQ(board.description(), "virtual board");

  // Fitting a resistor after opening must change the virtual board's setting and the access view
  // together, so both read 10 kΩ afterwards.
  board.fit_feedback_resistor(10e3);
  EXPECT_EQ(controls->setting("feedback_ohm"), 10e3);
  EXPECT_EQ(board.access().feedback_resistance_ohm, 10e3);
  // Zero, a negative value and +infinity (1.0 / 0.0) are each refused with invalid_argument.
  for (const double bad : {0.0, -1.0, 1.0 / 0.0}) {
    EXPECT_THROW(board.fit_feedback_resistor(bad), std::invalid_argument) << bad;
  }
  // The refused values leave the last accepted 10 kΩ in place.
  EXPECT_EQ(board.access().feedback_resistance_ohm, 10e3);

  // An unknown setting name and a malformed impedance are refused through the controls too, and
  // the refused impedance leaves "R47k" in place.
  EXPECT_THROW(controls->set_setting("clock", 1.0), std::invalid_argument);
  EXPECT_THROW(controls->set_dut("R("), std::invalid_argument);
  EXPECT_EQ(controls->dut(), "R47k");
  // Only checks that a fault set by name and arguments shows up as active afterwards.
  controls->set_fault("drop-request", {"3"});
  EXPECT_FALSE(controls->active_faults().empty());
}

TEST(OpenedBoard, EveryBoardSettingIsReachedByNameAndABadValueLeavesItAsItWas) {
  OpenedBoard board(sim_request());
  VirtualBoardControls& controls = *board.virtual_controls();
  struct Case {
    const char* name;
    double initial;
    double good;
    double bad;
  };
  // Each row gives a setting's value right after opening, a value it accepts and a value it
  // refuses, e.g. feedback_ohm opens at 100 kΩ, takes 47 kΩ and refuses −1.
  const Case cases[] = {
      {"feedback_ohm", 100e3, 47e3, -1.0}, {"dc_level_x1", -410.0, 0.0, -2049.0},
      {"dc_level_x5", -402.0, 300.0, 1e9}, {"dc_drift_per_c", 0.1, -2.0, 5.5},
      {"pga_x5_gain", 4.97, 5.2, 4.4},     {"mclk_external", 16e6, 1e6, 9e3},
  };
  std::vector<std::string> listed;
  // The listed names must come in the table's order, each with help text.
  for (const auto& [name, help] : controls.setting_names()) {
    listed.push_back(name);
    EXPECT_FALSE(help.empty()) << name;
  }
  ASSERT_EQ(listed.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(listed[i], c.name);
    EXPECT_EQ(controls.setting(c.name), c.initial) << c.name;
    controls.set_setting(c.name, c.good);
    EXPECT_EQ(controls.setting(c.name), c.good) << c.name;
    // A refused value must leave the good value just set, not the initial one.
    EXPECT_THROW(controls.set_setting(c.name, c.bad), std::invalid_argument) << c.name;
    EXPECT_EQ(controls.setting(c.name), c.good) << c.name;
  }
  // Reading an unknown name throws, and the message must contain "mclk_external", so a near miss
  // like "mclk" gets the real name.
  try {
    controls.setting("mclk");
    ADD_FAILURE() << "an unknown setting was read";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("mclk_external"), std::string::npos) << e.what();
  }
}

TEST(OpenedBoard, RefusesInOneLineWhatItCannotOpen) {
  struct Case {
    const char* what;
    BoardRequest request;
    const char* message_has;
  };
  BoardRequest bad_dut = sim_request();
  // A value of 105 characters: the message must quote its start and still keep to one line under
  // 200 characters.
  bad_dut.dut = "R10k+" + std::string(100, '(');
  BoardRequest dut_on_usb = sim_request();
  dut_on_usb.board = BoardKind::usb;
  dut_on_usb.dut = "R10k";
  BoardRequest bad_trace = sim_request();
  // A path in a folder that does not exist, so opening the trace file for writing fails.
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
