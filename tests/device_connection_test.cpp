// Identification of a programmer on arrival, its fallbacks, and removal.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "app/app_context.h"
#include "app/start_up.h"
#include "app/device_connection.h"
#include "app/chip_handlers.h"
#include "app/hardware_info.h"
#include "app/operation_handlers.h"
#include "device/identity_queries.h"
#include "operations/chip_commands.h"
#include "sim/simulated_link.h"
#include "support/program_folder.h"
#include "support/recording_panel.h"
#include "support/scripted_link.h"

namespace tessary {
namespace {

using testing::Bytes;
using testing::TextReply;

// Shared fixture for identification tests: the scripted link answers each question with the next
// entry of `replies` and records every frame written in `writes`. Members are built in declaration
// order, so the clock, panel and link exist before the context that holds references to them.
struct Connection : ::testing::Test {
  VirtualClock clock;
  testing::RecordingPanel panel;
  testing::ScriptedLink usb{clock};
  AppContext ctx{clock, panel, usb};

  Connection() {
    // A fixed time of day makes the log prefix predictable: every line written during a scan
    // begins with "09:05:07 " unless the clock moves.
    clock.SetTimeOfDay(9, 5, 7);
    // The model assumed when the programmer never names one; the fallback test expects DevName and
    // the status line to show this value.
    ctx.DeviceInfo.DefaultMode = "Plov";
  }
  // Appends rather than replaces, so several calls build one queue that the scan consumes in
  // order.
  void Queue(std::initializer_list<Bytes> replies) {
    usb.replies.insert(usb.replies.end(), replies.begin(), replies.end());
  }
  // Queues the four identity replies in the order the scan asks them: firmware under opcode 0x10,
  // hardware version 0x11, serial number 0x12 and model 0x13.
  void QueueIdentity(const std::string& firmware, const std::string& model) {
    Queue({TextReply(0x10, firmware), TextReply(0x11, "HW2.0"), TextReply(0x12, "SN-0001"),
           TextReply(0x13, model)});
  }
};

TEST_F(Connection, IdentifiesAndShowsTheProgrammerOnline) {
  QueueIdentity("V1.2.3", "Velor");
  ScanForProgrammer(ctx);
  EXPECT_TRUE(ctx.link.LinkOpen());
  // One frame per question, in the same order as the queued replies, and nothing more for this
  // model.
  EXPECT_EQ(usb.WrittenOpcodes(), (std::vector<std::uint8_t>{0x10, 0x11, 0x12, 0x13}));
  EXPECT_EQ(ctx.DeviceInfo.FirmVer, "V1.2.3");
  EXPECT_EQ(ctx.DeviceInfo.HardVer, "HW2.0");
  EXPECT_EQ(ctx.DeviceInfo.DevSN, "SN-0001");
  EXPECT_EQ(ctx.DeviceInfo.DevName, "Velor");
  // DefaultMode follows the identified model, replacing the "Plov" set by the fixture.
  EXPECT_EQ(ctx.DeviceInfo.DefaultMode, "Velor");
  EXPECT_EQ(panel.status[0], "设备已连接: Velor");
  EXPECT_EQ(panel.status[1], "设备版本:V1.2.3");
  ASSERT_EQ(ctx.log.Lines().size(), 1u);
  EXPECT_EQ(ctx.log.Lines()[0].text, "09:05:07 检测到编程器，型号：Velor,产品序列号：SN-0001");
  EXPECT_EQ(ctx.log.Lines()[0].colour, LogColour::Highlight);
  // Once linked, the periodic scan is switched off.
  EXPECT_FALSE(ctx.Window.TimerScanEnabled);
  EXPECT_TRUE(ctx.Window.SocketTypeEnabled);
  EXPECT_FALSE(ctx.Window.PrjOfflineMenuVisible);
}

TEST_F(Connection, WhileLinkedAScanDoesNothing) {
  QueueIdentity("V1", "Velor");
  ScanForProgrammer(ctx);
  // Frame count after the first, successful scan; the second scan must add none and must not open
  // the device again.
  const std::size_t frames = usb.writes.size();
  ScanForProgrammer(ctx);
  EXPECT_EQ(usb.writes.size(), frames);
  EXPECT_EQ(usb.open_calls, 1);
}

TEST_F(Connection, NoProgrammerStopsTheScanSilently) {
  // No device on the bus: the scan ends without opening anything, logging anything or re-arming
  // the timer.
  usb.present = false;
  ScanForProgrammer(ctx);
  EXPECT_FALSE(ctx.link.LinkOpen());
  EXPECT_FALSE(ctx.Window.TimerScanEnabled) << "only an arrival notice scans again";
  EXPECT_TRUE(ctx.log.Lines().empty());
  EXPECT_TRUE(usb.writes.empty());
}

TEST_F(Connection, AProgrammerThatCannotBeOpenedIsNamedOnceAndScanningGoesOn) {
  // The device is present but cannot be opened; unlike an absent device, this keeps the timer
  // scanning.
  usb.open_result = UsbOpenResult::AccessDenied;
  ScanForProgrammer(ctx);
  EXPECT_FALSE(ctx.link.LinkOpen());
  EXPECT_TRUE(ctx.Window.TimerScanEnabled) << "fixing the access is enough, no replug notice";
  ASSERT_EQ(ctx.log.Lines().size(), 1u);
  EXPECT_EQ(ctx.log.Lines()[0].text,
            "09:05:07 " + ctx.Texts.LogUsbAccessDenied);
  EXPECT_EQ(ctx.log.Lines()[0].colour, LogColour::Error);

  // A second failure with the same reason leaves the log at one line while scanning goes on.
  ScanForProgrammer(ctx);
  EXPECT_EQ(ctx.log.Lines().size(), 1u) << "the same reason again is not logged again";
  EXPECT_TRUE(ctx.Window.TimerScanEnabled);

  // Once the open succeeds, the queued identity is asked, at least the four identity frames are
  // written and the scan timer stops.
  usb.open_result = UsbOpenResult::Opened;
  QueueIdentity("V1", "Velor");
  ScanForProgrammer(ctx);
  EXPECT_TRUE(ctx.link.LinkOpen());
  EXPECT_FALSE(ctx.Window.TimerScanEnabled);
  EXPECT_TRUE(usb.writes.size() >= 4u);
}

TEST_F(Connection, EachChangeOfTheOpenFailureIsLogged) {
  // One scan per step: whether the device is present, how opening it fails, whether a new log line
  // is expected and whether the scan timer must stay running.
  struct Step {
    bool present;
    UsbOpenResult result;
    bool logged;
    bool scanning;
  };
  // Busy is logged once, then not again; AccessDenied differs, so it is logged; unplugging is
  // silent and stops the scan; plugging back in logs the same AccessDenied again; each later
  // distinct reason adds a line.
  const std::vector<Step> steps = {
      {true, UsbOpenResult::Busy, true, true},
      {true, UsbOpenResult::Busy, false, true},
      {true, UsbOpenResult::AccessDenied, true, true},
      {false, UsbOpenResult::AccessDenied, false, false},  // unplugged: silent, no scan
      {true, UsbOpenResult::AccessDenied, true, true},     // back: named again
      {true, UsbOpenResult::NoUsableEndpoints, true, true},
      {true, UsbOpenResult::UsbUnavailable, true, true},
  };
  // Running count of expected log lines, raised only on steps marked as logged.
  std::size_t lines = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    usb.present = steps[i].present;
    usb.open_result = steps[i].result;
    ScanForProgrammer(ctx);
    if (steps[i].logged) ++lines;
    EXPECT_EQ(ctx.log.Lines().size(), lines) << "step " << i;
    EXPECT_EQ(ctx.Window.TimerScanEnabled, steps[i].scanning) << "step " << i;
    EXPECT_FALSE(ctx.link.LinkOpen()) << "step " << i;
  }
  // None of the failed opens got far enough to send a frame.
  EXPECT_TRUE(usb.writes.empty());
}

TEST_F(Connection, SilentFirmwareQueryClosesTheLinkAndRetriesLater) {
  // Nothing is queued, so the firmware question gets no reply and the link is closed again.
  ScanForProgrammer(ctx);
  EXPECT_FALSE(ctx.link.LinkOpen());
  EXPECT_FALSE(usb.HasDevice());
  EXPECT_TRUE(ctx.Window.TimerScanEnabled);
  // Only the firmware question is sent; the scan gives up before asking hardware, serial or model.
  EXPECT_EQ(usb.WrittenOpcodes(), (std::vector<std::uint8_t>{0x10}));
  ASSERT_EQ(ctx.log.Lines().size(), 1u) << "the reason, as the command line gives it";
  EXPECT_EQ(ctx.log.Lines()[0].text,  // after the 2 s the answer was waited for
            "09:05:09 编程器没有应答固件版本查询，请拔下后重新插上再试.");
  EXPECT_EQ(ctx.log.Lines()[0].colour, LogColour::Error);
}

// The scan ticks once a second. A silent programmer costs each question the
// 2 s read timeout, so it is asked again after 5 s, then 10, 20, 40 and at
// most 60 s (measured from the end of the question before), and named once.
TEST_F(Connection, ASilentProgrammerIsNamedOnceAndAskedEverLessOften) {
  // Elapsed seconds are counted from here; each unanswered read moves the virtual clock by its 2 s
  // timeout, so `seconds()` can jump by more than the 1 s step.
  const std::uint64_t start = clock.NowMicroseconds();
  const auto seconds = [&] {
    return static_cast<int>((clock.NowMicroseconds() - start) / 1'000'000);
  };
  std::vector<int> asked_at;
  while (seconds() < 180) {
    const std::size_t frames = usb.writes.size();
    const int now = seconds();
    ScanForProgrammer(ctx);
    // A scan counts as a question when it wrote a frame; the time recorded is when that scan
    // began.
    if (usb.writes.size() > frames) asked_at.push_back(now);
    EXPECT_TRUE(ctx.Window.TimerScanEnabled) << "at " << now << " s";
    clock.Advance(1'000'000);
  }
  // Asked at 0, done at 2, next 5 s later at 7; done 9, +10 gives 19; done 21, +20 gives 41; done
  // 43, +40 gives 83; done 85, capped at 60 gives 145; done 147, so the next, at 207, is past the
  // 180 s loop.
  EXPECT_EQ(asked_at, (std::vector<int>{0, 7, 19, 41, 83, 145}));
  EXPECT_EQ(ctx.log.Lines().size(), 1u);

  // Unplugged and plugged in again: asked at once, and named again.
  OnProgrammerRemoved(ctx);
  // Removal resets the back-off, so the very next scan asks at once instead of waiting out the 60
  // s delay.
  const std::size_t frames = usb.writes.size();
  ScanForProgrammer(ctx);
  EXPECT_EQ(usb.writes.size(), frames + 1);
  EXPECT_EQ(ctx.log.Lines().size(), 2u);

  // An answer ends the back-off: a later silence starts again at 5 s.
  OnProgrammerRemoved(ctx);
  QueueIdentity("V1", "Velor");
  ScanForProgrammer(ctx);
  ASSERT_TRUE(ctx.link.LinkOpen());
  // A successful identification leaves no retry delay pending.
  EXPECT_EQ(ctx.Scan.RetryDelayMs, 0u);
}

// Unplugged while it is being identified, at each of its four questions:
// the removal notice handled meanwhile shows it offline, and nothing shows
// it online afterwards.
TEST_F(Connection, AProgrammerUnpluggedDuringIdentificationStaysOffline) {
  // Each pass removes the programmer just before a different read: 1 is the firmware reply, 4 the
  // model reply.
  for (int unplug_at_read = 1; unplug_at_read <= 4; ++unplug_at_read) {
    SCOPED_TRACE(unplug_at_read);
    // State from the previous pass is cleared so each pass checks only its own log and status
    // lines.
    ctx.log.Clear();
    panel.status.clear();
    usb.replies.clear();
    QueueIdentity("V1", "Velor");
    // Runs inside the scan before the read with this number, so the removal handler runs while
    // identification is still under way.
    usb.before_read = [&](int read) {
      if (read == unplug_at_read) OnProgrammerRemoved(ctx);
    };
    usb.reads = 0;
    ScanForProgrammer(ctx);
    // Dropped before the checks so later scans in this loop do not call back into a finished pass.
    usb.before_read = nullptr;
    EXPECT_FALSE(ctx.link.LinkOpen());
    EXPECT_EQ(panel.status[0], "设备离线");
    EXPECT_EQ(panel.status[1], "");
    // Exactly the offline line: identification must not add a "connected" line afterwards or
    // overwrite the offline status.
    ASSERT_EQ(ctx.log.Lines().size(), 1u) << ctx.log.Lines().back().text;
    EXPECT_EQ(ctx.log.Lines()[0].text, "09:05:07 设备离线");
    EXPECT_TRUE(ctx.Window.TimerScanEnabled) << "found again when it comes back";
  }
}

TEST_F(Connection, FirmwareStartingWithFFTwiceBecomesEmpty) {
  // A firmware reply beginning with 0xFF makes the scan ask the firmware question again; a second
  // such reply leaves the version empty.
  const std::string ff_text = "\xFF\xFF";
  Queue({TextReply(0x10, ff_text), TextReply(0x10, ff_text), TextReply(0x11, "H"),
         TextReply(0x12, "S"), TextReply(0x13, "Velor")});
  ScanForProgrammer(ctx);
  EXPECT_TRUE(ctx.link.LinkOpen());
  EXPECT_EQ(ctx.DeviceInfo.FirmVer, "");
  // The firmware question appears twice, then each other question once.
  EXPECT_EQ(usb.WrittenOpcodes(), (std::vector<std::uint8_t>{0x10, 0x10, 0x11, 0x12, 0x13}));
}

TEST_F(Connection, FirmwareStartingWithFFThenValidIsKept) {
  // One retry is enough here: the second reply is kept as the version.
  Queue({TextReply(0x10, "\xFF"), TextReply(0x10, "V2"), TextReply(0x11, "H"),
         TextReply(0x12, "S"), TextReply(0x13, "Velor")});
  ScanForProgrammer(ctx);
  EXPECT_EQ(ctx.DeviceInfo.FirmVer, "V2");
}

TEST_F(Connection, UnansweredQueriesFallBackAfterTwoTries) {
  // An empty entry is a read that gets no answer; the six of them are consumed by asking each of
  // hardware, serial and model twice.
  Queue({TextReply(0x10, "V1"), Bytes{}, Bytes{}, Bytes{}, Bytes{}, Bytes{}, Bytes{}});
  ScanForProgrammer(ctx);
  EXPECT_EQ(usb.WrittenOpcodes(),
            (std::vector<std::uint8_t>{0x10, 0x11, 0x11, 0x12, 0x12, 0x13, 0x13}));
  // When both tries fail, fixed placeholder texts fill hardware version and serial, and the model
  // is taken from DefaultMode.
  EXPECT_EQ(ctx.DeviceInfo.HardVer, "KV-075");
  EXPECT_EQ(ctx.DeviceInfo.DevSN, "XXX-XXX-XXX-XXX");
  EXPECT_EQ(ctx.DeviceInfo.DevName, "Plov") << "the model assumed from the settings";
  EXPECT_EQ(panel.status[0], "设备已连接: Plov");
}

TEST_F(Connection, SkarGetsTheLanguageAndOfflineProjectsAndSingleSocket) {
  // Language 2 and a socket index other than 0 are set so the extra steps for this model can be
  // seen to use and override them.
  ctx.DeviceInfo.Language = 2;
  ctx.Window.SocketTypeIndex = 1;
  QueueIdentity("V3", "Skar-X");
  // Reply to a fifth frame, opcode 0x14, that only this model is sent.
  Queue({testing::ReplyFrame(0x14, {})});
  ScanForProgrammer(ctx);
  ASSERT_EQ(usb.writes.size(), 5u);
  // The frame's last two bytes are compared with themselves, so only its first seven bytes are
  // checked.
  EXPECT_EQ(usb.writes[4], (Bytes{0x02, 0x14, 0x00, 0x01, 0x00, 0x01, 0x02,
                                  usb.writes[4][7], usb.writes[4][8]}));
  EXPECT_TRUE(ctx.Window.PrjOfflineMenuVisible);
  EXPECT_TRUE(ctx.Window.PrjOfflineMenuEnabled);
  // The index is forced to 0 and the socket choice disabled for this model.
  EXPECT_EQ(ctx.Window.SocketTypeIndex, 0);
  EXPECT_FALSE(ctx.Window.SocketTypeEnabled);
}

TEST_F(Connection, BootLoaderIsLoggedAndLeftWaiting) {
  // A firmware text beginning with "BOOT" marks the boot loader: the status says the programmer
  // waits for an update and a second log line tells the operator to update first.
  QueueIdentity("BOOT V1.0", "Velor");
  ScanForProgrammer(ctx);
  EXPECT_EQ(ctx.DeviceInfo.FirmVer, "BOOT V1.0");
  EXPECT_EQ(panel.status[0], "设备等待固件升级: Velor");
  EXPECT_EQ(panel.status[1], "设备版本:BOOT V1.0");
  ASSERT_EQ(ctx.log.Lines().size(), 2u);
  EXPECT_EQ(ctx.log.Lines()[1].text,
            "09:05:07 编程器处于引导程序(升级)模式：请先升级固件，再操作芯片.");
  EXPECT_EQ(ctx.DeviceInfo.DefaultMode, "Velor") << "taken from the model, not reset";
}

TEST_F(Connection, ReplyTextIsCappedAndStopsAtAZeroByte) {
  // The firmware text has 20 characters; the model holds a zero byte after "Velor" followed by
  // "junk", kept inside the string by the length-10 constructor.
  QueueIdentity("0123456789ABCDEFGHIJ", std::string("Velor\0junk", 10));
  ScanForProgrammer(ctx);
  // Reply text is cut at 16 characters.
  EXPECT_EQ(ctx.DeviceInfo.FirmVer, "0123456789ABCDEF");
  EXPECT_EQ(ctx.DeviceInfo.DevName, "Velor");
}

TEST_F(Connection, ALengthFieldBeyondTheReplyNeverReadsPastTheBuffer) {
  Bytes lying = TextReply(0x10, "V1");
  // Bytes 4 and 5 are overwritten with 0xFF, claiming a length far beyond what the reply carries.
  lying[4] = 0xFF;
  lying[5] = 0xFF;
  Queue({lying});
  std::string text;
  // Opened and marked linked by hand, so only this single query runs rather than a whole
  // identification.
  ASSERT_TRUE(ctx.link.UsbOpenDevice(kProgrammerVendorId, kProgrammerProductId));
  ctx.link.MarkLinked();
  EXPECT_EQ(QueryFirmwareVersion(ctx.link, text), CommandStatus::Ok);
  // Whatever the claimed length, at most the 16-character cap comes back.
  EXPECT_LE(text.size(), 16u);
}

TEST_F(Connection, RemovalClosesTheLinkAndReportsOffline) {
  QueueIdentity("V1", "Velor");
  ScanForProgrammer(ctx);
  // Removal after a successful identification closes the link, drops the device and shows the
  // programmer offline in status and log.
  OnProgrammerRemoved(ctx);
  EXPECT_FALSE(ctx.link.LinkOpen());
  EXPECT_FALSE(usb.HasDevice());
  EXPECT_EQ(panel.status[0], "设备离线");
  EXPECT_EQ(panel.status[1], "");
  EXPECT_EQ(ctx.log.Lines().back().text, "09:05:07 设备离线");
  EXPECT_EQ(ctx.log.Lines().back().colour, LogColour::Error);
}

// Without an open link, removal neither logs nor touches the status.
TEST_F(Connection, RemovalWithoutALinkDoesNothing) {
  OnProgrammerRemoved(ctx);
  EXPECT_TRUE(ctx.log.Lines().empty());
  EXPECT_TRUE(panel.status.empty());
}


// The program started on the real catalogue, then a simulated programmer
// found by the scan: identification, chip types and detection in one go.
struct ConnectionEndToEnd : ::testing::Test {
  // Members are constructed in declaration order before this body runs, so `clock` exists when
  // `usb` takes it, and `ctx` is built last from clock, panel and link.
  explicit ConnectionEndToEnd(sim::SimulatorConfig config = sim::DefaultSimulatorConfig())
      : usb(std::move(config), clock) {
    ctx.Paths = PortablePaths(folder.path());
    clock.SetTimeOfDay(14, 0, 0);
    // Start-up runs on the program folder's real catalogue before the test body, so the chip lists
    // are filled before any scan.
    const StartUpOutcome outcome = RunStartUp(ctx);
    EXPECT_TRUE(outcome.ok) << outcome.message;
  }
  testing::ProgramFolder folder;
  VirtualClock clock;
  testing::RecordingPanel panel;
  sim::SimulatedLink usb;
  AppContext ctx{clock, panel, usb};
};

TEST_F(ConnectionEndToEnd, ScanIdentifiesLoadsTypesAndDetectsTheW25Q64) {
  // Emptied so that the eight items seen afterwards can only have come from the scan.
  ctx.ChipFrame.cmbChipType.Clear();
  ScanForProgrammer(ctx);

  EXPECT_TRUE(ctx.link.LinkOpen());
  EXPECT_EQ(ctx.DeviceInfo.DevName, "Velor");
  EXPECT_EQ(ctx.ChipFrame.cmbChipType.items.size(), 8u) << "the Velor's chip types";
  EXPECT_EQ(ctx.ChipFrame.cmbChipType.text, "25 FLASH");
  EXPECT_EQ(ctx.ChipFrame.cmbDownChipManuf.text, "WINBOND");
  EXPECT_EQ(ctx.ChipFrame.cmbDownChipName.text, "W25Q64");
  EXPECT_EQ(ctx.CurrentPrj.ChipName, "W25Q64");
  EXPECT_EQ(ctx.CurrentPrj.ChipSize, 8u << 20);

  const std::vector<LogEntry>& lines = ctx.log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].colour, LogColour::Highlight) << "the programmer line";
  EXPECT_EQ(lines[1].text, "14:00:00 检测并识别到芯片，型号：W25Q64 容量：8MB");
  EXPECT_EQ(lines[1].colour, LogColour::Success);

  sim::SimulatedProgrammer& programmer = usb.programmer();
  // Detection reads the chip ID exactly once on the simulated programmer.
  EXPECT_EQ(programmer.wire().CountFrames(kOpReadChipId), 1u);
  ASSERT_TRUE(programmer.chip_parameters().has_value());
  // The chip parameters sent to the simulator carry type 1, the 25 FLASH entry.
  EXPECT_EQ(programmer.chip_parameters()->type, 1) << "25 FLASH";
  EXPECT_EQ(programmer.chip_parameters()->chip_size, 8u << 20);
}

