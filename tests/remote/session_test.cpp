// The SCPI session over the fake instrument: answers, the error queue and the event status
// register, path rules, overlapped runs with *OPC?, *WAI and ABORt, data formats, files.
#include "remote/session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <thread>

#include "remote/scpi_error.h"
#include "remote/session_harness.h"
#include "util/version.h"

namespace quelnor::remote {
namespace {

using testing::SessionHarness;
using Answers = std::vector<std::string>;

// Splits a comma-separated answer into doubles. An empty text gives an empty list. std::stod
// throws on an empty field or on a non-numeric answer such as "<0 answers>", which fails the test
// with an exception.
std::vector<double> parse_list(const std::string& text) {
  std::vector<double> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(',', pos);
    if (end == std::string::npos) end = text.size();
    out.push_back(std::stod(text.substr(pos, end - pos)));
    // Past the last field, end equals size(), so pos goes beyond the text and the loop stops.
    pos = end + 1;
  }
  return out;
}

// Decodes an IEEE 488.2 definite-length block. The byte after '#' is the count of length digits
// and those digits give the byte count. For 7 points, "#256" is followed by 56 bytes, making 60 in
// all, which decode to 7 doubles.
std::vector<double> decode_block(const std::string& block, bool big_endian) {
  EXPECT_EQ(block.at(0), '#');
  const int digits = block.at(1) - '0';
  const std::size_t length = std::stoul(block.substr(2, digits));
  EXPECT_EQ(block.size(), 2 + digits + length);
  std::vector<double> out;
  // Whole 8-byte groups only. Trailing bytes fewer than 8 are ignored; the size check above has
  // already verified the announced length.
  for (std::size_t at = 2 + digits; at + 8 <= block.size(); at += 8) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) {
      // In NORM order the bytes are read first to last, and in SWAP order last to first. They are
      // shifted in most significant first and then reinterpreted as an IEEE 754 double.
      const auto byte = static_cast<std::uint8_t>(block[at + (big_endian ? i : 7 - i)]);
      bits = (bits << 8) | byte;
    }
    out.push_back(std::bit_cast<double>(bits));
  }
  return out;
}

// The answer has four comma-separated fields: the maker, the model, the fake's "fake board" field
// and the program version.
TEST(Session, IdentifiesItself) {
  SessionHarness h;
  EXPECT_EQ(h.ask("*IDN?"),
            std::string("Quelnor,quelnor-eval,fake board,") + util::program_version);
}

// Suffixes scale the value, so 0.05 MHZ reads back as 50000. Long forms are accepted in lowercase,
// and several queries in one message are answered on one line joined by ';'.
TEST(Session, SettingsAnswerNothingAndQueriesReadThemBack) {
  SessionHarness h;
  EXPECT_EQ(h.send("FREQ:STAR 2.5kHz"), Answers{});
  EXPECT_EQ(h.send("SENS:FREQ:STOP 0.05 MHZ;:SWE:POIN 11;SPAC LOG"), Answers{});
  EXPECT_EQ(h.ask("FREQ:STAR?;STOP?;:SWE:POIN?;SPAC?"), "2500;50000;11;LOG");
  EXPECT_EQ(h.ask("sense:frequency:start?"), "2500");
  EXPECT_EQ(h.drain_errors(), std::vector<int>{});
}

TEST(Session, PathRulesContinueFromTheLastNode) {
  SessionHarness h;
  // STOP continues under FREQ; a common command does not change the path; ':' goes back
  // to the root; SWE:POIN from under FREQ is an undefined header.
  h.send("FREQ:STAR 2kHz;*CLS;STOP 3kHz;:SWE:POIN 7;FREQ:STAR 4kHz");
  // The start frequency still reads 2000 because the 4kHz unit was looked up under SWE, which
  // produced the one undefined_header error.
  EXPECT_EQ(h.ask(":FREQ:STAR?;STOP?;:SWE:POIN?"), "2000;3000;7");
  EXPECT_EQ(h.drain_errors(), std::vector<int>{scpi_code::undefined_header});
  h.send("FREQ:STAR 1kHz;SWE:POIN 9");
  EXPECT_EQ(h.drain_errors(), std::vector<int>{scpi_code::undefined_header});
}

// Each pair in this test addresses the same command with and without its optional node: ERR with
// and without NEXT, FORM with and without DATA, and INIT with and without IMM.
TEST(Session, OptionalNodesMayBeLeftOut) {
  SessionHarness h;
  EXPECT_EQ(h.ask("SYST:ERR:NEXT?"), "0,\"No error\"");
  EXPECT_EQ(h.ask("SYST:ERR?"), "0,\"No error\"");
  h.send("FORM:DATA REAL,64");
  EXPECT_EQ(h.ask("FORM?"), "REAL,64");
  h.send("INIT:IMM");
  // INIT starts an overlapped run, so the run count is read only after settle().
  h.settle();
  EXPECT_EQ(h.fake.runs(), 1);
}

