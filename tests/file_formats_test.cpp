// Data file kinds and the Intel HEX and CAP converters: the extension rule,
// the base and image-length rules, refused records, files that cannot be read
// or written, and round trips of files written by objcopy and srec_cat.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "buffer/cap_file.h"
#include "buffer/file_formats.h"
#include "buffer/intel_hex.h"
#include "support/pattern_bytes.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using ::testing::HasSubstr;

using testing::PatternBytes;

// Builds one Intel HEX record line with upper-case digits: byte count, 16-bit address high byte
// first, type, data, checksum, and a line feed. The count is cast to one byte, so data is kept to
// 255 bytes or fewer.
std::string Record(std::uint8_t type, std::uint16_t address, const Bytes& data) {
  static const char* const kDigits = "0123456789ABCDEF";
  std::string line = ":";
  std::uint8_t sum = 0;
  // Each byte is written as two digits, high nibble first, and added into the running 8-bit sum
  // that the checksum comes from.
  const auto put = [&](std::uint8_t b) {
    line += kDigits[b >> 4];
    line += kDigits[b & 15];
    sum = static_cast<std::uint8_t>(sum + b);
  };
  put(static_cast<std::uint8_t>(data.size()));
  put(static_cast<std::uint8_t>(address >> 8));
  put(static_cast<std::uint8_t>(address));
  put(type);
  for (std::uint8_t b : data) put(b);
  // Negating the 8-bit sum makes all of the record's bytes, checksum included, add to 0 mod 256.
  // For Record(1, 0, {}) the bytes 00 00 00 01 sum to 1, the checksum is 0xFF, and the line equals
  // kEof.
  put(static_cast<std::uint8_t>(-sum));
  return line + "\n";
}

// An extended linear address record (type 4 at address 0) carrying the upper 16 bits of later data
// addresses, high byte first.
std::string Ela(std::uint16_t upper) {
  return Record(4, 0, {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper)});
}
// A data record (type 0) at a 16-bit offset within the block that the last ELA record set.
std::string Data(std::uint16_t address, const Bytes& data) { return Record(0, address, data); }
const std::string kEof = ":00000001FF\n";

// A whole file the way the common tools write one: an ELA record first when
// asked (srec_cat) or when the start needs it, one more at each 64 KiB step.
std::string HexOf(const Bytes& image, std::uint32_t start, std::size_t per_record, bool ela_first) {
  std::string text;
  // upper tracks the 64 KiB block named by the last ELA record. With start 0 and ela_first false,
  // no ELA record is written until the data reaches a second block.
  std::uint32_t upper = start >> 16;
  if (ela_first || upper != 0) text += Ela(static_cast<std::uint16_t>(upper));
  for (std::size_t i = 0; i < image.size();) {
    const std::uint32_t address = start + static_cast<std::uint32_t>(i);
    // A new ELA record goes out each time the running address enters the next 64 KiB block.
    if ((address >> 16) != upper) {
      upper = address >> 16;
      text += Ela(static_cast<std::uint16_t>(upper));
    }
    // Records are cut at a block edge so that no record's 16-bit address wraps. From 0x0800FF00
    // with 32-byte records, the record at 0x0800FFE0 has to_boundary 0x20 and fits, and the next
    // address, 0x08010000, brings an ELA record for 0x0801.
    const std::size_t to_boundary = 0x10000 - (address & 0xFFFF);
    // n is the smallest of the record size, the bytes left and the room to the block edge, so the
    // last record may be shorter than per_record.
    const std::size_t n = std::min({per_record, image.size() - i, to_boundary});
    text += Data(static_cast<std::uint16_t>(address),
                 Bytes(image.begin() + static_cast<std::ptrdiff_t>(i),
                       image.begin() + static_cast<std::ptrdiff_t>(i + n)));
    i += n;
  }
  return text + kEof;
}

// --- The file type rule ---

TEST(FileType, IsDecidedByTheNamesLastExtensionIgnoringCase) {
  // Each path is paired with the type FileTypeOf must give. Only the text after the last '.' of
  // the last path part counts, so a '.hex' folder, a trailing '/' or an earlier 'hex' extension
  // gives Binary.
  const struct {
    const char* path;
    DataFileType type;
  } cases[] = {
      {"fw.hex", DataFileType::IntelHex},
      {"my.data/fw.hex", DataFileType::IntelHex},
      {"/work/my.data/fw.HEX", DataFileType::IntelHex},
      {"fw.Hex", DataFileType::IntelHex},
      {".hex", DataFileType::IntelHex},
      {"fw.cap", DataFileType::Cap},
      {"fw.CAP", DataFileType::Cap},
      {"fw.hex.bak", DataFileType::Binary},
      {"fw.cap.hex", DataFileType::IntelHex},
      {"fw.bin", DataFileType::Binary},
      {"fw.rom", DataFileType::Binary},
      {"fw", DataFileType::Binary},
      {"fw.", DataFileType::Binary},
      {"fw.hexx", DataFileType::Binary},
      {"my.hex/fw", DataFileType::Binary},
      {"my.hex/", DataFileType::Binary},
  };
  for (const auto& c : cases) {
    // The path is streamed on failure so that a failing case names itself.
    EXPECT_EQ(FileTypeOf(c.path), c.type) << c.path;
  }
}

// --- HexPairToByte ---

TEST(HexPair, MapsDigitsOfEitherCaseAndKeepsOtherCharactersCodes) {
  // Each case pairs a high and a low character with the byte HexPairToByte must return. The cases
  // outside 0-9, A-F and a-f pin down the arithmetic on raw character codes rather than any
  // refusal.
  const struct {
    char high, low;
    std::uint8_t value;
  } cases[] = {
      {'0', '0', 0x00},
      {'F', 'F', 0xFF},
      {'a', 'b', 0xAB},
      {'7', 'f', 0x7F},
      {'C', '3', 0xC3},
      {'9', 'A', 0x9A},
      // 'G' is 71: (71 x 16 + 0) mod 256 = 112; (0 x 16 + 71) = 71.
      {'G', '0', 112},
      {'0', 'G', 71},
      // 'z' is 122: (122 x 16 + 122) mod 256 = 26.
      {'z', 'z', 26},
      // A byte above 0x7F counts unsigned: (255 x 16 + 1) mod 256 = 241.
      {'\xFF', '1', 241},
      {'\r', '\n', static_cast<std::uint8_t>(13 * 16 + 10)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HexPairToByte(c.high, c.low), c.value) << c.high << c.low;
  }
}

