// Calibration files: an exact round trip, and damaged, truncated or foreign files refused
// with the file and the fault named.
#include "instrument/calibration_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace quelnor::instrument {
namespace {

// Each value is picked to test exactness: 27.34375 and 999.99237060546875 are exact binary
// fractions, while 1/3 x 1e5, 5.1234567890123456e-10 and 150.72999999999999 keep their bits only
// if the writer prints every significant digit a double needs.
CalibrationSet sample_set() {
  CalibrationSet set;
  set.feedback_resistance_ohm = 47e3;
  set.settling_cycles = 100;
  set.settling_multiplier = 4;
  set.board = "1-1.4";
  set.taken_at = "2026-12-10T14:00:00Z";
  set.temperature_c = 27.34375;
  CalibrationEntry e;
  e.range = 3;
  e.pga = 5;
  e.clock = ClockSource::internal;
  e.mclk_hz = 16.776e6;
  e.frequency_hz = {999.99237060546875, 1.0 / 3.0 * 1e5};
  // The reference's temperature is NaN, which a JSON number cannot hold, so the round trip shows
  // the writer and reader agree on a way to carry it; the two DFT results match the two
  // frequencies, as the loader demands.
  e.references.push_back(
      {"R100k||C22p", "2026-12-10T13:59:00Z", NAN, 4, {{1.1, -2.2}, {0.1, 1e-300}}, {}});
  // Fields follow the order the round trip compares: frequency, gain factor, system phase, series
  // real and series imaginary ohms; each point's frequency is copied from the entry's list.
  e.points = {{e.frequency_hz[0], 5.1234567890123456e-10, 150.72999999999999, 600.1, -0.3},
              {e.frequency_hz[1], 5.2e-10, -179.99999999, 1e-17, 3.0}};
  set.entries.push_back(e);
  return set;
}

// The same combination again on the board's external clock at 1 MHz, over its own
// frequencies: a set taken on both clocks.
CalibrationSet two_clock_set() {
  // The copy keeps range 3 and pga 5, so the set holds one combination twice, told apart only by
  // clock; the points' frequencies are changed with the entry's list so the two stay in step.
  CalibrationSet set = sample_set();
  CalibrationEntry e = set.entries[0];
  e.clock = ClockSource::external;
  e.mclk_hz = 1e6;
  e.frequency_hz = {100.0, 900.0};
  e.points[0].frequency_hz = 100.0;
  e.points[1].frequency_hz = 900.0;
  set.entries.push_back(e);
  return set;
}

// Every comparison is EXPECT_EQ on doubles, so the test fails on any loss in the last bit, not
// only on a visible change.
TEST(CalibrationFile, RoundTripKeepsEveryValueExactly) {
  const CalibrationSet a = sample_set();
  // The second argument is only the name put before error messages; the text is parsed from
  // memory.
  const CalibrationSet b = calibration_from_json(calibration_to_json(a), "mem");
  EXPECT_EQ(b.feedback_resistance_ohm, a.feedback_resistance_ohm);
  EXPECT_EQ(b.settling_cycles, 100);
  EXPECT_EQ(b.settling_multiplier, 4);
  EXPECT_EQ(b.board, a.board);
  EXPECT_EQ(b.taken_at, a.taken_at);
  EXPECT_EQ(b.temperature_c, a.temperature_c);
  ASSERT_EQ(b.entries.size(), 1u);
  const CalibrationEntry& e = b.entries[0];
  EXPECT_EQ(e.range, 3);
  EXPECT_EQ(e.pga, 5);
  EXPECT_EQ(e.clock, a.entries[0].clock);
  EXPECT_EQ(e.mclk_hz, a.entries[0].mclk_hz);
  EXPECT_EQ(e.frequency_hz, a.entries[0].frequency_hz);
  ASSERT_EQ(e.references.size(), 1u);
  EXPECT_EQ(e.references[0].reference, "R100k||C22p");
  EXPECT_TRUE(std::isnan(e.references[0].temperature_c));
  EXPECT_EQ(e.references[0].average, 4);
  EXPECT_EQ(e.references[0].dft, a.entries[0].references[0].dft);
  for (std::size_t k = 0; k < 2; ++k) {
    const CalibrationPoint& p = e.points[k];
    const CalibrationPoint& q = a.entries[0].points[k];
    EXPECT_EQ(p.frequency_hz, q.frequency_hz);
    EXPECT_EQ(p.gain_factor, q.gain_factor);
    EXPECT_EQ(p.system_phase_deg, q.system_phase_deg);
    EXPECT_EQ(p.series_real_ohm, q.series_real_ohm);
    EXPECT_EQ(p.series_imag_ohm, q.series_imag_ohm);
  }
}

// Writing, reading and writing again must give the identical text, which also covers fields this
// test does not compare one by one.
TEST(CalibrationFile, OpenSweepsDcLevelsAndSolveResultsRoundTripToTheSameText) {
  CalibrationSet a = sample_set();
  a.entries[0].series_determined = true;
  a.entries[0].fit_residual = {1.25e-4, 0.0};
  // The open sweep reuses the entry's two frequencies, so its two DFT results give one per
  // frequency.
  OpenSweep open{2, 1, ClockSource::internal, 16.776e6, a.entries[0].frequency_hz, {}};
  open.sweep = {"open", "2026-12-10T13:58:00Z", 27.5, 1, {{-7.25, 3.5}, {0.125, -1e-3}}, {}};
  a.open_sweeps.push_back(open);
  // Each DC level is pga, counts, uncertainty and temperature; the second has a NaN temperature,
  // checked below.
  a.dc_levels = {{1, -410.123456789, 0.0312, 27.5}, {5, -402.5, 1.5, NAN}};
  const std::string text = calibration_to_json(a);
  const CalibrationSet b = calibration_from_json(text, "mem");
  EXPECT_EQ(calibration_to_json(b), text);
  ASSERT_EQ(b.open_sweeps.size(), 1u);
  EXPECT_EQ(b.open_sweeps[0].range, 2);
  EXPECT_EQ(b.open_sweeps[0].clock, ClockSource::internal);
  EXPECT_EQ(b.open_sweeps[0].sweep.dft, open.sweep.dft);
  ASSERT_NE(b.dc_level(1), nullptr);
  EXPECT_EQ(b.dc_level(1)->counts, -410.123456789);
  EXPECT_TRUE(std::isnan(b.dc_level(5)->temperature_c));
  EXPECT_TRUE(b.entries[0].series_determined);
  EXPECT_EQ(b.entries[0].fit_residual, a.entries[0].fit_residual);
}

// A reference unusable at some frequencies keeps the list, and only such a set is written as
// version 3: a program that reads version 2 must refuse it rather than use those results.
TEST(CalibrationFile, UnusableFrequenciesRoundTripAndOnlyThenRaiseTheVersion) {
  using nlohmann::json;
  CalibrationSet a = sample_set();
  // With no unusable list the writer stays at schema 2; one listed index raises it to 3.
  EXPECT_EQ(json::parse(calibration_to_json(a))["schema_version"], 2);
  a.entries[0].references[0].unusable = {0};
  const std::string text = calibration_to_json(a);
  EXPECT_EQ(json::parse(text)["schema_version"], 3);
  const CalibrationSet b = calibration_from_json(text, "mem");
  EXPECT_EQ(b.entries[0].references[0].unusable, std::vector<std::size_t>{0});
  // Index 0 is listed and index 1 is not, so usable gives false, then true.
  EXPECT_FALSE(b.entries[0].references[0].usable(0));
  EXPECT_TRUE(b.entries[0].references[0].usable(1));
}

// The two entries share range 3 and pga 5, which the loader accepts because their clocks differ;
// find needs all three keys, so pga 4 finds nothing.
TEST(CalibrationFile, EntriesKeepTheirClockAndOldFilesTakeTheDocumentsClock) {
  using nlohmann::json;
  const CalibrationSet a = two_clock_set();
  const CalibrationSet b = calibration_from_json(calibration_to_json(a), "mem");
  ASSERT_EQ(b.entries.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(b.entries[i].clock, a.entries[i].clock) << i;
    EXPECT_EQ(b.entries[i].mclk_hz, a.entries[i].mclk_hz) << i;
    EXPECT_EQ(b.entries[i].frequency_hz, a.entries[i].frequency_hz) << i;
  }
  EXPECT_NE(b.find(3, 5, ClockSource::internal), nullptr);
  EXPECT_NE(b.find(3, 5, ClockSource::external), nullptr);
  EXPECT_EQ(b.find(3, 4, ClockSource::external), nullptr);

  // A file written when a set had one clock names it once, at the top.
  json old = json::parse(calibration_to_json(sample_set()));
  // The document gets a single clock and master clock while the entry loses its own; the loader
  // must then give the entry the document's values.
  old["clock"] = "external";
  old["mclk_hz"] = 2e6;
  old["entries"][0].erase("clock");
  old["entries"][0].erase("mclk_hz");
  const CalibrationSet loaded = calibration_from_json(old.dump(), "old.json");
  ASSERT_EQ(loaded.entries.size(), 1u);
  EXPECT_EQ(loaded.entries[0].clock, ClockSource::external);
  EXPECT_EQ(loaded.entries[0].mclk_hz, 2e6);
}

// Every case must throw CalibrationFileError, whose message starts with the name passed in and
// holds the expected fragment somewhere, so fragments may leave out the path before a field.
TEST(CalibrationFile, DamagedOrForeignDocumentsAreRefusedNamingTheFault) {
  using nlohmann::json;
  const std::string good = calibration_to_json(sample_set());
  const auto edited = [&](const std::function<void(json&)>& edit) {
    json j = json::parse(good);
    edit(j);
    return j.dump();
  };
  struct Case {
    std::string text;
    const char* expected;
  };
  // The huge negative exponent overflows a double and is reported as unparsable JSON, while
  // UINT64_MAX parses but does not fit the average's type; schema versions 0 and 4 are both
  // outside what the reader takes.
  const Case cases[] = {
      {"", "not a JSON document"},
      {good.substr(0, good.size() / 2), "not a JSON document"},
      {R"({"format": "quelnor-eval calibration", "mclk_hz": -80201e308})", "not a JSON document"},
      {edited([](json& j) { j["entries"][0]["references"][0]["average"] = UINT64_MAX; }),
       "entries[0].references[0].average: is out of range"},
      {"{\"name\": \"something else\"}", "not a quelnor-eval calibration file"},
      {"[1, 2]", "not a quelnor-eval calibration file"},
      {edited([](json& j) { j["schema_version"] = 4; }),
       "schema version 4 is not one this program reads"},
      {edited([](json& j) { j["entries"][0]["references"][0]["unusable"] = {2}; }),
       "references[0].unusable[0]: is not a frequency's index above the one before"},
      {edited([](json& j) {
         // Unusable indices must rise strictly, so a repeated 1 is refused at its second place.
         j["entries"][0]["references"][0]["unusable"] = {1, 1};
       }),
       "references[0].unusable[1]: is not a frequency's index above the one before"},
      {edited([](json& j) { j["entries"][0]["references"][0]["unusable"] = {-1}; }),
       "references[0].unusable[0]: is not a frequency's index above the one before"},
      {edited([](json& j) {
         // Both indices are valid, but with two frequencies they leave the reference no usable
         // result.
         j["entries"][0]["references"][0]["unusable"] = {0, 1};
       }),
       "references[0].unusable: leaves no result"},
      {edited([](json& j) { j["schema_version"] = 0; }),
       "schema version 0 is not one this program reads"},
      {edited([](json& j) {
         // Only gains 1 and 5 exist, so a DC level at pga 2 is refused.
         j["dc_levels"] = {{{"pga", 2}}};
       }),
       "dc_levels[0].pga: must be 1 or 5"},
      {edited([](json& j) {
         // The open sweep gives a range and nothing else, and the error names its pga as missing.
         j["open_sweeps"] = {{{"range", 1}}};
       }),
       "open_sweeps[0].pga: is missing"},
      {edited([](json& j) { j["entries"][0]["points"][0]["fit_residual"] = -1; }),
       "fit_residual: must be 0 or more"},
      {edited([](json& j) { j.erase("mclk_hz"); }), "document.mclk_hz: is missing"},
      {edited([](json& j) { j["clock"] = "sundial"; }), "clock: must be external or internal"},
      {edited([](json& j) { j["entries"][0]["points"][1].erase("gain_factor"); }),
       "entries[0].points[1].gain_factor: is missing"},
      {edited([](json& j) { j["entries"][0]["points"][0]["gain_factor"] = -1; }),
       "entries[0].points[0].gain_factor: must be above 0"},
      {edited([](json& j) { j["entries"][0]["points"][0]["system_phase_deg"] = "150"; }),
       "system_phase_deg: is not a number"},
      {edited([](json& j) { j["entries"][0]["range"] = 7; }), "entries[0].range: must be 1 to 4"},
      {edited([](json& j) { j["entries"][0]["frequency_hz"][1] = 10.0; }),
       "frequency_hz[1]: is not above the one before"},
      {edited([](json& j) { j["entries"][0]["references"][0]["dft_real"].erase(0); }),
       "has not one result per frequency"},
      {edited([](json& j) { j["entries"][0]["points"].erase(0); }),
       "has not one point per frequency"},
      {edited([](json& j) { j["entries"].push_back(j["entries"][0]); }),
       "entries[1]: repeats range 3 pga 5"},
      {edited([](json& j) { j["entries"][0]["clock"] = "sundial"; }),
       "entries[0].clock: must be external or internal"},
      {edited([](json& j) { j["entries"][0]["mclk_hz"] = 0; }),
       "entries[0].mclk_hz: must be above 0"},
  };
  // A case that parses without throwing is reported with its expected text; any other exception
  // type ends the test.
  for (const Case& c : cases) {
    try {
      calibration_from_json(c.text, "cal.json");
      ADD_FAILURE() << "accepted: " << c.expected;
    } catch (const CalibrationFileError& e) {
      const std::string what = e.what();
      // rfind from position 0 returns 0 only when the message begins with the given name and
      // colon.
      EXPECT_EQ(what.rfind("cal.json: ", 0), 0u) << what;
      EXPECT_NE(what.find(c.expected), std::string::npos) << what;
    }
  }
}

// The directory name carries the process id, so runs at the same time on one machine do not share
// files.
TEST(CalibrationFile, SavedFileLoadsAndMissingOrUnwritablePathsAreNamed) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("quelnor_calfile_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "cal.json").string();
  save_calibration(sample_set(), path);
  // After a successful save no file with the ".part" suffix is left beside the target.
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));
  EXPECT_EQ(load_calibration(path).entries.size(), 1u);
  // The inner catch checks the message and rethrows, so EXPECT_THROW still sees the exception's
  // type.
  EXPECT_THROW(
      {
        try {
          load_calibration((dir / "none.json").string());
        } catch (const CalibrationFileError& e) {
          EXPECT_NE(std::string(e.what()).find("none.json: no such file"), std::string::npos);
          throw;
        }
      },
      CalibrationFileError);
  // The parent directories do not exist and the save must throw rather than create them.
  EXPECT_THROW(save_calibration(sample_set(), (dir / "no" / "such" / "dir.json").string()),
               CalibrationFileError);
  // A truncated file on disk keeps its name in the error.
  std::ofstream(path, std::ios::trunc) << "{\"format\": \"quelnor-eval calibration\", \"schema";
  try {
    load_calibration(path);
    ADD_FAILURE() << "truncated file accepted";
  } catch (const CalibrationFileError& e) {
    EXPECT_NE(std::string(e.what()).find(path + ": not a JSON document"), std::string::npos);
  }
  // Removal happens only if nothing above threw out of the test body.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quelnor::instrument
