// The programming commands' shared steps.
#include "cli/chip_operation.h"
#include "cli/console_output.h"
#include "cli/programmer_checks.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <filesystem>
#include <system_error>

#include "app/buffer_handlers.h"
#include "app/chip_handlers.h"
#include "app/operation_handlers.h"
#include "app/programmer_options.h"
#include "app/settings.h"
#include "base/profile_file.h"
#include "buffer/file_commands.h"
#include "catalogue/catalogue_statements.h"
#include "catalogue/chip_detection.h"
#include "catalogue/chip_parameters.h"
#include "operations/chip_commands.h"

#include <unistd.h>

namespace tessary::cli {
namespace {

// Written only by the handlers and read by polling. A volatile sig_atomic_t is the type a handler
// may write.
volatile std::sig_atomic_t g_interrupted = 0;
// Holds the number of the last SIGTERM or SIGHUP received, 0 until one arrives.
volatile std::sig_atomic_t g_termination_signal = 0;

// The handlers only record the signal. Stopping happens where the pump polls these flags.
extern "C" void OnInterrupt(int) { g_interrupted = 1; }
extern "C" void OnTermination(int signal) { g_termination_signal = signal; }

void InstallInterruptHandler() {
  // Zero-initialised, so fields not set below stay 0. Without SA_RESTART, a system call the first
  // Ctrl+C interrupts returns with EINTR instead of resuming.
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;  // a second Ctrl+C ends the tool at once
  sigaction(SIGINT, &action, nullptr);
}

// The catalogue name of the chip in the socket: its ID must match exactly
// one catalogue chip.
bool DetectChipName(AppContext& ctx, std::string& name, std::string& error) {
  ChipIdReply reply;
  // Any status other than Ok is treated as no valid reply, whatever reply holds.
  if (ReadChipId(ctx.link, reply) != CommandStatus::Ok) {
    error = "The programmer gave no valid answer to the chip ID query (0x31); name the chip with "
            "--chip NAME.";
    return false;
  }
  // These checks run before the catalogue lookup, so a 24-series reply or an empty socket never
  // reaches the database.
  if (Is24SeriesCode(reply.id)) {
    error = "A 24-series EEPROM has no identification code: name the chip with --chip NAME.";
    return false;
  }
  if (NobodyAnswered(reply.id)) {
    error = "No chip answers: put a chip into the socket (CH1 or CH2), or name it with --chip NAME.";
    return false;
  }
  const std::string digits = ChipIdDigits(reply.id);
  // Matching is by the six ID digits, so codes that differ only in the top byte find the same
  // chips.
  const std::vector<ChipListRow> matches = CatalogueMatches(ctx.Database, reply.id);
  if (matches.empty()) {
    error = "No catalogue chip has the ID " + digits + " of the chip in the socket; name it with "
            "--chip NAME.";
    return false;
  }
  // The error lists every candidate, for example "2 catalogue chips have the ID EF4018: A B. Name
  // one with --chip NAME."
  if (matches.size() > 1) {
    error = std::to_string(matches.size()) + " catalogue chips have the ID " + digits + ":";
    for (const ChipListRow& chip : matches) error += " " + chip.ChipName;
    error += ". Name one with --chip NAME.";
    return false;
  }
  name = matches.front().ChipName;
  return true;
}

// Makes the chip current as choosing it in the selection frame does: its
// catalogue row, a fresh buffer of its size, its parameters on the wire.
bool SelectChip(AppContext& ctx, const TransportOptions& transport, const std::string& wanted,
                std::string& error) {
  std::string name = wanted;
  // Detection runs only when no name was given; a given name is looked up as is.
  if (name.empty() && !DetectChipName(ctx, name, error)) return false;
  ChipDatabase& db = ctx.Database;
  // A name matching no catalogue row is refused before the chip record is touched.
  if (db.RunQuery(statements::kChipByName, {name}) == 0) {
    error = "No catalogue chip is named " + name + ".";
    return false;
  }
  // ReadChipRow fills CurrentPrj from the current row, and the name is then taken from that row's
  // ChipName column.
  ReadChipRow(db, ctx.CurrentPrj);
  ctx.CurrentPrj.ChipName = db.FieldAsText("ChipName");
  // ChipSelected needs BlockSize above 15. A row without one is refused before the buffer is
  // sized.
  if (!ctx.CurrentPrj.ChipSelected()) {
    error = "The catalogue gives " + ctx.CurrentPrj.ChipName + " no usable block size.";
    return false;
  }
  ResetBufferForChip(ctx);
  // After the reset, the buffer must cover the whole chip; if it is smaller, it could not be sized
  // for this chip.
  if (ctx.RamFile.Data.size() < ctx.CurrentPrj.ChipSize) {
    error = "There is no buffer for " + ctx.CurrentPrj.ChipName + ".";
    return false;
  }
  // The parameters go out only after the buffer is ready. On failure CurrentPrj holds the chip,
  // but the programmer was not told.
  if (SendChipParameters(ctx.link, ctx.CurrentPrj) != CommandStatus::Ok) {
    error = "The chip parameters (0x39) did not reach the programmer.";
    return false;
  }
  Inform(transport, "Chip: " + ctx.CurrentPrj.ChipName);
  return true;
}

// Single mode works on CH1 when it holds a chip, else on CH2; dual mode on
// both. A chosen single socket must be the one the programmer will use.
bool ChooseSocket(AppContext& ctx, const std::string& socket, std::string& error) {
  // "both" is refused for a one-socket programmer before any socket query.
  if (socket == "both" && HasOneSocket(ctx.DeviceInfo)) {
    // The window greys the socket mode out for such a programmer too.
    error = "--socket both: the " + ctx.DeviceInfo.DevName +
            " has one socket; dual mode needs a Plov or a Velor.";
    return false;
  }
  // Every choice sets the mode; an empty --socket, the default, selects single mode.
  ctx.Window.SocketTypeIndex = socket == "both" ? kSocketModeDual : kSocketModeSingle;
  // "both" and the default need no socket query. Only an explicit 1 or 2 is checked against the
  // programmer.
  if (socket != "1" && socket != "2") return true;
  // EvaluateSocketMode fills SocketState1, SocketState2 and ChannelSelector, which the checks
  // below read.
  if (EvaluateSocketMode(ctx) != CommandStatus::Ok) {
    error = "The programmer gave no valid answer to the socket query (0x38).";
    return false;
  }
  const Prj_Info_Struct& chip = ctx.CurrentPrj;
  const bool wanted_present =
      (socket == "1" ? chip.SocketState1 : chip.SocketState2) == kSocketChipPresent;
  if (!wanted_present) {
    error = "--socket " + socket + ": there is no chip in CH" + socket + ".";
    return false;
  }
  if (chip.ChannelSelector != (socket == "1" ? kChannelCh1 : kChannelCh2)) {
    error = "--socket 2: CH1 holds a chip as well, and in single mode the programmer works on "
            "CH1 then. Take the chip out of CH1, or use --socket both.";
    return false;
  }
  return true;
}

}  // namespace

// --chip is always added and --socket only when with_socket is set. The IsMember check refuses any
// other socket text at parse time.
void AddChipOptions(CLI::App& command, ChipOptions& options, bool with_socket) {
  command.add_option("--chip", options.chip,
                     "Catalogue name of the chip (default: the chip in the socket, by its ID; "
                     "exactly one catalogue chip must have it)");
  if (!with_socket) return;
  command
      .add_option("--socket", options.socket,
                  "1 or 2: that socket alone (single mode); both: CH1 and CH2 together (dual "
                  "mode). Default: the socket that holds a chip, CH1 first")
      ->check(CLI::IsMember({"1", "2", "both"}));
}

// Becomes true at the first SIGINT and is never reset during the process.
bool Interrupted() { return g_interrupted != 0; }

// The same handler serves SIGTERM and SIGHUP, so TerminationSignal reports whichever came last.
void InstallTerminationHandlers() {
  struct sigaction action {};
  action.sa_handler = OnTermination;
  sigemptyset(&action.sa_mask);
  // A second one of the same signal ends the tool at once; a row being
  // written when the first comes is finished, not cut.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

int TerminationSignal() { return g_termination_signal; }

// A lost link is checked first, so a vanished programmer is reported as such whatever result the
// operation gave.
int ReportOperation(const AppContext& ctx, std::string_view what, OperationResult result) {
  if (!ctx.link.LinkOpen()) {
    return ReportFailure(std::string(what) + " failed: the programmer was lost (unplugged?) "
                             "during the operation.",
                         kExitFailure);
  }
  // Ok returns the success code without a message. Stopped and Failed each print a line and return
  // kExitFailure.
  switch (result) {
    case OperationResult::Ok:
      return kExitOk;
    case OperationResult::Stopped:
      return ReportFailure(std::string(what) + " stopped before the end.", kExitFailure);
    case OperationResult::Failed:
      break;
  }
  return ReportFailure(std::string(what) + " failed.", kExitFailure);
}

namespace {

constexpr std::array<std::string_view, 4> kStepNames = {"id", "erase", "write", "verify"};

// Appends a comma so the last item is emitted. Empty items are kept: "erase," gives "erase" and
// "", and "id,,write" gives three items.
std::vector<std::string> SplitSteps(const std::string& steps) {
  std::vector<std::string> items;
  std::string item;
  for (const char c : steps + ",") {
    if (c != ',') {
      item += c;
      continue;
    }
    items.push_back(item);
    item.clear();
  }
  return items;
}

}  // namespace

void AddSequenceOptions(CLI::App& command, std::string& steps, std::string& record) {
  command.add_option("--steps", steps,
                     "Comma list of id (check the chip's ID first), erase, write, verify "
                     "(default: the IdCheck/Erase/Write/Verify keys of [PrjInfo] in the settings "
                     "file dev.ini; erase, write and verify without them)");
  command.add_option("--record", record,
                     "Production record (CSV) to append to (default: YYYY-MM-DD.csv in the "
                     "program's records folder)")
      ->type_name("FILE");
}

// Every item must be one of the four names exactly. " erase", "Erase" and the empty item of a
// trailing comma are all refused.
bool ParseSteps(const std::string& steps, std::string& error) {
  if (steps.empty()) return true;
  for (const std::string& item : SplitSteps(steps)) {
    if (std::find(kStepNames.begin(), kStepNames.end(), item) == kStepNames.end()) {
      error = "--steps: \"" + item + "\" is not a step; give a comma list of id, erase, write "
              "and verify, e.g. --steps id,erase,write,verify.";
      return false;
    }
  }
  return true;
}

// Empty steps load the settings file, then restore the chip name, start address and language it
// would overwrite. Otherwise each flag is 1 or 0 by membership, and repeated names change nothing.
bool ApplySteps(AppContext& ctx, const std::string& steps) {
  Prj_Info_Struct& chip = ctx.CurrentPrj;
  if (steps.empty()) {
    // The operator's choice kept in dev.ini; the settings also bring back a
    // chip name and a buffer start the current chip and file decide here.
    // The language is the command line's own (--lang), not the window's.
    const std::string name = chip.ChipName;
    const std::uint32_t start = chip.RamStartAddr;
    const std::int32_t language = ctx.DeviceInfo.Language;
    LoadSettings(ctx, ProfileFile(ctx.Paths.SettingsFile()));
    chip.ChipName = name;
    chip.RamStartAddr = start;
    ctx.DeviceInfo.Language = language;
  } else {
    const std::vector<std::string> items = SplitSteps(steps);
    const auto has = [&items](std::string_view step) {
      return static_cast<std::uint8_t>(std::find(items.begin(), items.end(), step) != items.end());
    };
    chip.OprIdCheck = has("id");
    chip.OprErase = has("erase");
    chip.OprWrite = has("write");
    chip.OprVerify = has("verify");
  }
  // At least one of erase, write and verify must be on; "--steps id" alone is refused.
  if (chip.OprErase == 1 || chip.OprWrite == 1 || chip.OprVerify == 1) return true;
  ReportFailure("no step to run: " + ctx.Paths.SettingsFile().string() +
                    " turns erase, write and verify off; choose them with --steps.",
                kExitFailure);
  return false;
}

void AddAddressOption(CLI::App& command, std::string& address) {
  command.add_option("--address", address,
                     "Chip address of the file's first byte, hexadecimal (0x1000 or 1000; "
                     "default 0). The file must fit between it and the chip's end")
      ->type_name("ADDR");
}

// One 0x or 0X prefix is stripped, but only when digits follow. "0x" stays as it is and fails on
// the 'x'.
bool ParseAddress(const std::string& text, std::uint32_t& address, std::string& error) {
  std::string digits = text;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits = digits.substr(2);
  }
  // At most eight hex digits, so "FFFFFFFF" is the largest accepted value, and std::stoul cannot
  // throw on what passes.
  const bool hex = !digits.empty() && digits.size() <= 8 &&
                   std::all_of(digits.begin(), digits.end(),
                               [](unsigned char c) { return std::isxdigit(c) != 0; });
  if (!hex) {
    error = "--address: \"" + text + "\" is not a hexadecimal address of at most 8 digits.";
    return false;
  }
  address = static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16));
  return true;
}

