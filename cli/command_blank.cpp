// tessary-cli blank: checks that the chip in the socket(s) is erased.
#include <CLI/CLI.hpp>

#include "app/operation_handlers.h"
#include "cli/chip_operation.h"
#include "cli/commands.h"

namespace tessary::cli {

void AddBlankCommand(CLI::App& app, CommandContext& context) {
  // The options are shared with the callback, which runs after this function has returned.
  struct BlankOptions {
    ChipOptions chip;
    ChipCommandReport report{"blank"};
  };
  auto options = std::make_shared<BlankOptions>();
  CLI::App* command = app.add_subcommand("blank", "Check that the chip is blank (erased)");
  AddChipOptions(*command, options->chip);
  command->callback([&context, options] {
    context.exit_code = RunWithChip(context.transport, options->chip,
                                    InterruptMode::StopOperation, options->report,
                                    [](AppContext& ctx) {
                                      // ReportOperation turns the result into kExitOk, or
                                      // kExitFailure with "blank check failed." (or stopped, or
                                      // lost programmer); Ctrl+C stops the check at its next
                                      // block.
                                      return ReportOperation(ctx, "blank check", RunBlankCheck(ctx));
                                    });
  });
}

}  // namespace tessary::cli
