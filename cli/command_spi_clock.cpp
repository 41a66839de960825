// tessary-cli spi-clock: sets the programmer's SPI clock, or asks it for the
// current one.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/console_output.h"
#include "cli/programmer_checks.h"
#include "operations/chip_commands.h"
#include "app/programmer_options.h"

namespace tessary::cli {
namespace {

// Under --json the caption becomes the only field of a one-object document, and PrintJson records
// that stdout has its document, so main adds no failure document after it; otherwise one plain
// line goes to stdout.
void PrintClock(const TransportOptions& options, std::string_view caption) {
  if (!options.json) {
    std::printf("SPI clock: %.*s\n", static_cast<int>(caption.size()), caption.data());
    return;
  }
  JsonWriter json;
  json.BeginObject().Field("spi_clock", caption).EndObject();
  PrintJson(json);
}

constexpr std::string_view kUnit = "MHz";

// "4.5" or "4.5MHz" to the item's code.
std::optional<std::uint8_t> CodeOf(std::string text) {
  // The unit is cut only when something precedes it, so "MHz" alone stays whole and matches
  // nothing. The match is exact and case-sensitive: "4.5MHz" and "4.5" both become "4.5" and are
  // compared with captions such as "4.5MHz", while "4.50" or "4.5mhz" find no item.
  if (text.size() > kUnit.size() && text.ends_with(kUnit)) text.resize(text.size() - kUnit.size());
  for (const SpiClockItem& item : kSpiClockItems) {
    if (std::string(item.caption) == text + std::string(kUnit)) return item.code;
  }
  return std::nullopt;
}

int RunSpiClock(const TransportOptions& options, const std::string& value) {
  std::string error;
  ProgrammerSession session(options, error);
  if (!session.ok()) return ReportFailure(error, kExitFailure);
  if (const int code = OpenProgrammerForChips(session); code != kExitOk) return code;
  AppContext& ctx = session.context();

  // With a value the clock is set and the caption of the requested code is printed, not one read
  // back; without one the programmer is asked with kSpiClockQuery and the code it replies with is
  // looked up.
  if (!value.empty()) {
    const std::uint8_t code = *CodeOf(value);  // the option's check let only known values in
    if (!ChangeSpiClock(ctx, code)) {
      return ReportFailure("The programmer did not confirm the SPI clock change (0x3A).",
                           kExitFailure);
    }
    PrintClock(options, SpiClockItemOf(code)->caption);
    return kExitOk;
  }

  std::uint8_t reply = 0;
  if (SetSpiClock(ctx.link, kSpiClockQuery, reply) != CommandStatus::Ok) {
    return ReportFailure("The programmer gave no valid answer to the SPI clock query (0x3A).",
                         kExitFailure);
  }
  const std::optional<SpiClockItem> item = SpiClockItemOf(reply);
  if (!item) {
    return ReportFailure(
        "The programmer reports an unknown SPI clock code " + std::to_string(reply) + ".",
        kExitFailure);
  }
  PrintClock(options, item->caption);
  return kExitOk;
}

}  // namespace

void AddSpiClockCommand(CLI::App& app, CommandContext& context) {
  // The option binding and the callback both refer to this string, so it must outlive this
  // function; an omitted MHZ leaves it empty, which RunSpiClock takes as a query.
  auto value = std::make_shared<std::string>();
  CLI::App* command = app.add_subcommand(
      "spi-clock",
      "Set the programmer's SPI clock in MHz, or without a value show the current one");
  command->add_option("MHZ", *value, "18, 9, 4.5, 2.25 or 1.125 (a trailing MHz is accepted)")
      ->check(CLI::Validator(
          [](std::string& text) {
            // CLI11 takes an empty string as success and any other text as the error message.
            return CodeOf(text) ? std::string() : "not one of 18, 9, 4.5, 2.25, 1.125: " + text;
          },
          "MHZ", "SPI clock"));
  command->callback(
      [&context, value] { context.exit_code = RunSpiClock(context.transport, *value); });
}

}  // namespace tessary::cli
