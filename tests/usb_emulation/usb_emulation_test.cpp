// The real libusb backend and the real tessary-cli against emulated USB
// devices. umockdev-run builds a throw-away /sys and /dev holding one device
// (a *.umockdev description: sysfs attributes and descriptors) and answers
// its usbfs ioctls from a script (*.ioctl: each bulk OUT transfer and, one
// level deeper, the IN transfer that answers it, with its status, so a stall,
// an overflow or a vanished device can be played). libusb runs unchanged on
// top. Where umockdev cannot run, every case is skipped with the reason.
//
// The chip read and write scripts are conversations of the simulated
// programmer (record_conversations.sh); played to the libusb backend, the
// tool must read the chip's bytes and send exactly the recorded frames.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/pattern_bytes.h"

namespace {

const std::filesystem::path kFixtures = USB_EMULATION_DIR;
constexpr const char* kNode = "/dev/bus/usb/001/002";

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

struct CommandRun {
  int exit_code = -1;
  std::string out;  // stdout
  std::string err;  // stderr
};

// Runs a shell command line; stdout and stderr are kept apart.
CommandRun RunCommand(const std::string& command) {
  const std::filesystem::path err_file =
      std::filesystem::temp_directory_path() / ("usb_emulation_err_" + std::to_string(getpid()));
  const std::string line = command + " 2>" + Quote(err_file);
  CommandRun run;
  FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> chunk{};
  std::size_t got = 0;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
    run.out.append(chunk.data(), got);
  const int status = pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err(err_file);
  std::stringstream text;
  text << err.rdbuf();
  run.err = text.str();
  std::filesystem::remove(err_file);
  return run;
}

// Why the emulator cannot run here; empty when it can.
const std::string& EmulatorUnavailable() {
  static const std::string reason = [] {
    if (RunCommand("command -v umockdev-run >/dev/null").exit_code != 0) {
      return std::string("umockdev-run is not installed (Debian package umockdev; make deps)");
    }
    const CommandRun probe = RunCommand("umockdev-run --device " +
                                        Quote(kFixtures / "programmer.umockdev") + " -- true");
    if (probe.exit_code != 0) {
      return "umockdev-run cannot build a test bed here: " + probe.err;
    }
    return std::string();
  }();
  return reason;
}

// The command prefix that runs as an unprivileged user, or why there is none.
struct Unprivileged {
  std::string prefix;
  std::string unavailable;
};

Unprivileged UnprivilegedUser(const std::vector<std::string>& needed_files) {
  if (geteuid() != 0) return {"", ""};  // already unprivileged
  const std::string prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups --";
  if (RunCommand("command -v setpriv >/dev/null").exit_code != 0) {
    return {"", "running as root, and setpriv (util-linux) is missing to drop to 'nobody'"};
  }
  for (const std::string& file : needed_files) {
    if (RunCommand(prefix + " test -r " + Quote(file)).exit_code != 0) {
      return {"", "user 'nobody' cannot read " + file + " (a parent folder is closed to it)"};
    }
  }
  return {prefix, ""};
}

using Bytes = std::vector<std::uint8_t>;
using tessary::testing::PatternBytes;

// A file in the case's scratch folder: PatternBytes(size, seed), or, as
// what a run must leave, no file at all when size is 0.
struct ScratchFile {
  const char* name;
  std::size_t size;
  std::uint32_t seed;
};

// The transfers of an ioctl script in order: "OUT <hex>" for each OUT
// transfer, "IN <hex>" for each IN transfer.
std::vector<std::string> ScriptTransfers(const std::filesystem::path& script) {
  std::vector<std::string> transfers;
  std::ifstream in(script);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string name;
    int result = 0;
    unsigned type = 0;
    unsigned endpoint = 0;
    fields >> name >> result >> type >> endpoint;
    if (name.rfind("USBDEVFS_REAPURB", 0) != 0) continue;
    std::string skipped;
    for (int i = 0; i < 5; ++i) fields >> skipped;  // status to error count
    std::string data;
    fields >> data;
    transfers.push_back(((endpoint & 0x80) != 0 ? "IN " : "OUT ") + data);
  }
  return transfers;
}

// The transfers of a --trace file, written as ScriptTransfers writes them.
std::vector<std::string> TraceTransfers(const std::filesystem::path& trace) {
  std::vector<std::string> transfers;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string seconds;
    std::string direction;
    fields >> seconds >> direction;
    std::string data;
    for (std::string byte; fields >> byte;) data += byte;
    transfers.push_back(direction + " " + data);
  }
  return transfers;
}

enum class Program { Cli, Driver };

