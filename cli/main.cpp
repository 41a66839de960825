// tessary-cli: the programmer from the command line.
#include <CLI/CLI.hpp>

#include <map>
#include <set>
#include <string>

#include "cli/commands.h"
#include "cli/console_output.h"

namespace {

// The commands with a --json form, by their path below the tool.
const std::set<std::string> kJsonCommands = {
    "list",  "info",  "chips", "detect", "sockets", "spi-clock", "dma",  "nand-scan",
    "erase", "blank", "write", "read",   "verify",  "auto",      "mass", "firmware list",
};

// Joins the names of the chosen subcommand at each level, e.g. "firmware list"; it is empty when
// parsing stopped before any command was chosen. kJsonCommands and the failure document both use
// this form.
std::string CommandPath(const CLI::App& app) {
  std::string path;
  const CLI::App* at = &app;
  while (!at->get_subcommands().empty()) {
    at = at->get_subcommands().front();
    path += (path.empty() ? "" : " ") + at->get_name();
  }
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tessary::cli;
  CLI::App app{"Tessary programmer command-line tool"};
  // Exactly one top-level command; none or two is a usage error.
  app.require_subcommand(1);
  // The tool's own options may also follow the command: tessary-cli chips --json.
  app.fallthrough();
  CommandContext context;
  // Options write straight into the context that every command callback reads, so it must outlive
  // parse.
  TransportOptions& transport = context.transport;
  // expected(0, 1) lets --simulate stand alone for the default simulated programmer, and TakeAll
  // keeps every repeat in order.
  app.add_option("--simulate", transport.simulator_configs,
                 "Use the simulated programmer instead of USB hardware; CONFIG is an INI file "
                 "describing it (default: a Velor with a W25Q64 in CH1). Repeat it for several "
                 "programmers on one simulated bus (the Nth at bus 1, address N)")
      ->expected(0, 1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->type_name("CONFIG");
  app.add_option("--trace", transport.trace_file,
                 "Write every USB transfer to FILE (one line each: seconds, OUT/IN, hex bytes)")
      ->type_name("FILE");
  app.add_option("--catalogue", transport.catalogue_file,
                 "Chip catalogue to use (default: login.dat beside the program, or the user's "
                 "copy when installed)")
      ->type_name("FILE");
  app.add_option("--device", transport.device,
                 "The programmer to use when several are plugged in: its serial number, or its "
                 "USB bus and address as BUS:ADDR ('list' shows both); default: the first")
      ->type_name("SERIAL|BUS:ADDR");
  app.add_flag("-v,--verbose", transport.verbose,
               "Also tell on stderr which programmer, chip catalogue and language file are used");
  app.add_flag("-q,--quiet", transport.quiet,
               "Nothing on stderr but errors: no progress bar, no log lines, no notes");
  app.add_flag("--json", transport.json,
               "Print the result as one JSON document on stdout (list, info, chips, detect, "
               "sockets, spi-clock, dma, nand-scan, firmware list and the chip commands; see "
               "README for the fields)");
  // Names are matched without regard to case and turned into the language constant; any other
  // value fails the parse.
  const std::map<std::string, std::int32_t> languages = {
      {"cn", tessary::kLanguageSimplifiedChinese},
      {"tc", tessary::kLanguageTraditionalChinese},
      {"en", tessary::kLanguageEnglish}};
  app.add_option("--lang", transport.language,
                 "Language of the operation log: en (default), cn (Simplified Chinese) or tc "
                 "(Traditional Chinese)")
      ->transform(CLI::CheckedTransformer(languages, CLI::ignore_case).description(""))
      ->type_name("cn|tc|en");
  app.set_version_flag("--version", std::string("tessary-cli ") + TESSARY_VERSION);
  app.footer(kExitCodesHelp);
  // Runs once parsing is done, inside parse and before the command's callback, so the error thrown
  // here reaches the catch below.
  app.parse_complete_callback([&app, &transport] {
    // Counted rather than read from the vector, since a bare --simulate asks for simulation even
    // with no CONFIG.
    transport.simulate = app.count("--simulate") > 0;
    // The path is compared whole, so "firmware" alone or another firmware subcommand is refused
    // while "firmware list" passes.
    if (transport.json && kJsonCommands.count(CommandPath(app)) == 0) {
      throw CLI::ValidationError("--json", "'" + CommandPath(app) +
                                               "' has no JSON output; it is for " +
                                               "list, info, chips, detect, sockets, spi-clock, dma, "
                                               "nand-scan, firmware list, erase, blank, write, "
                                               "read, verify, auto and mass");
    }
  });

  AddListCommand(app, context);
  AddInfoCommand(app, context);
  AddChipsCommand(app, context);
  AddDetectCommand(app, context);
  AddProbeCommand(app, context);
  AddConvertCommand(app, context);
  AddMergeCommand(app, context);
  AddSocketsCommand(app, context);
  AddSpiClockCommand(app, context);
  AddDmaCommand(app, context);
  AddNandScanCommand(app, context);
  AddEraseCommand(app, context);
  AddBlankCommand(app, context);
  AddWriteCommand(app, context);
  AddReadCommand(app, context);
  AddVerifyCommand(app, context);
  AddAutoCommand(app, context);
  AddMassCommand(app, context);
  AddRecordsCommand(app, context);
  AddProjectCommand(app, context);
  AddFirmwareCommand(app, context);

  // Every command's help ends with the exit codes.
  for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
    // Commands that set a footer of their own keep it.
    if (command->get_footer().empty()) command->footer(kExitCodesHelp);
  }

  try {
    // Each command's callback runs inside parse and leaves its exit code in context.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 throws for --help and --version too; app.exit prints what fits the case and returns 0
    // for those, which end successfully.
    if (app.exit(e) == 0) return kExitOk;
    // The path may be partial or empty when parsing failed early.
    if (transport.json) PrintJson(FailureDocument(CommandPath(app), kExitUsage));
    return kExitUsage;
  }
  // A command that failed before it had anything to show still gives a
  // script its one document.
  if (transport.json && !JsonDocumentPrinted()) {
    PrintJson(FailureDocument(CommandPath(app), context.exit_code));
  }
  return context.exit_code;
}
