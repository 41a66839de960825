// The data buffer: chip reset, block re-creation, the byte sum and the
// checksum panel texts.
#include "buffer/data_buffer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace tessary {
namespace {

// Pairs a chip size with the CheckSumPanelText expected for a buffer of that many 0xFF bytes.
struct ResetCase {
  std::uint32_t chip_size;
  const char* panel_text;
};

class ResetBufferSizes : public ::testing::TestWithParam<ResetCase> {};

// ViewTop starts at a nonzero value to show that ResetBuffer rewinds the view.
TEST_P(ResetBufferSizes, FillsTheWholeChipWithErasedBytes) {
  const ResetCase c = GetParam();
  Ram_File_Info_Struct ram;
  ram.ViewTop = 0x40;
  ASSERT_EQ(ResetBuffer(ram, c.chip_size), BufferStatus::Ok);
  ASSERT_EQ(ram.Data.size(), c.chip_size);
  EXPECT_EQ(ram.DataLen, c.chip_size);
  EXPECT_EQ(ram.ViewTop, 0u);
  EXPECT_TRUE(std::all_of(ram.Data.begin(), ram.Data.end(), [](auto b) { return b == 0xFF; }));
  EXPECT_EQ(CheckSumPanelText(ByteSum(0, ram.Data)), c.panel_text);
}

// 256 × 0xFF = 0xFF00 and 16 MiB × 0xFF = 0xFF000000. A zero size leaves an empty buffer whose sum
// is 0.
INSTANTIATE_TEST_SUITE_P(ChipSizes, ResetBufferSizes,
                         ::testing::Values(ResetCase{256, "CheckSum:0000FF00H"},
                                           ResetCase{1024, "CheckSum:0003FC00H"},
                                           ResetCase{0, "CheckSum:00000000H"},
                                           ResetCase{1, "CheckSum:000000FFH"},
                                           ResetCase{16u << 20, "CheckSum:FF000000H"}));

// Only the content, length and view are reset. The file name, load flag, stored checksum and find
// state all survive.
TEST(ResetBuffer, DiscardsContentAndViewButKeepsFileAndFindState) {
  Ram_File_Info_Struct ram;
  ASSERT_EQ(ResetBuffer(ram, 256), BufferStatus::Ok);
  ram.Data[3] = 0x12;
  ram.DataLen = 100;
  ram.ViewTop = 0x50;
  ram.FileName = "/data/image.bin";
  ram.Loaded = 1;
  ram.CheckSum = 0x1234;
  ram.FindLen = 2;
  ram.FindPattern[0] = 0xAA;
  ram.FindPos = 17;

  // Same capacity, another chip: still a fresh block.
  ASSERT_EQ(ResetBuffer(ram, 256), BufferStatus::Ok);
  EXPECT_EQ(ram.Data[3], 0xFF);
  EXPECT_EQ(ram.DataLen, 256u);
  EXPECT_EQ(ram.ViewTop, 0u);
  EXPECT_EQ(ram.FileName, "/data/image.bin");
  EXPECT_EQ(ram.Loaded, 1);
  EXPECT_EQ(ram.CheckSum, 0x1234u);
  EXPECT_EQ(ram.FindLen, 2);
  EXPECT_EQ(ram.FindPattern[0], 0xAA);
  EXPECT_EQ(ram.FindPos, 17);
}

// Runs in a child process whose address space is capped, so the
// allocation fails for certain without touching the machine's memory.
void ResetUnderMemoryCap() {
  // Each exit code marks the step that failed, 2 to 6, and 0 means every check held. std::_Exit
  // ends the child at once, without destructors.
  Ram_File_Info_Struct ram;
  if (ResetBuffer(ram, 64) != BufferStatus::Ok) std::_Exit(2);
  ram.Data[0] = 0x5A;
  ram.DataLen = 10;
  ram.ViewTop = 16;
  rlimit cap{};
  // With a 1 GiB cap on address space, the 3 GiB request below cannot be met.
  cap.rlim_cur = cap.rlim_max = rlim_t{1} << 30;  // 1 GiB of address space
  if (setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(3);
  const BufferStatus status = ResetBuffer(ram, 3u << 30);  // 3 GiB
  if (status != BufferStatus::OutOfMemory) std::_Exit(4);
  if (DescribeBufferStatus(status).empty()) std::_Exit(5);
  // A size of 64 and Data[1] still at 0xFF show that the whole old block survived, not just the
  // byte written above.
  const bool unchanged = ram.Data.size() == 64 && ram.Data[0] == 0x5A && ram.Data[1] == 0xFF &&
                         ram.DataLen == 10 && ram.ViewTop == 16;
  std::_Exit(unchanged ? 0 : 6);
}

TEST(ResetBufferDeathTest, FailedAllocationLeavesTheBufferAsItWas) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves its shadow memory up front, so an address-space "
                  "cap leaves it none of its own";
#endif
  // The cap is set only inside the child. The threadsafe style starts that child afresh instead of
  // forking the running test process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ResetUnderMemoryCap(), ::testing::ExitedWithCode(0), "");
}

// The fill value is passed in, here 0x00, and DataLen becomes the full length. ViewTop keeps its
// 0x20, leaving any adjustment to the caller.
TEST(RecreateBlock, GivesAFullLengthBlockAndLeavesTheViewToTheCaller) {
  Ram_File_Info_Struct ram;
  ram.ViewTop = 0x20;
  ASSERT_EQ(RecreateBlock(ram, 48, 0x00), BufferStatus::Ok);
  EXPECT_EQ(ram.Data, std::vector<std::uint8_t>(48, 0x00));
  EXPECT_EQ(ram.DataLen, 48u);
  EXPECT_EQ(ram.ViewTop, 0x20u);
}

// View() is Data from ViewTop to the end. At or beyond the end, even far beyond it, the view is
// empty rather than out of range.
TEST(RamFileView, StartsAtViewTopAndIsEmptyPastTheBlock) {
  Ram_File_Info_Struct ram;
  ASSERT_EQ(ResetBuffer(ram, 32), BufferStatus::Ok);
  std::iota(ram.Data.begin(), ram.Data.end(), std::uint8_t{0});
  ram.ViewTop = 16;
  ASSERT_EQ(ram.View().size(), 16u);
  EXPECT_EQ(ram.View()[0], 16);
  ram.ViewTop = 32;
  EXPECT_TRUE(ram.View().empty());
  ram.ViewTop = 1000;
  EXPECT_TRUE(ram.View().empty());
}

// ShownLength() is the smaller of DataLen and the block size: 20 stays 20, and 4096 is cut to 32.
TEST(RamFileView, ShownLengthNeverExceedsTheBlock) {
  Ram_File_Info_Struct ram;
  ASSERT_EQ(ResetBuffer(ram, 32), BufferStatus::Ok);
  ram.DataLen = 20;
  EXPECT_EQ(ram.ShownLength(), 20u);
  ram.DataLen = 4096;
  EXPECT_EQ(ram.ShownLength(), 32u);
}

// 0x80 and 0xFF add as 128 and 255, not as negative values. An empty span returns the initial
// value unchanged.
TEST(ByteSum, AddsBytesAsUnsignedValuesFromTheInitialValue) {
  const std::vector<std::uint8_t> bytes = {0x01, 0x80, 0xFF, 0x7F};
  EXPECT_EQ(ByteSum(0, bytes), 0x01u + 0x80 + 0xFF + 0x7F);
  EXPECT_EQ(ByteSum(0x1000, bytes), 0x1000u + 0x01 + 0x80 + 0xFF + 0x7F);
  EXPECT_EQ(ByteSum(0xDEADBEEF, {}), 0xDEADBEEFu);
}

TEST(ByteSum, WrapsModulo2To32) {
  const std::vector<std::uint8_t> bytes = {0x10, 0x20};
  // 0xFFFFFFF8 + 0x30 = 0x100000028, which is kept modulo 2^32 as 0x28.
  EXPECT_EQ(ByteSum(0xFFFFFFF8u, bytes), 0x28u);
  // 16 MiB + 256 bytes of 0xFF: 0xFF000000 + 0xFF00, then 17 MiB wraps.
  const std::vector<std::uint8_t> ff(17u << 20, 0xFF);
  EXPECT_EQ(ByteSum(0, ff), static_cast<std::uint32_t>(0xFFull * (17u << 20)));
}

// 10007 bytes in 1024-byte pieces leave a last piece of 791. Each result becomes the next call's
// initial value, and the chain must equal one sum over everything.
TEST(ByteSum, PiecewiseSumsEqualTheWholeSum) {
  std::vector<std::uint8_t> bytes(10007);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + 7);
  const std::span<const std::uint8_t> all(bytes);
  std::uint32_t running = 0;
  for (std::size_t at = 0; at < all.size(); at += 1024) {
    running = ByteSum(running, all.subspan(at, std::min<std::size_t>(1024, all.size() - at)));
  }
  EXPECT_EQ(running, ByteSum(0, all));
}

