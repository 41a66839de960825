// tessary-cli list: every programmer on the bus, and which one is used.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "cli/commands.h"
#include "cli/console_output.h"

namespace tessary::cli {
namespace {

// A programmer that was identified is "ready". One that opened but was not identified "does not
// answer". Any other case shows the text of its USB open result.
std::string StateText(const ProgrammerListing& p) {
  if (p.identified) return "ready";
  if (p.open_result == UsbOpenResult::Opened) return "does not answer";
  return std::string(UsbOpenResultText(p.open_result));
}

void PrintListJson(const std::vector<ProgrammerListing>& listings) {
  JsonWriter json;
  json.BeginObject().Key("programmers").BeginArray();
  for (const ProgrammerListing& p : listings) {
    // Model, firmware and serial become null for a programmer that was not identified.
    const auto identity = [&p](const std::string& text) {
      return p.identified ? std::optional<std::string>(text) : std::nullopt;
    };
    json.BeginObject()
        .Field("bus", int{p.location.bus})
        .Field("address", int{p.location.address})
        .Field("model", identity(p.model))
        .Field("firmware", identity(p.firmware))
        .Field("serial", identity(p.serial))
        .Field("state", StateText(p))
        .Field("used", p.used)
        .EndObject();
  }
  json.EndArray().EndObject();
  PrintJson(json);
}

// Declared ahead because RunList calls it before its definition below.
void PrintListTable(const std::vector<ProgrammerListing>& listings);

// Lists every programmer found. It fails with kExitNoProgrammer when none is found, or when
// --device was given and no listed programmer is marked as used.
int RunList(const TransportOptions& transport) {
  std::string error;
  ProgrammerSession session(transport, error);
  if (!session.ok()) return ReportFailure(error, kExitFailure);
  const std::vector<ProgrammerListing> listings = session.ListProgrammers();
  // JSON is printed before the empty check, so an empty bus still yields an empty "programmers"
  // array.
  if (transport.json) PrintListJson(listings);
  if (listings.empty()) {
    return ReportFailure("No programmer found (USB 1A86:4567). Plug it in, or use --simulate.",
                         kExitNoProgrammer);
  }
  bool any_used = false;
  for (const ProgrammerListing& p : listings) any_used = any_used || p.used;
  if (!transport.json) PrintListTable(listings);
  // The table or JSON is printed first, so the user sees what is plugged in even when --device
  // matches nothing.
  if (!transport.device.empty() && !any_used) {
    return ReportFailure("No programmer listed matches --device " + transport.device + ".",
                         kExitNoProgrammer);
  }
  return kExitOk;
}

void PrintListTable(const std::vector<ProgrammerListing>& listings) {
  std::printf("%-3s %-8s %-8s %-12s %-24s %s\n", "", "BUS:ADDR", "MODEL", "FIRMWARE", "SERIAL",
              "STATE");
  for (const ProgrammerListing& p : listings) {
    // For example, bus 1 and address 5 give "1:5".
    const std::string where = std::to_string(p.location.bus) + ":" + std::to_string(p.location.address);
    const std::string state = StateText(p);
    std::printf("%-3s %-8s %-8s %-12s %-24s %s\n", p.used ? "*" : "", where.c_str(),
                p.identified ? p.model.c_str() : "-", p.identified ? p.firmware.c_str() : "-",
                p.identified ? p.serial.c_str() : "-", state.c_str());
  }
}

}  // namespace

void AddListCommand(CLI::App& app, CommandContext& context) {
  CLI::App* command = app.add_subcommand(
      "list",
      "List every plugged programmer: bus and address, model, firmware and serial number; '*' "
      "marks the one a command uses (the first, or the one chosen with --device)");
  command->footer(kExitCodesHelp);
  command->callback([&context] { context.exit_code = RunList(context.transport); });
}

}  // namespace tessary::cli
