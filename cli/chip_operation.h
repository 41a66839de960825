// What the programming commands (erase, blank, write, read, verify, auto,
// mass) share: the --chip and --socket options, opening the programmer and
// the catalogue, making the chip current with a fresh buffer, loading a
// data file, Ctrl+C, and saving a persistent simulated chip at the end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "cli/programmer_session.h"

namespace CLI {
class App;
}

namespace tessary::cli {

struct ChipOptions {
  std::string chip;    // catalogue name; empty: the chip in the socket, by its ID
  std::string socket;  // "1", "2", "both"; empty: the socket that holds a chip
};

// Adds --chip and, unless `with_socket` is false, --socket.
void AddChipOptions(CLI::App& command, ChipOptions& options, bool with_socket = true);

// What Ctrl+C does while the command runs.
enum class InterruptMode : std::uint8_t {
  StopOperation,  // the running operation stops at its next block
  FinishChip,     // nothing at once: the command's own loop looks at Interrupted()
};

// What a chip command's --json result holds besides the fields every chip
// command has (command, ok, exit_code, programmer, chip, sockets); the
// body fills in what applies to it, and only that is printed.
struct ChipCommandReport {
  explicit ChipCommandReport(std::string name) : command(std::move(name)) {}

  std::string command;              // "write", "read", ...
  std::optional<std::string> file;  // the data file as given; "-" for stdin/stdout
  std::optional<std::int64_t> bytes;      // bytes read, written or compared
  std::optional<std::uint32_t> address;   // chip address of the data's first byte
  std::optional<bool> verified;     // write: read back and compared; erase: checked blank
  std::optional<int> good;          // auto, mass: chips that passed
  std::optional<int> bad;           // auto, mass: chips that failed
};

// Opens the programmer and the catalogue, makes the chip current, chooses
// the socket mode and runs `body`. At the end a simulated programmer's
// persistent chips are saved, and under --json `report` is printed. Returns
// the exit code; every failure has been told on stderr.
int RunWithChip(const TransportOptions& transport, const ChipOptions& options,
                InterruptMode interrupt_mode, ChipCommandReport& report,
                const std::function<int(AppContext&)>& body);

// The options every auto-sequence command takes: --steps and --record.
void AddSequenceOptions(CLI::App& command, std::string& steps, std::string& record);

// The steps of the auto sequence: `steps` is a comma list of erase, write
// and verify; empty takes the Erase/Write/Verify keys of the settings file
// (all three when it has none). False with the reason in `error`.
[[nodiscard]] bool ParseSteps(const std::string& steps, std::string& error);
// Sets OprErase/OprWrite/OprVerify; false (told on stderr) when no step is
// left to run.
[[nodiscard]] bool ApplySteps(AppContext& ctx, const std::string& steps);

// Adds --address ADDR (hexadecimal chip address of the data's first byte).
void AddAddressOption(CLI::App& command, std::string& address);
// Reads --address: hexadecimal, "0x" allowed, at most 8 digits; empty text
// is not passed here. False with the reason in `error`.
[[nodiscard]] bool ParseAddress(const std::string& text, std::uint32_t& address,
                                std::string& error);

// Standard input copied to a file of the temp folder, so that it loads as
// any data file does; the copy is removed when this goes.
class StdinCopy {
 public:
  StdinCopy() = default;
  StdinCopy(const StdinCopy&) = delete;
  StdinCopy& operator=(const StdinCopy&) = delete;
  ~StdinCopy();

  // Copies at most `limit` bytes; more is refused (the chip has no room for
  // them) without reading on. False with the reason in `error`.
  [[nodiscard]] bool Make(const std::filesystem::path& folder, std::uint64_t limit,
                          std::string& error);
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Loads a raw, Intel HEX or CAP file into the current chip's buffer as
// File > Open does, to go to the chip from `address` on (RamStartAddr).
// "-" reads raw binary from standard input.
// kExitOk, or kExitFailure with the reason on stderr: an empty file, a file
// longer than the chip, or one that does not fit above the address is
// refused before anything is sent to the chip.
int LoadDataFile(AppContext& ctx, const std::string& file, std::uint32_t address,
                 StdinCopy& stdin_copy);

// Ctrl+C was pressed (once; a second one ends the tool at once).
[[nodiscard]] bool Interrupted();

// SIGTERM and SIGHUP (installed by mass production only, where a killed
// process would leave the chip being programmed out of the record): the
// first of each stops mass production as its button does; a second ends
// the tool at once.
void InstallTerminationHandlers();
// The signal that asked the tool to end, 0 while none did.
[[nodiscard]] int TerminationSignal();

// kExitOk for a finished operation, else kExitFailure with
// "tessary-cli: <what> failed." (or stopped, or the programmer lost).
int ReportOperation(const AppContext& ctx, std::string_view what, OperationResult result);

}  // namespace tessary::cli
