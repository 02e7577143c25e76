// Every field of the plan-field table exists on the command line and over SCPI (the window's
// widgets are checked by the analyzer window's tests): a field added to the table but
// missing from a front end fails here.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <string>

#include "cli/calibrate_command.h"
#include "cli/measure_command.h"
#include "instrument/plan_fields.h"
#include "remote/command_table.h"

namespace quelnor::cli {
namespace {

bool scpi_has(std::string_view header) {
  for (const remote::CommandSpec& entry : remote::command_table()) {
    if (entry.header == header) return true;
  }
  return false;
}

TEST(FrontEndParity, EveryPlanFieldHasItsOptionAndItsScpiCommandAndQuery) {
  CLI::App app;
  int exit_code = 0;
  add_measure_command(app, exit_code);
  add_calibrate_command(app, exit_code);
  CLI::App* measure = app.get_subcommand("measure");
  CLI::App* calibrate = app.get_subcommand("calibrate");
  for (const instrument::PlanField& field : instrument::plan_fields()) {
    const std::string option(field.cli_option);
    SCOPED_TRACE(std::string(field.name));
    EXPECT_NE(measure->get_option_no_throw(option), nullptr) << "measure " << option;
    EXPECT_FALSE(field.help.empty());
    EXPECT_FALSE(field.widget.empty());
    EXPECT_LE(field.minimum, field.default_value);
    EXPECT_TRUE(field.maximum == 0.0 || field.default_value <= field.maximum);
    ASSERT_TRUE(scpi_has(field.scpi_header)) << field.scpi_header;
    // A setting has its query, except a list that is read back by its own query.
    if (field.name != "segments") {
      EXPECT_TRUE(scpi_has(std::string(field.scpi_header) + "?")) << field.scpi_header;
    }
    // The plan's own fields are those a calibration is taken over, too.
    const bool run_only = field.name == "passes" || field.name == "interval_s";
    if (!run_only && field.name != "range" && field.name != "pga") {
      EXPECT_NE(calibrate->get_option_no_throw(option), nullptr) << "calibrate " << option;
    }
  }
}

}  // namespace
}  // namespace quelnor::cli
