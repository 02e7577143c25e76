// The firmware search order and the test-image check.
#include "link/libusb/firmware_search.h"

#include <cstdlib>
#include <filesystem>

namespace quelnor::link::libusb {

namespace {

// Builds the ordered list of places a firmware image may be in, takes the first that exists, and
// words the message for when none does. It also recognises the virtual board's test image from its
// parsed records. firmware_places_here reads the folders from the environment, firmware_candidates
// puts them in order, and find_firmware walks that order, recording each place in searched.
// firmware_not_found_text then reads searched back, naming the last place first.
constexpr const char* image_name = "/Quelnor_FW.hex";

// An unset variable comes back as an empty string, so callers treat unset and empty alike.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

std::vector<std::string> firmware_candidates(const FirmwarePlaces& p,
                                             const std::string& beside_program) {
  // A file the operator named is the one meant: falling back to another would load
  // firmware they did not choose.
  if (p.named) return {*p.named};
  std::vector<std::string> places;
  // image_name starts with a slash, so a folder is joined as given: "$HOME/.config/quelnor-eval"
  // becomes ".../quelnor-eval/Quelnor_FW.hex".
  if (!p.user_dir.empty()) places.push_back(p.user_dir + image_name);
  if (!p.system_dir.empty()) places.push_back(p.system_dir + image_name);
  places.push_back(beside_program);
  return places;
}

FirmwarePlaces firmware_places_here() {
  FirmwarePlaces places;
  if (const std::string config = env("XDG_CONFIG_HOME"); !config.empty()) {
    places.user_dir = config + "/quelnor-eval";
  } else if (const std::string home = env("HOME"); !home.empty()) {
    places.user_dir = home + "/.config/quelnor-eval";
  }
  places.system_dir = "/etc/quelnor-eval";
  return places;
}

FirmwareChoice find_firmware(const FirmwarePlaces& places, const std::string& beside_program) {
  FirmwareChoice choice;
  for (const std::string& place : firmware_candidates(places, beside_program)) {
    choice.searched.push_back(place);
    // The error code takes any filesystem failure, so a place that cannot be examined counts as
    // absent rather than throwing.
    std::error_code error;
    // A named file is taken whatever it is, so that the reader says what is wrong with it.
    if (places.named || std::filesystem::exists(place, error)) {
      choice.path = place;
      break;
    }
  }
  return choice;
}

std::string firmware_not_found_text(const FirmwareChoice& choice) {
  if (choice.searched.empty()) return "No firmware image was named.";
  // With places A, B and C searched, this reads: image "C" was not found (nor "A" or "B", looked
  // at first).
  std::string text = "The firmware image \"" + choice.searched.back() + "\" was not found";
  if (choice.searched.size() > 1) {
    text += " (nor";
    for (std::size_t k = 0; k + 1 < choice.searched.size(); ++k) {
      text += (k > 0 ? " or \"" : " \"") + choice.searched[k] + "\"";
    }
    text += ", looked at first)";
  }
  return text +
         ". It comes with the evaluation board from its maker; copy it to one of those places "
         "under that name, or name it with --firmware PATH.";
}

bool is_virtual_board_test_image(const std::vector<HexDataRecord>& records) {
  if (records.empty()) return false;
  std::vector<std::uint8_t> from_zero;
  for (const HexDataRecord& r : records) {
    // Each record must start exactly where the bytes so far end, so records out of order, with a
    // gap, or not starting at 0 rule the image out. Records {0: 80} and {1: FE} pass, as does a
    // single record {0: 80 FE}.
    if (r.address != from_zero.size()) return false;
    from_zero.insert(from_zero.end(), r.bytes.begin(), r.bytes.end());
  }
  return from_zero == std::vector<std::uint8_t>{0x80, 0xFE};
}

}  // namespace quelnor::link::libusb
