// tessary-cli auto FILE: the auto sequence (erase, write, verify as chosen)
// with FILE on the chip in the socket(s); one row of the production record.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "app/operation_handlers.h"
#include "cli/chip_operation.h"
#include "cli/commands.h"
#include "cli/production_options.h"

namespace tessary::cli {
namespace {

// The text options are kept as typed until the callback parses them; start holds the parsed
// --address and stays 0 without one, and report collects what RunWithChip prints under --json.
struct AutoOptions {
  ChipOptions chip;
  std::string file;
  std::string steps;
  std::string record;
  std::string address;
  std::string serial;
  std::uint32_t start = 0;  // --address, parsed
  ChipCommandReport report{"auto"};
};

int RunAuto(AppContext& ctx, const TransportOptions& transport, AutoOptions& options) {
  // The steps are applied before the data file is read, so a run with no step left fails without
  // loading anything.
  if (!ApplySteps(ctx, options.steps)) return kExitFailure;
  StdinCopy stdin_copy;
  if (const int code = LoadDataFile(ctx, options.file, options.start, stdin_copy);
      code != kExitOk) {
    return code;
  }
  // The byte count is the loaded buffer's data length, set by LoadDataFile.
  options.report.bytes = ctx.RamFile.DataLen;
  options.report.address = options.start;
  // The record file and the serial options must be in the context before RunAutoSequence, which
  // writes the record row.
  ctx.RecordFile = options.record;
  ApplyProductionOptions(ctx, options.serial);
  const AutoOutcome outcome = RunAutoSequence(ctx);
  if (!outcome.ran) return ReportFailure("the auto sequence did not start.", kExitFailure);
  options.report.good = outcome.good;
  options.report.bad = outcome.bad;
  if (!transport.json) std::printf("Good: %d  Bad: %d\n", outcome.good, outcome.bad);
  if (!transport.json) PrintNextSerial(ctx);
  // A bench needs the record: a good chip it does not name is a failure.
  int code = kExitOk;
  // A record failure is told at once, but the lost-programmer and bad-chip checks below still run
  // and may add their own message.
  if (!outcome.recorded) {
    code = ReportFailure("cannot write the production record " + ctx.RecordError + ".",
                         kExitFailure);
  }
  // A lost programmer takes precedence over the good/bad count as the reason for failing.
  if (!ctx.link.LinkOpen()) {
    return ReportFailure("auto failed: the programmer was lost (unplugged?) during the sequence.",
                         kExitFailure);
  }
  // Any bad chip fails the command even when the record was written.
  return outcome.bad == 0 ? code : ReportFailure("auto failed.", kExitFailure);
}

}  // namespace

void AddAutoCommand(CLI::App& app, CommandContext& context) {
  // The options live in a shared_ptr because the callback runs after this function returns and
  // holds its own copy of the pointer.
  auto options = std::make_shared<AutoOptions>();
  CLI::App* command = app.add_subcommand(
      "auto", "Run the auto sequence (erase, write, verify) with FILE (raw binary, Intel HEX or "
              "CAP; - reads raw binary from stdin) and add a row to the production record");
  command->add_option("FILE", options->file, "Data file, or - for standard input")->required();
  AddChipOptions(*command, options->chip);
  AddSequenceOptions(*command, options->steps, options->record);
  AddAddressOption(*command, options->address);
  AddSerialOption(*command, options->serial);
  command->callback([&context, options] {
    std::string error;
    // Everything is checked before the programmer is opened; --address is parsed only when given,
    // and a bad value is a usage error.
    if (!ParseSteps(options->steps, error) || !ParseSerialOption(options->serial, error) ||
        (!options->address.empty() && !ParseAddress(options->address, options->start, error))) {
      context.exit_code = ReportFailure(error, kExitUsage);
      return;
    }
    options->report.file = options->file;
    context.exit_code = RunWithChip(
        context.transport, options->chip, InterruptMode::StopOperation, options->report,
        [options, &transport = context.transport](AppContext& ctx) {
          return RunAuto(ctx, transport, *options);
        });
  });
}

}  // namespace tessary::cli