// --- Intel HEX: what well-formed files give ---

struct HexCase {
  // One well-formed HEX text with the image it must give; name goes to SCOPED_TRACE.
  const char* name;
  std::string text;
  Bytes image;
  const char* note;  // a part of the note; "" when there must be none
};

TEST(IntelHex, WellFormedFilesGiveTheImageTheProgramAlwaysGave) {
  // a and b are the two 4-byte blocks most cases place; ab is a followed directly by b.
  const Bytes a = {0x11, 0x22, 0x33, 0x44};
  const Bytes b = {0xA5, 0x5A, 0x00, 0xFF};
  const Bytes ab = {0x11, 0x22, 0x33, 0x44, 0xA5, 0x5A, 0x00, 0xFF};
  // In the case where an ELA block lies below the first one's, a lands at 0x08010000 and b at
  // 0x0800FFFC..0x0800FFFF, so the image starts at b and a follows with no gap, 8 bytes in all. In
  // the segment case, segment 1 times 16 puts a at 0x10, right after the sixteen 0x5A bytes.
  const HexCase cases[] = {
      {"an ELA record first makes the first data byte byte 0",
       ":020000040800F2\n" + Data(0x0000, a) + Data(0x0004, b) + kEof, ab, ""},
      {"the base is the first data record's address when an ELA record came first",
       Ela(0x0800) + Data(0x1000, a) + Data(0x1004, b) + kEof, ab, ""},
      {"lower-case digits and CR LF line ends",
       ":020000040800f2\r\n:040000001122334452\r\n:04000400a55a00fffa\r\n:00000001ff\r\n", ab, ""},
      {"no trailing line feed after the end record", Data(0, ab) + ":00000001FF", ab, ""},
      {"blanks after the checksum do not matter", ":040000001122334452 \t \r\n" + kEof, a, ""},
      {"a UTF-8 byte order mark before the first record is skipped",
       "\xEF\xBB\xBF" + Data(0, a) + kEof, a, ""},
      {"blank lines before the first record are skipped, after a byte order mark too",
       "\xEF\xBB\xBF\r\n\n  \t\r\n" + Data(0, a) + kEof, a, ""},
      {"start address, segment 0 and unknown records are skipped",
       Record(2, 0, {0, 0}) + Record(3, 0, {0, 0, 1, 0}) + Data(0, a) + Record(5, 0, {8, 0, 0, 0}) +
           Record(0x7E, 0, {1}) + kEof,
       a, ""},
      {"an ELA record of 0 after data that came without one keeps the data in place",
       Data(0x0000, a) + Ela(0x0000) + Data(0x0004, b) + kEof, ab, ""},
      {"lines after the end record are not read",
       Data(0, a) + kEof + Data(0x0004, b) + "garbage\n" + kEof, a, ""},
      {"a gap is 0xFF and the image runs to the highest byte written",
       Data(0x0000, a) + Data(0x0008, b) + kEof,
       {0x11, 0x22, 0x33, 0x44, 0xFF, 0xFF, 0xFF, 0xFF, 0xA5, 0x5A, 0x00, 0xFF},
       "the image runs to the highest byte written (12 bytes)"},
      {"records out of address order keep their places",
       Data(0x0008, b) + Data(0x0000, a) + kEof,
       {0x11, 0x22, 0x33, 0x44, 0xFF, 0xFF, 0xFF, 0xFF, 0xA5, 0x5A, 0x00, 0xFF},
       "0xFF where no record wrote"},
      {"data not at 0 without an ELA record: base 0, 0xFF up to the data",
       Data(0x0004, a) + kEof,
       {0xFF, 0xFF, 0xFF, 0xFF, 0x11, 0x22, 0x33, 0x44},
       "do not cover one range"},
      {"an overlap leaves the later record's bytes and names where they differ",
       Data(0x0000, a) + Data(0x0002, {0xEE, 0xDD}) + kEof,
       {0x11, 0x22, 0xEE, 0xDD},
       "records overlap with different values, first at 0x00000002"},
      {"an overlap with the same values gets the gap note",
       Data(0x0000, a) + Data(0x0002, {0x33, 0x44}) + kEof,
       a,
       "without gaps or overlaps"},
      {"data below the first record moves the image start down to it",
       Ela(0x0800) + Data(0x0010, a) + Data(0x0000, b) + kEof,
       {0xA5, 0x5A, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0x11, 0x22, 0x33, 0x44},
       "from the image start 0x08000000"},
      {"data below the first ELA record's block starts the image",
       Ela(0x0001) + Ela(0x0000) + Data(0x0000, a) + kEof, a, ""},
      {"an ELA block below the first one's continues into it",
       Ela(0x0801) + Data(0x0000, a) + Ela(0x0800) + Data(0xFFFC, b) + kEof,
       {0xA5, 0x5A, 0x00, 0xFF, 0x11, 0x22, 0x33, 0x44},
       ""},
      {"a segment address record places the data after it at segment x 16",
       Data(0, Bytes(16, 0x5A)) + Record(2, 0, {0x00, 0x01}) + Data(0, a) + kEof,
       {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A,
        0x5A, 0x11, 0x22, 0x33, 0x44},
       ""},
      {"data far past half the file's length keeps its place (no cap by the file's size)",
       Data(0x0000, a) + Data(0x0100, b) + kEof,
       [&] {
         // 0x104 is 260 bytes: a at 0, b at 0x100..0x103, and 0xFF between them, matching the
         // "(260 bytes)" note.
         Bytes image(0x104, 0xFF);
         std::copy(a.begin(), a.end(), image.begin());
         std::copy(b.begin(), b.end(), image.begin() + 0x100);
         return image;
       }(),
       "(260 bytes)"},
      {"a data record of 255 bytes, the most a record holds, is read",
       Data(0, PatternBytes(255, 9)) + kEof, PatternBytes(255, 9), ""},
      {"a record of 0 data bytes fixes the base and adds nothing",
       Ela(0x0800) + Data(0x0100, {}) + Data(0x0100, a) + kEof, a, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from one stray byte shows that the converter replaces the vector rather than
    // appending to it.
    Bytes image = {0x99};
    const ConversionResult result = ConvertHexText(c.text, image);
    // ASSERT leaves the whole test on the first refused case, so later cases are only checked once
    // the earlier ones convert.
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.fault, ConversionFault::None);
    EXPECT_EQ(image, c.image);
    // bytes_written counts every image byte, including the gap bytes filled with 0xFF.
    EXPECT_EQ(result.bytes_written, c.image.size());
    // An empty note field means the result must carry no note at all; otherwise the field only has
    // to appear somewhere in the note.
    if (*c.note == '\0') {
      EXPECT_EQ(result.note, "");
    } else {
      EXPECT_THAT(result.note, HasSubstr(c.note));
    }
  }
}

