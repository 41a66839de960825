// tessary-cli nand-scan: selects a NAND FLASH chip (named, or the one the
// socket holds), has the programmer scan it for bad blocks and prints the
// block counts and the bad blocks found.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue_statements.h"
#include "catalogue/chip_detection.h"
#include "catalogue/chip_parameters.h"
#include "cli/commands.h"
#include "cli/console_output.h"
#include "cli/programmer_checks.h"
#include "operations/chip_commands.h"
#include "app/programmer_options.h"

namespace tessary::cli {
namespace {

// Upper-cases both sides byte by byte before comparing; std::equal with both ranges returns false
// when the lengths differ, so "ef40a7" matches "EF40A7" but "EF40" does not. The cast to unsigned
// char keeps std::toupper defined for bytes above 0x7F.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

// Filled by CLI11 from --chip and --dual. An empty chip makes SelectChip look the chip up by the
// ID read from the socket.
struct NandScanOptions {
  std::string chip;
  bool dual = false;
};

// Makes the chip current as the selection frame would, from its catalogue
// row: by name, or by the ID of the chip in the socket. A named chip must be
// the one in the socket: the scan's block counts come from the chip there.
bool SelectChip(AppContext& ctx, const std::string& name, std::string& error) {
  // The ID is read before either lookup because both branches need it: the lookup by ID uses it as
  // the key, and a named chip is checked against it.
  ChipIdReply reply;
  if (ReadChipId(ctx.link, reply) != CommandStatus::Ok) {
    error = "The programmer gave no valid answer to the chip ID query (0x31).";
    return false;
  }
  // When NobodyAnswered flags the reply, selection stops before any catalogue query runs.
  if (NobodyAnswered(reply.id)) {
    error = "No chip answers: put the NAND FLASH chip into the socket (CH1 or CH2).";
    return false;
  }
  // These digits are both the key for kChipsById and the text compared with a named chip's ChipID
  // field.
  const std::string digits = ChipIdDigits(reply.id);
  ChipDatabase& db = ctx.Database;
  if (!name.empty()) {
    // A result of zero from RunQuery is taken as no matching row.
    if (db.RunQuery(statements::kChipByName, {name}) == 0) {
      error = "No catalogue chip is named " + name + ".";
      return false;
    }
    const std::string expected = db.FieldAsText("ChipID");
    // A named chip is refused when Is24SeriesCode holds for the socket's ID, whatever the digits.
    // It is also refused when its catalogue ChipID differs from the digits by more than letter
    // case. An empty ChipID is shown as "(none)" in the message.
    if (Is24SeriesCode(reply.id) || !EqualsIgnoringCase(expected, digits)) {
      error = "The chip in the socket has the ID " + digits + ", not " + name + "'s ID " +
              (expected.empty() ? std::string("(none)") : expected) +
              ": put " + name + " into the socket, or name the chip that is there.";
      return false;
    }
  } else if (db.RunQuery(statements::kChipsById, {digits}) == 0) {
    error = "No catalogue chip has the ID " + digits +
            " of the chip in the socket; name it "
            "with --chip NAME.";
    return false;
  }
  // Copies the row left current by whichever query ran into the current project, then takes the
  // name from that same row.
  ReadChipRow(db, ctx.CurrentPrj);
  ctx.CurrentPrj.ChipName = db.FieldAsText("ChipName");
  return true;
}

// Steps run in a fixed order: open the session, the programmer and the catalogue, select the chip,
// check its type, send its parameters, then scan. Every failure returns before anything is printed
// to stdout.
int RunNandScan(const TransportOptions& transport, const NandScanOptions& options) {
  const bool json_wanted = transport.json;  // the result as JSON, not as lines
  std::string error;
  ProgrammerSession session(transport, error);
  if (!session.ok()) return ReportFailure(error, kExitFailure);
  if (const int code = OpenProgrammerForChips(session); code != kExitOk) return code;
  if (!session.OpenCatalogue(error)) return ReportFailure(error, kExitFailure);

  AppContext& ctx = session.context();
  Prj_Info_Struct& chip = ctx.CurrentPrj;
  // Catalogue queries can throw DatabaseError; it becomes an exit code here, so it does not leave
  // the CLI callback.
  try {
    if (!SelectChip(ctx, options.chip, error)) return ReportFailure(error, kExitFailure);
  } catch (const DatabaseError& e) {
    return ReportFailure(e.what(), kExitFailure);
  }
  // This check follows selection because the chip type comes from the catalogue row that selection
  // just read.
  if (chip.ChipType != ChipTypeId::NandFlash) {
    return ReportFailure(chip.ChipName + " is a " + std::string(ChipTypeName(chip.ChipType)) +
                             " chip, not NAND FLASH: nand-scan needs a NAND FLASH chip.",
                         kExitFailure);
  }
  // The selected chip's parameters are sent to the programmer before the scan is started.
  if (SendChipParameters(ctx.link, chip) != CommandStatus::Ok) {
    return ReportFailure("The chip parameters (0x39) did not reach the programmer.", kExitFailure);
  }

  // --dual sets the socket mode in the window state before ScanBadBlocks runs. The sockets listed
  // afterwards come from chip.ChannelSelector.
  ctx.Window.SocketTypeIndex = options.dual ? kSocketModeDual : kSocketModeSingle;
  // Only Scanned goes on to output; every other outcome ends with kExitFailure. NoChipSelected is
  // reported as a missing block size, and Offline and NotNand share one message.
  switch (ScanBadBlocks(ctx)) {
    case BlockInitOutcome::Scanned:
      break;
    case BlockInitOutcome::SocketsNotReady:
      return kExitFailure;  // the reason is already on stderr
    case BlockInitOutcome::NoChipSelected:
      return ReportFailure("The catalogue gives " + chip.ChipName + " no block size.",
                           kExitFailure);
    case BlockInitOutcome::ScanFailed:
      return ReportFailure("The programmer gave no valid answer to the bad-block scan (0x3B).",
                           kExitFailure);
    case BlockInitOutcome::Offline:
    case BlockInitOutcome::NotNand:
      return ReportFailure("The bad-block scan did not run.", kExitFailure);
  }

  // The JSON object is built in text mode too and is printed only when --json was given, so one
  // loop serves both outputs.
  JsonWriter json;
  json.BeginObject()
      .Key("chip")
      .BeginObject()
      .Field("name", chip.ChipName)
      .Field("type", ChipTypeName(chip.ChipType))
      .Field("capacity", std::int64_t{chip.ChipSize})
      .EndObject()
      .Key("sockets")
      .BeginArray();
  if (!json_wanted) {
    std::printf("Chip:        %s (%s, %s)\n", chip.ChipName.c_str(),
                std::string(ChipTypeName(chip.ChipType)).c_str(),
                CapacityText(chip.ChipSize).c_str());
  }
  // Each socket has its own chip and so its own bad blocks.
  for (const std::uint8_t socket : SocketsOfSelector(chip.ChannelSelector)) {
    // A socket equal to kChannelCh2 reads BadBlocks[1]; every other socket value reads
    // BadBlocks[0].
    const BadBlockTable& table = ctx.BadBlocks[socket == kChannelCh2 ? 1 : 0];
    std::string bad;
    std::vector<std::int64_t> bad_blocks;
    // Only blocks below both BlockCount and kBadBlockFlagCount are tested, so bad blocks at or
    // above the flag count never appear in either list, even though BlockCount reports every
    // block.
    const std::int64_t flagged = std::min<std::int64_t>(table.BlockCount, kBadBlockFlagCount);
    for (std::int64_t block = 0; block < flagged; ++block) {
      if (!table.IsBad(static_cast<std::uint64_t>(block))) continue;
      // For bad blocks 3, 17 and 40 the text becomes "3, 17, 40". The vector keeps the same
      // numbers for the JSON array.
      bad += (bad.empty() ? "" : ", ") + std::to_string(block);
      bad_blocks.push_back(block);
    }
    std::string channel(ChannelName(socket));
    channel.pop_back();  // the log's trailing blank
    json.BeginObject()
        .Field("socket", channel)
        .Field("blocks", table.BlockCount)
        .Field("good_blocks", table.GoodCount)
        .Key("bad_blocks")
        .BeginArray();
    for (const std::int64_t block : bad_blocks) json.Number(block);
    json.EndArray().EndObject();
    // With --json the text lines are skipped, but this socket's object has already been added to
    // the writer.
    if (json_wanted) continue;
    std::printf("Channel:     %s\n", channel.c_str());
    std::printf("Blocks:      %d\n", table.BlockCount);
    std::printf("Good blocks: %d\n", table.GoodCount);
    std::printf("Bad blocks:  %s\n", bad.empty() ? "none" : bad.c_str());
  }
  // Closes the sockets array and the outer object, both opened before the loop.
  json.EndArray().EndObject();
  if (json_wanted) PrintJson(json);
  return kExitOk;
}

}  // namespace

// The options live in a shared_ptr captured by the callback, so they outlive this function. CLI11
// fills them before the callback runs.
void AddNandScanCommand(CLI::App& app, CommandContext& context) {
  auto options = std::make_shared<NandScanOptions>();
  CLI::App* command = app.add_subcommand(
      "nand-scan", "Scan a NAND FLASH chip for bad blocks; print the block and good-block counts");
  command->add_option("--chip", options->chip,
                      "Catalogue name of the chip (default: the chip the socket holds, by its ID)");
  command->add_flag("--dual", options->dual, "Scan the chips in both sockets (CH1 and CH2, each with its own table)");
  command->callback(
      [&context, options] { context.exit_code = RunNandScan(context.transport, *options); });
}

}  // namespace tessary::cli
