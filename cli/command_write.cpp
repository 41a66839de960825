// tessary-cli write FILE: loads a raw, Intel HEX or CAP file into the
// buffer, programs it into the chip in the socket(s) and verifies it (unless
// --no-verify): only a chip seen to hold the file exits 0.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "app/operation_handlers.h"
#include "cli/chip_operation.h"
#include "cli/commands.h"

namespace tessary::cli {
namespace {

// Held in a shared_ptr because the option bindings and the nested lambda refer to its fields after
// AddWriteCommand returns.
struct WriteOptions {
  ChipOptions chip;
  std::string file;
  std::string address;
  bool no_verify = false;
  ChipCommandReport report{"write"};
};

// Runs on an already loaded buffer; verified starts false, so a failed write, a skipped verify or
// a failed verify all leave it false, and the exit code is that of the first step that failed.
int RunWriteChecked(AppContext& ctx, const TransportOptions& transport, bool no_verify,
                    ChipCommandReport& report) {
  report.bytes = ctx.RamFile.DataLen;
  // The address reported comes from the project after the load rather than from the parsed
  // --address.
  report.address = ctx.CurrentPrj.RamStartAddr;
  report.verified = false;
  if (const int code = ReportOperation(ctx, "write", RunWrite(ctx)); code != kExitOk) return code;
  if (no_verify) {
    // Inform prints nothing under --quiet; the write still counts as success.
    Inform(transport, "tessary-cli: written, not verified (--no-verify).");
    return kExitOk;
  }
  const int code = ReportOperation(ctx, "verify after the write", RunVerify(ctx));
  report.verified = code == kExitOk;
  return code;
}

}  // namespace

void AddWriteCommand(CLI::App& app, CommandContext& context) {
  auto options = std::make_shared<WriteOptions>();
  CLI::App* command =
      app.add_subcommand("write", "Program FILE (raw binary, Intel HEX or CAP; - reads raw "
                                  "binary from stdin) into the chip and verify it");
  command->add_option("FILE", options->file, "Data file, or - for standard input")->required();
  AddChipOptions(*command, options->chip);
  AddAddressOption(*command, options->address);
  command->add_flag("--no-verify", options->no_verify,
                    "Do not read the chip back and compare it after the write");
  command->callback([&context, options] {
    std::uint32_t address = 0;
    std::string error;
    // A malformed --address is a usage error and stops before the chip session starts; without one
    // the load gets address 0.
    if (!options->address.empty() && !ParseAddress(options->address, address, error)) {
      context.exit_code = ReportFailure(error, kExitUsage);
      return;
    }
    options->report.file = options->file;
    context.exit_code = RunWithChip(
        context.transport, options->chip, InterruptMode::StopOperation, options->report,
        [&file = options->file, address, no_verify = options->no_verify,
         &transport = context.transport, &report = options->report](AppContext& ctx) {
          // Lives until the lambda returns, so it outlasts both the load and the write.
          StdinCopy stdin_copy;
          if (const int code = LoadDataFile(ctx, file, address, stdin_copy); code != kExitOk) {
            return code;
          }
          return RunWriteChecked(ctx, transport, no_verify, report);
        });
  });
}

}  // namespace tessary::cli
