// tessary-cli read FILE: reads the chip into the buffer and saves it as a
// raw binary file, or with FILE "-" writes it to standard output.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/buffer_handlers.h"
#include "app/operation_handlers.h"
#include "buffer/file_commands.h"
#include "cli/chip_operation.h"
#include "cli/commands.h"

namespace tessary::cli {
namespace {

// The report starts named "read"; the command fills in its file and bytes as the run proceeds.
struct ReadOptions {
  ChipOptions chip;
  std::string file;
  ChipCommandReport report{"read"};
};

// The chip's bytes are the whole of stdout: every word of the tool goes to
// stderr meanwhile (the log already does).
int WriteToStdout(const AppContext& ctx) {
  // ShownLength, not DataLen, sets how many buffer bytes go to stdout.
  const std::uint32_t length = ctx.RamFile.ShownLength();
  // A short write or a failed flush becomes a failure carrying errno's text.
  if (std::fwrite(ctx.RamFile.Data.data(), 1, length, stdout) != length ||
      std::fflush(stdout) != 0) {
    return ReportFailure(std::string("the chip's data could not be written to standard output: ") +
                             std::strerror(errno),
                         kExitFailure);
  }
  return kExitOk;
}

}  // namespace

void AddReadCommand(CLI::App& app, CommandContext& context) {
  auto options = std::make_shared<ReadOptions>();
  CLI::App* command = app.add_subcommand(
      "read", "Read the chip and save it to FILE (raw binary; \".bin\" is added to a name "
              "without a dot unless it names a device or pipe); FILE - writes it to stdout");
  command->add_option("FILE", options->file, "Output file, or - for standard output")->required();
  AddChipOptions(*command, options->chip);
  command->callback([&context, options] {
    // stdout can carry either the raw data or JSON, not both, so this is refused before any
    // programmer is opened.
    if (options->file == "-" && context.transport.json) {
      context.exit_code = ReportFailure(
          "read -: standard output carries the chip's data, so it cannot carry --json too.",
          kExitUsage);
      return;
    }
    options->report.file = options->file;
    // The lambda holds references into *options; the shared_ptr captured by the callback keeps
    // them alive for the whole run.
    context.exit_code = RunWithChip(
        context.transport, options->chip, InterruptMode::StopOperation, options->report,
        [&file = options->file, &transport = context.transport,
         &report = options->report](AppContext& ctx) {
          // A failed read ends the run before anything is saved or written.
          if (const int code = ReportOperation(ctx, "read", RunRead(ctx)); code != kExitOk) {
            return code;
          }
          // The byte count is recorded before output is chosen, so the stdout and file paths both
          // report it.
          report.bytes = ctx.RamFile.ShownLength();
          if (file == "-") {
            if (const int code = WriteToStdout(ctx); code != kExitOk) return code;
            Inform(transport, "Read " + std::to_string(ctx.RamFile.ShownLength()) +
                                  " bytes to standard output");
            return kExitOk;
          }
          if (!SaveBufferAs(ctx.RamFile, ctx.log, std::filesystem::path(file), ctx.Texts)) {
            return ReportFailure("the chip's data could not be saved to " + file + ".",
                                 kExitFailure);
          }
          // The report names the file as SaveFileName gives it, which can differ from FILE, since
          // the help says ".bin" may be added.
          report.file = SaveFileName(file).string();
          if (!transport.json) {
            // Skipped under --json so that stdout holds only JSON.
            std::printf("Read %u bytes into %s\n", static_cast<unsigned>(ctx.RamFile.DataLen),
                        SaveFileName(file).string().c_str());
          }
          return kExitOk;
        });
  });
}

}  // namespace tessary::cli