// Each case holds a message that causes exactly one error, the SCPI code expected in the queue,
// and the value *ESR? must then read.
struct ErrorCase {
  const char* message;
  int code;
  int esr_bit;
};

class SessionErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SessionErrors, QueueAndEventStatusFollowTheError) {
  const ErrorCase& c = GetParam();
  SessionHarness h;
  h.ask("*ESR?");  // clears power-on
  h.send(c.message);
  h.settle();
  EXPECT_EQ(h.ask("SYST:ERR:COUN?"), "1") << c.message;
  EXPECT_EQ(std::stoi(h.ask("*STB?")) & 4, 4) << "error queue bit";
  const std::string entry = h.ask("SYST:ERR?");
  EXPECT_EQ(std::stoi(entry), c.code) << c.message << " -> " << entry;
  EXPECT_NE(entry.find(std::string(scpi_error_text(c.code))), std::string::npos) << entry;
  // The comparison is exact, so the message must set no event bit other than the one expected.
  EXPECT_EQ(std::stoi(h.ask("*ESR?")), c.esr_bit) << c.message;
  EXPECT_EQ(h.ask("*ESR?"), "0") << "read clears it";
}

// Malformed headers, parameter shapes and suffixes are command errors. Well-formed values the
// instrument refuses, such as a non-integer point count, conflicting settings, no fetched data, a
// failed run or a bad file name, are execution errors.
INSTANTIATE_TEST_SUITE_P(
    Table, SessionErrors,
    ::testing::Values(
        ErrorCase{"FOO:BAR 1", scpi_code::undefined_header, esr_bit::command_error},
        ErrorCase{"FREQ:STAR", scpi_code::missing_parameter, esr_bit::command_error},
        ErrorCase{"*IDN? 5", scpi_code::parameter_not_allowed, esr_bit::command_error},
        ErrorCase{"FREQ:STAR 1 V", scpi_code::invalid_suffix, esr_bit::command_error},
        ErrorCase{"SWE:POIN 5 HZ", scpi_code::suffix_not_allowed, esr_bit::command_error},
        ErrorCase{"FREQ:STAR \"1\"", scpi_code::string_data_not_allowed, esr_bit::command_error},
        ErrorCase{"FREQ:STAR 1e9", scpi_code::data_out_of_range, esr_bit::execution_error},
        ErrorCase{"SWE:POIN 2.5", scpi_code::data_out_of_range, esr_bit::execution_error},
        ErrorCase{"SWE:POIN 1", scpi_code::data_out_of_range, esr_bit::execution_error},
        ErrorCase{"GAIN 3", scpi_code::illegal_parameter_value, esr_bit::execution_error},
        ErrorCase{"SOUR:VOLT:RANG 5", scpi_code::illegal_parameter_value, esr_bit::execution_error},
        ErrorCase{"FORM REAL,32", scpi_code::illegal_parameter_value, esr_bit::execution_error},
        ErrorCase{"FORM ASC,8", scpi_code::parameter_not_allowed, esr_bit::command_error},
        ErrorCase{"FREQ:STAR 50kHz;STOP 10kHz;:INIT", scpi_code::settings_conflict,
                  esr_bit::execution_error},
        ErrorCase{"SWE:SEGM:ADD 10kHz,1kHz,5", scpi_code::settings_conflict,
                  esr_bit::execution_error},
        ErrorCase{"FETC:IMP?", scpi_code::data_corrupt_or_stale, esr_bit::execution_error},
        ErrorCase{"SYST:SIM:DUT \"R10k||\"", scpi_code::illegal_parameter_value,
                  esr_bit::execution_error},
        ErrorCase{"CAL:REF \"Q\";MEAS", scpi_code::execution_error, esr_bit::execution_error},
        ErrorCase{"SYST:SIM:FAUL \"fail-at\",0;:INIT", scpi_code::execution_error,
                  esr_bit::execution_error},
        ErrorCase{"CAL:LOAD \"absent\"", scpi_code::file_name_not_found, esr_bit::execution_error},
        ErrorCase{"CAL:SAVE \"../x\"", scpi_code::file_name_error, esr_bit::execution_error},
        ErrorCase{"FREQ:STAR 1,2", scpi_code::parameter_not_allowed, esr_bit::command_error},
        ErrorCase{"FREQ:STAR 1;;", scpi_code::invalid_character, esr_bit::command_error}));

TEST(Session, CommandsBeforeASyntaxErrorRunAndTheRestIsDropped) {
  SessionHarness h;
  // "#B12" contains a '2', which is not a binary digit. SWE:POIN 42 before it has already run, and
  // ":SWE:POIN 43" after it is dropped, so the answer is 42.
  h.send("SWE:POIN 42;FREQ:STAR #B12;:SWE:POIN 43");
  EXPECT_EQ(h.ask("SWE:POIN?"), "42");
  EXPECT_EQ(h.drain_errors(), std::vector<int>{scpi_code::invalid_character_in_number});
}

