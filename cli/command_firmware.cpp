// tessary-cli firmware update [PACKAGE] and tessary-cli firmware list: the
// programmer's firmware update, with the automatic package choice or a
// package named on the command line, and the packages that choice sees.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "app/device_connection.h"
#include "app/firmware_update_handlers.h"
#include "cli/commands.h"
#include "cli/console_output.h"
#include "firmware/firmware_package.h"

namespace tessary::cli {
namespace {

struct FirmwareOptions {
  // An empty package leaves the package choice to UpdateFirmware.
  std::string package;          // empty: the automatic choice
  bool in_boot_loader = false;  // the window's boot loader box
};

// The update follows the programmer off the bus and back: removals and
// arrivals go through the device connection, as in the window.
void FollowTheProgrammer(ProgrammerSession& session) {
  AppContext& ctx = session.context();
  // The flag sits behind a shared_ptr, so every call of the copied pump lambda sees the same
  // value.
  auto servicing = std::make_shared<bool>(false);
  // Arrivals rescan for the programmer and removals run the removal handling. Both act on ctx,
  // which is captured by reference.
  ctx.link.usb().SetPresenceHandler([&ctx](PresenceEvent event) {
    switch (event) {
      case PresenceEvent::Arrived:
        ScanForProgrammer(ctx);
        break;
      case PresenceEvent::Removed:
        OnProgrammerRemoved(ctx);
        break;
    }
  });
  // An arrival's identification waits and pumps again; notices coming
  // meanwhile wait for the next round instead of nesting.
  session.panel().SetPump([&ctx, servicing] {
    // A nested pump call returns at once. Events arriving meanwhile are served by the outer
    // ServiceEvents round or by the next one.
    if (*servicing) return;
    *servicing = true;
    ctx.link.usb().ServiceEvents();
    *servicing = false;
  });
}

// Opens the session and the programmer, installs the presence and pump handlers, and builds the
// request. It then runs UpdateFirmware and maps each result to a message and an exit code. Only
// Updated returns kExitOk.
int RunUpdate(const TransportOptions& transport, const FirmwareOptions& options) {
  std::string error;
  ProgrammerSession session(transport, error);
  if (!session.ok()) return ReportFailure(error, kExitFailure);
  session.panel().ShowAllLines();
  if (!session.OpenProgrammer(error)) return ReportFailure(error, session.OpenExitCode());
  AppContext& ctx = session.context();
  FollowTheProgrammer(session);

  FirmwareUpdateRequest request;
  // boot_ready reflects --in-boot-loader; per its help text, no restart request is then sent.
  request.boot_ready = options.in_boot_loader;
  if (!options.package.empty()) request.named_package = std::filesystem::path(options.package);
  // Called when the update would need a package picked interactively. The command line cannot ask,
  // so the callback prints a usage message and returns no path. Its ReportFailure return value is
  // discarded, and the exit code comes from the result switch below.
  request.choose_package = [](const PackageDialogRequest&) -> std::optional<std::filesystem::path> {
    ReportFailure("the programmer runs its boot loader (or --in-boot-loader was given): name the "
                  "package to update from, as in: tessary-cli firmware update PACKAGE",
                  kExitUsage);
    return std::nullopt;
  };
  // Each progress line is flushed at once, so it shows while the update runs, even when stdout is
  // a pipe.
  request.log = [](std::string_view line) {
    std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(stdout);
  };
  std::printf("Programmer: %s, firmware %s\n", ctx.DeviceInfo.DevName.c_str(),
              ctx.DeviceInfo.FirmVer.c_str());
  const FirmwareUpdateResult result = UpdateFirmware(ctx, request);
  // The pump is cleared once the update returns, so no later pump call reaches ctx through the
  // lambda installed above.
  session.panel().SetPump(nullptr);
  switch (result) {
    case FirmwareUpdateResult::Updated:
      std::printf("Updated: %s now runs firmware %s\n", ctx.DeviceInfo.DevName.c_str(),
                  ctx.DeviceInfo.FirmVer.c_str());
      return kExitOk;
    case FirmwareUpdateResult::NotStarted:
      return ReportFailure("no update: no package was chosen; nothing was sent", kExitFailure);
    case FirmwareUpdateResult::BadPackage:
      return ReportFailure("the package was refused; nothing was sent to the programmer",
                           kExitFailure);
    case FirmwareUpdateResult::Failed:
      return ReportFailure("the update failed; the programmer waits in its boot loader. Retry "
                           "with: tessary-cli firmware update --in-boot-loader PACKAGE",
                           kExitFailure);
    case FirmwareUpdateResult::NotBack:
      return ReportFailure("the new firmware was accepted, but the programmer did not come back "
                           "with it; unplug it, plug it in again and check its version",
                           kExitFailure);
  }
  // Reached only for a result value outside the enumerators handled above.
  return kExitFailure;
}

// Gives the stable lower-case names that the JSON "outcome" field uses. "none" covers any value
// that is not handled.
std::string_view OutcomeName(AutomaticChoiceOutcome outcome) {
  switch (outcome) {
    case AutomaticChoiceOutcome::Chosen:
      return "chosen";
    case AutomaticChoiceOutcome::NoPackages:
      return "no_packages";
    case AutomaticChoiceOutcome::NoneNewer:
      return "none_newer";
    case AutomaticChoiceOutcome::RunningVersionUnknown:
      return "running_version_unknown";
  }
  return "none";
}

void PrintListJson(const Dev_Inf_Struct& info, const std::vector<std::filesystem::path>& folders,
                   const AutomaticChoice& choice) {
  JsonWriter json;
  json.BeginObject()
      .Key("programmer")
      .BeginObject()
      .Field("model", info.DevName)
      .Field("firmware", info.FirmVer)
      .Field("version", choice.running_version)
      .EndObject()
      .Key("folders")
      .BeginArray();
  for (const std::filesystem::path& folder : folders) json.String(folder.string());
  json.EndArray().Key("packages").BeginArray();
  // Indexed so that each package can be compared with choice.chosen, an optional index into
  // listed.
  for (std::size_t i = 0; i < choice.listed.size(); ++i) {
    const ListedPackage& package = choice.listed[i];
    json.BeginObject()
        .Field("file", package.file_name)
        .Field("path", package.path.string())
        .Field("for_model", package.suits_model)
        .Field("version", package.version)
        .Field("chosen", choice.chosen == i)
        .EndObject();
  }
  json.EndArray()
      .Key("automatic_choice")
      .BeginObject()
      .Field("outcome", OutcomeName(choice.outcome))
      .Field("file", choice.chosen ? std::optional<std::string>(choice.listed.at(*choice.chosen).file_name)
                                   : std::nullopt)
      .EndObject()
      .EndObject();
  PrintJson(json);
}

// Opens the programmer, lists the package folders, and runs the same ChoosePackage used for the
// automatic choice. It then prints the result as JSON, or grouped by folder, and always exits 0
// once the programmer is open.
int RunList(const TransportOptions& transport) {
  std::string error;
  ProgrammerSession session(transport, error);
  if (!session.ok()) return ReportFailure(error, kExitFailure);
  if (!session.OpenProgrammer(error)) return ReportFailure(error, session.OpenExitCode());
  AppContext& ctx = session.context();
  const Dev_Inf_Struct& info = ctx.DeviceInfo;
  const std::vector<std::filesystem::path> folders = FirmwarePackageFolders(ctx);
  // The demo packages are listed for the simulated programmer only.
  const AutomaticChoice choice =
      ChoosePackage(folders, info.DevName, info.FirmVer, ctx.link.usb().IsSimulated());
  if (transport.json) {
    PrintListJson(info, folders, choice);
    return kExitOk;
  }

  std::printf("Programmer: %s, firmware %s", info.DevName.c_str(), info.FirmVer.c_str());
  // The running version is printed only when it could be read.
  if (choice.running_version) std::printf(" (version %d)", *choice.running_version);
  std::printf("\n");
  for (const std::filesystem::path& folder : folders) {
    std::printf("Folder: %s\n", folder.c_str());
    bool any = false;
    for (std::size_t i = 0; i < choice.listed.size(); ++i) {
      const ListedPackage& package = choice.listed[i];
      // Packages are grouped by their parent folder, so each one is printed under the folder it
      // was found in.
      if (package.path.parent_path() != folder) continue;
      any = true;
      std::printf("  %-24s ", package.file_name.c_str());
      // A package for another model is reported first, then one whose version cannot be read. Only
      // the remaining packages show a version and, when chosen, the marker.
      if (!package.suits_model) {
        std::printf("not for %s\n", info.DevName.c_str());
      } else if (!package.version) {
        std::printf("version unreadable from the name\n");
      } else {
        std::printf("version %d%s\n", *package.version,
                    choice.chosen == i ? "  <- automatic choice" : "");
      }
    }
    if (!any) std::printf("  (no packages)\n");
  }
  switch (choice.outcome) {
    case AutomaticChoiceOutcome::Chosen:
      std::printf("Automatic choice: %s\n", choice.listed.at(*choice.chosen).file_name.c_str());
      break;
    case AutomaticChoiceOutcome::NoPackages:
      std::printf("Automatic choice: none (no *.iap package in the folders)\n");
      break;
    case AutomaticChoiceOutcome::NoneNewer:
      std::printf("Automatic choice: none (no package for this model is newer than the running "
                  "firmware)\n");
      break;
    case AutomaticChoiceOutcome::RunningVersionUnknown:
      std::printf("Automatic choice: none (the running firmware's version cannot be read; name "
                  "the package: tessary-cli firmware update PACKAGE)\n");
      break;
  }
  return kExitOk;
}

}  // namespace

void AddFirmwareCommand(CLI::App& app, CommandContext& context) {
  CLI::App* firmware = app.add_subcommand("firmware", "The programmer's firmware: update it from "
                                                      "an .iap package, or list the packages");
  // Exactly one of update or list must follow, so a bare firmware is a usage error.
  firmware->require_subcommand(1);

  // Shared between the PACKAGE and --in-boot-loader bindings and the update callback, which keeps
  // the options alive after this function returns.
  auto options = std::make_shared<FirmwareOptions>();
  CLI::App* update = firmware->add_subcommand(
      "update", "Update the programmer's firmware from PACKAGE, or without it from the newest "
                "package for its model in the iap folders (the program's, and the user's "
                "when installed). Exit status 0 only when the programmer runs the new "
                "firmware");
  update->add_option("PACKAGE", options->package, "The .iap package to update from")
      ->type_name("FILE");
  update->add_flag("--in-boot-loader", options->in_boot_loader,
                   "The programmer already runs its boot loader (after a failed update): send no "
                   "restart request; needs PACKAGE");
  update->callback([&context, options] { context.exit_code = RunUpdate(context.transport, *options); });

  CLI::App* list = firmware->add_subcommand(
      "list", "List the packages in the iap folder with their versions for the connected "
              "programmer, and which one the automatic choice takes");
  list->callback([&context] { context.exit_code = RunList(context.transport); });
}

}  // namespace tessary::cli