// The default simulator, set to start in its boot loader.
sim::SimulatorConfig BootLoaderConfig() {
  sim::SimulatorConfig config = sim::DefaultSimulatorConfig();
  config.start_in_boot_loader = true;
  return config;
}

struct ConnectionToBootLoader : ConnectionEndToEnd {
  ConnectionToBootLoader() : ConnectionEndToEnd(BootLoaderConfig()) {}
};

TEST_F(ConnectionToBootLoader, NoChipTypesAndNoDetection) {
  // Chip types as left by start-up; the scan must not replace them.
  const std::vector<std::string> types = ctx.ChipFrame.cmbChipType.items;
  ScanForProgrammer(ctx);
  EXPECT_TRUE(ctx.link.LinkOpen());
  EXPECT_EQ(usb.programmer().wire().CountFrames(kOpReadChipId), 0u);
  EXPECT_EQ(ctx.ChipFrame.cmbChipType.items, types);
  // The chip chosen at start-up stays, because detection never runs.
  EXPECT_EQ(ctx.CurrentPrj.ChipName, "24C02");
  EXPECT_EQ(ctx.log.Lines().size(), 2u) << "the programmer, and that it waits for an update";
}

// Chip operations on a programmer in its boot loader say it needs a
// firmware update, and ask it nothing.
TEST_F(ConnectionToBootLoader, ChipOperationsSayItNeedsAFirmwareUpdate) {
  ScanForProgrammer(ctx);
  ASSERT_TRUE(ctx.link.LinkOpen());
  const std::string says = "14:00:00 编程器处于引导程序(升级)模式：请先升级固件，再操作芯片.";
  // Each entry runs one chip operation and returns true when it ends in failure; detection reports
  // its failure as NoAnswer.
  const std::pair<const char*, std::function<bool()>> operations[] = {
      {"read", [&] { return RunRead(ctx) == OperationResult::Failed; }},
      {"erase", [&] { return RunErase(ctx) == OperationResult::Failed; }},
      {"verify", [&] { return RunVerify(ctx) == OperationResult::Failed; }},
      {"blank check", [&] { return RunBlankCheck(ctx) == OperationResult::Failed; }},
      {"detect", [&] { return sbChipDetectClick(ctx) == DetectionOutcome::NoAnswer; }},
  };
  for (const auto& [name, run] : operations) {
    SCOPED_TRACE(name);
    // Chip ID reads and log lines before the operation, to show it adds exactly one error line and
    // no chip ID read.
    const std::size_t frames = usb.programmer().wire().CountFrames(kOpReadChipId);
    const std::size_t lines = ctx.log.Lines().size();
    EXPECT_TRUE(run());
    ASSERT_EQ(ctx.log.Lines().size(), lines + 1);
    EXPECT_EQ(ctx.log.Lines().back().text, says);
    EXPECT_EQ(ctx.log.Lines().back().colour, LogColour::Error);
    EXPECT_EQ(usb.programmer().wire().CountFrames(kOpReadChipId), frames);
  }
}