// Which note an image gets where records overlap, and the address named.
TEST(IntelHex, OverlapsWithDifferentValuesGetTheirOwnNoteNamingTheFirstAddress) {
  const Bytes a = {0x11, 0x22, 0x33, 0x44};
  // Each case gives the expected note kind and the chip address of the first byte whose value
  // differs. Kinds other than OverlapsDiffer expect address 0.
  const struct {
    const char* name;
    std::string text;
    ConversionNote kind;
    std::uint64_t address;
  } cases[] = {
      {"in address order", Data(0x0000, a) + Data(0x0003, {0x45, 0x55}) + kEof,
       ConversionNote::OverlapsDiffer, 0x3},
      {"a lower record over a higher one", Data(0x0010, a) + Data(0x000E, {0x01, 0x02, 0x11, 0x23}) + kEof,
       ConversionNote::OverlapsDiffer, 0x11},
      {"a record bridging two earlier ones",
       Data(0x0000, a) + Data(0x0008, a) + Data(0x0002, Bytes{0x33, 0x44, 9, 9, 9, 9, 0x11, 0x21}) +
           kEof,
       ConversionNote::OverlapsDiffer, 0x9},
      {"above an ELA base, as a chip address",
       Ela(0x0800) + Data(0x0100, a) + Data(0x0102, {0x33, 0x00}) + kEof,
       ConversionNote::OverlapsDiffer, 0x08000103},
      {"the same values twice", Data(0x0000, a) + Data(0x0001, {0x22, 0x33}) + kEof,
       ConversionNote::GapsOrOverlaps, 0},
      {"touching records are no overlap", Data(0x0004, a) + Data(0x0000, a) + kEof,
       ConversionNote::None, 0},
  };
  // In the case of a lower record over a higher one, the second record covers 0x0E..0x11. 0x10
  // holds 0x11 both times, while 0x11 holds 0x22 and then 0x23, so 0x11 is named. In the bridging
  // case, 0x04..0x07 were never written, so only 0x09 (0x22, then 0x21) differs. In the ELA case
  // the address named is 0x08000000 + 0x0103.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes image;
    const ConversionResult result = ConvertHexText(c.text, image);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.note_kind, c.kind);
    EXPECT_EQ(result.note_address, c.address);
    if (c.kind == ConversionNote::OverlapsDiffer) {
      // Ten characters plus the terminator fit in 16 for any 32-bit address, printed as eight
      // upper-case digits after 0x, the way the note must print it.
      char address[16];
      std::snprintf(address, sizeof address, "0x%08llX", static_cast<unsigned long long>(c.address));
      EXPECT_THAT(result.note, HasSubstr(std::string("different values, first at ") + address));
      // A note about differing values must not also carry the gap wording.
      EXPECT_THAT(result.note, ::testing::Not(HasSubstr("gaps")));
    }
  }
}

// Every other reader takes a file whose records come in falling address
// order; the image is the same as for the file in rising order.
TEST(IntelHex, RecordsInFallingOrderAcrossLinearBlocksGiveTheSameImage) {
  // 0x30000 + 100 bytes from 0x0800FF00 end at 0x0803FF63, so the file spans four ELA blocks,
  // 0x0800 to 0x0803.
  const Bytes image = PatternBytes(0x30000 + 100, 21);
  const std::uint32_t start = 0x0800FF00;
  // The file in rising order, then its records regrouped from the top down:
  // each data record keeps the ELA record in force where it stood.
  const std::string rising = HexOf(image, start, 32, /*ela_first=*/true);
  // groups holds each data record with a copy of the ELA line in force where it stood, so the
  // reversed file still places every record.
  std::vector<std::string> groups;
  std::string ela;
  std::size_t at = 0;
  while (at < rising.size()) {
    // Every line HexOf writes ends in '\n', so find does not return npos here.
    const std::size_t end = rising.find('\n', at) + 1;
    const std::string line = rising.substr(at, end - at);
    at = end;
    // Column 7, after ':' and the six count and address digits, holds the record type. The end
    // record matches neither test and is added back after the reversal.
    if (line.compare(7, 2, "04") == 0) {
      ela = line;
    } else if (line.compare(7, 2, "00") == 0) {
      groups.push_back(ela + line);
    }
  }
  std::string falling;
  // Walking groups from the back gives the records in falling address order, each preceded by its
  // own ELA record.
  for (auto group = groups.rbegin(); group != groups.rend(); ++group) falling += *group;
  falling += kEof;

  // Both orders must give the same image and no note, since neither file has gaps or overlaps.
  const std::string* const texts[] = {&rising, &falling};
  for (const std::string* text : texts) {
    Bytes converted;
    const ConversionResult result = ConvertHexText(*text, converted);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.note, "");
    // EXPECT_TRUE prints only the size on failure, instead of listing hundreds of kilobytes.
    EXPECT_TRUE(converted == image) << converted.size() << " bytes";
  }
}