TEST(Session, QueueKeepsTheOldestAndMarksOverflow) {
  SessionHarness h;
  // Forty errors are sent. Once the queue is full, the oldest entries stay, the last slot holds
  // queue_overflow and later errors are lost.
  for (int i = 0; i < 40; ++i) h.send(i == 0 ? "SWE:POIN 1" : "NOSUCH");
  EXPECT_EQ(h.ask("SYST:ERR:COUN?"), std::to_string(ErrorQueue::capacity));
  const std::vector<int> codes = h.drain_errors();
  ASSERT_EQ(codes.size(), ErrorQueue::capacity);
  EXPECT_EQ(codes.front(), scpi_code::data_out_of_range);
  EXPECT_EQ(codes[1], scpi_code::undefined_header);
  EXPECT_EQ(codes.back(), scpi_code::queue_overflow);
}

TEST(Session, ClearStatusEmptiesQueueAndRegister) {
  SessionHarness h;
  h.send("NOSUCH");
  // *CLS empties the error queue and the event register, so both status bits that depend on them
  // clear as well.
  h.send("*CLS");
  EXPECT_EQ(h.ask("SYST:ERR:COUN?;*ESR?;*STB?"), "0;0;0");
}

TEST(Session, EnabledEventsSummariseInTheStatusByte) {
  SessionHarness h;
  // *ESE 32 enables the command-error bit of *ESR, and *SRE 32 enables its summary bit in the
  // status byte.
  h.send("*CLS;*ESE 32;*SRE 32");
  EXPECT_EQ(h.ask("*ESE?;*SRE?"), "32;32");
  h.send("NOSUCH");
  // The status byte is 4 (error queue not empty) + 32 (enabled event summary) + 64 (master
  // summary, set because an enabled bit is set), which gives 100.
  EXPECT_EQ(h.ask("*STB?"), std::to_string(4 + 32 + 64));
}

TEST(Session, OperationCompleteQueryWaitsForTheSweep) {
  SessionHarness h;
  // With points held, the fake takes no point until release(), so the run stays in progress for as
  // long as the test needs.
  h.fake.hold_points(true);
  h.send("SWE:POIN 5");
  EXPECT_EQ(h.send("INIT;*OPC?"), Answers{});
  EXPECT_EQ(h.ask("STAT:OPER:COND?"), "<0 answers>") << "queued behind the waiting *OPC?";
  h.fake.release(5);
  EXPECT_EQ(h.finish_operation(), (Answers{"1", "0"}))
      << "*OPC? answers once the run is done, then the query queued behind it";
  // After the run, the fetched frequency list has one entry per swept point.
  EXPECT_EQ(parse_list(h.ask("FETC:FREQ?")).size(), 5u);
}

TEST(Session, QueriesAreAnsweredWhileASweepRuns) {
  SessionHarness h;
  h.fake.hold_points(true);
  h.send("INIT");
  EXPECT_TRUE(h.session.operation_running());
  EXPECT_EQ(h.ask("*IDN?").substr(0, 20), "Quelnor,quelnor-eval");
  // STAT:OPER:COND? reads 16 while a run is in progress and 0 once it has ended. Settings are
  // accepted during the run, but a second INIT is refused with init_ignored.
  EXPECT_EQ(h.ask("STAT:OPER:COND?"), "16");
  EXPECT_EQ(h.send("FREQ:STAR 5kHz"), Answers{});
  EXPECT_EQ(h.ask("SYST:ERR?"), "0,\"No error\"");
  h.send("INIT");
  EXPECT_EQ(h.drain_errors(), std::vector<int>{scpi_code::init_ignored});
  h.fake.hold_points(false);
  h.settle();
  EXPECT_EQ(h.ask("STAT:OPER:COND?"), "0");
}

TEST(Session, OperationCompleteCommandSetsTheEventBit) {
  SessionHarness h;
  h.ask("*ESR?");
  h.fake.hold_points(true);
  // *OPC sets event bit 1 only when the run ends. When nothing is running, it sets the bit at
  // once.
  h.send("INIT;*OPC");
  EXPECT_EQ(h.ask("*ESR?"), "0");
  h.fake.hold_points(false);
  h.settle();
  EXPECT_EQ(h.ask("*ESR?"), "1");
  h.send("*OPC");
  EXPECT_EQ(h.ask("*ESR?"), "1") << "idle: set at once";
}

