// tessary-cli chips: the chip catalogue as a list.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>

#include "catalogue/chip_listing.h"
#include "cli/commands.h"
#include "cli/console_output.h"

namespace tessary::cli {
namespace {

struct ChipsOptions {
  std::string type;
  std::string manufacturer;
  std::string text;
  bool names = false;  // names only, one a line: for shell completion
};

void PrintChipsJson(const std::vector<ChipListing>& chips) {
  JsonWriter json;
  json.BeginObject().Key("chips").BeginArray();
  for (const ChipListing& chip : chips) {
    json.BeginObject()
        .Field("name", chip.name)
        .Field("type", chip.type)
        .Field("manufacturer", chip.manufacturer)
        .Field("capacity", std::int64_t{chip.capacity})
        .Field("capacity_text", chip.capacity_text)
        .Field("id", chip.id)
        .EndObject();
  }
  json.EndArray().EndObject();
  PrintJson(json);
}

int RunChips(const TransportOptions& transport, const ChipsOptions& options) {
  std::string error;
  ProgrammerSession session(transport, error);
  if (!session.ok()) return ReportFailure(error, kExitFailure);
  if (!session.OpenCatalogue(error)) return ReportFailure(error, kExitFailure);
  const auto optional = [](const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
  };
  try {
    const std::vector<ChipListing> chips =
        ListChips(session.context().Database, optional(options.type),
                  optional(options.manufacturer), options.text);
    if (transport.json) PrintChipsJson(chips);
    // As grep does: no match is an exit status of its own, not an empty list.
    if (chips.empty()) return ReportFailure("No chip matches.", kExitFailure);
    if (transport.json) return kExitOk;
    if (options.names) {
      for (const ChipListing& chip : chips) std::printf("%s\n", chip.name.c_str());
      return kExitOk;
    }
    // One tab between the columns: "25 FLASH" is one field for cut and awk.
    std::printf("NAME\tTYPE\tMANUFACTURER\tCAPACITY\tID\n");
    for (const ChipListing& chip : chips) {
      std::printf("%s\t%s\t%s\t%s\t%s\n", chip.name.c_str(), chip.type.c_str(),
                  chip.manufacturer.c_str(), chip.capacity_text.c_str(), chip.id.c_str());
    }
  } catch (const DatabaseError& e) {
    return ReportFailure(e.what(), kExitFailure);
  }
  return kExitOk;
}

}  // namespace

void AddChipsCommand(CLI::App& app, CommandContext& context) {
  auto options = std::make_shared<ChipsOptions>();
  CLI::App* command = app.add_subcommand(
      "chips", "List catalogue chips, smallest first: name, type, manufacturer, capacity and ID, "
               "separated by one tab");
  command->add_option("--type", options->type, "Only chips of this type, e.g. \"25 FLASH\"");
  command->add_option("--manufacturer", options->manufacturer, "Only chips of this manufacturer");
  command->add_option("TEXT", options->text, "Only chips whose name contains TEXT");
  // For the shell completion scripts; not shown in the help.
  command->add_flag("--names", options->names, "Names only, one a line")->group("");
  command->callback([&context, options] { context.exit_code = RunChips(context.transport, *options); });
}

}  // namespace tessary::cli