TEST(IntelHex, SecondLinearBlockLandsAt64KiBAndTheImageIs128KiB) {
  // 0x20000 bytes from address 0 fill exactly two 64 KiB blocks.
  const Bytes image = PatternBytes(0x20000, 11);
  // ELA 0, data 0x0000-0xFFFF, :020000040001F9, data 0x0000-0xFFFF.
  const std::string text = HexOf(image, 0, 16, /*ela_first=*/true);
  // These checks confirm that HexOf really wrote both ELA records, so the test cannot pass on a
  // file with only one block.
  ASSERT_NE(text.find(":020000040000FA\n"), std::string::npos);
  ASSERT_NE(text.find(":020000040001F9\n"), std::string::npos);
  Bytes converted;
  const ConversionResult result = ConvertHexText(text, converted);
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_EQ(converted.size(), 0x20000u);
  // The first byte of the second block is checked on its own, so a misplaced block gives a clear
  // failure before the whole comparison.
  EXPECT_EQ(converted[0x10000], image[0x10000]);
  EXPECT_TRUE(converted == image);
}

TEST(IntelHex, RecordsOf16And32BytesGiveTheSameImage) {
  const Bytes image = PatternBytes(5000, 12);
  // Starting at 0x0800FF00 puts a 64 KiB edge 0x100 bytes into the image. 256 is a multiple of
  // both 16 and 32, so no record is cut at the edge, while 5000 bytes still leave a short last
  // record.
  for (const std::uint32_t start : {0x00000000u, 0x0800FF00u}) {
    for (const std::size_t per_record : {16u, 32u}) {
      // Only per_record is traced, so a failure does not say which start it came from.
      SCOPED_TRACE(per_record);
      Bytes converted;
      const ConversionResult result =
          ConvertHexText(HexOf(image, start, per_record, /*ela_first=*/true), converted);
      ASSERT_TRUE(result.ok) << result.error;
      EXPECT_TRUE(converted == image);
    }
  }
}

// --- Intel HEX: faults the program used to run into ---