TEST(Session, WaitHoldsTheFollowingCommands) {
  SessionHarness h;
  h.fake.hold_points(true);
  h.send("SWE:POIN 3");
  // *WAI holds the commands after it, including later messages, until the run ends. Their answers
  // then arrive in order: the 3 frequencies, then "3".
  EXPECT_EQ(h.send("INIT;*WAI;FETC:FREQ?"), Answers{});
  EXPECT_EQ(h.send("SWE:POIN?"), Answers{}) << "waits in line";
  h.fake.release(3);
  const Answers answers = h.finish_operation();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(parse_list(answers[0]).size(), 3u);
  EXPECT_EQ(answers[1], "3");
}

TEST(Session, FetchWaitsForARunningSweep) {
  SessionHarness h;
  h.fake.hold_points(true);
  h.send("SWE:POIN 4;:INIT");
  // FETC on its own waits for the running sweep; no *WAI is needed.
  EXPECT_EQ(h.send("FETC:FREQ?"), Answers{});
  h.fake.release(4);
  const Answers answers = h.finish_operation();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(parse_list(answers[0]).size(), 4u);
}

TEST(Session, AbortEndsTheRunBetweenPointsAndKeepsWhatWasMeasured) {
  SessionHarness h;
  h.fake.hold_points(true);
  h.send("SWE:POIN 100;:INIT");
  h.fake.release(3);
  while (h.fake.points_taken() < 3) std::this_thread::yield();
  h.send("ABOR");
  EXPECT_EQ(h.send("*OPC?"), Answers{});
  EXPECT_EQ(h.finish_operation(), Answers{"1"});
  EXPECT_EQ(parse_list(h.ask("FETC:FREQ?")).size(), 3u);
  EXPECT_EQ(h.ask("FETC:WARN?"), "\"the run ended before its last point\"");
  // 4 uncalibrated (the fake's rows without a calibration) + 64 partial run.
  EXPECT_EQ(h.ask("FETC:FLAG?"), "68,68,68");
  EXPECT_EQ(h.drain_errors(), std::vector<int>{});
}

TEST(Session, AbortReachesARunThatAClientIsWaitingFor) {
  SessionHarness h;
  h.fake.hold_points(true);
  h.send("SWE:POIN 100;:INIT");
  EXPECT_EQ(h.send("*OPC?"), Answers{});
  // ABOR reaches the run even while it waits in line behind *OPC?. Both queued answers come back
  // without any point being released.
  EXPECT_EQ(h.send("SWE:POIN?;:ABOR"), Answers{}) << "in line behind *OPC?";
  EXPECT_EQ(h.finish_operation(), (Answers{"1", "100"})) << "the run ended without a release";
  EXPECT_FALSE(h.session.operation_running());
  h.send("INIT");
  EXPECT_EQ(h.send("*OPC?"), Answers{});
  // After SWE:POIN the path is SWE, so ABOR resolves as SWE:ABOR and is undefined. The run goes on
  // to all 100 points.
  h.send("SWE:POIN 7;ABOR");  // ABOR under SWE: an undefined header, no abort
  h.fake.release(100);
  EXPECT_EQ(h.finish_operation(), Answers{"1"});
  EXPECT_EQ(h.fake.points_taken(), 100);
  EXPECT_EQ(h.drain_errors(), std::vector<int>{scpi_code::undefined_header});
}

TEST(Session, ContinuousRunsRepeatUntilAborted) {
  SessionHarness h;
  // With INIT:CONT ON, a new run starts each time one ends.
  h.send("SWE:POIN 2;:INIT:CONT ON");
  EXPECT_EQ(h.ask("INIT:CONT?"), "1");
  h.finish_operation();
  h.finish_operation();
  EXPECT_GE(h.fake.runs(), 2);
  EXPECT_TRUE(h.session.operation_running()) << "a third run started after two ended";
  EXPECT_EQ(parse_list(h.ask("FETC:FREQ?")).size(), 2u) << "the last finished run at once";
  h.send("MEAS:TEMP?");
  // MEAS:TEMP? is refused with settings_conflict while runs repeat. After ABOR, INIT:CONT reads 0
  // and the temperature query succeeds.
  EXPECT_EQ(h.drain_errors(), std::vector<int>{scpi_code::settings_conflict});
  h.send("ABOR");
  h.settle();
  EXPECT_FALSE(h.session.operation_running());
  EXPECT_EQ(h.ask("INIT:CONT?;:MEAS:TEMP?"), "0;27.25");
}

TEST(Session, FailedRunReportsWhyAndPutsTheChipInStandby) {
  SessionHarness h;
  // The fault makes the run fail at point 2. The queue entry appends the reason to the error text
  // after "; ", and the chip is put in standby once.
  h.send("SYST:SIM:FAUL \"fail-at\",2;:INIT");
  h.settle();
  const std::string entry = h.ask("SYST:ERR?");
  EXPECT_EQ(entry, "-200,\"Execution error; data never became valid at point 2\"");
  EXPECT_EQ(h.fake.standby_calls(), 1);
  EXPECT_EQ(h.ask("SYST:SIM:FAUL?"), "\"fail-at 2\"");
  // "off" clears the fault, and the query then reads an empty string.
  h.send("SYST:SIM:FAUL \"off\"");
  EXPECT_EQ(h.ask("SYST:SIM:FAUL?"), "\"\"");
}