// Removes the copy only when Make set a path. Removal errors are ignored.
StdinCopy::~StdinCopy() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

bool StdinCopy::Make(const std::filesystem::path& folder, std::uint64_t limit,
                     std::string& error) {
  // Chip data is not typed in: a terminal on stdin is a forgotten pipe.
  if (isatty(STDIN_FILENO) == 1) {
    error = "standard input is a terminal: pipe the data in, e.g. cat app.bin | tessary-cli "
            "write -";
    return false;
  }
  // One copy per process: two tools reading their own stdin at once must
  // not share a name.
  path_ = folder / ("stdin-" + std::to_string(getpid()));
  // Opened in binary mode so the bytes are copied unchanged.
  std::FILE* out = std::fopen(path_.c_str(), "wb");
  if (out == nullptr) {
    error = "cannot make the copy of standard input " + path_.string() + ": " +
            std::strerror(errno);
    path_.clear();
    return false;
  }
  std::vector<char> block(std::size_t{1} << 16);
  std::uint64_t copied = 0;
  bool ok = true;
  while (ok) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), stdin);
    // fread returns 0 both at the end of input and on an error; ferror tells the two apart.
    if (got == 0) {
      if (std::ferror(stdin)) {
        error = std::string("cannot read standard input: ") + std::strerror(errno);
        ok = false;
      }
      break;
    }
    copied += got;
    // The count is checked before the block is written. Input of exactly limit bytes is accepted
    // and one byte more fails, and the loop stops at the first failing block.
    if (copied > limit) {
      error = "standard input holds more than the " + std::to_string(limit) +
              " bytes there is room for on the chip.";
      ok = false;
    } else if (std::fwrite(block.data(), 1, got, out) != got) {
      error = "cannot write the copy of standard input " + path_.string() + ": " +
              std::strerror(errno);
      ok = false;
    }
  }
  // A close error is reported only when nothing failed before, so the first message is kept.
  if (std::fclose(out) != 0 && ok) {
    error = "cannot write the copy of standard input " + path_.string() + ": " +
            std::strerror(errno);
    ok = false;
  }
  // On failure path_ stays set, so the destructor removes the partial copy.
  return ok;
}