TEST(IntelHex, RefusesRecordsItCannotPlaceOrReadAndFilesWithoutAnImage) {
  const Bytes a = {0x11, 0x22, 0x33, 0x44};
  // Each case gives the fault, the line reported (counted from 1, or 0 when no line is named) and
  // part of the error text. A record of n data bytes needs 11 + 2n characters, so counts 0, 4, 8
  // and 0xFF need 11, 19, 27 and 521.
  const struct {
    const char* name;
    std::string text;
    // In the first case, the expected image area is the 0x80000000 bytes ending at the first
    // record's last byte, 0x80000003, which starts at 0x00000004, so data at 0 falls outside it.
    // With data first at 0, the area is 0x00000000..0x7FFFFFFF.
    ConversionFault fault;
    std::size_t line;
    // Columns count from 1 with ':' at column 1: count digits at 2-3, address at 4-7, type at 8-9
    // and data from 10, so a 4-byte record's checksum starts at column 18.
    const char* error;
  } cases[] = {
      {"data so far below the first that the image would span more than 2 GiB",
       Ela(0x8000) + Data(0x0000, a) + Ela(0x0000) + Data(0x0000, a) + kEof,
       ConversionFault::OutsideImage, 4,
       "0x00000000..0x00000003 lies outside the image area 0x00000004..0x80000003"},
      {"data at 2 GiB past the base", Data(0x0000, a) + Ela(0x8000) + Data(0x0000, a) + kEof,
       ConversionFault::OutsideImage, 3,
       "0x80000000..0x80000003 lies outside the image area 0x00000000..0x7FFFFFFF"},
      {"data running past the end of the 2 GiB image area",
       Data(0x0000, a) + Ela(0x7FFF) + Data(0xFFFE, a) + kEof, ConversionFault::OutsideImage, 3,
       "0x7FFFFFFE..0x80000001 lies outside the image area 0x00000000..0x7FFFFFFF"},
      // A count damaged to 00 whose first data byte happens to make a valid
      // checksum: the record's 16 bytes must not vanish.
      {"a byte count damaged to 00 with a still-valid checksum",
       Data(0, a) + ":00001000F0112233445566778899AABBCCDDEEFF00\n" + kEof,
       ConversionFault::RecordLengthWrong, 2,
       "the record's byte count 0 needs 11 characters but the line has 43"},
      {"two more digits after the checksum", ":04000000112233445200\n" + kEof,
       ConversionFault::RecordLengthWrong, 1, "needs 19 characters but the line has 21"},
      {"text after the checksum and a blank", ":040000001122334452 ok\r\n" + kEof,
       ConversionFault::RecordLengthWrong, 1, "needs 19 characters but the line has 22"},
      {"an end record with more digits", Data(0, a) + ":00000001FF00\n",
       ConversionFault::RecordLengthWrong, 2, "needs 11 characters but the line has 13"},
      {"a byte count of 0xFF after good lines, without its checksum",
       Data(0, a) + ":FF000000" + std::string(510, '0') + "\n" + kEof,
       ConversionFault::RecordCutShort, 2, "needs 521 characters"},
      {"a wrong checksum", ":0400000011223344FF\n" + kEof, ConversionFault::BadChecksum, 1,
       "the record's checksum is FF but its bytes give 52"},
      {"a flipped data bit", Data(0, a) + ":04000400A55A00FEFA\n" + kEof,
       ConversionFault::BadChecksum, 2, "checksum is FA but its bytes give FB"},
      {"a wrong checksum on the end record", Data(0, a) + ":00000001FE\n",
       ConversionFault::BadChecksum, 2, "checksum is FE but its bytes give FF"},
      {"a wrong checksum on a skipped record type", Data(0, a) + ":0400000500000000F6\n" + kEof,
       ConversionFault::BadChecksum, 2, "checksum is F6 but its bytes give F7"},
      {"a checksum that is not hexadecimal", ":0400000011223344G2\n" + kEof,
       ConversionFault::NotHexadecimal, 1, "'G' at column 18"},
      {"no end record", Data(0, a) + Data(4, a), ConversionFault::NoEndRecord, 0,
       "there is no end-of-file record"},
      {"an empty file", "", ConversionFault::NoEndRecord, 0, "no end-of-file record"},
      {"a first line not starting with ':'", "Intel HEX\n" + Data(0, a) + kEof,
       ConversionFault::NoEndRecord, 1, "does not start with ':'"},
      {"a blank line between records ends them before the end record",
       Data(0, a) + "\n" + Data(4, a) + kEof, ConversionFault::NoEndRecord, 2,
       "does not start with ':'"},
      {"only an end record", kEof, ConversionFault::EmptyImage, 0, "holds no data"},
      {"data records of 0 bytes only", Ela(0x0800) + Data(0x0100, {}) + kEof,
       ConversionFault::EmptyImage, 0, "the image would be empty"},
      {"a data digit that is not hexadecimal", Data(0, a) + ":04000400A55G00FF03\n" + kEof,
       ConversionFault::NotHexadecimal, 2, "'G' at column 13"},
      {"a space inside the data", ":04000000 1223344A2\n" + kEof, ConversionFault::NotHexadecimal,
       1, "' ' at column 10"},
      {"a byte count that is not hexadecimal", ":0X0000001122\n" + kEof,
       ConversionFault::NotHexadecimal, 1, "'X' at column 3"},
      {"an address that is not hexadecimal", ":040z000011223344A2\n" + kEof,
       ConversionFault::NotHexadecimal, 1, "'z' at column 5"},
      {"a record type that is not hexadecimal", ":040000Q011223344A2\n" + kEof,
       ConversionFault::NotHexadecimal, 1, "'Q' at column 8"},
      {"an ELA value that is not hexadecimal", ":0200000408g0F2\n" + kEof,
       ConversionFault::NotHexadecimal, 1, "'g' at column 12"},
      {"a data record cut short", Data(0, a) + ":0800000011223344\n" + kEof,
       ConversionFault::RecordCutShort, 2, "needs 27 characters"},
      {"a data record without its checksum", ":0400000011223344\n" + kEof,
       ConversionFault::RecordCutShort, 1, "needs 19 characters"},
      {"a line of only ':'", ":\n" + kEof, ConversionFault::RecordCutShort, 1, "cut short"},
      {"an ELA record cut short", ":0200000408\n" + Data(0, a) + kEof,
       ConversionFault::RecordCutShort, 1, "needs 15 characters"},
      {"an ELA record of one byte", ":0100000408F3\n" + Data(0, a) + kEof,
       ConversionFault::RecordCutShort, 1, "needs 2 data bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes image = {0x99};
    const ConversionResult result = ConvertHexText(c.text, image);
    // A refused file must leave image empty, the stray starting byte included, with nothing
    // counted as written.
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.fault, c.fault);
    EXPECT_EQ(result.line, c.line);
    // Faults tied to a line must name it as "line N: "; file-level faults, such as a missing end
    // record, name no line.
    if (c.line != 0) {
      EXPECT_THAT(result.error, HasSubstr("line " + std::to_string(c.line) + ": "));
    } else {
      EXPECT_THAT(result.error, ::testing::Not(HasSubstr("line ")));
    }
    EXPECT_THAT(result.error, HasSubstr(c.error));
    EXPECT_TRUE(image.empty()) << "nothing is loaded from a refused file";
    EXPECT_EQ(result.bytes_written, 0u);
  }
}

// --- Files on disk ---

