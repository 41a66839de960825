// The --serial option of auto and mass.
#include "cli/production_options.h"

#include <cstdio>
#include <optional>
#include <sstream>
#include <vector>

#include "app/settings.h"
#include "base/profile_file.h"
#include "operations/serial_number.h"
#include "project/project_file.h"

namespace tessary::cli {
namespace {

// The defaults are the off state, together with the width and byte order used when the text leaves
// them out.
struct SerialRule {
  bool on = false;
  std::uint32_t address = 0;
  std::uint32_t value = 0;
  std::uint8_t width = 4;
  std::uint8_t endian = 0;  // 0 big, 1 little
};

// The syntax of `project write --serial`: hexadecimal address and first
// value, width 1, 2 or 4 bytes (4), byte order big or little (big).
bool ParseRule(const std::string& text, SerialRule& rule, std::string& error) {
  if (text == "off") {
    rule = SerialRule{};
    return true;
  }
  std::vector<std::string> parts;
  std::stringstream in(text);
  // Splits on every colon, so "1000:1:2:little" gives four parts, and a fifth colon-separated
  // field makes the text invalid.
  for (std::string part; std::getline(in, part, ':');) parts.push_back(part);
  // Set before the checks so every early false carries it, and cleared only at the end on success.
  error = "--serial: \"" + text +
          "\" is not ADDR:VALUE[:1|2|4[:big|little]] (hexadecimal ADDR and VALUE) or off";
  if (parts.size() < 2 || parts.size() > 4) return false;
  const std::optional<std::uint32_t> address = ParseTypedHex(parts[0]);
  const std::optional<std::uint32_t> value = ParseTypedHex(parts[1]);
  if (!address || !value) return false;
  rule = SerialRule{true, *address, *value, 4, 0};
  if (parts.size() > 2) {
    if (parts[2] == "1" || parts[2] == "2" || parts[2] == "4") {
      // The single digit is the width in bytes: '1', '2' or '4' minus '0'.
      rule.width = static_cast<std::uint8_t>(parts[2][0] - '0');
    } else {
      return false;
    }
  }
  if (parts.size() > 3) {
    if (parts[3] == "little") {
      rule.endian = 1;
    } else if (parts[3] != "big") {
      return false;
    }
  }
  error.clear();
  return true;
}

}  // namespace

void AddSerialOption(CLI::App& command, std::string& serial) {
  command
      .add_option("--serial", serial,
                  "Write a serial number into each chip's copy of the data: "
                  "ADDR:VALUE[:1|2|4[:big|little]] (hexadecimal chip address and first value; "
                  "width 4 and big-endian by default), or off. Each good chip uses up one value; "
                  "the next one is kept in the settings file (dev.ini), and without --serial the "
                  "rule kept there is used")
      ->type_name("RULE");
}

bool ParseSerialOption(const std::string& text, std::string& error) {
  // An empty text means --serial was not given, which is valid; otherwise the rule is parsed only
  // to check it and then dropped.
  if (text.empty()) return true;
  SerialRule rule;
  return ParseRule(text, rule, error);
}

void ApplyProductionOptions(AppContext& ctx, const std::string& text) {
  Prj_Info_Struct& chip = ctx.CurrentPrj;
  const ProfileFile settings(ctx.Paths.SettingsFile());
  // The bench settings are read on every run, with or without --serial.
  LoadProductionSettings(ctx, settings);
  if (text.empty()) {
    LoadSerialSettings(chip, settings);
    return;
  }
  SerialRule rule;
  std::string error;
  if (!ParseRule(text, rule, error)) return;  // checked before the programmer was opened
  // off clears SnEn but leaves the address, value, width and byte order already in the project.
  chip.SnEn = rule.on ? 1 : 0;
  if (rule.on) {
    chip.SnAddr = rule.address;
    chip.SnValue = rule.value;
    chip.SnLen = rule.width;
    chip.SnEndian = rule.endian;
  }
  // Saving keeps the rule, off included, so the next run without --serial starts from it; a failed
  // save is only reported, and the run goes on.
  if (!SaveSerialSettings(ctx)) {
    std::fprintf(stderr, "tessary-cli: the serial number rule could not be kept in %s.\n",
                 ctx.Paths.SettingsFile().c_str());
  }
}

void PrintNextSerial(const AppContext& ctx) {
  const Prj_Info_Struct& chip = ctx.CurrentPrj;
  // Printed only when SnEn is exactly 1, the value set for a rule that is on.
  if (chip.SnEn != 1) return;
  std::printf("Next serial number: 0x%s\n", SerialText(chip.SnValue, chip.SnLen).c_str());
}

}  // namespace tessary::cli
