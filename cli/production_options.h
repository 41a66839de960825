// Options that auto and mass share for production benches: the serial
// number written into each chip.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "app/app_context.h"

namespace tessary::cli {

// --serial ADDR:VALUE[:1|2|4[:big|little]] or off.
void AddSerialOption(CLI::App& command, std::string& serial);

// Checks the --serial text alone (no programmer needed). False with the
// reason in `error`.
[[nodiscard]] bool ParseSerialOption(const std::string& text, std::string& error);

// Reads the bench's settings (its name for the record) and sets the
// serial rule of the run: from --serial when given (and keeps it
// in the settings, so the next run without --serial goes on from it),
// otherwise from the settings file, where the window keeps it too.
void ApplyProductionOptions(AppContext& ctx, const std::string& text);

// "Next serial number: 0x…" on stdout when serial numbers are on.
void PrintNextSerial(const AppContext& ctx);

}  // namespace tessary::cli