int LoadDataFile(AppContext& ctx, const std::string& file, std::uint32_t address,
                 StdinCopy& stdin_copy) {
  // The temporary folder is made first; it receives the standard-input copy.
  const std::filesystem::path temp = ctx.Paths.TempFolder();
  std::error_code error;
  std::filesystem::create_directories(temp, error);
  if (error) {
    return ReportFailure("cannot create the folder " + temp.string() +
                             " for converted files: " + error.message(),
                         kExitFailure);
  }
  // Standard input is raw binary: a copy of it loads as a raw file does.
  std::filesystem::path source = file;
  const std::string shown = file == "-" ? std::string("(standard input)") : file;
  if (file == "-") {
    std::string why;
    // Standard input is bounded by the whole chip size. The fit above the address is checked after
    // loading.
    if (!stdin_copy.Make(temp, ctx.CurrentPrj.ChipSize, why)) {
      return ReportFailure(why, kExitFailure);
    }
    source = stdin_copy.path();
  } else if (!std::filesystem::is_regular_file(file, error)) {
    return ReportFailure("data file " + file + " not found.", kExitFailure);
  }
  // This overload takes a path and does the actual load; shown keeps "(standard input)" for
  // messages.
  if (!LoadDataFile(ctx, source)) {
    return ReportFailure("data file " + shown + " was not loaded.", kExitFailure);
  }
  // The size is taken from the file the buffer was loaded from. If file_size fails, this check is
  // skipped.
  const std::uintmax_t length = std::filesystem::file_size(ctx.RamFile.FileName, error);
  if (!error && length > ctx.RamFile.DataLen) {
    return ReportFailure("data file " + shown + " holds " + std::to_string(length) +
                             " bytes, more than the " + std::to_string(ctx.RamFile.DataLen) +
                             " bytes of " + ctx.CurrentPrj.ChipName + ".",
                         kExitFailure);
  }
  if (ctx.RamFile.DataLen == 0) {
    return ReportFailure("data file " + shown + " holds no data: nothing to write.", kExitFailure);
  }
  // The file goes to the chip from `address` on: it must fit there whole.
  if (std::uint64_t{address} + ctx.RamFile.DataLen > ctx.CurrentPrj.ChipSize) {
    return ReportFailure("data file " + shown + " (" + std::to_string(ctx.RamFile.DataLen) +
                             " bytes) does not fit above address 0x" + Hex8(address) + " of " +
                             ctx.CurrentPrj.ChipName + " (" +
                             std::to_string(ctx.CurrentPrj.ChipSize) + " bytes).",
                         kExitFailure);
  }
  // The start address is stored only after every check passed.
  ctx.CurrentPrj.RamStartAddr = address;
  return kExitOk;
}