// The wide sum takes 64 and 16 bytes at a time and the rest one by one:
// spans that start and end at every offset around those steps, over bytes
// that make every lane carry, must add up as the byte loop of the
// description does.
TEST(ByteSum, SpansOfEveryAlignmentAndLengthAroundTheWideSteps) {
  std::vector<std::uint8_t> bytes(300);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The bytes range from 0xC3 to 0xFF, high enough that every lane carries.
    bytes[i] = static_cast<std::uint8_t>(0xFF - (i * 29) % 61);
  }
  const auto reference = [&](std::uint32_t initial, std::size_t from, std::size_t count) {
    std::uint32_t sum = initial;
    for (std::size_t i = from; i < from + count; ++i) sum += bytes[i];
    return sum;
  };
  // The lengths straddle 16 and 64, and start offsets 0 to 17 cover every misalignment. The
  // initial value 0xFFFFFF00 wraps within a few bytes.
  const std::size_t lengths[] = {0, 1, 15, 16, 17, 31, 63, 64, 65, 79, 80, 127, 128, 129, 200, 255};
  for (std::size_t from = 0; from < 18; ++from) {
    for (const std::size_t count : lengths) {
      SCOPED_TRACE(testing::Message() << "from " << from << ", " << count << " bytes");
      const std::span<const std::uint8_t> span(bytes.data() + from, count);
      EXPECT_EQ(ByteSum(0, span), reference(0, from, count));
      EXPECT_EQ(ByteSum(0xFFFFFF00u, span), reference(0xFFFFFF00u, from, count));
    }
  }
}

