// The virtual evaluation board: a driver-library backend with a register-level model of
// the converter chip measuring a circuit expression, and switchable faults.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/driver_library.h"
#include "sim/signal_chain.h"
#include "util/clock.h"

namespace quelnor::sim {

struct VirtualBoardOptions {
  // Time one USB request takes. On a virtual clock the clock is advanced by it; with
  // real_time the board sleeps for it.
  double request_latency_s = 0.001;
  bool real_time = false;
  std::uint64_t noise_seed = 1;
  double noise_rms_fraction = 0.0005;  // of the signal, per data register pair
  // White noise of each ADC sample in LSB rms (of 2048 full scale); the single-bin DFT
  // averages it down by sqrt(512). Off by default so the classic window's recorded
  // results stay as they are; 3 LSB is a realistic floor for the analyzer's tests.
  double adc_noise_lsb_rms = 0.0;
  // The board's transimpedance resistor between the impedance under test and the ADC.
  double feedback_resistance_ohm = 100e3;
  // The receive path's DC level at the ADC per PGA gain, in ADC counts at a die of 25
  // degrees C, and its drift in counts per degree C (see BoardSettings).
  double dc_level_x1_counts = -410.0;
  double dc_level_x5_counts = -402.0;
  double dc_drift_counts_per_c = 0.1;
  // The PGA's actual gain at its x5 setting.
  double pga_x5_gain = default_pga_x5_gain;
  // The clock on the chip's clock pin, used while the chip selects its external clock.
  double external_clock_hz = 16e6;
  int boards_attached = 1;
};

class VirtualBoard final : public link::DriverLibrary {
 public:
  explicit VirtualBoard(util::Clock& clock, VirtualBoardOptions options = {});
  ~VirtualBoard() override;

  std::int32_t Search_For_Boards(std::int32_t vendor_id, std::int32_t product_id,
                                 std::int32_t& board_count, std::uint8_t* board_ids) override;
  std::int32_t Connect(std::int32_t vendor_id, std::int32_t product_id, std::uint8_t board_id,
                       std::int32_t& board_handle) override;
  std::int16_t Download_Firmware(std::int32_t board_handle, const std::uint8_t* path) override;
  std::int16_t Vendor_Request(std::int32_t board_handle, std::uint8_t request, std::int32_t value,
                              std::int32_t index, std::uint8_t direction, std::int32_t length,
                              std::uint8_t* data) override;

  // The impedance under test, e.g. "R200k", "(R200k||C15p)+R200k". A malformed expression
  // raises std::invalid_argument whose text names the position and what was expected; the
  // previous circuit then stays.
  void set_dut(const std::string& expression);
  const std::string& dut() const;

  // The feedback resistor fitted on the board, in ohms; a value that is not a positive
  // finite number raises std::invalid_argument and the resistor stays as it was.
  void set_feedback_resistance(double ohm);
  double feedback_resistance() const;

  // The DC level the response rides on at the ADC for PGA gain 1 or 5, in ADC counts
  // (2048 = the ADC's 1.5 V peak). It leaks into every point's DFT result as the chip's
  // does. A gain other than 1 or 5, or a level out of range (see BoardSettings::help()),
  // raises std::invalid_argument.
  void set_dc_level(int pga_gain, double counts);
  double dc_level(int pga_gain) const;
  // How far the DC levels move per degree C of the die's temperature away from 25 degrees
  // C, in ADC counts (-5 to 5); out of range raises std::invalid_argument.
  void set_dc_drift(double counts_per_c);
  double dc_drift() const;

  // The PGA's actual gain at its x5 setting (4.5 to 5.5); out of range raises
  // std::invalid_argument.
  void set_pga_x5_gain(double gain);
  double pga_x5_gain() const;

  // The frequency of the clock on the chip's clock pin, in Hz (10 kHz to 50 MHz). The chip
  // runs on it while its control register selects the external clock, on its own
  // oscillator (sim::internal_clock_hz) otherwise; synthesised frequencies, settling and
  // the DFT's time follow the clock in use.
  void set_external_clock(double hz);
  double external_clock() const;

  // Any board setting by name, the value as typed ("board mclk_external 1000000" in an
  // operator script); see setting_help(). Raises std::invalid_argument naming the problem.
  void set_setting(const std::string& name, const std::string& value);
  std::vector<std::string> settings() const;  // "NAME VALUE" each
  static std::string setting_help();

  // Faults, by name (see fault_help()): args as the operator typed them. Unknown names or
  // bad arguments raise std::invalid_argument. "off NAME" / "off all" clear.
  void fault(const std::string& name, const std::vector<std::string>& args);
  std::vector<std::string> active_faults() const;
  static std::string fault_help();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quelnor::sim