struct Case {
  const char* name;
  const char* device;  // description in the fixture folder
  const char* script;  // ioctl script in the fixture folder, or "" for none
  Program program;
  std::vector<std::string> args;
  int exit_code;
  // Driver: its whole stdout, line by line. Cli: texts its stdout or stderr holds.
  std::vector<std::string> expected;
  bool unreadable_node = false;  // the device node's mode is 000, opened as an unprivileged user
  int clear_halts = -1;          // when >= 0: how often libusb_clear_halt must run
  // Texts neither stdout nor stderr may hold.
  std::vector<std::string> absent = {};
  // Cli: the tool traces its transfers (--trace), and they must be the
  // script's, in its order, and no others.
  bool conversation_as_recorded = false;
  // Files laid out in a scratch folder before the run; "{dir}" in args
  // names that folder.
  std::vector<ScratchFile> inputs = {};
  // The file the run must leave in the scratch folder.
  std::optional<ScratchFile> output = std::nullopt;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::string kFirmwareQuery = "02100001000003B4";
const std::string kHardwareQuery = "021100010000C389";
const std::string kFirmwareReply = "02 10 00 01 00 06 56 31 2E 32 2E 33 14 BD";
const std::string kHardwareReply = "02 11 00 01 00 05 48 57 32 2E 30 CF AD";

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"CliIdentifiesTheProgrammer",
       "programmer.umockdev",
       "identify.ioctl",
       Program::Cli,
       {"info"},
       0,
       {"Model:     Velor", "Firmware:  V1.2.3", "Hardware:  HW2.0", "Serial:    SN-0001"}},
      {"CliProbeOpensTheProgrammer",
       "programmer.umockdev",
       "identify.ioctl",
       Program::Cli,
       {"probe"},
       0,
       {"Programmer present"}},
      {"CliKeepsAReplyThatEndedInAnOverflow",
       "programmer.umockdev",
       "overflow.ioctl",
       Program::Cli,
       {"info"},
       0,
       {"Firmware:  V1.2.3", "Model:     Velor"}},
      {"CliClearsAStallOnceAndGoesOn",
       "programmer.umockdev",
       "stall.ioctl",
       Program::Cli,
       {"info"},
       0,
       {"Hardware:  HW2.0", "Serial:    SN-0001"},
       false,
       1},
      {"CliNamesAnUnplugDuringIdentification",
       "programmer.umockdev",
       "unplug.ioctl",
       Program::Cli,
       {"info"},
       5,
       {"unplugged while it was being identified"}},
      {"CliRejectsADeviceWithoutBulkIn",
       "no_in_endpoint.umockdev",
       "",
       Program::Cli,
       {"info"},
       6,
       {"no bulk IN and OUT endpoints"}},
      {"CliNamesTheReasonAlsoThroughTheWireTrace",
       "no_in_endpoint.umockdev",
       "",
       Program::Cli,
       {"--trace", "/dev/null", "info"},
       6,
       {"no bulk IN and OUT endpoints"}},
      {"CliProbeRejectsADeviceWithoutBulkIn",
       "no_in_endpoint.umockdev",
       "",
       Program::Cli,
       {"probe"},
       6,
       {"no bulk IN and OUT endpoints"}},
      {"CliProbeNamesTheUdevRuleWhenAccessIsDenied",
       "programmer.umockdev",
       "identify.ioctl",
       Program::Cli,
       {"probe"},
       3,
       {"may not open it", "udev rule 70-tessary.rules", "/usr/lib/udev/rules.d",
        "unplug the programmer and plug it in again"},
       true},
      {"CliInfoNamesTheUdevRuleWhenAccessIsDenied",
       "programmer.umockdev",
       "identify.ioctl",
       Program::Cli,
       {"info"},
       3,
       {"may not open it", "udev rule 70-tessary.rules"},
       true},

      {.name = "CliReadsTheChipAsRecorded",
       .device = "programmer.umockdev",
       .script = "read.ioctl",
       .program = Program::Cli,
       .args = {"read", "{dir}/chip.bin", "--chip", "25LC160B"},
       .exit_code = 0,
       .expected = {"Read 2048 bytes"},
       .conversation_as_recorded = true,
       .output = ScratchFile{"chip.bin", 2048, 41}},
      {.name = "CliWritesExactlyTheRecordedFrames",
       .device = "programmer.umockdev",
       .script = "write.ioctl",
       .program = Program::Cli,
       .args = {"write", "{dir}/data.bin", "--chip", "PM25LD256C"},
       .exit_code = 0,
       .expected = {"Write successful", "Verify successful"},
       .conversation_as_recorded = true,
       .inputs = {{"data.bin", 2048, 42}}},
      // The halt is cleared and the block fails; the programmer's fresh
      // start of the block is never joined to the 200 bytes before it.
      {.name = "CliFailsAReadWhoseStreamStalls",
       .device = "programmer.umockdev",
       .script = "stall_in_stream.ioctl",
       .program = Program::Cli,
       .args = {"read", "{dir}/chip.bin", "--chip", "25LC160B"},
       .exit_code = 1,
       .expected = {"Read error, please retry!", "read failed"},
       .clear_halts = 1,
       .absent = {"Read 2048 bytes"},
       .output = ScratchFile{"chip.bin", 0, 0}},
      {.name = "CliLeavesNoWriteSuccessWhenTheLastAcknowledgementIsLost",
       .device = "programmer.umockdev",
       .script = "lost_at_last_ack.ioctl",
       .program = Program::Cli,
       .args = {"write", "{dir}/data.bin", "--chip", "PM25LD256C"},
       .exit_code = 1,
       .expected = {"did not take a data block", "the programmer was lost"},
       .absent = {"Write successful", "Verifying chip"},
       .inputs = {{"data.bin", 2048, 42}}},

      {"LinkOpensAndExchangesAFrame",
       "programmer.umockdev",
       "identify.ioctl",
       Program::Driver,
       {"open", "write", kFirmwareQuery, "read", "512"},
       0,
       {"open: opened out=01 in=82", "write: 8", "read 512: 14 " + kFirmwareReply}},
      {"LinkKeepsTheSurplusOfAShortReadForTheNext",
       "programmer.umockdev",
       "identify.ioctl",
       Program::Driver,
       {"open", "write", kFirmwareQuery, "read", "10", "read", "10"},
       0,
       {"open: opened out=01 in=82", "write: 8", "read 10: 10 02 10 00 01 00 06 56 31 2E 32",
        "read 10: 4 2E 33 14 BD"}},
      {"LinkFlushDiscardsTheKeptSurplus",
       "programmer.umockdev",
       "identify.ioctl",
       Program::Driver,
       {"open", "write", kFirmwareQuery, "read", "10", "flush", "write", kHardwareQuery, "read",
        "512"},
       0,
       {"open: opened out=01 in=82", "write: 8", "read 10: 10 02 10 00 01 00 06 56 31 2E 32",
        "flush", "write: 8", "read 512: 13 " + kHardwareReply}},
      {"LinkReturnsWhatArrivedBeforeAnOverflow",
       "programmer.umockdev",
       "overflow.ioctl",
       Program::Driver,
       {"open", "write", kFirmwareQuery, "read", "512"},
       0,
       {"open: opened out=01 in=82", "write: 8", "read 512: 14 " + kFirmwareReply}},
      {"LinkReportsAStallClearsItOnceAndWorksOn",
       "programmer.umockdev",
       "stall.ioctl",
       Program::Driver,
       {"open", "write", kFirmwareQuery, "read", "512", "write", kHardwareQuery, "read", "512",
        "write", kHardwareQuery, "read", "512"},
       0,
       {"open: opened out=01 in=82", "write: 8", "read 512: 14 " + kFirmwareReply, "write: 8",
        "read 512: 0", "write: 8", "read 512: 13 " + kHardwareReply},
       false,
       1},
      {"LinkTurnsAnUnplugIntoOneRemoval",
       "programmer.umockdev",
       "unplug.ioctl",
       Program::Driver,
       {"open", "write", kFirmwareQuery, "read", "512", "events", "events", "write", kHardwareQuery,
        "read", "512"},
       0,
       {"open: opened out=01 in=82", "write: 8", "read 512: 0", "events: removed", "events: none",
        "write: 0", "read 512: 0"}},
      // The second block's set-up; its stream stalls after 200 bytes.
      // Nothing more of it is read until the pipe is flushed, and the
      // third block then reads as recorded.
      {.name = "LinkReadsNothingMoreOfAStreamThatStalled",
       .device = "programmer.umockdev",
       .script = "stall_in_stream.ioctl",
       .program = Program::Driver,
       .args = {"open", "write", "02340001000C000300000200000008000200EF7B", "read", "8", "read",
                "8", "flush", "write", "02340001000C000300000400000008000200C5FB", "read", "8"},
       .exit_code = 0,
       .expected = {"open: opened out=01 in=82", "write: 20", "read 8: 8 D8 30 A3 AD 93 AE 32 F3",
                    "read 8: 0", "flush", "write: 20", "read 8: 8 1D EA CF DB D8 64 DC 2F"},
       .clear_halts = 1},
      {"LinkTakesNothingFromATransferThatFoundTheDeviceGone",
       "programmer.umockdev",
       "unplug_after_reply.ioctl",
       Program::Driver,
       {"open", "write", kFirmwareQuery, "read", "512", "events", "read", "512"},
       0,
       {"open: opened out=01 in=82", "write: 8", "read 512: 0", "events: removed", "read 512: 0"}},
      {"LinkRefusesADeviceWithoutBulkIn",
       "no_in_endpoint.umockdev",
       "",
       Program::Driver,
       {"open", "read", "512"},
       0,
       {"open: no-usable-endpoints", "read 512: 0"}},
      {"LinkTellsAccessDeniedApart",
       "programmer.umockdev",
       "identify.ioctl",
       Program::Driver,
       {"open"},
       0,
       {"open: access-denied"},
       true},
  };
  return cases;
}

