// tessary-cli dma: switches the programmer's SPI DMA ("hardware
// acceleration") on or off.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/console_output.h"
#include "cli/programmer_checks.h"
#include "app/programmer_options.h"

namespace tessary::cli {
namespace {

int RunDma(const TransportOptions& options, const std::string& state) {
  // An empty state means STATE was not given. IsMember limits any given value to on or off.
  if (state.empty()) {
    // The programmer has a command to set DMA but none to report it.
    if (options.json) {
      // JSON needs a result to print, and the state cannot be read back, so a bare dma --json is a
      // usage error.
      return ReportFailure("dma --json needs on or off: the state cannot be read back.",
                           kExitUsage);
    }
    std::printf(
        "SPI DMA (hardware acceleration) cannot be read back from the programmer.\n"
        "Use 'dma on' or 'dma off' to set it; the programmer keeps the setting until it is "
        "unplugged.\n");
    return kExitOk;
  }
  std::string error;
  ProgrammerSession session(options, error);
  if (!session.ok()) return ReportFailure(error, kExitFailure);
  if (const int code = OpenProgrammerForChips(session); code != kExitOk) return code;

  // The option check allows only "on" or "off", so any state other than "on" here means off.
  const bool enable = state == "on";
  AppContext& ctx = session.context();
  // If the switch is not confirmed, the command fails and prints no state.
  if (!SwitchSpiDma(ctx, enable)) {
    return ReportFailure("The programmer did not confirm the SPI DMA change (0x3C).", kExitFailure);
  }
  if (options.json) {
    JsonWriter json;
    json.BeginObject().Field("spi_dma", enable).EndObject();
    PrintJson(json);
    return kExitOk;
  }
  std::printf("SPI DMA: %s\n", enable ? "on" : "off");
  return kExitOk;
}

}  // namespace

void AddDmaCommand(CLI::App& app, CommandContext& context) {
  // The string is owned through a shared_ptr. The STATE option binding and the callback's copy of
  // the pointer then share storage that outlives this function.
  auto state = std::make_shared<std::string>();
  CLI::App* command = app.add_subcommand(
      "dma", "Switch the programmer's SPI DMA (hardware acceleration) on or off");
  command->add_option("STATE", *state, "on or off")->check(CLI::IsMember({"on", "off"}));
  command->callback([&context, state] { context.exit_code = RunDma(context.transport, *state); });
}

}  // namespace tessary::cli