// The hardware information dialog.
struct HardwareInfo : ::testing::Test {
  // No identification runs here: the link is opened and marked linked by hand and the identity
  // fields are set directly, so the views read fixed values. The flag chooses whether the program
  // folder carries language files.
  explicit HardwareInfo(bool with_languages = false) : folder(false, with_languages) {
    ctx.Paths = PortablePaths(folder.path());
    clock.SetTimeOfDay(9, 0, 0);
    ctx.DeviceInfo.FirmVer = "V1.2.3";
    ctx.DeviceInfo.HardVer = "HW-V2.1";
    ctx.DeviceInfo.DevName = "Velor";
    ctx.DeviceInfo.DevSN = "SN-7";
    EXPECT_TRUE(ctx.link.UsbOpenDevice(kProgrammerVendorId, kProgrammerProductId));
    ctx.link.MarkLinked();
  }
  testing::ProgramFolder folder;
  VirtualClock clock;
  testing::RecordingPanel panel;
  testing::ScriptedLink usb{clock};
  AppContext ctx{clock, panel, usb};
};

TEST_F(HardwareInfo, OfflineBothHandlersOnlyLogTheOfflineLine) {
  // With the link marked unlinked, each handler returns no view and logs one offline line, two
  // lines for the two calls.
  ctx.link.MarkUnlinked();
  EXPECT_FALSE(MenuHardInfoClick(ctx).has_value());
  EXPECT_FALSE(sbDevInfoClick(ctx).has_value());
  ASSERT_EQ(ctx.log.Lines().size(), 2u);
  for (const LogEntry& line : ctx.log.Lines()) {
    EXPECT_EQ(line.text, "09:00:00 设备离线");
    EXPECT_EQ(line.colour, LogColour::Error);
  }
}