struct ConverterFiles : ::testing::Test {
  // Each test gets its own folder under the gtest temp folder, named after the test, so tests do
  // not see each other's files.
  fs::path dir = fs::path(::testing::TempDir()) /
                 ("file_formats_" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  fs::path temp = dir / "temp";

  ConverterFiles() {
    // Anything left from an earlier run of the same test is removed before temp is made.
    fs::remove_all(dir);
    fs::create_directories(temp);
  }
  ~ConverterFiles() override { fs::remove_all(dir); }

  // Writes the bytes as given, in binary mode, replacing any file already at path.
  static void Write(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static void Write(const fs::path& path, const Bytes& bytes) {
    Write(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  // Reads the whole file as bytes; a missing file gives an empty vector.
  static Bytes Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Nothing but the named files in a folder: no partial image left behind.
  static std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    // folder must exist, since directory_iterator throws on a missing folder.
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    // Sorting lets the list be compared against a fixed vector.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ConverterFiles, HexFilesWrittenByObjcopyAndSrecCatConvertBackToTheirImage) {
  // The fixture files come from the source tree, found through the TESSARY_SOURCE_DIR macro.
  const fs::path fixtures = fs::path(TESSARY_SOURCE_DIR) / "tests/fixtures/formats";
  const struct {
    const char* file;
    std::size_t size;
    std::uint32_t seed;
    // gap_from and gap_to default to 0, where the fill below changes nothing.
    std::size_t gap_from = 0, gap_to = 0;  // bytes the file leaves out: 0xFF in the image
  } cases[] = {
      {"objcopy_16.hex", 3000, 1},              // CR LF, no ELA record
      {"objcopy_16_at_08000000.hex", 3000, 2},  // ELA 0800 first, start address record 05
      {"objcopy_16_at_0800FC00.hex", 2048, 3},  // ELA 0801 after 1 KiB
      {"objcopy_16_over_64k.hex", 70000, 8},    // segment record 1000 after 64 KiB
      {"srec_16.hex", 3000, 4},                 // ELA 0000 first
      {"srec_32.hex", 3000, 5},                 // 32-byte records
      {"srec_32_at_08000000.hex", 3000, 6},     // 32-byte records from 0x08000000
      {"srec_32_at_0000FC00.hex", 2048, 7},     // ELA 0000 first, ELA 0001 after 1 KiB
      {"srec_255.hex", 3000, 10},               // 255-byte records
      {"srec_gap_1000_2000.hex", 12288, 9, 0x1000, 0x2000},  // srec_cat -exclude 0x1000 0x2000
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Every case writes to the same image path, each conversion replacing the last.
    const fs::path image = temp / "hex.bin";
    const ConversionResult result = ConvertHexFile(fixtures / c.file, image);
    ASSERT_TRUE(result.ok) << result.error;
    if (c.gap_to == 0) {
      EXPECT_EQ(result.note, "");
    } else {
      EXPECT_THAT(result.note, HasSubstr("0xFF where no record wrote"));
    }
    EXPECT_EQ(result.bytes_written, c.size);
    Bytes expected = PatternBytes(c.size, c.seed);
    // Bytes the file leaves out are expected as 0xFF in the image.
    std::fill(expected.begin() + static_cast<std::ptrdiff_t>(c.gap_from),
              expected.begin() + static_cast<std::ptrdiff_t>(c.gap_to), 0xFF);
    EXPECT_TRUE(Read(image) == expected);
  }
  // Only the image remains in temp: none of the conversions left a partial file.
  EXPECT_EQ(Names(temp), std::vector<std::string>{"hex.bin"});
}

TEST_F(ConverterFiles, LinesAcrossReadBlocksAndOverlongLinesConvertLikeTheTextInMemory) {
  // Over 1 MiB of text, so that lines straddle the blocks the file is read
  // in; one line (a record followed by blanks) is longer than a block.
  const Bytes image = PatternBytes(600000, 13);
  // 600000 bytes in 32-byte records from 0x08000000 spread over ten ELA blocks.
  std::string text = HexOf(image, 0x08000000, 32, true);
  // The second '\n' ends the first data record, since the first line is the ELA record. The blanks
  // go in just before it, after that record's checksum.
  const std::size_t first_record_end = text.find('\n', text.find('\n') + 1);
  // 3 << 20 is 3 MiB of spaces; blanks after a checksum are allowed, as the well-formed cases
  // show.
  text.insert(first_record_end, std::string(std::size_t{3} << 20, ' '));
  text.pop_back();  // the end record is the last line, without a line feed
  Write(dir / "big.hex", text);

  const ConversionResult result = ConvertHexFile(dir / "big.hex", temp / "hex.bin");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.bytes_written, image.size());
  EXPECT_TRUE(Read(temp / "hex.bin") == image);

  Bytes in_memory;
  // The same text converted in memory gives the same image, so reading the file in blocks changes
  // nothing.
  ASSERT_TRUE(ConvertHexText(text, in_memory).ok);
  EXPECT_TRUE(in_memory == image);
}

TEST_F(ConverterFiles, FilesWithoutAnImageAreRefusedAndTheOlderImageRemovedOrKept) {
  Write(dir / "fw.hex", "not a hex file\n");
  Write(dir / "header.cap", Bytes(2048, 0x42));
  const struct {
    OnFailure on_failure;
    bool kept;
  } cases[] = {{OnFailure::RemoveImage, false}, {OnFailure::KeepImage, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kept);
    // The older images are written again for each case, because RemoveImage deletes them.
    Write(temp / "hex.bin", Bytes(100, 0x55));
    Write(temp / "cap.bin", Bytes(100, 0x55));
    const ConversionResult hex = ConvertHexFile(dir / "fw.hex", temp / "hex.bin", c.on_failure);
    EXPECT_FALSE(hex.ok);
    EXPECT_EQ(hex.fault, ConversionFault::NoEndRecord);
    EXPECT_THAT(hex.error, HasSubstr("fw.hex', line 1: "));
    const ConversionResult cap =
        ConvertCapFile(dir / "header.cap", temp / "cap.bin", c.on_failure);
    EXPECT_FALSE(cap.ok);
    EXPECT_EQ(cap.fault, ConversionFault::EmptyImage);
    EXPECT_THAT(cap.error, HasSubstr("header.cap' holds nothing past its 2048-byte header"));
    // KeepImage leaves the older 100-byte images as they were; RemoveImage leaves temp empty.
    if (c.kept) {
      EXPECT_EQ(Read(temp / "hex.bin"), Bytes(100, 0x55));
      EXPECT_EQ(Read(temp / "cap.bin"), Bytes(100, 0x55));
    } else {
      EXPECT_TRUE(Names(temp).empty());
    }
  }
}

// Called without an OnFailure, ConvertHexFile is expected to remove the older image when it
// refuses the source.
TEST_F(ConverterFiles, ARefusedHexFileLeavesNoImageNotEvenAnOlderOne) {
  Write(temp / "hex.bin", Bytes(100, 0x55));
  Write(dir / "fw.hex", Data(0, {1, 2, 3, 4}) + ":04000400A55G00FF03\n" + kEof);
  const ConversionResult result = ConvertHexFile(dir / "fw.hex", temp / "hex.bin");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.fault, ConversionFault::NotHexadecimal);
  EXPECT_EQ(result.line, 2u);
  EXPECT_THAT(result.error, HasSubstr("fw.hex', line 2: "));
  EXPECT_TRUE(Names(temp).empty());
}

TEST_F(ConverterFiles, SourcesThatCannotBeReadAreReportedByName) {
  // A folder named like a HEX file cannot be read as one; missing.hex is never created.
  fs::create_directories(dir / "folder.hex");
  const struct {
    fs::path source;
    const char* reason;
  } cases[] = {
      {dir / "missing.hex", "missing.hex'"},
      {dir / "folder.hex", "folder.hex'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    // Older images are written before each case, and the refusals must remove them as well, as the
    // check at the end of the loop shows.
    Write(temp / "hex.bin", Bytes(10, 0x55));
    Write(temp / "cap.bin", Bytes(10, 0x55));
    const ConversionResult hex = ConvertHexFile(c.source, temp / "hex.bin");
    EXPECT_FALSE(hex.ok);
    EXPECT_EQ(hex.fault, ConversionFault::SourceUnreadable);
    EXPECT_THAT(hex.error, HasSubstr("Intel HEX file '"));
    EXPECT_THAT(hex.error, HasSubstr(c.reason));
    const ConversionResult cap = ConvertCapFile(c.source, temp / "cap.bin");
    EXPECT_FALSE(cap.ok);
    EXPECT_EQ(cap.fault, ConversionFault::SourceUnreadable);
    EXPECT_THAT(cap.error, HasSubstr("CAP file '"));
    EXPECT_THAT(cap.error, HasSubstr(c.reason));
    EXPECT_TRUE(Names(temp).empty());
  }
}

TEST_F(ConverterFiles, ImagesThatCannotBeWrittenAreReportedByNameAndLeaveNothing) {
  Write(dir / "fw.hex", Data(0, {1, 2, 3, 4}) + kEof);
  Write(dir / "fw.cap", Bytes(3000, 0x42));
  // A folder with content stands at the image's name, so it cannot be replaced by a file.
  fs::create_directories(temp / "taken.bin" / "inside");
  const struct {
    fs::path image;
    const char* name;
  } cases[] = {
      {dir / "no temp folder" / "hex.bin", "no temp folder/hex.bin'"},
      {temp / "taken.bin", "taken.bin'"},  // a folder stands at the image's name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    const ConversionResult hex = ConvertHexFile(dir / "fw.hex", c.image);
    EXPECT_FALSE(hex.ok);
    EXPECT_EQ(hex.fault, ConversionFault::ImageUnwritable);
    EXPECT_THAT(hex.error, HasSubstr("image file '"));
    EXPECT_THAT(hex.error, HasSubstr(c.name));
    // Nothing counts as written when the image cannot be written.
    EXPECT_EQ(hex.bytes_written, 0u);
    const ConversionResult cap = ConvertCapFile(dir / "fw.cap", c.image);
    EXPECT_FALSE(cap.ok);
    EXPECT_EQ(cap.fault, ConversionFault::ImageUnwritable);
    EXPECT_THAT(cap.error, HasSubstr(c.name));
  }
  // The folder at taken.bin and its contents stay, and no partial file is left in temp.
  EXPECT_EQ(Names(temp), std::vector<std::string>{"taken.bin"});
  EXPECT_TRUE(fs::is_directory(temp / "taken.bin" / "inside"));
  // Neither converter creates the missing parent folder.
  EXPECT_FALSE(fs::exists(dir / "no temp folder"));
}

// --- Writing output files ---

mode_t ModeOf(const fs::path& path) {
  // A path that stat cannot reach reads as mode 0; stat follows links, so a link gives its
  // target's mode.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST_F(ConverterFiles, OutputFilesFollowLinksKeepPermissionsAndRefuseWhatTheyMustNotReplace) {
  const Bytes fresh = {'n', 'e', 'w'};
  const Bytes old = {'o', 'l', 'd', '!'};
  // Writes the old bytes at dir/name, sets their mode and returns the path.
  const auto file = [&](const char* name, mode_t mode) {
    Write(dir / name, old);
    ::chmod((dir / name).c_str(), mode);
    return dir / name;
  };
  // Each case makes what stands at the path before writing and says where the bytes must land.
  struct Case {
    const char* name;
    std::function<fs::path()> make;  // the path written to
    fs::path lands;                  // where the bytes must end up (empty: refused)
    mode_t mode;                     // the mode the file there must have
    const char* error;               // a part of the error when refused
  };
  // In the chain, hop.bin's relative target resolves from dir and chain.bin points at hop.bin by
  // absolute path, so the bytes must land in dir/sub/deep.bin. A dangling link's relative target,
  // made.bin, is created beside the link.
  const Case cases[] = {
      {"a new file", [&] { return dir / "new.bin"; }, dir / "new.bin", 0, ""},
      {"permissions kept", [&] { return file("private.bin", 0600); }, dir / "private.bin", 0600,
       ""},
      {"execute bits kept", [&] { return file("tool.bin", 0750); }, dir / "tool.bin", 0750, ""},
      {"a symbolic link is followed and stays a link",
       [&] {
         file("real.bin", 0640);
         fs::create_symlink("real.bin", dir / "link.bin");
         return dir / "link.bin";
       },
       dir / "real.bin", 0640, ""},
      {"a chain of links, one into another folder",
       [&] {
         fs::create_directories(dir / "sub");
         Write(dir / "sub" / "deep.bin", old);
         fs::create_symlink("sub/deep.bin", dir / "hop.bin");
         fs::create_symlink(dir / "hop.bin", dir / "chain.bin");
         return dir / "chain.bin";
       },
       dir / "sub" / "deep.bin", 0, ""},
      {"a dangling link creates its target",
       [&] {
         fs::create_symlink("made.bin", dir / "dangling.bin");
         return dir / "dangling.bin";
       },
       dir / "made.bin", 0, ""},
      {"a read-only file is refused, even for root", [&] { return file("ro.bin", 0444); }, {}, 0,
       "ro.bin': the file is read-only (mode 0444)"},
      {"a read-only file behind a link is refused",
       [&] {
         file("ro_target.bin", 0400);
         fs::create_symlink("ro_target.bin", dir / "ro_link.bin");
         return dir / "ro_link.bin";
       },
       {}, 0, "read-only"},
      {"a folder is refused",
       [&] {
         fs::create_directories(dir / "folder.bin");
         return dir / "folder.bin";
       },
       {}, 0, "a folder has that name"},
      {"a FIFO nobody reads is refused, not waited on",
       [&] {
         ::mkfifo((dir / "fifo").c_str(), 0600);
         // Under POSIX, a write-only open of a FIFO with no reader blocks, so a writer that waited
         // would hang this test.
         return dir / "fifo";
       },
       {}, 0, "a FIFO that no program is reading"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // make runs here, after the earlier cases; each case uses its own names, so the cases do not
    // disturb each other.
    const fs::path path = c.make();
    // The mode before writing, 0 where nothing stands, is compared again after a refusal.
    const mode_t before = ModeOf(path);
    ImageFileWriter writer(path);
    // Each step runs only if the one before it succeeded, so a refusal from Open skips Write and
    // Commit.
    const bool written = writer.Open() && writer.Write(fresh) && writer.Commit();
    if (c.lands.empty()) {
      EXPECT_FALSE(written);
      EXPECT_THAT(writer.error(), HasSubstr(c.error));
      EXPECT_NE(writer.refusal(), OutputRefusal::None) << "a refusal the window can word";
      EXPECT_EQ(ModeOf(path), before) << "what stood there stays what it was";
      // Only a regular file's bytes are compared; a folder or a FIFO has none to read back.
      if (fs::is_regular_file(path)) {
        EXPECT_EQ(Read(path), old);
      }
    } else {
      ASSERT_TRUE(written) << writer.error();
      EXPECT_EQ(writer.refusal(), OutputRefusal::None);
      EXPECT_EQ(Read(c.lands), fresh);
      if (c.mode != 0) {
        // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type bits.
        EXPECT_EQ(ModeOf(c.lands) & 07777, c.mode);
      }
      // Where the bytes land somewhere else, the path was a link, and it must still be a link
      // after the write.
      if (path != c.lands) {
        EXPECT_TRUE(fs::is_symlink(path));
      }
    }
    // partial() must not exist after either a refusal or a commit.
    EXPECT_FALSE(fs::exists(writer.partial())) << "no partial file is left";
  }
}

TEST_F(ConverterFiles, DevicesAndFifosWithAReaderAreWrittenInPlace) {
  const Bytes fresh = PatternBytes(1000, 3);
  // A FIFO with a reader: the bytes go through it and it stays a FIFO.
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // O_NONBLOCK lets the read end open without a writer present; the reader has to be open before
  // the writer opens the FIFO.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    ImageFileWriter writer(fifo);
    // The writer goes out of scope at the closing brace, before the read below.
    ASSERT_TRUE(writer.Open() && writer.Write(fresh) && writer.Commit()) << writer.error();
  }
  // There is room for 2000 bytes, so any bytes past the 1000 written would show in count.
  Bytes got(2000);
  // A single non-blocking read takes what the writer left in the pipe.
  const ssize_t count = ::read(reader, got.data(), got.size());
  ::close(reader);
  ASSERT_EQ(count, 1000);
  got.resize(1000);
  EXPECT_EQ(got, fresh);
  EXPECT_TRUE(fs::is_fifo(fifo));

  // A character device (/dev/null, also through a link) stays the device.
  const fs::path null_device = "/dev/null";
  // Without /dev/null only the device part is skipped; the FIFO checks above have already run.
  if (!fs::is_character_file(null_device)) GTEST_SKIP() << "no /dev/null here";
  fs::create_symlink(null_device, dir / "null.bin");
  // The device itself and a link to it must both be written in place, leaving /dev/null a
  // character device.
  for (const fs::path& path : {null_device, dir / "null.bin"}) {
    SCOPED_TRACE(path);
    ImageFileWriter writer(path);
    ASSERT_TRUE(writer.Open() && writer.Write(fresh) && writer.Commit()) << writer.error();
    EXPECT_TRUE(fs::is_character_file(null_device));
  }
  // No file appears beside the device.
  EXPECT_FALSE(fs::exists("/dev/null.part"));
  // The link to the device is not replaced by a file.
  EXPECT_TRUE(fs::is_symlink(dir / "null.bin"));
}

// --- CAP ---

TEST_F(ConverterFiles, CapImageIsEverythingPastTheHeader) {
  // Each source file size is paired with the expected image size; sizes of 2048 bytes or fewer
  // hold no image.
  const struct {
    std::size_t size;
    std::size_t image;
  } cases[] = {{2048 + 65536, 65536},    {2049, 1}, {2048, 0}, {100, 0}, {0, 0},
               {2048 + 3000000, 3000000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // The same seed is used for every size, so the image must equal the source bytes from offset
    // 2048 on.
    const Bytes source = PatternBytes(c.size, 21);
    Write(dir / "fw.cap", source);
    // The older 5,000,000-byte image is larger than any expected one, so the size check below
    // shows it is replaced and not just overwritten at its start.
    Write(temp / "cap.bin", Bytes(5000000, 0x55));
    const ConversionResult result = ConvertCapFile(dir / "fw.cap", temp / "cap.bin");
    if (c.image == 0) {
      // Only a header: refused, and the older image is not left to be loaded.
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.fault, ConversionFault::EmptyImage);
      EXPECT_THAT(result.error, HasSubstr("nothing past its 2048-byte header"));
      EXPECT_EQ(result.bytes_written, 0u);
      // A refused CAP file also leaves no older image in temp.
      EXPECT_TRUE(Names(temp).empty());
      continue;
    }
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.bytes_written, c.image);
    const Bytes image = Read(temp / "cap.bin");
    ASSERT_EQ(image.size(), c.image);
    // The first byte is checked on its own, so an image that starts at the wrong offset shows up
    // clearly.
    EXPECT_EQ(image[0], source[2048]);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), source.begin() + 2048));
    // A CAP image gets no note.
    EXPECT_EQ(result.note, "");
    EXPECT_EQ(Names(temp), std::vector<std::string>{"cap.bin"});
  }
}

}  // namespace
}  // namespace tessary