TEST(Session, ResetStopsTheRunAndRestoresDefaults) {
  SessionHarness h;
  h.fake.hold_points(true);
  h.send("FREQ:STAR 3kHz;:FORM:DATA REAL;BORD SWAP;:INIT");
  EXPECT_EQ(h.ask("FREQ:STAR?;:FORM?;:FORM:BORD?"), "3000;REAL,64;SWAP");
  h.send("*RST");
  EXPECT_FALSE(h.session.operation_running());
  // *RST aborts the held run and restores a 1000 Hz start frequency, ASC format, NORM byte order
  // and the R200k reference, without queuing an error.
  EXPECT_EQ(h.ask("FREQ:STAR?;:FORM?;:FORM:BORD?;:CAL:REF?"), "1000;ASC;NORM;\"R200k\"");
  EXPECT_EQ(h.drain_errors(), std::vector<int>{});
}

TEST(Session, SelfTestFailureGoesToTheQueue) {
  SessionHarness h;
  // *TST? answers 0 on a pass and 1 on a failure, and queues -330 with the fake's reason appended.
  EXPECT_EQ(h.ask("*TST?"), "0");
  h.fake.fail_self_test("no answer from the chip");
  EXPECT_EQ(h.ask("*TST?"), "1");
  EXPECT_EQ(h.ask("SYST:ERR?"), "-330,\"Self-test failed; no answer from the chip\"");
}

TEST(Session, MeasuresTheDutThroughTheCalibration) {
  SessionHarness h;
  h.send("FREQ:STAR 1kHz;STOP 100kHz;:SWE:POIN 5;SPAC LOG;:SYST:SIM:DUT \"R10k\"");
  h.send("INIT;*WAI");
  h.settle();
  // Without a calibration, the impedance carries the fake's gain error and every point is flagged
  // 4 (uncalibrated).
  EXPECT_DOUBLE_EQ(parse_list(h.ask("FETC:IMP?"))[0],
                   10e3 * testing::FakeInstrument::uncalibrated_gain_error);
  EXPECT_EQ(h.ask("FETC:FLAG?"), "4,4,4,4,4");
  EXPECT_EQ(h.ask("CAL:STAT?"), "0,\"\",\"\"");
  // MEAS takes the calibration against the named reference. The following run is then corrected,
  // and its flags and CAL:STAT? change accordingly.
  h.send("CAL:REF \"R200k\";MEAS");
  h.settle();
  EXPECT_EQ(h.ask("CAL:STAT?"), "1,\"R200k\",\"\"");
  h.send("INIT");
  h.settle();
  const std::vector<double> z = parse_list(h.ask("FETC:IMP?"));
  // Two values come back per point, so 5 points give 10. For the pure 10k resistor, the first pair
  // is 10e3 and 0.
  ASSERT_EQ(z.size(), 10u);
  EXPECT_DOUBLE_EQ(z[0], 10e3);
  EXPECT_DOUBLE_EQ(z[1], 0.0);
  const std::vector<double> f = parse_list(h.ask("FETC:FREQ?"));
  ASSERT_EQ(f.size(), 5u);
  for (std::size_t i = 0; i < f.size(); ++i) {
    // Log spacing over 1 kHz to 100 kHz with 5 points gives 10^(3+0.5i): 1000, 3162.3, 10000,
    // 31623 and 100000.
    EXPECT_NEAR(f[i], std::pow(10.0, 3.0 + 0.5 * i), 1e-9 * f[i]) << i;
  }
  // The calibration stays valid but gains a warning once the plan's frequencies no longer match
  // its own.
  h.send("FREQ:STOP 50kHz");
  EXPECT_EQ(h.ask("CAL:STAT?"),
            "1,\"R200k\",\"the plan's frequencies differ from the calibration's\"");
}

TEST(Session, BinaryDataMatchesTheTextInBothByteOrders) {
  SessionHarness h;
  h.send("SWE:POIN 7;:SYST:SIM:DUT \"R1k||C100n\";:INIT;*WAI");
  h.settle();
  const std::vector<double> text = parse_list(h.ask("FETC:IMP?"));
  h.send("FORM REAL,64");
  // REAL,64 in NORM order is decoded big-endian and SWAP order little-endian; both must equal the
  // text values exactly.
  EXPECT_EQ(decode_block(h.ask("FETC:IMP?"), true), text);
  h.send("FORM:BORD SWAP");
  EXPECT_EQ(decode_block(h.ask("FETC:IMP?"), false), text);
  // FETC:RANG? answers in the current format too, with one value per point.
  EXPECT_EQ(decode_block(h.ask("FETC:RANG?"), false), std::vector<double>(7, 1.0));
}