TEST_F(HardwareInfo, TheMenuShowsEverythingTheButtonOnlyModelAndSerial) {
  const std::optional<HardwareInfoView> menu = MenuHardInfoClick(ctx);
  ASSERT_TRUE(menu.has_value());
  EXPECT_TRUE(menu->VersionsVisible);
  EXPECT_EQ(menu->Caption, "硬件信息");
  EXPECT_EQ(menu->DevNameLabel, "设备名：");
  EXPECT_EQ(menu->SerialLabel, "序列号：");
  EXPECT_EQ(menu->FirmwareLabel, "固件版本：");
  EXPECT_EQ(menu->HardwareLabel, "硬件版本：");
  EXPECT_EQ(menu->FirmVer, "V1.2.3");
  EXPECT_EQ(menu->HardVer, "HW-V2.1");
  EXPECT_EQ(menu->DevName, "Velor");
  EXPECT_EQ(menu->DevSN, "SN-7");

  const std::optional<HardwareInfoView> button = sbDevInfoClick(ctx);
  ASSERT_TRUE(button.has_value());
  // The status-bar button hides the version rows but still fills model and serial.
  EXPECT_FALSE(button->VersionsVisible);
  EXPECT_EQ(button->DevSN, "SN-7");
  // Neither view logs anything while linked.
  EXPECT_TRUE(ctx.log.Lines().empty());
}

struct HardwareInfoWithLanguages : HardwareInfo {
  HardwareInfoWithLanguages() : HardwareInfo(true) {}
};

TEST_F(HardwareInfoWithLanguages, LabelsComeFromTheCurrentLanguageFileEachTime) {
  // Language 2 takes its labels from EN.ini in the program folder.
  ctx.DeviceInfo.Language = 2;
  EXPECT_EQ(MenuHardInfoClick(ctx)->Caption, "Hardware Information");
  EXPECT_EQ(MenuHardInfoClick(ctx)->DevNameLabel, "Model:");
  // Rewriting the file changes the next view, so the file is read on each click.
  folder.WriteFile("EN.ini", "[HardInfo]\nDevName=Programmer:\n");
  const HardwareInfoView view = *MenuHardInfoClick(ctx);
  EXPECT_EQ(view.DevNameLabel, "Programmer:");
  EXPECT_EQ(view.Caption, "硬件信息") << "a key the file lacks takes the built-in text";
}

}  // namespace
}  // namespace tessary
