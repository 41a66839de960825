// tessary-cli detect: reads the identification code of the chip in the
// socket and lists the catalogue chips that carry it.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "catalogue/chip_detection.h"
#include "cli/commands.h"
#include "cli/console_output.h"
#include "cli/programmer_checks.h"
#include "operations/chip_commands.h"

namespace tessary::cli {
namespace {

// {"id":…,"code":…,"extra":[…],"eeprom_24":…,"matches":[…]}; printed also
// when no catalogue chip matches, so a script sees the ID that was read.
void PrintDetectJson(const ChipIdReply& reply, const std::vector<ChipListRow>& matches) {
  char code[9];
  std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(reply.id));
  JsonWriter json;
  json.BeginObject()
      .Field("id", ChipIdDigits(reply.id))
      .Field("code", std::string(code))
      .Key("extra")
      .BeginArray()
      .Number(reply.extra[0])
      .Number(reply.extra[1])
      .EndArray()
      .Field("eeprom_24", Is24SeriesCode(reply.id))
      .Field("chip_answers", !NobodyAnswered(reply.id))
      .Key("matches")
      .BeginArray();
  for (const ChipListRow& chip : matches) {
    json.BeginObject()
        .Field("name", chip.ChipName)
        .Field("type", chip.ChipType)
        .Field("manufacturer", chip.ManufName)
        .Field("capacity_text", chip.Note)
        .EndObject();
  }
  // Closes the matches array first and then the outer object, in the reverse order of the Begin
  // calls above.
  json.EndArray().EndObject();
  PrintJson(json);
}

// Opens the session and the programmer, then reads the ID. A 24-series code ends with exit 0, and
// a code no chip answered with ends as a failure. Any other code is looked up in the catalogue. In
// JSON mode the object is printed once on every path after a valid ID read: either here for those
// two cases, or further down.
int RunDetect(const TransportOptions& options) {
  std::string error;
  ProgrammerSession session(options, error);
  if (!session.ok()) return ReportFailure(error, kExitFailure);
  if (const int code = OpenProgrammerForChips(session); code != kExitOk) return code;

  ChipIdReply reply;
  if (ReadChipId(session.context().link, reply) != CommandStatus::Ok) {
    return ReportFailure("The programmer gave no valid answer to the chip ID query (0x31).",
                         kExitFailure);
  }
  // Neither case reaches the catalogue, so both are printed here with no matches.
  if (options.json && (Is24SeriesCode(reply.id) || NobodyAnswered(reply.id))) {
    PrintDetectJson(reply, {});
  }
  if (!options.json) {
    std::printf("Chip ID:   %s (code %08X, extra %02X %02X)\n", ChipIdDigits(reply.id).c_str(),
                static_cast<unsigned>(reply.id), reply.extra[0], reply.extra[1]);
  }

  if (Is24SeriesCode(reply.id)) {
    if (options.json) return kExitOk;
    std::printf(
        "Type:      24 EEPROM (a 24-series EEPROM has no identification code: choose the "
        "chip by its marking)\n");
    return kExitOk;
  }
  if (NobodyAnswered(reply.id)) {
    return ReportFailure("No chip answers: put a chip into the socket (CH1 or CH2).", kExitFailure);
  }

  // The catalogue is opened only once the ID shows that a lookup is needed. If it cannot be
  // opened, JSON still reports the ID that was read.
  if (!session.OpenCatalogue(error)) {
    if (options.json) PrintDetectJson(reply, {});
    return ReportFailure(error, kExitFailure);
  }
  std::vector<ChipListRow> matches;
  // CatalogueMatches may throw DatabaseError. Catching it keeps the exit code a failure and still
  // prints the read ID in JSON mode.
  try {
    matches = CatalogueMatches(session.context().Database, reply.id);
  } catch (const DatabaseError& e) {
    if (options.json) PrintDetectJson(reply, {});
    return ReportFailure(e.what(), kExitFailure);
  }
  if (options.json) PrintDetectJson(reply, matches);
  // An ID with no catalogue match exits with a failure, even though the JSON with an empty matches
  // list has already been printed.
  if (matches.empty()) {
    return ReportFailure("No catalogue chip has the ID " + ChipIdDigits(reply.id) + ".",
                         kExitFailure);
  }
  if (options.json) return kExitOk;
  std::printf("Matches:   %zu%s\n", matches.size(),
              matches.size() > 1 ? " (the program takes the first unless set to confirm)" : "");
  std::printf("%-24s %-10s %-14s %8s\n", "NAME", "TYPE", "MANUFACTURER", "CAPACITY");
  for (const ChipListRow& chip : matches) {
    std::printf("%-24s %-10s %-14s %8s\n", chip.ChipName.c_str(), chip.ChipType.c_str(),
                chip.ManufName.c_str(), chip.Note.c_str());
  }
  return kExitOk;
}

}  // namespace

// The callback stores RunDetect's result in context.exit_code. context is captured by reference,
// so it must outlive the parse that fires the callback.
void AddDetectCommand(CLI::App& app, CommandContext& context) {
  CLI::App* command = app.add_subcommand(
      "detect", "Read the ID of the chip in the socket and list the catalogue chips with it");
  command->callback([&context] { context.exit_code = RunDetect(context.transport); });
}

}  // namespace tessary::cli
