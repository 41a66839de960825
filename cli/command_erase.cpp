// tessary-cli erase: erases the chip in the socket(s), then checks that it is
// blank (unless --no-verify): an erase the chip did not take must not exit 0.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "app/operation_handlers.h"
#include "cli/chip_operation.h"
#include "cli/commands.h"

namespace tessary::cli {
namespace {

// The per-invocation options of erase. report is passed to RunWithChip and carries the verified
// flag that RunEraseChecked sets.
struct EraseOptions {
  ChipOptions chip;
  bool no_verify = false;
  ChipCommandReport report{"erase"};
};

// Erases, then blank-checks unless no_verify is set. report.verified becomes true only when the
// blank check passes.
int RunEraseChecked(AppContext& ctx, const TransportOptions& transport, bool no_verify,
                    ChipCommandReport& report) {
  // Cleared first so that every early return leaves verified false.
  report.verified = false;
  if (const int code = ReportOperation(ctx, "erase", RunErase(ctx)); code != kExitOk) return code;
  if (no_verify) {
    Inform(transport, "tessary-cli: erased, not checked for blank (--no-verify).");
    return kExitOk;
  }
  if (RunBlankCheck(ctx) == OperationResult::Ok) {
    report.verified = true;
    return kExitOk;
  }
  // A failed blank check on a closed link is reported as an operation failure, not as a chip that
  // stayed non-blank.
  if (!ctx.link.LinkOpen()) return ReportOperation(ctx, "erase", OperationResult::Failed);
  return ReportFailure("erase failed: the chip is not blank afterwards (write-protected?).",
                       kExitFailure);
}

}  // namespace

void AddEraseCommand(CLI::App& app, CommandContext& context) {
  auto options = std::make_shared<EraseOptions>();
  CLI::App* command =
      app.add_subcommand("erase", "Erase the chip, then check that it is blank");
  AddChipOptions(*command, options->chip);
  command->add_flag("--no-verify", options->no_verify,
                    "Do not check that the chip is blank afterwards");
  command->callback([&context, options] {
    // StopOperation makes Ctrl+C stop the erase itself, unlike mass, which finishes the current
    // chip.
    context.exit_code = RunWithChip(
        context.transport, options->chip, InterruptMode::StopOperation, options->report,
        [no_verify = options->no_verify, &transport = context.transport,
         &report = options->report](AppContext& ctx) {
          return RunEraseChecked(ctx, transport, no_verify, report);
        });
  });
}

}  // namespace tessary::cli
