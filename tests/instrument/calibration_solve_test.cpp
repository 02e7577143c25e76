// Solving a whole calibration set: the series resistance shared by the two gains of a range
// through the measured PGA ratio, and the DC level fitted from open-circuit sweeps and
// removed from every result.
#include "instrument/calibration_solve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "instrument/calibration_file.h"
#include "instrument/dc_level.h"
#include "instrument/dft_kernel.h"
#include "instrument/reference_impedance.h"
#include "instrument/signal_window.h"

namespace quelnor::instrument {
namespace {

using cd = std::complex<double>;
constexpr double mclk_hz = 16e6;

// A chain as the board's: a scale per range and gain (the x5 gain 4.97 and slightly late),
// a series resistance per range, and a DC level per gain riding on every sample.
struct Chain {
  double dc_x1 = -410.0;
  double dc_x5 = -402.0;

  static cd scale(int range, int pga, double hz) {
    const double amplitude[] = {0.0, 2.0, 1.0, 0.4, 0.2};
    const cd gain = pga == 1 ? cd(1.0) : std::polar(4.97, -0.002);
    return 1.5e9 * amplitude[range] * gain * std::polar(1.0, -2.6 - hz * 1e-6);
  }
  static cd series(int range) {
    const double ohm[] = {0.0, 200.0, 2400.0, 1000.0, 600.0};
    return {ohm[range], -15.0};
  }
  cd dft(const std::string& circuit, int range, int pga, double hz) const {
    const double omega = radians_per_sample(hz, mclk_hz);
    const cd z = circuit_impedance(circuit, hz);
    cd wanted = 0.0;
    if (std::isfinite(std::abs(z))) wanted = std::conj(scale(range, pga, hz) / (z + series(range)));
    const double dc = (pga == 1 ? dc_x1 : dc_x5) * dc_words_per_count;
    return wanted + std::conj(wanted) * dft_kernel(2.0 * omega) / 1024.0 + dc * dft_kernel(omega);
  }
};

const std::vector<double> frequencies = {500, 700, 1000, 3000, 10e3};

CalibrationEntry& entry(CalibrationSet& set, int range, int pga) {
  if (CalibrationEntry* e = set.find(range, pga, ClockSource::external)) return *e;
  CalibrationEntry e;
  e.range = range;
  e.pga = pga;
  e.mclk_hz = mclk_hz;
  e.frequency_hz = frequencies;
  set.entries.push_back(e);
  return set.entries.back();
}

void add(CalibrationSet& set, const Chain& chain, const std::string& ref, int range, int pga) {
  ReferenceSweep s;
  s.reference = ref;
  for (const double hz : frequencies) s.dft.push_back(chain.dft(ref, range, pga, hz));
  if (is_open_circuit(ref)) {
    set.open_sweeps.push_back({range, pga, ClockSource::external, mclk_hz, frequencies, s});
  } else {
    entry(set, range, pga).references.push_back(s);
  }
}

// The relative error of a circuit read through the set's entry, with the DC level the set
// knows (0 where it has none).
double worst_error(const CalibrationSet& set, const Chain& chain, const std::string& dut, int range,
                   int pga) {
  const CalibrationEntry* e = set.find(range, pga, ClockSource::external);
  const double dc = set.dc_level(pga) != nullptr ? set.dc_level(pga)->counts : 0.0;
  double worst = 0.0;
  for (const double hz : frequencies) {
    const cd wanted = wanted_term(chain.dft(dut, range, pga, hz), radians_per_sample(hz, mclk_hz),
                                  dc * dc_words_per_count);
    const cd z = corrected_impedance(wanted, correction_at(*e, hz));
    worst = std::max(worst, std::abs(z / circuit_impedance(dut, hz) - 1.0));
  }
  return worst;
}

// Range 1 x1 with the open circuit and two references, solved.
CalibrationSet solved_range_one(const Chain& chain) {
  CalibrationSet set;
  add(set, chain, "open", 1, 1);
  add(set, chain, "R100k", 1, 1);
  add(set, chain, "R1M", 1, 1);
  solve_calibration(set);
  return set;
}

TEST(CalibrationSolve, OneReferencePerGainDeterminesARangeThroughTheMeasuredPgaRatio) {
  const Chain chain;
  CalibrationSet set;
  add(set, chain, "open", 1, 1);
  add(set, chain, "open", 1, 5);
  // Range 1 sees R1M at both gains, which measures the ratio; range 2 has one reference at
  // each gain, of different values.
  add(set, chain, "R100k", 1, 1);
  add(set, chain, "R1M", 1, 1);
  add(set, chain, "R1M", 1, 5);
  add(set, chain, "R100k", 2, 1);
  add(set, chain, "R1M", 2, 5);
  solve_calibration(set);
  for (const auto& [range, pga] : {std::pair{2, 1}, std::pair{2, 5}, std::pair{1, 5}}) {
    const CalibrationEntry& e = *set.find(range, pga, ClockSource::external);
    EXPECT_TRUE(e.series_determined) << range << " " << pga;
    EXPECT_FALSE(correction_at(e, 1e3).single_reference);
    EXPECT_NEAR(e.points[2].series_real_ohm, Chain::series(range).real(), 1e-3);
    for (const char* dut : {"R47k", "R470k||C10p", "R2.2M"})
      EXPECT_LT(worst_error(set, chain, dut, range, pga), 1e-7) << dut << " range " << range;
  }
}

TEST(CalibrationSolve, WithoutAReferenceSeenAtBothGainsEachEntryStandsAlone) {
  const Chain chain;
  CalibrationSet set;
  add(set, chain, "R100k", 2, 1);
  add(set, chain, "R1M", 2, 5);
  solve_calibration(set);
  for (const CalibrationEntry& e : set.entries) {
    EXPECT_FALSE(e.series_determined);
    EXPECT_TRUE(correction_at(e, 1e3).single_reference);
    EXPECT_EQ(e.points[0].series_real_ohm, 0.0);
  }
}

TEST(CalibrationSolve, TheOpenCircuitMeasuresTheDcLevelPerGainAndTheSolveRemovesIt) {
  const Chain chain;
  CalibrationSet with_open, without;
  for (CalibrationSet* set : {&with_open, &without}) {
    add(*set, chain, "R100k", 1, 1);
    add(*set, chain, "R1M", 1, 1);
  }
  add(with_open, chain, "open", 1, 1);
  add(with_open, chain, "open", 3, 5);
  solve_calibration(with_open);
  solve_calibration(without);
  ASSERT_EQ(with_open.dc_levels.size(), 2u);
  EXPECT_NEAR(with_open.dc_level(1)->counts, -410.0, 1e-6);
  EXPECT_NEAR(with_open.dc_level(5)->counts, -402.0, 1e-6);
  // Noise-free results: only the rounding floor of the words is left.
  EXPECT_LT(with_open.dc_level(1)->uncertainty_counts, 0.05);
  EXPECT_EQ(without.dc_level(1), nullptr);
  // Half a cycle to ten: with the level known every reading is exact; without it a 470 kOhm
  // part reads percents off at the lowest frequency.
  EXPECT_LT(worst_error(with_open, chain, "R470k", 1, 1), 1e-7);
  EXPECT_GT(worst_error(without, chain, "R470k", 1, 1), 0.01);
}

TEST(CalibrationSolve, AnOpenSweepWithAPartConnectedLeavesASignalTheLevelDoesNotExplain) {
  const Chain chain;
  CalibrationSet set;
  add(set, chain, "open", 1, 1);
  const std::vector<DcLevel> level = fit_dc_levels(set.open_sweeps);
  EXPECT_LT(open_residual(set.open_sweeps[0], level[0].counts).fraction, 1e-9);
  OpenSweep connected = set.open_sweeps[0];
  for (std::size_t k = 0; k < frequencies.size(); ++k)
    connected.sweep.dft[k] = chain.dft("R10M", 1, 1, frequencies[k]);
  const OpenResidual worst = open_residual(connected, level[0].counts);
  EXPECT_GT(worst.fraction, 0.005);
}

TEST(CalibrationSolve, AVersionOneFileIsSolvedAgainWithTheDcLevelUnknown) {
  const Chain chain;
  const CalibrationSet set = solved_range_one(chain);
  // What the program wrote before open circuits: schema 1, no open sweeps, no DC levels and
  // no solve results beside the points (those it wrote were solved with the level at 0).
  nlohmann::json v1 = nlohmann::json::parse(calibration_to_json(set));
  v1["schema_version"] = 1;
  v1.erase("open_sweeps");
  v1.erase("dc_levels");
  for (auto& e : v1["entries"]) {
    e.erase("series_determined");
    for (auto& p : e["points"]) p.erase("fit_residual");
  }
  const CalibrationSet loaded = calibration_from_json(v1.dump(), "v1.json");
  EXPECT_TRUE(loaded.dc_levels.empty());
  EXPECT_FALSE(dc_estimate(&loaded, 1, 25.0).measured);
  ASSERT_EQ(loaded.entries.size(), 1u);
  EXPECT_TRUE(loaded.entries[0].series_determined);
  // Solved again, without the level: a part between the references is read as an old
  // program read it, off at the lowest frequency, and right where the window holds many
  // cycles.
  EXPECT_GT(worst_error(loaded, chain, "R470k", 1, 1), 0.01);
  EXPECT_LT(worst_error(set, chain, "R470k", 1, 1), 1e-7);
}

// Range 2 as a newcomer calibrates it: R100k at x1 and R1M at x5, each read once, the 1 MOhm
// reading 0.3 % off at every frequency in a different direction (its noise). Solved at each
// frequency alone, the series resistance takes that noise over a tenfold lever (hundreds of
// ohms) and a 47 kOhm part reads up to 0.38 % off; one series resistance through every frequency
// averages it down, and the residual each frequency leaves says the references disagree.
TEST(CalibrationSolve, TheSeriesResistanceThroughAllFrequenciesAveragesAWeakReferencesNoise) {
  Chain chain;  // no DC level, so that the references' noise is all that is wrong
  chain.dc_x1 = chain.dc_x5 = 0.0;
  std::vector<double> hz;
  for (int k = 0; k < 24; ++k) hz.push_back(1e3 * std::pow(100.0, k / 23.0));
  CalibrationSet set;
  add(set, chain, "open", 1, 1);
  add(set, chain, "open", 1, 5);
  // One reference per entry over hz, the x5 results of range 2 off by 0.3 %.
  const auto take = [&](int range, int pga, const char* reference) {
    CalibrationEntry e;
    e.range = range;
    e.pga = pga;
    e.mclk_hz = mclk_hz;
    e.frequency_hz = hz;
    ReferenceSweep s;
    s.reference = reference;
    for (std::size_t k = 0; k < hz.size(); ++k) {
      const bool noisy = range == 2 && pga == 5;
      const cd noise = noisy ? std::polar(0.003, 2.1 * static_cast<double>(k)) : cd(0.0);
      s.dft.push_back(chain.dft(reference, range, pga, hz[k]) * (1.0 + noise));
    }
    e.references.push_back(s);
    set.entries.push_back(e);
  };
  take(1, 1, "R1M");  // the PGA ratio
  take(1, 5, "R1M");
  take(2, 1, "R100k");
  take(2, 5, "R1M");
  solve_calibration(set);
  const CalibrationEntry& e = *set.find(2, 1, ClockSource::external);
  ASSERT_TRUE(e.series_determined);
  double worst = 0.0, residual = 0.0;
  for (std::size_t k = 0; k < hz.size(); ++k) {
    EXPECT_NEAR(e.points[k].series_real_ohm, Chain::series(2).real(), 150.0) << hz[k];
    const cd wanted =
        wanted_term(chain.dft("R47k", 2, 1, hz[k]), radians_per_sample(hz[k], mclk_hz));
    const cd z = corrected_impedance(wanted, correction_of(e.points[k]));
    worst = std::max(worst, std::abs(z / circuit_impedance("R47k", hz[k]) - 1.0));
    residual = std::max(residual, e.fit_residual[k]);
  }
  EXPECT_LT(worst, 0.0025);  // 0.0038 solved at each frequency alone
  EXPECT_GT(residual, 0.0005);
  // Exact references leave the line exact.
  const CalibrationEntry& exact = *set.find(1, 1, ClockSource::external);
  EXPECT_FALSE(exact.series_determined);
}

// Where one of two references is unusable the line through the other frequencies gives the
// series resistance; where none is, the entry cannot be solved and says where.
TEST(CalibrationSolve, UnusableResultsAreLeftOutAndTheLineCoversTheirFrequencies) {
  const Chain chain;
  CalibrationSet set;
  add(set, chain, "open", 2, 1);
  add(set, chain, "R100k", 2, 1);
  add(set, chain, "R1M", 2, 1);
  CalibrationEntry& e = entry(set, 2, 1);
  e.references[0].unusable = {0, 1};
  e.references[0].dft[0] = e.references[0].dft[1] = cd(32767.0, 32767.0);  // saturated
  solve_calibration(set);
  const CalibrationEntry& solved = entry(set, 2, 1);
  EXPECT_TRUE(solved.series_determined);
  EXPECT_NEAR(solved.points[0].series_real_ohm, Chain::series(2).real(), 1e-3);
  EXPECT_LT(worst_error(set, chain, "R47k", 2, 1), 1e-7);

  entry(set, 2, 1).references.erase(entry(set, 2, 1).references.begin() + 1);  // R1M gone
  try {
    solve_calibration(set);
    ADD_FAILURE() << "solved without a usable reference at 500 Hz";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "range 2 pga x1: no reference is usable at 500 Hz");
  }
}

TEST(CalibrationSolve, ALoadedSetIsSolvedAgainUnlessItsDcLevelsHaveNoSweepsBehindThem) {
  const Chain chain;
  const CalibrationSet set = solved_range_one(chain);
  CalibrationSet stale = set;
  stale.entries[0].points[2].series_real_ohm += 500.0;  // as an older solve left it
  EXPECT_NEAR(solved_again(stale).entries[0].points[2].series_real_ohm, Chain::series(1).real(),
              1e-3);
  CalibrationSet edited = stale;
  edited.open_sweeps.clear();  // its DC level kept, the sweeps it came from gone
  EXPECT_EQ(solved_again(edited).entries[0].points[2].series_real_ohm,
            stale.entries[0].points[2].series_real_ohm);
  EXPECT_EQ(solved_again(edited).dc_levels.size(), 1u);
}

TEST(CalibrationSolve, DcEstimateGrowsWithTheTemperatureSinceTheOpenCircuitAndIsWideWithoutOne) {
  CalibrationSet set;
  set.dc_levels = {{1, -410.0, 0.1, 25.0}};
  const DcEstimate same = dc_estimate(&set, 1, 25.0);
  const DcEstimate warmer = dc_estimate(&set, 1, 45.0);
  EXPECT_TRUE(same.measured);
  EXPECT_DOUBLE_EQ(same.uncertainty_counts, 0.1);
  EXPECT_NEAR(warmer.uncertainty_counts, 20.0 * dc_drift_allowance_counts_per_c, 0.01);
  const DcEstimate none = dc_estimate(&set, 5, 25.0);
  EXPECT_FALSE(none.measured);
  EXPECT_EQ(none.counts, 0.0);
  EXPECT_EQ(none.uncertainty_counts, plausible_dc_level_counts);
  EXPECT_EQ(headroom_dc_counts(none), typical_dc_level_counts);
  EXPECT_FALSE(dc_estimate(nullptr, 1, 25.0).measured);
}

}  // namespace
}  // namespace quelnor::instrument