namespace {

// Prints the command, success and exit code, the programmer and the chip, or null. The socket mode
// follows, then each optional report field only when it holds a value.
void PrintReport(const AppContext& ctx, const ChipCommandReport& report, int code) {
  JsonWriter json;
  json.BeginObject()
      .Field("command", report.command)
      .Field("ok", code == kExitOk)
      .Field("exit_code", code);
  const Dev_Inf_Struct& info = ctx.DeviceInfo;
  json.Key("programmer")
      .BeginObject()
      .Field("model", info.DevName)
      .Field("firmware", info.FirmVer)
      .Field("serial", info.DevSN)
      .EndObject();
  const Prj_Info_Struct& chip = ctx.CurrentPrj;
  json.Key("chip");
  // A chip object is written only when a chip is selected and named; otherwise the chip is null.
  if (chip.ChipSelected() && !chip.ChipName.empty()) {
    json.BeginObject()
        .Field("name", chip.ChipName)
        .Field("type", ChipTypeName(chip.ChipType))
        .Field("id", ChipIdDigits(chip.ChipID))
        .Field("capacity", std::int64_t{chip.ChipSize})
        .EndObject();
  } else {
    json.Null();
  }
  json.Field("socket_mode", ctx.Window.SocketTypeIndex == kSocketModeDual ? "dual" : "single");
  if (report.file) json.Field("file", *report.file);
  if (report.bytes) json.Field("bytes", *report.bytes);
  if (report.address) json.Field("address", std::int64_t{*report.address});
  if (report.verified) json.Field("verified", *report.verified);
  if (report.good) json.Field("good", *report.good);
  if (report.bad) json.Field("bad", *report.bad);
  json.EndObject();
  PrintJson(json);
}

}  // namespace

