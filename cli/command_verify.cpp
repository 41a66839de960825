// tessary-cli verify FILE: compares the chip in the socket(s) with a raw,
// Intel HEX or CAP file; a difference is named by its first address.
#include <CLI/CLI.hpp>

#include "app/operation_handlers.h"
#include "cli/chip_operation.h"
#include "cli/commands.h"

namespace tessary::cli {
namespace {

// Held in a shared_ptr so the callbacks below can still reach it after AddVerifyCommand returns;
// report carries the command name "verify" and is filled with the file, byte count and start
// address.
struct VerifyOptions {
  ChipOptions chip;
  std::string file;
  std::string address;
  ChipCommandReport report{"verify"};
};

}  // namespace

void AddVerifyCommand(CLI::App& app, CommandContext& context) {
  auto options = std::make_shared<VerifyOptions>();
  CLI::App* command = app.add_subcommand(
      "verify", "Compare the chip with FILE (raw binary, Intel HEX or CAP; - reads raw binary "
                "from stdin)");
  command->add_option("FILE", options->file, "Data file, or - for standard input")->required();
  AddChipOptions(*command, options->chip);
  AddAddressOption(*command, options->address);
  command->callback([&context, options] {
    std::uint32_t address = 0;
    std::string error;
    // Without --address the data goes to address 0; a malformed one ends the command with the
    // usage exit code before RunWithChip is called.
    if (!options->address.empty() && !ParseAddress(options->address, address, error)) {
      context.exit_code = ReportFailure(error, kExitUsage);
      return;
    }
    options->report.file = options->file;
    context.exit_code = RunWithChip(
        context.transport, options->chip, InterruptMode::StopOperation, options->report,
        [&file = options->file, address, &report = options->report](AppContext& ctx) {
          // Declared before the load so it lives until the lambda returns, through RunVerify.
          StdinCopy stdin_copy;
          if (const int code = LoadDataFile(ctx, file, address, stdin_copy); code != kExitOk) {
            return code;
          }
          // The byte count is what the load left in the buffer, read only after the load
          // succeeded.
          report.bytes = ctx.RamFile.DataLen;
          report.address = address;
          return ReportOperation(ctx, "verify", RunVerify(ctx));
        });
  });
}

}  // namespace tessary::cli
