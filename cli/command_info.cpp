// tessary-cli info: the programmer's identity and the catalogue version.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "cli/commands.h"
#include "cli/console_output.h"

namespace tessary::cli {
namespace {

// Only a failure to open the session or the programmer fails the command. A catalogue that cannot
// be opened or read still gives exit 0 and is shown as unavailable.
int RunInfo(const TransportOptions& options) {
  std::string error;
  ProgrammerSession session(options, error);
  if (!session.ok()) return ReportFailure(error, kExitFailure);
  if (!session.OpenProgrammer(error)) return ReportFailure(error, session.OpenExitCode());
  const Dev_Inf_Struct& info = session.context().DeviceInfo;
  std::string version;
  // Short-circuit: CatalogueVersion runs only after the catalogue has opened. error then holds the
  // message of whichever step failed.
  const bool catalogue = session.OpenCatalogue(error) && session.CatalogueVersion(version, error);
  if (options.json) {
    JsonWriter json;
    json.BeginObject()
        .Field("model", info.DevName)
        .Field("firmware", info.FirmVer)
        .Field("hardware", info.HardVer)
        .Field("serial", info.DevSN)
        .Field("boot_loader", RunsBootLoader(info))
        .Field("catalogue", catalogue ? std::optional<std::string>(version) : std::nullopt)
        .Field("catalogue_error", catalogue ? std::nullopt : std::optional<std::string>(error))
        .EndObject();
    PrintJson(json);
    return kExitOk;
  }
  std::printf("Model:     %s\n", info.DevName.c_str());
  std::printf("Firmware:  %s\n", info.FirmVer.c_str());
  std::printf("Hardware:  %s\n", info.HardVer.c_str());
  std::printf("Serial:    %s\n", info.DevSN.c_str());
  // A programmer that runs its boot loader still exits 0, with a note added.
  if (RunsBootLoader(info)) {
    std::printf("Note:      the programmer runs its boot loader and needs a firmware update\n");
  }
  if (catalogue) {
    std::printf("Catalogue: %s\n", version.c_str());
  } else {
    std::printf("Catalogue: unavailable (%s)\n", error.c_str());
  }
  return kExitOk;
}

}  // namespace

void AddInfoCommand(CLI::App& app, CommandContext& context) {
  CLI::App* command =
      app.add_subcommand("info", "Identify the programmer: model, firmware, hardware, serial "
                                 "number, and the chip catalogue's version");
  command->callback([&context] { context.exit_code = RunInfo(context.transport); });
}

}  // namespace tessary::cli
