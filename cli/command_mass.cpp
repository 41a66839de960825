// tessary-cli mass FILE: mass production. Every chip put into a socket gets
// the auto sequence with FILE, until --count chips are done, Ctrl+C (the
// chip being programmed is finished first), SIGTERM or SIGHUP (it is
// stopped and recorded as it ended), 30 s without a new chip, or a row the
// production record cannot take.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include "app/operation_handlers.h"
#include "cli/chip_operation.h"
#include "cli/commands.h"
#include "cli/production_options.h"

namespace tessary::cli {
namespace {

// Period of MassProductionStep: 100 000 µs, that is 100 ms.
constexpr std::uint64_t kStepUs = 100'000;      // timMass
// The socket poll period, converted from milliseconds to microseconds so it matches the clock.
constexpr std::uint64_t kSocketPollUs =
    std::uint64_t{kMassSocketPollMs} * 1000;  // timMassChipCheck

struct MassOptions {
  ChipOptions chip;
  std::string file;
  std::string steps;
  std::string record;
  std::string address;
  std::string serial;
  std::uint32_t start = 0;  // --address, parsed
  // Zero means no limit. --count accepts only positive values.
  int count = 0;  // 0: until stopped or idle
  ChipCommandReport report{"mass"};
};

// Counts good and bad chips. It reflects this run only because ClearRunCounters runs before mass
// production starts.
int ChipsDone(const AppContext& ctx) {
  return static_cast<int>(ctx.DeviceInfo.SucCount + ctx.DeviceInfo.FalCount);
}

// Applies the steps, loads FILE at the start address, and sets the record file and production
// options. It then clears the counters and starts mass production, and drives the step and poll
// timers until something stops it.
int RunMass(AppContext& ctx, const TransportOptions& transport, MassOptions& options) {
  if (!ApplySteps(ctx, options.steps)) return kExitFailure;
  StdinCopy stdin_copy;
  if (const int code = LoadDataFile(ctx, options.file, options.start, stdin_copy);
      code != kExitOk) {
    return code;
  }
  // The report gets the loaded length and start address before the run, so they are set even if
  // the run fails.
  options.report.bytes = ctx.RamFile.DataLen;
  options.report.address = options.start;
  ctx.RecordFile = options.record;
  ApplyProductionOptions(ctx, options.serial);
  ClearRunCounters(ctx);
  ToggleMassProduction(ctx);
  // The toggle gives no result, so the running flag shows whether mass production really started.
  if (!ctx.Window.MassRunning) {
    return ReportFailure("mass production did not start.", kExitFailure);
  }
  InstallTerminationHandlers();
  Inform(transport, "Put the chips into the sockets; Ctrl+C stops after the current chip.");

  Clock& clock = ctx.clock;
  std::uint64_t next_step = clock.NowMicroseconds() + kStepUs;
  std::uint64_t next_poll = clock.NowMicroseconds() + kSocketPollUs;
  bool interrupted = false;
  // The loop also ends when mass production stops on its own or the link closes.
  while (ctx.Window.MassRunning && ctx.link.LinkOpen()) {
    // Checked in this order: termination signal, then Ctrl+C, then the count. Each one stops mass
    // production and leaves the loop.
    if (TerminationSignal() != 0) {
      StopMassProduction(ctx, false);
      break;
    }
    if (Interrupted()) {
      interrupted = true;
      StopMassProduction(ctx, false);
      break;
    }
    if (options.count > 0 && ChipsDone(ctx) >= options.count) {
      StopMassProduction(ctx, false);
      break;
    }
    const std::uint64_t now = clock.NowMicroseconds();
    // Sleeps until the earlier deadline. For example, now 1 000 000, next_step 1 050 000 and
    // next_poll 1 200 000 idle for 50 000 µs.
    const std::uint64_t due = std::min(next_step, next_poll);
    if (now < due) {
      clock.IdleFor(due - now);
      continue;
    }
    ctx.panel.PumpEvents();
    if (now >= next_poll) {
      MarkSocketPollDue(ctx);
      next_poll = now + kSocketPollUs;
    }
    if (now >= next_step) {
      MassProductionStep(ctx);
      // The next step is timed from a fresh clock read after the step, so a slow step does not
      // cause back-to-back steps.
      next_step = clock.NowMicroseconds() + kStepUs;
    }
  }

  const int good = static_cast<int>(ctx.DeviceInfo.SucCount);
  const int bad = static_cast<int>(ctx.DeviceInfo.FalCount);
  options.report.good = good;
  options.report.bad = bad;
  if (!transport.json) std::printf("Good: %d  Bad: %d\n", good, bad);
  if (!transport.json) PrintNextSerial(ctx);
  // Mass production stops at the first row the record cannot take.
  if (!ctx.RecordError.empty()) {
    return ReportFailure(
        "cannot write the production record " + ctx.RecordError + "; mass production stopped.",
        kExitFailure);
  }
  if (const int signal = TerminationSignal(); signal != 0) {
    return ReportFailure(std::string("mass production ended by ") +
                             (signal == SIGHUP ? "SIGHUP" : "SIGTERM") + ".",
                         kExitFailure);
  }
  if (!ctx.link.LinkOpen()) {
    // Stops mass production if it still runs after the link was lost.
    if (ctx.Window.MassRunning) StopMassProduction(ctx, false);
    return ReportFailure("mass production stopped: the programmer was lost (unplugged?).",
                         kExitFailure);
  }
  if (bad > 0) return ReportFailure(std::to_string(bad) + " chip(s) failed.", kExitFailure);
  // Reaching the short-count check unstopped means none of the earlier reasons applied, and the
  // message attributes that to the idle timeout.
  if (options.count > 0 && good < options.count) {
    return ReportFailure(std::string("mass production ended after ") + std::to_string(good) +
                             " of " + std::to_string(options.count) + " chips (" +
                             (interrupted ? "stopped" : "30 s without a new chip") + ").",
                         kExitFailure);
  }
  return kExitOk;
}

}  // namespace

void AddMassCommand(CLI::App& app, CommandContext& context) {
  auto options = std::make_shared<MassOptions>();
  CLI::App* command = app.add_subcommand(
      "mass", "Mass production: run the auto sequence with FILE on every chip put into a "
              "socket, until --count chips are done, Ctrl+C or 30 s without a new chip");
  command->add_option("FILE", options->file,
                      "Data file (raw binary, Intel HEX or CAP), or - for raw binary from "
                      "standard input")
      ->required();
  AddChipOptions(*command, options->chip, false);
  command->add_option("--count", options->count, "Stop after N chips (good and bad)")
      ->check(CLI::PositiveNumber)
      ->type_name("N");
  AddSequenceOptions(*command, options->steps, options->record);
  AddAddressOption(*command, options->address);
  AddSerialOption(*command, options->serial);
  command->callback([&context, options] {
    std::string error;
    // Steps, serial and address are validated before RunWithChip is called. A malformed value is a
    // usage error.
    if (!ParseSteps(options->steps, error) || !ParseSerialOption(options->serial, error) ||
        (!options->address.empty() && !ParseAddress(options->address, options->start, error))) {
      context.exit_code = ReportFailure(error, kExitUsage);
      return;
    }
    options->report.file = options->file;
    context.exit_code = RunWithChip(
        context.transport, options->chip, InterruptMode::FinishChip, options->report,
        [options, &transport = context.transport](AppContext& ctx) {
          return RunMass(ctx, transport, *options);
        });
  });
}

}  // namespace tessary::cli