// Removes a scratch folder however the case ends.
struct RemovedAtEnd {
  std::filesystem::path path;
  ~RemovedAtEnd() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

class EmulatedDevice : public ::testing::TestWithParam<Case> {};

TEST_P(EmulatedDevice, BehavesAsExpected) {
  if (!EmulatorUnavailable().empty()) GTEST_SKIP() << EmulatorUnavailable();
  const Case& c = GetParam();
  const std::string program = c.program == Program::Cli ? TESSARY_CLI : USB_LINK_DRIVER;
  const std::string device = kFixtures / c.device;
  std::string command = "umockdev-run --device " + Quote(device);
  std::vector<std::string> needed = {program, device};
  if (*c.script != '\0') {
    const std::string script = kFixtures / c.script;
    command += " --ioctl " + Quote(std::string(kNode) + "=" + script);
    needed.push_back(script);
  }
  command += " -- ";
  if (c.unreadable_node) {
    const Unprivileged user = UnprivilegedUser(needed);
    if (!user.unavailable.empty()) GTEST_SKIP() << "no unprivileged user: " << user.unavailable;
    command = user.prefix + " " + command + "sh -c 'chmod 000 \"$UMOCKDEV_DIR" + kNode +
              "\" && exec \"$0\" \"$@\"' ";
  }
  // The case's files and the tool's trace live in a folder of its own.
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() /
      ("usb_emulation_" + std::to_string(getpid()) + "_" + c.name);
  std::filesystem::remove_all(scratch);
  std::filesystem::create_directories(scratch);
  const RemovedAtEnd scratch_removal{scratch};
  for (const ScratchFile& file : c.inputs) {
    const Bytes bytes = PatternBytes(file.size, file.seed);
    std::ofstream(scratch / file.name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  const std::filesystem::path trace = scratch / "run.trace";
  command += Quote(program);
  if (c.conversation_as_recorded) command += " --trace " + Quote(trace);
  for (std::string arg : c.args) {
    if (const std::size_t at = arg.find("{dir}"); at != std::string::npos) {
      arg.replace(at, 5, scratch.string());
    }
    command += " " + Quote(arg);
  }

  // libusb names every call it makes at debug level; that is how the stall
  // cases count the halts cleared.
  // A case that hangs fails instead of holding the test run.
  const std::string environment = c.clear_halts >= 0 ? "LIBUSB_DEBUG=4 " : "";
  const CommandRun run = RunCommand(environment + "timeout 60 " + command);
  const std::string output = run.out + run.err;
  ASSERT_EQ(run.exit_code, c.exit_code) << command << "\n" << output;
  if (c.program == Program::Driver) {
    std::string expected;
    for (const std::string& line : c.expected) expected += line + "\n";
    EXPECT_EQ(run.out, expected) << run.err;
  } else {
    for (const std::string& text : c.expected) {
      EXPECT_NE(output.find(text), std::string::npos) << "missing '" << text << "' in\n" << output;
    }
  }
  for (const std::string& text : c.absent) {
    EXPECT_EQ(output.find(text), std::string::npos) << "unexpected '" << text << "' in\n" << output;
  }
  if (c.conversation_as_recorded) {
    const std::vector<std::string> recorded = ScriptTransfers(kFixtures / c.script);
    const std::vector<std::string> traced = TraceTransfers(trace);
    ASSERT_FALSE(recorded.empty());
    for (std::size_t i = 0; i < std::max(recorded.size(), traced.size()); ++i) {
      const std::string want = i < recorded.size() ? recorded[i] : "(no transfer)";
      const std::string got = i < traced.size() ? traced[i] : "(no transfer)";
      ASSERT_EQ(got, want) << "transfer " << i + 1 << " of the run differs from the recording";
    }
  }
  if (c.output) {
    const std::filesystem::path file = scratch / c.output->name;
    if (c.output->size == 0) {
      EXPECT_FALSE(std::filesystem::exists(file)) << file << " was written";
    } else {
      std::ifstream in(file, std::ios::binary);
      const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      EXPECT_TRUE(bytes == PatternBytes(c.output->size, c.output->seed))
          << file << " does not hold the chip's " << c.output->size << " bytes";
    }
  }
  if (c.clear_halts >= 0) {
    int clears = 0;
    for (std::size_t at = run.err.find("[libusb_clear_halt]"); at != std::string::npos;
         at = run.err.find("[libusb_clear_halt]", at + 1)) {
      ++clears;
    }
    EXPECT_EQ(clears, c.clear_halts);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, EmulatedDevice, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