// Each row's estimated error as a u_magnitude_pct,u_phase_deg pair, in the data format; a
// row without an estimate answers SCPI's not-a-number.
TEST(Session, UncertaintiesAreFetchedAsPairsPerPoint) {
  SessionHarness h;
  h.fake.set_uncertainties({{0.5, 0.25}, {NAN, NAN}, {12.5, 3.0}});
  h.send("SWE:POIN 3;:INIT;*WAI");
  h.settle();
  EXPECT_EQ(h.ask("FETC:UNC?"), "0.5,0.25,9.91E+37,9.91E+37,12.5,3");
  EXPECT_EQ(h.ask("FETCH:UNCERTAINTY?"), h.ask("FETC:UNC?"));
  h.send("FORM REAL,64");
  // In binary form the missing estimates come back as real NaN values, not as the 9.91E+37 of the
  // text.
  const std::vector<double> block = decode_block(h.ask("FETC:UNC?"), true);
  ASSERT_EQ(block.size(), 6u);
  EXPECT_EQ(block[0], 0.5);
  EXPECT_TRUE(std::isnan(block[2]) && std::isnan(block[3]));
  EXPECT_EQ(block[5], 3.0);
  EXPECT_EQ(h.drain_errors(), std::vector<int>{});
}

TEST(Session, CalibrationFilesStayInsideTheDataFolder) {
  // The folder name includes the process id, so test processes running at the same time do not
  // share files. Any leftover folder is removed first.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("quelnor_session_test_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  SessionHarness h(dir);
  // Saving before any calibration has been measured is refused as an execution error, not a file
  // name error.
  h.send("CAL:SAVE \"nothing\"");
  EXPECT_EQ(h.drain_errors(), std::vector<int>{scpi_code::execution_error})
      << "no calibration taken yet";
  h.send("SWE:POIN 2;:CAL:MEAS;*WAI");
  h.settle();
  // Parent references, absolute paths, subfolders, a leading dot, an empty name and a backslash
  // are all refused before anything is written.
  for (const char* bad : {"../escape", "/tmp/abs", "sub/name", "..", ".hidden", "", "a\\b"}) {
    h.send(std::string("CAL:SAVE \"") + bad + "\"");
    EXPECT_EQ(h.drain_errors(), std::vector<int>{scpi_code::file_name_error}) << bad;
  }
  h.send("CAL:SAVE \"bench\"");
  // A plain name is saved with a .json extension inside the data folder.
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "bench.json"));
  // The name here is single-quoted and is accepted like a double-quoted string.
  h.send("*RST;CAL:LOAD 'bench'");
  EXPECT_EQ(h.drain_errors(), std::vector<int>{});
  std::filesystem::remove_all(dir);
}

TEST(Session, VirtualBoardCommandsNeedTheVirtualBoard) {
  SessionHarness h;
  // Once the fake no longer reports a simulated board, SYST:SIM commands fail with an execution
  // error.
  h.fake.set_simulated(false);
  h.send("SYST:SIM:DUT \"R1k\"");
  EXPECT_EQ(h.drain_errors(), std::vector<int>{scpi_code::execution_error});
  h.send("SYST:SIM:SETT \"mclk_external\",1e6");
  EXPECT_EQ(h.drain_errors(), std::vector<int>{scpi_code::execution_error});
}

TEST(Session, BoardSettingsAreSetAndReadByNameAndRefusalsLeaveThem) {
  SessionHarness h;
  // mclk_external starts at 16 MHz on the fake.
  EXPECT_EQ(h.ask("SYST:SIM:SETT? \"mclk_external\""), "16000000");
  h.send("SYST:SIM:SETT \"mclk_external\",1e6");
  EXPECT_EQ(h.drain_errors(), std::vector<int>{});
  EXPECT_EQ(h.ask("SYST:SIM:SETT? \"mclk_external\""), "1000000");
  // A zero value, an unknown name in a setting, and an unknown name in a query are each refused
  // with illegal_parameter_value, and the stored value is left as it was.
  for (const char* refused : {"SYST:SIM:SETT \"mclk_external\",0", "SYST:SIM:SETT \"mclk\",1e6",
                              "SYST:SIM:SETT? \"mclk\""}) {
    h.send(refused);
    EXPECT_EQ(h.drain_errors(), std::vector<int>{scpi_code::illegal_parameter_value}) << refused;
  }
  EXPECT_EQ(h.ask("SYST:SIM:SETT? \"mclk_external\""), "1000000");
}

