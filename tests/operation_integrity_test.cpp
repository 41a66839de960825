// End-to-end integrity: the program must never report success while a chip
// does not hold the file. The real operation handlers (erase, blank check,
// write, read, verify, auto sequence, mass production) run against the
// simulated programmer on virtual time, and after every step the chips, the
// buffer and the result are held against a reference model of the rules
// (tests/integrity/reference_model.h) that never asks the program.
//
// Three kinds of test: named rows, one per known way the two used to disagree;
// seeded random draws (chip, geometry, file length and start address, bad
// blocks, one or two sockets, one fault: a late reply, a stuck bit, write
// protection, an unplug after N transfers, a stop at a random moment or a
// chip of another ID);
// and a few runs of the built tessary-cli on persistent simulated chips.
//
//   TESSARY_INTEGRITY_SCENARIOS=N  runs N random draws instead of the
//                                  default few hundred (a long soak)
//   TESSARY_INTEGRITY_SEED=S       replays the draw with seed S (printed
//                                  with every failing draw); with
//                                  SCENARIOS=N, the N draws from S on
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/buffer_handlers.h"
#include "app/chip_handlers.h"
#include "integrity/bench.h"
#include "integrity/reference_model.h"

namespace tessary::integrity {
namespace {

// Number of draws when no environment variable is set.
constexpr int kDefaultScenarios = 300;
// The seed of the first default draw; the draws use consecutive seeds from here.
constexpr std::uint64_t kDefaultSeed = 0x7E55A41;

// Makes deterministic data: byte i is the low byte of (i*31 + seed) ^ (i >> 8). For seed 3: i=0
// gives 3, i=1 gives 34, i=256 gives 0x1F03 ^ 1 = 0x1F02, so 0x02. The i >> 8 term makes each
// 256-byte stretch differ from the last, so data placed at the wrong offset does not match.
Bytes Pattern(std::size_t length, std::uint8_t seed = 3) {
  Bytes bytes(length);
  for (std::size_t i = 0; i < length; ++i)
    bytes[i] = static_cast<std::uint8_t>((i * 31 + seed) ^ (i >> 8));
  return bytes;
}

Bytes RandomBytes(std::mt19937_64& random, std::size_t length) {
  Bytes bytes(length);
  // Each byte takes the low 8 bits of one draw, so the same generator state gives the same bytes.
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

std::string Hex(std::uint64_t value) {
  std::ostringstream out;
  // For example, 4096 becomes "0x1000".
  out << "0x" << std::uppercase << std::hex << value;
  return out.str();
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  // Each problem goes on its own indented line, ready to add after a test name.
  for (const std::string& line : lines) text += "\n  " + line;
  return text;
}

// A made-up SPI NAND small enough to read whole many times: 2 KiB pages,
// `blocks` erase blocks of `block` bytes.
ChipShape SmallNand(std::uint32_t blocks, std::uint32_t block) {
  // Capacity is blocks times block size, and pages are 2048 bytes. SmallNand(64, 16384) is
  // labelled "NAND 64x16K" and holds 1 MiB.
  return {"NAND " + std::to_string(blocks) + "x" + std::to_string(block / 1024) + "K",
          ChipTypeId::NandFlash,
          0xEFAA21,
          blocks * block,
          2048,
          block,
          Cells::Nand};
}

const ChipShape& Catalogue(const std::string& name) {
  // Each catalogue lookup runs only once per name. References into a std::map stay valid when more
  // names are added later.
  static std::map<std::string, ChipShape> shapes;
  auto found = shapes.find(name);
  if (found == shapes.end()) found = shapes.emplace(name, CatalogueShape(name)).first;
  return found->second;
}

// --- the reference model itself -----------------------------------------------

TEST(IntegrityModel, NandDataJumpsWholeBlocksOverBadOnes) {
  ChipModel chip;
  chip.capacity = 8 * 4096;
  chip.page = 2048;
  chip.erase_block = 4096;
  chip.cells = Cells::Nand;
  chip.bad_blocks = {1, 2, 5};
  chip.contents.assign(chip.capacity, 0xFF);
  // Places 3 × 4096 bytes from address 2048 with bad blocks skipped. Each piece gives its chip
  // address, its offset in the data and its length.
  const std::optional<Placement> placed = Place(chip, 2048, 3 * 4096, true);
  ASSERT_TRUE(placed);
  // 2048 bytes in block 0, blocks 3 and 4 whole, then block 6 from its start.
  ASSERT_EQ(placed->size(), 3u);
  EXPECT_EQ((*placed)[0].address, 2048u);
  EXPECT_EQ((*placed)[0].length, 2048u);
  EXPECT_EQ((*placed)[1].address, 3u * 4096);
  EXPECT_EQ((*placed)[1].offset, 2048u);
  EXPECT_EQ((*placed)[1].length, 2u * 4096);
  EXPECT_EQ((*placed)[2].address, 6u * 4096);
  EXPECT_EQ((*placed)[2].offset, 2048u + 2 * 4096);
  EXPECT_EQ((*placed)[2].length, 2048u);
  // The good blocks are 0, 3, 4, 6 and 7, and the placement starts at address 0.
  EXPECT_FALSE(Place(chip, 0, 5 * 4096 + 1, true)) << "five good blocks hold 5 x 4096 bytes";
  EXPECT_TRUE(Place(chip, 0, 5 * 4096, true));
  // Without skipping, the data is one piece that runs over the bad blocks.
  EXPECT_EQ(Place(chip, 0, 5 * 4096, false)->front().length, 5u * 4096) << "no skipping";
}

TEST(IntegrityModel, CellsTakeDataByKindAndReadsSeeStuckBits) {
  ChipModel chip;
  chip.capacity = 8;
  chip.contents = {0xF0, 0xF0, 0xF0, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF};
  const Placement all{{0, 0, 8}};
  const Bytes data{0x3C, 0x3C, 0x3C, 0x3C, 0x00, 0x00, 0x00, 0x00};
  ChipModel flash = chip;
  // Flash programming can only clear bits: 0xF0 & 0x3C = 0x30, and 0xFF & 0x00 = 0. An EEPROM
  // takes the data as it is.
  Program(flash, all, data);
  EXPECT_EQ(flash.contents, (Bytes{0x30, 0x30, 0x30, 0x30, 0, 0, 0, 0}));
  ChipModel eeprom = chip;
  eeprom.cells = Cells::Eeprom;
  Program(eeprom, all, data);
  EXPECT_EQ(eeprom.contents, data);
  ChipModel locked = chip;
  locked.write_protected = true;
  // A write-protected chip ignores both the program and the erase.
  Program(locked, all, data);
  Erase(locked);
  EXPECT_EQ(locked.contents, chip.contents);

  // A bit stuck at 1: the cell holds 0x3C but reads 0x3C | 0x01 = 0x3D, so the data no longer
  // matches.
  eeprom.stuck[1] = {0x01, true};
  EXPECT_EQ(eeprom.Observed(1), 0x3D);
  EXPECT_FALSE(Matches(eeprom, all, data));
  Erase(eeprom);
  // The untouched copy still holds 0xF0 bytes, so it is not blank.
  EXPECT_FALSE(IsBlank(chip, true));
  // After the erase, bit 0x80 stuck at 0 makes one byte read 0x7F.
  eeprom.stuck[1] = {0x80, false};
  EXPECT_FALSE(IsBlank(eeprom, true)) << "one cleared bit is not blank";
}

TEST(IntegrityModel, SkippingReadPutsGoodBlocksBackToBack) {
  ChipModel chip;
  // Four blocks of 2 bytes each; block 1 is bad.
  chip.capacity = 4 * 2;
  chip.erase_block = 2;
  chip.cells = Cells::Nand;
  chip.bad_blocks = {1};
  chip.contents = {1, 2, 3, 4, 5, 6, 7, 8};
  // A skipping read puts blocks 0, 2 and 3 back to back and fills the rest of the image with 0xFF.
  EXPECT_EQ(ReadImage(chip, true), (Bytes{1, 2, 5, 6, 7, 8, 0xFF, 0xFF}));
  EXPECT_EQ(ReadImage(chip, false), chip.contents);
  // Only the bad block holds zeros, so the result depends on whether bad blocks are skipped.
  chip.contents = {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_TRUE(IsBlank(chip, true)) << "the bad block is not examined";
  EXPECT_FALSE(IsBlank(chip, false));
}

// The length rules: what a load keeps, what a write sends and what is
// refused before anything reaches the chip.
TEST(IntegrityModel, LengthsAndRefusalsFollowTheStartAddress) {
  // LoadedLength gives the length a load keeps, or nothing. From address 0 it is capacped at the
  // capacity; for an import it is capped at the room above the start, for example 4096 − 0x800 =
  // 2048.
  EXPECT_EQ(LoadedLength(5000, 0, 4096), 4096u) << "File > Open keeps the chip's capacity";
  EXPECT_EQ(LoadedLength(5000, 0x800, 4096), 2048u) << "an import keeps the room above it";
  EXPECT_EQ(LoadedLength(100, 0x800, 4096), 100u);
  EXPECT_FALSE(LoadedLength(1, 4096, 4096)) << "no byte of the chip at the start address";

  // SourceBytes pads the data with 0xFF to a whole page, here 3 bytes up to 4. It pads only as far
  // as the chip's end: from address 6 on an 8-byte chip, 2 bytes are all that fit.
  EXPECT_EQ(SourceBytes(Bytes{1, 2, 3}, 4, 0, 16), (Bytes{1, 2, 3, 0xFF}));
  EXPECT_EQ(SourceBytes(Bytes{1, 2}, 4, 6, 8), (Bytes{1, 2})) << "no padding past the chip";
  EXPECT_EQ(WrittenLength(4097, 0, 0, 8192), 4097u);
  // The written length is capped at the room above the start address: 264 × 512 − 264 = 264 × 511.
  EXPECT_EQ(WrittenLength(264 * 511 + 1, 264, 264, 264 * 512), 264u * 511)
      << "a file that fits exactly above an unaligned page";

  ChipModel nand;
  nand.capacity = 8 * 4096;
  nand.page = 2048;
  nand.erase_block = 4096;
  nand.cells = Cells::Nand;
  ChipModel flash = nand;
  flash.cells = Cells::Flash;
  // 100 + (32768 − 100) ends exactly at the chip's end, and one byte more is beyond it. On NAND,
  // 2048 is a page start but 2049 is not.
  const struct {
    const ChipModel& chip;
    std::uint32_t start;
    std::uint64_t length;
    Refusal refusal;
  } cases[] = {
      {flash, 0, 0, Refusal::Empty},
      {flash, 100, 8 * 4096 - 100, Refusal::None},
      {flash, 100, 8 * 4096 - 99, Refusal::BeyondChip},
      {flash, 100, 5, Refusal::None},
      {nand, 2048, 10, Refusal::None},
      {nand, 2049, 10, Refusal::OffPage},
      {nand, 0, 8 * 4096 + 1, Refusal::BeyondChip},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RefusedBeforeSending(c.chip, c.start, c.length), c.refusal)
        << c.length << " bytes at " << c.start;
  }

  // IdPasses compares the low 24 bits of the ID read with the catalogue ID; a 24-series chip is
  // checked by its own rule.
  EXPECT_TRUE(IdPasses(0x00EF4017, 0xEF4017, false));
  EXPECT_TRUE(IdPasses(0xC8EF4017, 0xEF4017, false)) << "the catalogue holds the low 24 bits";
  EXPECT_FALSE(IdPasses(0x00EF4016, 0xEF4017, false));
  EXPECT_TRUE(IdPasses(0x24000000, 0x00240B, true));
  EXPECT_FALSE(IdPasses(0x0000240B, 0x00240B, true)) << "a 24-series chip answers 0x24xxxxxx";
}

// --- named rows -------------------------------------------------------------------
// Fnn: a finding, a way the program and the rules once disagreed; Rn: a
// length or refusal rule the draws reach only now and then.

struct Row {
  // The name is also the test's parameter name, so it may hold only letters, digits and
  // underscores.
  const char* name;
  // Runs the row and adds each disagreement it finds to the list.
  std::function<void(std::vector<std::string>&)> run;
};
// Lets the test framework print a row by its name instead of its raw bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

void Collect(const Bench& bench, std::vector<std::string>& problems) {
  problems.insert(problems.end(), bench.problems().begin(), bench.problems().end());
}

// True if any line in the log is error-coloured.
bool LoggedRed(Bench& bench) {
  for (const LogEntry& line : bench.ctx().log.Lines()) {
    if (line.colour == LogColour::Error) return true;
  }
  return false;
}

// Two NAND chips whose bad blocks differ, as in a production batch.
std::array<std::optional<SocketSetup>, 2> TwoNands() {
  SocketSetup ch1, ch2;
  ch1.bad_blocks = {7, 16, 61};
  // CH2 has one more bad block than CH1, so the two chips' data cannot end up at the same
  // addresses.
  ch2.bad_blocks = {2, 8, 49, 55};
  return {ch1, ch2};
}

void ReadEachChipAlone(Bench& bench) {
  // Reads once in single mode, then takes CH1's chip out and clears its model, and reads again, so
  // the second read is made with CH1 empty.
  bench.SetDual(false);
  bench.Read();
  bench.sim().programmer().socket(0).Remove();
  bench.model(0).reset();
  bench.Read();
}

const std::vector<Row>& Rows() {
  // Built once; ValuesIn copies the rows into the test parameters.
  static const std::vector<Row> rows = {
      {"F01_ImportedFileLandsAtItsStartAddress",
       [](std::vector<std::string>& problems) {
         Bench bench(Catalogue("W25X05"), {SocketSetup{}, std::nullopt});
         // An import at 0x1000: the data must land at that address, and the verify must compare it
         // there.
         bench.Load(Pattern(3000), 0x1000);
         bench.Write();
         bench.Verify();
         Collect(bench, problems);
       }},
      {"F02_ReadWithLateStatusRepliesGivesTheChipOrFails",
       [](std::vector<std::string>& problems) {
         std::mt19937_64 random(2);
         SocketSetup chip;
         chip.contents = RandomBytes(random, 65536);
         TransportFaults late;
         // The replies to this one opcode come late; the read must either give the chip's contents
         // or fail.
         late.late_reply_opcodes = {0x20};
         Bench bench(Catalogue("W25X05"), {chip, std::nullopt}, late);
         bench.Read();
         Collect(bench, problems);
       }},
      {"F02_FourGbitNandReadIsNotShifted",
       [](std::vector<std::string>& problems) {
         const ChipShape& shape = Catalogue("GD5F4GQ4UAYIG");
         SocketSetup chip;
         chip.bad_blocks = {5, 4090};
         Bench bench(shape, {chip, std::nullopt});
         // A mark at the start of every 97th block, laid into the chip and
         // the model alike (a whole image would cost another 512 MiB).
         for (std::uint32_t block = 0; block < 4096; block += 97) {
           const Bytes mark = Pattern(64, static_cast<std::uint8_t>(block));
           bench.sim().programmer().socket(0).memory().Load(block * shape.block, mark);
           std::copy(mark.begin(), mark.end(),
                     bench.model(0)->contents.begin() + block * shape.block);
         }
         bench.Read();
         Collect(bench, problems);
       }},
      {"F03_NandVerifyComparesTheTailAfterSkippedBlocks",
       [](std::vector<std::string>& problems) {
         const ChipShape shape = SmallNand(64, 16384);
         SocketSetup chip;
         chip.bad_blocks = {1, 3};
         // The data fills blocks 0, 2, 4, 5 and 6; a stuck bit sits near
         // the end of block 6, where the file holds 0x00.
         Bytes file = Pattern(5 * 16384 - 100);
         // The data blocks are 0, 2, 4, 5 and 6, so file offset 4 × 16384 + 16184 lands in block 6
         // at chip address 6 × 16384 + 16184, where the stuck bit is.
         file[4 * 16384 + 16384 - 200] = 0x00;
         chip.stuck[6 * 16384 + 16384 - 200] = {0x01, true};
         Bench bench(shape, {chip, std::nullopt});
         bench.Load(file, std::nullopt);
         bench.Erase();
         bench.Write();
         bench.Verify();
         Collect(bench, problems);
       }},
      {"F04_AutoBothSocketsPutsEachNandsDataInItsOwnGoodBlocks",
       [](std::vector<std::string>& problems) {
         Bench bench(SmallNand(64, 16384), TwoNands());
         // The file needs 50 good blocks less 1000 bytes; each chip must get it in its own good
         // blocks.
         bench.Load(Pattern(50 * 16384 - 1000), std::nullopt);
         bench.SetDual(true);
         bench.Auto({.erase = true, .write = true, .verify = true});
         ReadEachChipAlone(bench);
         Collect(bench, problems);
       }},
      {"F04_MassProductionPutsEachNandsDataInItsOwnGoodBlocks",
       [](std::vector<std::string>& problems) {
         Bench bench(SmallNand(64, 16384), TwoNands());
         bench.Load(Pattern(50 * 16384 - 1000), std::nullopt);
         bench.Mass({.erase = true, .write = true, .verify = true});
         ReadEachChipAlone(bench);
         Collect(bench, problems);
       }},
      {"F06_FailedBadBlockScanFailsTheWrite",
       [](std::vector<std::string>& problems) {
         SocketSetup chip;
         chip.bad_blocks = {2};
         TransportFaults silent;
         // The programmer gives no answer to this opcode, so the bad-block scan gets nothing back.
         silent.silent_opcodes = {0x3B};
         Bench bench(SmallNand(64, 16384), {chip, std::nullopt}, silent);
         bench.Load(Pattern(40000), std::nullopt);
         // The handler is called directly so that its result can be checked; CheckChips then
         // compares the chips with the model.
         const OperationResult result = RunWrite(bench.ctx());
         if (result == OperationResult::Ok)
           bench.Problem("write-without-scan",
                         "the write reported Ok although the scan got no answer");
         bench.CheckChips("a write whose bad-block scan failed");
         Collect(bench, problems);
       }},
      {"F07_At45db642dIsReadable",
       [](std::vector<std::string>& problems) {
         std::mt19937_64 random(7);
         SocketSetup chip;
         chip.contents = RandomBytes(random, 100000);
         Bench bench(Catalogue("AT45DB642D"), {chip, std::nullopt});
         bench.Read();
         Collect(bench, problems);
       }},
      {"F07_At45cs1282IsReadable",
       [](std::vector<std::string>& problems) {
         std::mt19937_64 random(8);
         SocketSetup chip;
         chip.contents = RandomBytes(random, 50000);
         Bench bench(Catalogue("AT45CS1282"), {chip, std::nullopt});
         bench.Read();
         Collect(bench, problems);
       }},
      {"F08_StopPressedWhileIdleDoesNotStopTheNextWrite",
       [](std::vector<std::string>& problems) {
         Bench bench(Catalogue("W25X05"), {SocketSetup{}, std::nullopt});
         bench.Load(Pattern(5000), std::nullopt);
         // A stop asked for while nothing runs must not cut short the write that comes after it.
         RequestStop(bench.ctx());
         bench.Write();
         Collect(bench, problems);
       }},
      {"F08_StopDuringReadThenVerifyComparesNormally",
       [](std::vector<std::string>& problems) {
         Bench bench(Catalogue("W25X05"), {SocketSetup{}, std::nullopt});
         bench.Load(Pattern(5000), std::nullopt);
         bench.Write();
         // Asks for a stop at pump 3 of the read; after the stop is cleared, the verify must
         // compare as usual.
         bench.StopAtPump(3);
         bench.Read();
         bench.ClearStop();
         bench.Verify();
         Collect(bench, problems);
       }},
      {"F09_EepromWriteOverOtherDataComparesOnlyTheWrittenRange",
       [](std::vector<std::string>& problems) {
         std::mt19937_64 random(9);
         SocketSetup chip;
         chip.contents = RandomBytes(random, 8192);
         Bench bench(Catalogue("AT25640"), {chip, std::nullopt});
         // The 5000-byte file is shorter than the chip's 8192 bytes of old data, so only the
         // written range may be compared.
         bench.Load(RandomBytes(random, 5000), std::nullopt);
         bench.Write();
         bench.Verify();
         Collect(bench, problems);
       }},
      {"F10_DataAtTheChipsEndIsNotBlank",
       [](std::vector<std::string>& problems) {
         SocketSetup chip;
         chip.contents.assign(65536, 0xFF);
         // Only the last 16 bytes hold data, so a blank check that stops short of the end would
         // pass wrongly.
         std::fill(chip.contents.end() - 16, chip.contents.end(), 0x00);
         Bench bench(Catalogue("W25X05"), {chip, std::nullopt});
         bench.Load(Pattern(1000), std::nullopt);
         bench.BlankCheck();
         Collect(bench, problems);
       }},
      {"F11_IdCheckStopsAWrongChipBeforeErasing",
       [](std::vector<std::string>& problems) {
         const ChipShape& w25q32 = Catalogue("W25Q32");
         SocketSetup chip;
         // The socket holds a chip with another catalogue entry's ID and capacity, while the
         // chosen chip is a different one.
         chip.id = w25q32.id;
         chip.capacity = w25q32.capacity;
         chip.contents = Pattern(65536, 11);
         Bench bench(Catalogue("W25Q64"), {chip, std::nullopt});
         bench.Load(Pattern(1000), std::nullopt);
         const AutoOutcome outcome =
             bench.Auto({.id_check = true, .erase = true, .write = true, .verify = true});
         // With the ID check on, the auto sequence must count exactly one bad chip and leave an
         // error line.
         if (outcome.bad != 1) bench.Problem("id-check", "the wrong chip was not counted bad");
         if (!LoggedRed(bench)) bench.Problem("id-check", "no red line for the wrong chip");
         Collect(bench, problems);
       }},
      {"F12_EmptyDataFileIsRefusedAndNeverAGoodChip",
       [](std::vector<std::string>& problems) {
         SocketSetup chip;
         chip.contents = Pattern(65536, 12);
         Bench bench(Catalogue("W25X05"), {chip, std::nullopt});
         // An empty file: both the write and the auto sequence must refuse, and the chip keeps its
         // old contents.
         bench.Load({}, std::nullopt);
         bench.Write();
         bench.Auto({.write = true, .verify = true});
         Collect(bench, problems);
       }},
      {"F13_RecordRowAfterAChipChangeDescribesTheBufferWritten",
       [](std::vector<std::string>& problems) {
         Bench bench(Catalogue("W25X05"), {SocketSetup{}, std::nullopt});
         bench.Load(Pattern(5000), std::nullopt);
         ResetBufferForChip(bench.ctx());  // what choosing a chip does to the buffer
         // Tells the bench that a chip was chosen, so its model follows the buffer reset.
         bench.ChipChosen();
         bench.Auto({.erase = true, .write = true, .verify = true});
         Collect(bench, problems);
       }},
      {"F13_RecordRowAfterAReadDescribesTheBufferWritten",
       [](std::vector<std::string>& problems) {
         SocketSetup chip;
         chip.contents = Pattern(65536, 13);
         Bench bench(Catalogue("W25X05"), {chip, std::nullopt});
         bench.Load(Pattern(5000), std::nullopt);
         bench.Read();
         bench.Auto({.erase = true, .write = true, .verify = true});
         Collect(bench, problems);
       }},
      {"F13_RecordRowAfterAnEditDescribesTheBufferWritten",
       [](std::vector<std::string>& problems) {
         Bench bench(Catalogue("W25X05"), {SocketSetup{}, std::nullopt});
         Bytes file = Pattern(5000);
         bench.Load(file, std::nullopt);
         // The edit handler needs a random byte source, even for a fill.
         RandomByteSource random(bench.ctx().clock);
         static_cast<void>(btnFileInportOKClick(bench.ctx(), FileEditMode::Fill,
                                                {.value1 = "10", .value2 = "10", .value3 = "00"},
                                                {}, random));
         // The model copies the fill into its file: 0x10 bytes of 0x00 from offset 0x10.
         std::fill_n(file.begin() + 0x10, 0x10, 0x00);
         bench.BufferBecame(file);
         bench.Auto({.erase = true, .write = true, .verify = true});
         Collect(bench, problems);
       }},
      {"R1_ImportBeyondTheChipChangesNothingAndAFileToTheEndIsWritten",
       [](std::vector<std::string>& problems) {
         // 264-byte pages: a file that ends exactly at the chip's end from
         // an address off a page has a last page the chip cannot pad.
         const ChipShape& shape = Catalogue("AT45DB011D");
         Bench bench(shape, {SocketSetup{}, std::nullopt});
         // A start address at the chip's end cannot be imported; the load must change nothing.
         bench.Load(Pattern(5000), shape.capacity);
         // A whole chip's worth of data at 0x1001 keeps only the room above that address, so the
         // file ends exactly at the chip's end.
         bench.Load(Pattern(shape.capacity), 0x1001);
         bench.Write();
         bench.Verify();
         bench.Auto({.erase = true, .write = true, .verify = true});
         Collect(bench, problems);
       }},
      {"R5_NandDataWithoutRoomInOneSocketsGoodBlocksIsNeverWritten",
       [](std::vector<std::string>& problems) {
         // From 2048 on, CH1's good blocks hold 61 x 16384 - 2048 bytes,
         // CH2's (one bad block more) 60 x 16384 - 2048: one page short.
         SocketSetup ch1, ch2;
         ch1.bad_blocks = {7, 16, 61};
         ch2.bad_blocks = {2, 8, 49, 55};
         ch1.contents = ch2.contents = Pattern(64 * 16384, 5);
         Bench bench(SmallNand(64, 16384), {ch1, ch2});
         // 60 × 16384 − 1024 bytes fit CH1's 61 × 16384 − 2048 bytes of room, but are 1024 bytes
         // more than CH2's 60 × 16384 − 2048.
         bench.Load(Pattern(60 * 16384 - 1024), 2048);
         bench.SetDual(true);
         bench.Write();
         bench.Auto({.erase = true, .write = true, .verify = true});
         Collect(bench, problems);
       }},
  };
  return rows;
}

class IntegrityRow : public ::testing::TestWithParam<Row> {};

TEST_P(IntegrityRow, ProgramAndModelAgree) {
  std::vector<std::string> problems;
  GetParam().run(problems);
  // Lists every disagreement a row found, under the row's name.
  EXPECT_TRUE(problems.empty()) << GetParam().name << ":" << Joined(problems);
}

INSTANTIATE_TEST_SUITE_P(Findings, IntegrityRow, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

// --- random draws --------------------------------------------------------------

struct Draw {
  // One generator for the whole draw; text collects a description as each value is drawn.
  std::mt19937_64 random;
  std::ostringstream text;

  explicit Draw(std::uint64_t seed) : random(seed) {}
  // Below(0) gives 0 instead of taking a remainder by zero.
  std::uint64_t Below(std::uint64_t n) { return n == 0 ? 0 : random() % n; }
  // True for percent out of 100 draws on average; Chance(0) is never true.
  bool Chance(int percent) { return Below(100) < static_cast<std::uint64_t>(percent); }
};

const std::vector<ChipShape>& DrawnShapes() {
  static const std::vector<ChipShape> shapes = {
      Catalogue("W25X05"),     Catalogue("W25X10"),  Catalogue("AT24C16"),
      Catalogue("AT25640"),    Catalogue("AT93C66"), Catalogue("M95256"),
      Catalogue("AT45DB011D"), SmallNand(64, 16384), SmallNand(32, 65536)};
  return shapes;
}

SocketSetup DrawSocket(Draw& draw, const ChipShape& shape, const std::string& name) {
  SocketSetup setup;
  draw.text << " " << name << "[";
  if (shape.cells == Cells::Nand) {
    // Draws 0 to 4 bad blocks; a repeated draw falls into the set once, so there may be fewer.
    const std::uint32_t blocks = shape.capacity / shape.block;
    for (std::uint64_t n = draw.Below(5); n > 0; --n)
      setup.bad_blocks.insert(static_cast<std::uint32_t>(draw.Below(blocks)));
    draw.text << "bad {";
    for (const std::uint32_t block : setup.bad_blocks) draw.text << block << " ";
    draw.text << "} ";
  }
  // Half the draws leave contents empty, described as erased. A quarter fill the whole chip with
  // random data. The rest erase the chip and put 1 to min(capacity, 4096) random bytes at its end.
  switch (draw.Below(4)) {
    case 0:
    case 1:
      draw.text << "erased]";
      break;
    case 2:
      setup.contents = RandomBytes(draw.random, shape.capacity);
      draw.text << "full of old data]";
      break;
    default: {
      setup.contents.assign(shape.capacity, 0xFF);
      const std::uint64_t length = 1 + draw.Below(std::min<std::uint32_t>(shape.capacity, 4096));
      const Bytes old = RandomBytes(draw.random, length);
      std::copy(old.begin(), old.end(), setup.contents.end() - static_cast<std::ptrdiff_t>(length));
      draw.text << length << " bytes of old data at the end]";
    }
  }
  return setup;
}

// The fault is drawn as 1 + Below(6) and cast, so None must stay first and the six faults must
// follow it in this order.
enum class FaultKind { None, Late, Stuck, Protect, Unplug, Stop, WrongChip };

// One random scenario; what went wrong, with the draw described first.
std::vector<std::string> RunDraw(std::uint64_t seed, std::string& description) {
  // Every value is drawn in a fixed order from one generator. Adding, removing or moving a draw
  // changes all later values, so a printed seed would then replay a different scenario.
  Draw draw(seed);
  const std::vector<ChipShape>& shapes = DrawnShapes();
  const ChipShape& shape = shapes[draw.Below(shapes.size())];
  const bool dual = draw.Chance(30);
  // A dual draw always has CH1. A single draw has CH1 four times in five, and otherwise CH2 alone.
  const bool ch1 = dual || draw.Chance(80);
  draw.text << shape.label << (dual ? ", dual" : ", single");
  std::array<std::optional<SocketSetup>, 2> sockets;
  if (ch1) sockets[0] = DrawSocket(draw, shape, "CH1");
  if (dual || !ch1) sockets[1] = DrawSocket(draw, shape, "CH2");

  // The file and its start address.
  const std::uint32_t c = shape.capacity;
  // On NAND, start addresses are drawn on page boundaries; on other chips any byte can be the
  // start.
  const std::uint32_t unit = shape.cells == Cells::Nand ? shape.page : 1;
  std::uint32_t start = 0;
  if (draw.Chance(40)) start = static_cast<std::uint32_t>(draw.Below(c / unit) * unit);
  std::uint64_t length = 0;
  // Lengths: 4% empty, 16% short (up to three pages, or 48 bytes for small pages), 10% exactly to
  // the end, and the rest from 1 to the capacity.
  const std::uint64_t roll = draw.Below(100);
  if (roll < 4) {
    length = 0;
  } else if (roll < 20) {
    length = 1 + draw.Below(3 * std::max<std::uint32_t>(shape.page, 16));
  } else if (roll < 30) {
    length = c - start;
  } else {
    length = 1 + draw.Below(c);
  }
  // Most lengths that run past the end are trimmed to end there, and mostly also cut back to whole
  // pages. For example, a capacity of 65536 with start 4101 gives 61435, and with 256-byte pages
  // this becomes 61184.
  if (start + length > c && draw.Chance(70)) {
    // Mostly so that the last page fits too; sometimes exactly to the end,
    // where the page padding does not.
    length = c - start;
    if (shape.page != 0 && draw.Chance(80)) length -= length % shape.page;
  }
  length = std::min<std::uint64_t>(length, c);
  // Now and then a start address the rules refuse: off a NAND page (the
  // data goes nowhere) or at or beyond the chip's end (no import at all).
  if (shape.cells == Cells::Nand && draw.Chance(8))
    start = static_cast<std::uint32_t>(draw.Below(c));
  // Three draws in a hundred get a start from c to 2c − 1, which the rules refuse to import.
  if (draw.Chance(3)) start = static_cast<std::uint32_t>(c + draw.Below(c));
  // A nonzero start is always an import. A start of 0 is an import half the time, and otherwise a
  // File > Open.
  const bool import = start != 0 || draw.Chance(50);
  draw.text << "; file " << length << " bytes at " << Hex(start)
            << (import ? " (import)" : " (File > Open)");
  const Bytes file = RandomBytes(draw.random, length);

  // One fault.
  FaultKind fault = FaultKind::None;
  // Just under half the draws get one fault, chosen evenly among the six kinds.
  if (draw.Chance(45)) fault = static_cast<FaultKind>(1 + draw.Below(6));
  TransportFaults transport;
  // The socket faults hit CH1 if it exists, and CH2 otherwise.
  const int faulty = sockets[0] ? 0 : 1;
  switch (fault) {
    case FaultKind::None:
      draw.text << "; no fault";
      break;
    case FaultKind::Late: {
      static constexpr std::uint8_t kOpcodes[] = {0x20, 0x38, 0x39, 0x3B, 0x31};
      const std::uint8_t opcode = kOpcodes[draw.Below(std::size(kOpcodes))];
      transport.late_reply_opcodes = {opcode};
      draw.text << "; late replies to " << Hex(opcode);
      break;
    }
    case FaultKind::Stuck: {
      // Mostly inside the file's range, so that a verify should notice. The address is clamped to
      // c − 1, because start + Below(length) can pass the end when the start lies beyond it.
      const std::uint32_t address = length > 0 && draw.Chance(70)
                                        ? static_cast<std::uint32_t>(start + draw.Below(length))
                                        : static_cast<std::uint32_t>(draw.Below(c));
      // One bit of the byte, stuck at 1 or at 0 with equal odds.
      const StuckBit bit{static_cast<std::uint8_t>(1u << draw.Below(8)), draw.Chance(50)};
      sockets[faulty]->stuck[std::min(address, c - 1)] = bit;
      draw.text << "; CH" << faulty + 1 << " bit " << Hex(bit.mask) << " stuck at " << bit.level
                << " at " << Hex(std::min(address, c - 1));
      break;
    }
    case FaultKind::Protect:
      sockets[faulty]->write_protected = true;
      draw.text << "; CH" << faulty + 1 << " write-protected";
      break;
    case FaultKind::Unplug:
      // The unplug comes after 5 to 404 transfers.
      transport.unplug_after_transfers = static_cast<std::uint32_t>(5 + draw.Below(400));
      draw.text << "; unplugged after " << transport.unplug_after_transfers << " transfers";
      break;
    case FaultKind::Stop:
      // The stop's step and pump are drawn with the plan below.
      break;
    case FaultKind::WrongChip: {
      // Another chip in every socket: the ID the programmer answers is not
      // the chosen chip's (for a 24-series EEPROM, not a 24-series code).
      const std::uint32_t id = shape.type == ChipTypeId::Eeprom24 ? shape.id : shape.id ^ 0x0101;
      for (std::optional<SocketSetup>& socket : sockets) {
        if (socket) socket->id = id;
      }
      draw.text << "; the sockets hold a chip with ID " << Hex(id);
      break;
    }
  }

  // The plan.
  enum class Step { Erase, Blank, Write, Verify, Read, Auto, Mass };
  static const std::vector<std::vector<Step>> kPlans = {
      {Step::Erase, Step::Blank, Step::Write, Step::Verify, Step::Read},
      {Step::Write, Step::Verify},
      {Step::Blank},
      {Step::Erase, Step::Write, Step::Verify},
      {Step::Auto},
      {Step::Mass},
      {Step::Read, Step::Write, Step::Verify},
  };
  std::vector<Step> plan = kPlans[draw.Below(kPlans.size())];
  const bool transport_fault = fault == FaultKind::Late || fault == FaultKind::Unplug;
  // A mass run with a transport fault or a stop is replaced by one auto sequence.
  if (plan.front() == Step::Mass && (transport_fault || fault == FaultKind::Stop))
    plan = {Step::Auto};
  AutoSteps steps;
  // Draws again until at least one of erase, write and verify is chosen; an ID check alone is not
  // a plan.
  do {
    steps = {.id_check = draw.Chance(30),
             .erase = draw.Chance(70),
             .write = draw.Chance(90),
             .verify = draw.Chance(80)};
  } while (!steps.erase && !steps.write && !steps.verify);
  // A stop step equal to the plan's size is never reached, so the plan runs with no stop.
  std::size_t stop_step = plan.size();
  long stop_pump = 0;
  if (fault == FaultKind::Stop) {
    stop_step = draw.Below(plan.size());
    // The stop comes at pump 1 to 300 of the chosen step.
    stop_pump = static_cast<long>(1 + draw.Below(300));
    draw.text << "; stop at pump " << stop_pump << " of step " << stop_step + 1;
  }
  draw.text << "; plan:";
  // Indexed by the Step value, so this list must follow the enum's order.
  static const char* const kNames[] = {"erase", "blank", "write", "verify", "read", "auto", "mass"};
  for (const Step step : plan) {
    draw.text << " " << kNames[static_cast<int>(step)];
    if (step == Step::Auto || step == Step::Mass) draw.text << "(" << steps.Text() << ")";
  }
  // The description is complete before anything runs, so a failing draw can be printed in full.
  description = draw.text.str();

  Bench bench(shape, sockets, transport);
  bench.SetDual(dual);
  bench.Load(file, import ? std::optional<std::uint32_t>(start) : std::nullopt);
  for (std::size_t i = 0; i < plan.size(); ++i) {
    // The stop is set just before its step, so the steps before it run with no stop.
    if (i == stop_step) bench.StopAtPump(stop_pump);
    switch (plan[i]) {
      case Step::Erase:
        bench.Erase();
        break;
      case Step::Blank:
        bench.BlankCheck();
        break;
      case Step::Write:
        bench.Write();
        break;
      case Step::Verify:
        bench.Verify();
        break;
      case Step::Read:
        bench.Read();
        break;
      case Step::Auto:
        bench.Auto(steps);
        break;
      case Step::Mass:
        bench.Mass(steps);
        break;
    }
    if (i == stop_step) break;  // what follows a stop is the row's business
  }
  return bench.problems();
}

std::uint64_t EnvNumber(const char* name, std::uint64_t fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return fallback;
  // Base 0 accepts "0x" hex and a leading 0 as octal; text that is not a number gives 0. A
  // variable that is unset or empty gives the fallback.
  return std::strtoull(value, nullptr, 0);
}

TEST(IntegrityDraws, ProgramAndModelAgreeOnRandomScenarios) {
  // Any set seed variable means a replay of one draw unless a count is given. An empty value still
  // counts as set, but the seed falls back to the default.
  const bool replay = std::getenv("TESSARY_INTEGRITY_SEED") != nullptr;
  const std::uint64_t first = EnvNumber("TESSARY_INTEGRITY_SEED", kDefaultSeed);
  const std::uint64_t count =
      EnvNumber("TESSARY_INTEGRITY_SCENARIOS", replay ? 1 : kDefaultScenarios);
  std::map<std::string, std::vector<std::uint64_t>> tally;
  int failed = 0;
  constexpr int kShown = 25;
  for (std::uint64_t n = 0; n < count; ++n) {
    const std::uint64_t seed = first + n;
    std::string description;
    const std::vector<std::string> problems = RunDraw(seed, description);
    if (problems.empty()) continue;
    ++failed;
    std::set<std::string> tags;
    // A problem's tag is the text before its first ':'; each tag is counted once per draw, however
    // often it appears.
    for (const std::string& problem : problems) tags.insert(problem.substr(0, problem.find(':')));
    for (const std::string& tag : tags) tally[tag].push_back(seed);
    // Only the first 25 failing draws are reported in full; the summary below still counts all of
    // them.
    if (failed <= kShown) {
      ADD_FAILURE() << "TESSARY_INTEGRITY_SEED=" << seed << "\n  draw: " << description
                    << Joined(problems);
    }
  }
  std::string summary;
  for (const auto& [tag, seeds] : tally) {
    summary += "\n  " + tag + ": " + std::to_string(seeds.size()) + ", seeds";
    // Up to eight seeds are listed for each tag.
    for (std::size_t i = 0; i < seeds.size() && i < 8; ++i)
      summary += " " + std::to_string(seeds[i]);
  }
  EXPECT_EQ(failed, 0) << failed << " of " << count << " draws failed (first " << kShown
                       << " shown); draws per kind of problem:" << summary;
}

// --- the command-line tool ---------------------------------------------------------

class CliRun {
 public:
  CliRun() {
    // The process ID and a counter make each folder's name unique, even for runs within one
    // process.
    folder_ =
        std::filesystem::temp_directory_path() /
        ("tessary-integrity-cli-" + std::to_string(::getpid()) + "-" + std::to_string(++runs_));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  ~CliRun() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::filesystem::path& folder() const { return folder_; }

  void Put(const std::string& name, const Bytes& bytes) const {
    std::ofstream(folder_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  void PutText(const std::string& name, const std::string& text) const {
    std::ofstream(folder_ / name) << text;
  }
  Bytes Get(const std::string& name) const {
    std::ifstream in(folder_ / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Runs tessary-cli in the folder; its exit code, with what it said in `output`.
  int Run(const std::string& arguments, std::string& output) const {
    // Runs in the folder so that the file names in the arguments are relative to it. Standard
    // output and error both go to cli.out, which is read back as the output.
    const std::string command = "cd '" + folder_.string() + "' && '" + TESSARY_BIN_DIR +
                                "/tessary-cli' " + arguments + " > cli.out 2>&1";
    const int status = std::system(command.c_str());
    const Bytes said = Get("cli.out");
    output.assign(said.begin(), said.end());
    // The exit code when the tool exited normally, and -1 when it did not, for example when a
    // signal ended it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  // Counts the runs across all instances, for the folder names.
  static inline int runs_ = 0;
  std::filesystem::path folder_;
};

std::string SocketSection(int number, const ChipShape& shape, const std::string& image,
                          const std::set<std::uint32_t>& bad_blocks) {
  std::ostringstream ini;
  // The ID is written in upper-case hex, then std::dec is restored so that the capacity and page
  // size are decimal.
  ini << "[Socket" << number << "]\nPresent=1\nChipId=" << std::hex << std::uppercase << shape.id
      << std::dec << "\nCapacity=" << shape.capacity << "\nPageSize=" << shape.page << "\n";
  if (shape.cells == Cells::Nand) {
    ini << "BlockSize=" << shape.block << "\nCells=nand\n";
    if (!bad_blocks.empty()) {
      ini << "BadBlocks=";
      for (const std::uint32_t block : bad_blocks)
        ini << block << (block == *bad_blocks.rbegin() ? "" : ",");
      ini << "\n";
    }
  } else {
    ini << "Cells=" << (shape.cells == Cells::Eeprom ? "eeprom" : "flash") << "\n";
  }
  // The image file holds the simulated chip; the tests read it back after each run to see what the
  // chip holds.
  ini << "Image=" << image << "\nPersist=1\n";
  return ini.str();
}

ChipModel ModelOf(const ChipShape& shape, const std::set<std::uint32_t>& bad,
                  const Bytes& contents) {
  ChipModel chip;
  chip.capacity = shape.capacity;
  chip.page = shape.page;
  // Only NAND gets an erase block in the model; other chips get 0.
  chip.erase_block = shape.cells == Cells::Nand ? shape.block : 0;
  chip.cells = shape.cells;
  chip.bad_blocks = bad;
  chip.contents = contents;
  return chip;
}

// Finding 5: a verify in a new process, after a good write, on a NAND chip
// with bad blocks.
TEST(IntegrityCli, NandVerifyInANewProcessAfterAGoodWrite) {
  const ChipShape& shape = Catalogue("W25N512GV");
  const std::set<std::uint32_t> bad = {1, 2};
  CliRun cli;
  Bytes contents(shape.capacity, 0xFF);
  for (const std::uint32_t block : bad)
    std::fill_n(contents.begin() + block * shape.block, 2048, 0x00);  // bad-block marks
  cli.Put("chip.bin", contents);
  // Socket 2 is marked absent, so only the NAND chip in socket 1 takes part.
  cli.PutText("sim.ini", "[Socket2]\nPresent=0\n" + SocketSection(1, shape, "chip.bin", bad));
  const Bytes file = Pattern(300000);
  cli.Put("data.bin", file);

  std::string output;
  EXPECT_EQ(cli.Run("-q --simulate=sim.ini write data.bin --chip W25N512GV", output), 0) << output;
  ChipModel model = ModelOf(shape, bad, contents);
  const Bytes source = SourceBytes(file, shape.page, 0, shape.capacity);
  // The model writes the page-padded file from address 0, skipping the bad blocks, and must then
  // equal the image the tool saved.
  Program(model, *Place(model, 0, source.size(), true), source);
  EXPECT_EQ(Difference(model.contents, cli.Get("chip.bin")), "") << "the chip after the write";
  EXPECT_EQ(cli.Run("-q --simulate=sim.ini verify data.bin --chip W25N512GV", output), 0) << output;
}

// Finding 14: a Skar has one socket to work with; --socket both is refused
// and neither chip changes.
TEST(IntegrityCli, BothSocketsOnASkarAreRefused) {
  const ChipShape& shape = Catalogue("W25X05");
  CliRun cli;
  const Bytes contents = Pattern(shape.capacity, 14);
  cli.Put("ch1.bin", contents);
  cli.Put("ch2.bin", contents);
  cli.Put("data.bin", Pattern(4000, 1));
  // A Skar with both sockets filled: asking for both sockets must fail, and neither image may
  // change.
  cli.PutText("sim.ini", "[Programmer]\nModel=Skar\n" + SocketSection(1, shape, "ch1.bin", {}) +
                             SocketSection(2, shape, "ch2.bin", {}));
  std::string output;
  const int code =
      cli.Run("-q --simulate=sim.ini write data.bin --chip W25X05 --socket both", output);
  EXPECT_NE(code, 0) << output;
  EXPECT_EQ(Difference(contents, cli.Get("ch1.bin")), "") << "CH1";
  EXPECT_EQ(Difference(contents, cli.Get("ch2.bin")), "") << "CH2";
}

// --address: a file that fits above the address exactly is written there,
// its last page cut at the chip's end; one byte more, or an empty file, is
// refused with exit 1 and the chip keeps what it held.
TEST(IntegrityCli, AddressTakesTheFileOnlyWhenItFitsAboveIt) {
  const ChipShape& shape = Catalogue("W25X05");
  // The tool reads "--address 1005" as this hex address.
  const std::uint32_t address = 0x1005;  // not on a page: the last page is cut short
  const struct {
    const char* name;
    std::uint64_t length;
    bool written;
  } cases[] = {
      {"exactly to the chip's end", shape.capacity - address, true},
      {"one byte past the chip's end", shape.capacity - address + 1, false},
      {"one page", shape.page, true},
      {"empty", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CliRun cli;
    const Bytes contents = Pattern(shape.capacity, 21);
    const Bytes file = Pattern(c.length, 22);
    cli.Put("chip.bin", contents);
    cli.Put("data.bin", file);
    cli.PutText("sim.ini", "[Socket2]\nPresent=0\n" + SocketSection(1, shape, "chip.bin", {}));
    ChipModel model = ModelOf(shape, {}, contents);
    std::string output;
    const std::string arguments =
        "-q --simulate=sim.ini write data.bin --chip W25X05 --no-verify --address 1005";
    if (!c.written) {
      // A refusal exits with 1 and leaves the saved image unchanged.
      EXPECT_EQ(cli.Run(arguments, output), 1) << output;
      EXPECT_EQ(Difference(contents, cli.Get("chip.bin")), "") << "the chip after a refusal";
      continue;
    }
    EXPECT_EQ(cli.Run(arguments, output), 0) << output;
    // The data is padded only up to the chip's end, so the last page is cut short there.
    const Bytes source = SourceBytes(file, shape.page, address, shape.capacity);
    const std::optional<Placement> placed = Place(model, address, source.size(), false);
    ASSERT_TRUE(placed);
    Program(model, *placed, source);
    EXPECT_EQ(Difference(model.contents, cli.Get("chip.bin")), "") << "the chip after the write";
    // The verify's expected exit code comes from the model: 0 if the chip matches the data, 1 if
    // it does not.
    EXPECT_EQ(cli.Run("-q --simulate=sim.ini verify data.bin --chip W25X05 --address 1005", output),
              Matches(model, *placed, source) ? 0 : 1)
        << output;
  }
}

// Seeded round trips, each command in a process of its own as an operator
// would run them: write, verify, read. The saved image, the verify's exit
// code and the file read are held against the model. (No erase: the
// simulated chip erase polls on real time in the tool.)
TEST(IntegrityCli, WriteVerifyReadInNewProcessesMatchTheModel) {
  const char* const kChips[] = {"W25X05", "AT25640", "AT24C16", "AT45DB011D"};
  // Seeds 1 to 4, one chip each, drawn the same way every run.
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    Draw draw(seed);
    const ChipShape& shape = Catalogue(kChips[seed - 1]);
    // Half the chips start with random old data, and half start erased.
    const Bytes contents =
        draw.Chance(50) ? RandomBytes(draw.random, shape.capacity) : Bytes(shape.capacity, 0xFF);
    // A file of 1 byte up to the chip's capacity.
    const Bytes file = RandomBytes(draw.random, 1 + draw.Below(shape.capacity));
    SCOPED_TRACE(shape.label + ", file of " + std::to_string(file.size()) + " bytes, seed " +
                 std::to_string(seed));
    CliRun cli;
    cli.Put("chip.bin", contents);
    cli.Put("data.bin", file);
    cli.PutText("sim.ini", "[Socket2]\nPresent=0\n" + SocketSection(1, shape, "chip.bin", {}));
    ChipModel model = ModelOf(shape, {}, contents);
    const Bytes source = SourceBytes(file, shape.page, 0, shape.capacity);
    const std::optional<Placement> placed = Place(model, 0, source.size(), false);
    ASSERT_TRUE(placed);

    std::string output;
    // Over old data without an erase the write's own verify may fail; the
    // chip image is what is judged here.
    EXPECT_EQ(cli.Run("-q --simulate=sim.ini write data.bin --no-verify --chip " + shape.label,
                      output),
              0)
        << output;
    Program(model, *placed, source);
    EXPECT_EQ(Difference(model.contents, cli.Get("chip.bin")), "") << "the chip after the write";
    EXPECT_EQ(cli.Run("-q --simulate=sim.ini verify data.bin --chip " + shape.label, output),
              Matches(model, *placed, source) ? 0 : 1)
        << output;
    EXPECT_EQ(cli.Run("-q --simulate=sim.ini read out.bin --chip " + shape.label, output), 0)
        << output;
    // These chips have no bad blocks, so the image read is the model's whole contents.
    EXPECT_EQ(Difference(ReadImage(model, true), cli.Get("out.bin")), "") << "the file read";
  }
}

}  // namespace
}  // namespace tessary::integrity