int RunWithChip(const TransportOptions& transport, const ChipOptions& options,
                InterruptMode interrupt_mode, ChipCommandReport& report,
                const std::function<int(AppContext&)>& body) {
  std::string error;
  ProgrammerSession session(transport, error);
  if (!session.ok()) return ReportFailure(error, kExitFailure);
  session.panel().ShowAllLines();
  // Returns before the JSON report at the end when the programmer cannot be opened for chip work.
  if (const int code = OpenProgrammerForChips(session); code != kExitOk) return code;

  AppContext& ctx = session.context();
  int code = kExitOk;
  if (!session.OpenCatalogue(error)) {
    code = ReportFailure(error, kExitFailure);
  } else {
    // Ctrl+C handling is installed only once the catalogue is open.
    InstallInterruptHandler();
    // Every wait of the link lets a removal of the programmer be seen.
    session.panel().SetPump([&ctx, interrupt_mode] {
      ctx.link.usb().ServiceEvents();
      if (interrupt_mode == InterruptMode::StopOperation && Interrupted() &&
          ctx.Window.OperationRunning) {
        RequestStop(ctx);
      }
      // As the mass button does: the chip being programmed stops at its
      // next block and is recorded as it ended, and no new chip is started.
      if (TerminationSignal() != 0 && ctx.Window.MassRunning) StopMassProduction(ctx, false);
    });
    // A DatabaseError from chip selection or from body becomes a failure code. Other exceptions
    // pass on.
    try {
      if (!SelectChip(ctx, transport, options.chip, error) || !ChooseSocket(ctx, options.socket, error)) {
        code = ReportFailure(error, kExitFailure);
      } else {
        code = body(ctx);
      }
    } catch (const DatabaseError& e) {
      code = ReportFailure(e.what(), kExitFailure);
    }
  }
  // The pump is removed before saving, so no later wait runs it.
  session.panel().SetPump(nullptr);
  std::string save_error;
  // Saving runs whatever code came before. A save failure turns success into failure but keeps an
  // earlier failure's code.
  if (!session.SaveSimulatedChips(save_error)) {
    ReportFailure("the simulated chip could not be saved: " + save_error, kExitFailure);
    if (code == kExitOk) code = kExitFailure;
  }
  // The JSON report is printed last, with the final code, so it agrees with the exit status.
  if (transport.json) PrintReport(ctx, report, code);
  return code;
}

}  // namespace tessary::cli