// The sweep's clock, each segment's and the external clock's frequency reach the plan.
TEST(Session, ClocksOfTheSweepAndOfEachSegmentReachThePlan) {
  SessionHarness h;
  EXPECT_EQ(h.ask("CLOC:SOUR?;FREQ?"), "EXT;16000000");
  // The first segment names EXT. The second names no clock and takes the sweep's INT.
  h.send("CLOC:FREQ 1 MHZ;SOUR INT;:SWE:SEGM:ADD 100Hz,900Hz,9,LOG,EXT;ADD 1kHz,100kHz,11,LOG");
  EXPECT_EQ(h.ask("CLOC:SOUR?;FREQ?;:SWE:SEGM:CLOC?"), "INT;1000000;EXT,INT");
  h.send("INIT;*WAI");
  h.settle();
  const instrument::SweepPlan plan = h.fake.last_plan();
  ASSERT_EQ(plan.segments.size(), 2u);
  EXPECT_EQ(plan.segments[0].clock, instrument::ClockSource::external);
  // The external segment carries the 1 MHz set by CLOC:FREQ, and the internal one carries the
  // internal clock's default.
  EXPECT_EQ(plan.segments[0].mclk_hz, 1e6);
  EXPECT_EQ(plan.segments[1].clock, instrument::ClockSource::internal);
  EXPECT_EQ(plan.segments[1].mclk_hz, instrument::internal_clock_default_hz);
  EXPECT_EQ(h.drain_errors(), std::vector<int>{});

  const struct {
    const char* command;
    int code;
  } refused[] = {
      {"CLOC:FREQ 5kHz", scpi_code::data_out_of_range},
      {"SWE:SEGM:ADD 200kHz,300kHz,3,LOG,INT", scpi_code::data_out_of_range},
      {"SWE:SEGM:ADD 50kHz,90kHz,3,LIN,EXT", scpi_code::settings_conflict},
  };
  for (const auto& r : refused) {
    h.send(r.command);
    EXPECT_EQ(h.drain_errors(), std::vector<int>{r.code}) << r.command;
  }
  // The refused ADDs added no segment. The second segment, which has no clock of its own, now
  // follows the sweep's EXT.
  h.send("CLOC:SOUR EXT");
  EXPECT_EQ(h.ask("CLOC:FREQ?;:SWE:SEGM:CLOC?"), "1000000;EXT,EXT");
}