// ErasedSum(n) equals n × 0xFF modulo 2^32. For 512 MiB that is 0xFF × 2^29 = 2^37 − 2^29, which
// leaves 0xE0000000.
TEST(ErasedSum, IsTheSumOfThatManyErasedBytes) {
  struct Case {
    std::uint64_t size;
    std::uint32_t sum;
  };
  const Case cases[] = {
      {0, 0},
      {1, 0xFF},
      {256, 0xFF00},
      {1024, 0x3FC00},
      {16u << 20, 0xFF000000},
      {17u << 20, 0x0EF00000},   // wraps modulo 2^32
      {512u << 20, 0xE0000000},  // the largest catalogue chip
  };
  for (const Case& c : cases) EXPECT_EQ(ErasedSum(c.size), c.sum) << c.size;
}

struct PanelTextCase {
  std::string (*writer)(std::uint32_t);
  std::uint32_t sum;
  const char* text;
};

// There are three formats: eight upper-case hex digits with an H suffix; the same with a 0x
// prefix; and upper-case CHECKSUM with 0x and no suffix.
TEST(CheckSumPanelTexts, FollowTheirWritersFormats) {
  const PanelTextCase cases[] = {
      {CheckSumPanelText, 0x0000FF00, "CheckSum:0000FF00H"},
      {CheckSumPanelText, 0xABCDEF01, "CheckSum:ABCDEF01H"},
      {OpenCheckSumPanelText, 0x0000FF00, "CheckSum:0x0000FF00H"},
      {OpenCheckSumPanelText, 0x1, "CheckSum:0x00000001H"},
      {ImportCheckSumPanelText, 0x0000FF00, "CHECKSUM:0x0000FF00"},
      {ImportCheckSumPanelText, 0xFFFFFFFF, "CHECKSUM:0xFFFFFFFF"},
  };
  for (const PanelTextCase& c : cases) EXPECT_EQ(c.writer(c.sum), c.text);
}

// Two spaces separate the success count from "Fal".
TEST(RunCounterText, HasTwoBlanksBeforeFal) {
  EXPECT_EQ(RunCounterText(0, 0), "Suc:0  Fal:0");
  EXPECT_EQ(RunCounterText(12, 3), "Suc:12  Fal:3");
}

}  // namespace
}  // namespace tessary