// Every field of the plan the engine takes can be set over SCPI.
TEST(Session, EverySettingOfThePlanIsReachable) {
  SessionHarness h;
  h.send(
      "FREQ:STAR 2kHz;STOP 20kHz;:SWE:POIN 3;SPAC LOG;SETT 100;:GAIN 5;:FEED:RES 1 MOHM;"
      ":SOUR:VOLT:RANG 3");
  h.send("INIT;*WAI");
  h.settle();
  instrument::SweepSegment sweep = instrument::default_segment();
  sweep.start_hz = 2e3;
  sweep.stop_hz = 20e3;
  sweep.points = 3;
  sweep.spacing = instrument::Spacing::logarithmic;
  sweep.settling_cycles = 100;
  sweep.pga = 5;
  sweep.range = 3;
  // The feedback resistor of 1 MOHM is carried as 1e6 ohm.
  instrument::SweepPlan expected{{sweep}, 1e6};
  // The plans are compared by their describe_plan text, and the feedback resistor is compared on
  // its own.
  const auto same_plan = [](const instrument::SweepPlan& a, const instrument::SweepPlan& b) {
    return instrument::describe_plan(a) == instrument::describe_plan(b) &&
           a.feedback_resistor_ohm == b.feedback_resistor_ohm;
  };
  EXPECT_TRUE(same_plan(h.fake.last_plan(), expected))
      << instrument::describe_plan(h.fake.last_plan());
  EXPECT_EQ(h.ask("GAIN?;:SOUR:VOLT:RANG?;:FEED:RES?;:SWE:SETT?"), "5;3;1000000;100");

  // Above the chip's 511 cycles the x2 or x4 multiplier takes over, the count rounded up.
  EXPECT_EQ(h.ask("SWE:SETT 1000;SETT?"), "1000");
  h.send("INIT;*WAI");
  h.settle();
  // 1000 cycles is over 511, so the x2 multiplier applies and 1000 / 2 = 500 cycles fit the chip.
  EXPECT_EQ(h.fake.last_plan().segments.front().settling_cycles, 500);
  EXPECT_EQ(h.fake.last_plan().segments.front().settling_multiplier, 2);
  // The count goes back to 100 so that the segments expected below keep the settling value and
  // multiplier of sweep.
  h.send("SWE:SETT 100");

  h.send("SWE:SEGM:ADD 1kHz,2kHz,3;ADD 2.5kHz,8kHz,4,LOG;:GAIN AUTO;:SOUR:VOLT:RANG AUTO");
  EXPECT_EQ(h.ask("SWE:SEGM:COUN?;LIST?"), "2;1000,2000,3,LIN,2500,8000,4,LOG");
  h.send("INIT;*WAI");
  h.settle();
  // GAIN AUTO and SOUR:VOLT:RANG AUTO reach the plan as pga 0 and range 0.
  sweep.pga = 0;
  sweep.range = 0;
  instrument::SweepSegment first = sweep, second = sweep;
  first.start_hz = 1e3;
  first.stop_hz = 2e3;
  first.points = 3;
  first.spacing = instrument::Spacing::linear;
  second.start_hz = 2.5e3;
  second.stop_hz = 8e3;
  second.points = 4;
  second.spacing = instrument::Spacing::logarithmic;
  expected.segments = {first, second};
  EXPECT_TRUE(same_plan(h.fake.last_plan(), expected))
      << instrument::describe_plan(h.fake.last_plan());
  // The segment list replaces the single sweep: 3 + 4 = 7 points.
  EXPECT_EQ(parse_list(h.ask("FETC:FREQ?")).size(), 7u);
  h.send("SWE:SEGM:CLE");
  EXPECT_EQ(h.ask("SWE:SEGM:COUN?"), "0");
  h.send("FREQ:STAR MIN;STOP MAX;:SWE:POIN DEF");
  // MIN, MAX and DEF take the instrument's limits and default point count. The limits are cast to
  // int because the answers print whole numbers.
  EXPECT_EQ(h.ask("FREQ:STAR?;STOP?;:SWE:POIN?"),
            std::to_string(static_cast<int>(instrument::min_frequency_hz)) + ";" +
                std::to_string(static_cast<int>(instrument::max_frequency_hz)) + ";" +
                std::to_string(instrument::default_segment().points));

  // Averaging and repeated runs with an interval reach the run.
  h.send("AVER:COUN 4;:TRIG:COUN 3;TIM 0.5");
  EXPECT_EQ(h.ask("AVER:COUN?;:TRIG:COUN?;TIM?"), "4;3;0.5");
  h.send("INIT;*WAI");
  h.settle();
  EXPECT_EQ(h.fake.last_plan().segments.front().average, 4);
  // The averaging count goes into each segment of the plan, while the number of runs and the
  // interval go into the run control.
  EXPECT_EQ(h.fake.last_control().passes, 3);
  EXPECT_EQ(h.fake.last_control().interval_s, 0.5);
  h.send("AVER:COUN 1001");
  h.send("TRIG:TIM -1");
  EXPECT_EQ(h.drain_errors(),
            (std::vector<int>{scpi_code::data_out_of_range, scpi_code::data_out_of_range}));

  // Coherent planning and the tolerance reach the plan; *RST restores them.
  EXPECT_EQ(h.ask("SWE:COH?;:TOL?"), "0;1");
  h.send("SENS:SWE:COH ON;:SENS:TOL 2.5");
  EXPECT_EQ(h.ask("SWE:COH?;:TOL?"), "1;2.5");
  h.send("INIT;*WAI");
  h.settle();
  EXPECT_TRUE(h.fake.last_plan().coherent);
  EXPECT_EQ(h.fake.last_plan().tolerance, 2.5);
  h.send("SWE:COH 0;:TOL MAX");
  // TOL MAX reads back as 100.
  EXPECT_EQ(h.ask("SWE:COH?;:TOL?"), "0;100");
  h.send("TOL 0.001");
  h.send("SWE:COH MAYBE");
  const std::vector<int> refused = h.drain_errors();
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(refused[0], scpi_code::data_out_of_range);
  // TOL 0.001 is out of range. The exact code for MAYBE is not checked, only that it is an error.
  EXPECT_NE(refused[1], 0);
  h.send("TOL 3;:SWE:COH ON;*RST");
  // *RST also restores coherent planning to 0 and the tolerance to 1.
  EXPECT_EQ(h.ask("SWE:COH?;:TOL?"), "0;1");
}

TEST(Session, NumbersReadBackToTheSameDouble) {
  SessionHarness h;
  h.send("FREQ:STAR 1234.5678901234567");
  // Numbers are printed with enough digits to read back to the same double. 0.1 KOHM scales to
  // exactly 100.
  EXPECT_EQ(std::stod(h.ask("FREQ:STAR?")), 1234.5678901234567);
  h.send("FEED:RES 0.1 KOHM");
  EXPECT_EQ(std::stod(h.ask("FEED:RES?")), 100.0);
}

TEST(Session, ShutdownAbortsAndLeavesTheChipInStandby) {
  SessionHarness h;
  h.fake.hold_points(true);
  h.send("INIT");
  // shutdown() ends the held run without any release and puts the chip in standby exactly once.
  h.session.shutdown();
  EXPECT_FALSE(h.session.operation_running());
  EXPECT_EQ(h.fake.standby_calls(), 1);
}

}  // namespace
}  // namespace quelnor::remote
