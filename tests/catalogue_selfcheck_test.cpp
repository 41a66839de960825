// Consistency of the shipped chip catalogue: the login.dat the build makes
// from resources/catalogue, checked row by row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <compare>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/catalogue_statements.h"
#include "catalogue/chip_database.h"
#include "catalogue/chip_parameters.h"

namespace tessary {
namespace {

namespace sql = statements;
constexpr std::uint32_t kMiB = 1024 * 1024;

struct Row {
  std::string name, type, manuf, memory, id, adder, note, otp_addr;
  std::int32_t capacity, page, block, otp, voltage, para, para1, erase;
};

class ShippedCatalogue : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new ChipDatabase;
    std::string error;
    const std::filesystem::path file = std::filesystem::path(TESSARY_BIN_DIR) / "login.dat";
    ASSERT_TRUE(db_->Open(file, error)) << error << " (build the chip_catalogue target)";
    rows_ = new std::vector<Row>;
    for (int n = db_->RunQuery("select * from [ChipName]"); n > 0; --n, db_->NextRecord()) {
      Row r;
      r.name = db_->FieldAsText("ChipName");
      r.type = db_->FieldAsText("ChipType");
      r.manuf = db_->FieldAsText("ManufName");
      r.memory = db_->FieldAsText("MemoryType");
      r.id = db_->FieldAsText("ChipID");
      r.adder = db_->FieldAsText("Adder");
      r.note = db_->FieldAsText("Note");
      r.otp_addr = db_->FieldAsText("OTPAddr");
      r.capacity = db_->FieldAsInteger("Capacity");
      r.page = db_->FieldAsInteger("PageSize");
      r.block = db_->FieldAsInteger("BlockSize");
      r.otp = db_->FieldAsInteger("OTPSize");
      r.voltage = db_->FieldAsInteger("Voltage");
      r.para = db_->FieldAsInteger("ChipPara");
      r.para1 = db_->FieldAsInteger("ChipPara1");
      r.erase = db_->FieldAsInteger("EraseTime");
      rows_->push_back(std::move(r));
    }
  }
  static void TearDownTestSuite() {
    delete rows_;
    delete db_;
    rows_ = nullptr;
    db_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(db_ != nullptr && db_->IsOpen()); }

  static const Row* Find(const std::string& name) {
    for (const Row& r : *rows_) {
      if (r.name == name) return &r;
    }
    return nullptr;
  }

  static inline ChipDatabase* db_ = nullptr;
  static inline std::vector<Row>* rows_ = nullptr;
};

TEST_F(ShippedCatalogue, HasEnoughChipsOfEveryTypeAndTheVelorHandlesEveryType) {
  EXPECT_GE(rows_->size(), 1000u);
  std::map<std::string, int> per_type;
  for (const Row& r : *rows_) ++per_type[r.type];
  EXPECT_GE(per_type[std::string(kType25Flash)], 700);
  EXPECT_GE(per_type[std::string(kTypeNandFlash)], 60);
  EXPECT_GE(per_type[std::string(kType45Eeprom)], 10);
  for (std::string_view type : kChipTypeNames) {
    EXPECT_GT(per_type[std::string(type)], 0) << type;
    EXPECT_GT(db_->RunQuery(sql::kManufacturersOfType, {type}), 0) << type;
  }
  std::set<std::string> enabled;
  for (int n = db_->RunQuery(sql::kEnabledChipTypes); n > 0; --n, db_->NextRecord()) {
    enabled.insert(db_->FieldAsText("TypeName"));
  }
  EXPECT_EQ(enabled.size(), kChipTypeNames.size());
  for (std::string_view type : kChipTypeNames)
    EXPECT_TRUE(enabled.count(std::string(type))) << type;
}

TEST_F(ShippedCatalogue, VersionAndPartnerTablesAnswerTheirStatements) {
  ASSERT_EQ(db_->RunQuery(sql::kCatalogueVersion), 1);
  EXPECT_EQ(db_->FieldAsText("Version"), "V1.1.0");
  EXPECT_EQ(db_->RunQuery(sql::kEnabledPartners), 0) << "the statement runs and no partner is shipped";
}

// Each model handles exactly the types it has the hardware for: every model
// the serial memories, only the Velor and the Skar DataFlash, NAND and SWD.
TEST_F(ShippedCatalogue, EveryTypeIsEnabledForTheModelsThatHandleIt) {
  const std::map<std::string, std::string> handled_by = {
      {"25 FLASH", "PVS"},  {"24 EEPROM", "PVS"},  {"25 EEPROM", "PVS"}, {"93 EEPROM", "PVS"},
      {"95 EEPROM", "PVS"}, {"45 EEPROM", "VS"},   {"NAND FLASH", "VS"}, {"SWD ARM", "VS"}};
  std::map<std::string, std::string> found;
  for (int n = db_->RunQuery("select * from [ChipType]"); n > 0; --n, db_->NextRecord()) {
    std::string models;
    if (db_->FieldAsText("Plov") == "Enable") models += 'P';
    if (db_->FieldAsText("Velor") == "Enable") models += 'V';
    if (db_->FieldAsText("Skar") == "Enable") models += 'S';
    EXPECT_TRUE(found.emplace(db_->FieldAsText("TypeName"), models).second) << "type listed twice";
  }
  EXPECT_EQ(found, handled_by);
}

TEST_F(ShippedCatalogue, EveryRowIsAWellFormedFactoryRow) {
  // A chip is looked up by its name alone, and names compare without regard
  // to case: one name, one chip, whatever the maker.
  std::set<std::string> names;
  for (const Row& r : *rows_) {
    SCOPED_TRACE(r.name);
    std::string folded = r.name;
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    EXPECT_TRUE(names.insert(folded).second) << "duplicate name";
    EXPECT_FALSE(r.name.empty());
    EXPECT_NE(ChipTypeCode(r.type), ChipTypeId::Other) << r.type;
    EXPECT_FALSE(r.manuf.empty());
    EXPECT_FALSE(r.memory.empty());
    EXPECT_EQ(r.adder, "Halvern");
    ASSERT_EQ(r.id.size(), 6u) << r.id;
    EXPECT_TRUE(std::all_of(r.id.begin(), r.id.end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    })) << r.id;
    EXPECT_GT(r.capacity, 0);
    EXPECT_GT(r.page, 0);
    EXPECT_LE(r.page, 0xFFFF) << "PageSize is kept in 16 bits";
    EXPECT_EQ(r.capacity % r.page, 0) << "capacity is whole pages";
    EXPECT_GT(r.block, 15) << "a chip counts as selected only with a block size above 15";
    EXPECT_LE(r.block, r.capacity);
    EXPECT_GE(r.otp, 0);
    EXPECT_LE(r.otp, 0xFFFF) << "OTPSize is kept in 16 bits";
    EXPECT_TRUE(r.voltage == 1800 || r.voltage == 3300 || r.voltage == 5000) << r.voltage;
    EXPECT_GE(r.para, 0);
    EXPECT_LE(r.para, 0xFF);
    EXPECT_GE(r.para1, 0);
    EXPECT_LE(r.para1, 0xFF);
    EXPECT_EQ(r.capacity % r.block, 0) << "capacity is whole blocks";
    EXPECT_GT(r.erase, 0);
    EXPECT_EQ(r.note, CapacityText(static_cast<std::uint32_t>(r.capacity)));
  }
}

TEST_F(ShippedCatalogue, IdentificationCodesFollowTheirConventions) {
  for (const Row& r : *rows_) {
    SCOPED_TRACE(r.name);
    const bool without_id = r.type == kType24Eeprom || r.type == kType25Eeprom ||
                            r.type == kType93Eeprom || r.type == kType95Eeprom;
    if (without_id) {
      // "00", the series number, log2 of the capacity.
      EXPECT_EQ(r.id.substr(0, 4), "00" + r.type.substr(0, 2));
      const auto log2 = static_cast<int>(std::stoi(r.id.substr(4), nullptr, 16));
      EXPECT_EQ(std::int64_t{1} << log2, r.capacity);
    } else if (r.type != kTypeSwdArm) {
      // A real code: never what an empty socket reads.
      EXPECT_NE(r.id.substr(0, 2), "00");
      EXPECT_NE(r.id, "FFFFFF");
    }
  }
}

TEST_F(ShippedCatalogue, SerialFlashMakersCarryTheirJedecCode) {
  // A maker's parts start with its JEDEC code, after the continuation code
  // 7F for makers of the second bank. Some makers sell parts of another's
  // die under their own name (Spansion's S25FLxxxK with Winbond's code) or
  // kept their code through a merger (SST's 62 parts); PMC's oldest parts
  // answer RES without the continuation code.
  const std::map<std::string, std::set<std::string>> maker_code = {
      {"WINBOND", {"EF"}},      {"GIGADEVICE", {"C8"}},   {"MACRONIX", {"C2"}},
      {"ISSI", {"9D", "7F9D"}}, {"MICRON", {"20", "2C"}}, {"SPANSION", {"01", "EF"}},
      {"SST", {"BF", "62"}},    {"EON", {"1C"}},          {"XMC", {"20"}},
      {"PUYA", {"85"}},         {"ZBIT", {"5E"}},         {"BOHONG", {"68"}},
      {"BOYA", {"68"}},         {"ATMEL", {"1F"}},        {"FUDAN", {"A1"}},
      {"XTX", {"0B"}},          {"ESMT", {"8C"}},         {"AMIC", {"37", "7F37"}},
      {"PMC", {"7F9D", "9D"}},  {"SANYO", {"62"}},        {"INTEL", {"89"}},
      {"ESI", {"4A"}},          {"NANTRONICS", {"D5"}},   {"ZETTA", {"BA"}},
      {"FIDELIX", {"F8"}},      {"NORMEM", {"52"}},       {"PARAGON", {"E0"}}};
  std::set<std::string> seen;
  for (const Row& r : *rows_) {
    if (r.type != kType25Flash && r.type != kType45Eeprom) continue;
    SCOPED_TRACE(r.name);
    const auto code = maker_code.find(r.manuf);
    ASSERT_NE(code, maker_code.end()) << "no JEDEC code known for " << r.manuf;
    const bool carries = std::any_of(code->second.begin(), code->second.end(),
                                     [&r](const std::string& c) { return r.id.rfind(c, 0) == 0; });
    EXPECT_TRUE(carries) << r.manuf << " " << r.id;
    seen.insert(r.manuf);
  }
  for (const char* maker : {"WINBOND", "GIGADEVICE", "MACRONIX", "ISSI", "MICRON", "SPANSION",
                            "SST", "EON", "XMC", "PUYA", "ZBIT", "BOHONG"}) {
    EXPECT_TRUE(seen.count(maker)) << maker;
  }
}

// Serial flash with pages below 256 bytes, from their datasheets: a page
// program wraps at the page end, so a larger page here would corrupt data.
const std::map<std::string, std::int32_t> kSmallPageFlash = {{"AT25F512A", 128},
                                                             {"MX25L5121E", 32}};

TEST_F(ShippedCatalogue, GeometryFitsEachChipType) {
  for (const Row& r : *rows_) {
    SCOPED_TRACE(r.name);
    const auto capacity = static_cast<std::uint32_t>(r.capacity);
    // Every family but DataFlash (264-byte pages) and the microcontrollers
    // comes in powers of two.
    if (r.type != kType45Eeprom && r.type != kTypeSwdArm) {
      EXPECT_EQ(capacity & (capacity - 1), 0u) << "capacity is a power of two";
      EXPECT_EQ(r.page & (r.page - 1), 0) << "page size is a power of two";
    }
    if (r.type == kType25Flash) {
      EXPECT_EQ(r.para, capacity > 16 * kMiB ? 4 : 3) << "address bytes";
      const auto small = kSmallPageFlash.find(r.name);
      if (small != kSmallPageFlash.end()) {
        EXPECT_EQ(r.page, small->second);
      } else {
        EXPECT_TRUE(r.page == 256 || r.page == 512) << r.page;
      }
      EXPECT_EQ(capacity % static_cast<std::uint32_t>(r.block), 0u);
    } else if (r.type == kType45Eeprom) {
      // The factory layout of 264 x 2^n byte pages, or the binary page
      // option of 256 x 2^n, which makes the capacity a power of two too.
      const bool binary = r.page == 256 || r.page == 512 || r.page == 1024;
      EXPECT_TRUE(binary || r.page == 264 || r.page == 528 || r.page == 1056) << r.page;
      EXPECT_EQ(binary, (capacity & (capacity - 1)) == 0) << capacity;
      EXPECT_EQ(binary, r.name.ends_with("(" + std::to_string(r.page) + ")"))
          << "a binary-page row names its page size";
      EXPECT_EQ(r.block, 8 * r.page);
    } else if (r.type == kTypeNandFlash) {
      EXPECT_EQ(r.page, 2048);
      EXPECT_EQ(r.block, 128 * 1024);
      EXPECT_GE(capacity, 64 * kMiB);
    } else if (r.type == kType24Eeprom) {
      EXPECT_EQ(r.para, capacity <= 2048 ? 1 : 2) << "word address bytes";
    }
  }
}

TEST_F(ShippedCatalogue, WellKnownChipsAreThereWithTheirCodes) {
  const std::vector<std::pair<std::string, std::string>> known = {
      {"W25Q64", "EF4017"},      {"W25Q128", "EF4018"},     {"W25Q64FW", "EF6017"},
      {"GD25Q64", "C84017"},     {"MX25L6433F", "C22017"},  {"MX25U6435F", "C22537"},
      {"IS25LP128F", "9D6018"},  {"N25Q128A13", "20BA18"},  {"S25FL164K", "014017"},
      {"SST25VF016B", "BF2541"}, {"SST26VF064B", "BF2643"}, {"EN25QH128", "1C7018"},
      {"XM25QH128C", "204018"},  {"P25Q32H", "856016"},     {"ZB25VQ128", "5E4018"},
      {"BH25Q128AS", "684018"},  {"AT45DB161D", "1F2600"},  {"W25N01GV", "EFAA21"},
      // Old BIOS and router chips, and the newest parts.
      {"EN25F80", "1C3114"},     {"PM25LV040", "7F9D7E"},   {"A25L080", "373014"},
      {"AT26DF161", "1F4600"},   {"LE25FU406C", "620613"},  {"SST25VF080B", "BF258E"},
      {"GD25LR512ME", "C8671A"}, {"XM25QU256C", "204119"},  {"MX25U51245G", "C2253A"},
      {"AT45CS1282", "1F2920"},  {"GD5F4GM8UE", "C895C8"},  {"EM73D044SNA", "D512D5"}};
  // Taken in from flashrom's table: large and secure parts, and old parts
  // that answer RES, REMS or 0x15 only.
  const std::vector<std::pair<std::string, std::string>> added = {
      {"W25Q01JV", "EF4021"},    {"W77Q32JW", "EF8A16"},    {"MX66L2G45G", "C2201C"},
      {"GD25LF512MF", "C8631A"}, {"XM25QH512C", "204020"},  {"EN25QX128A", "1C7118"},
      {"AT25F512A", "1F0065"},   {"SST25VF010A", "BF0049"}, {"LE25FW406A", "62001A"},
      {"PM25LV512A", "9D007B"},  {"W25R512NW", "EF6020"},   {"MX77U51250F", "C2753A"}};
  for (const auto* table : {&known, &added}) {
    for (const auto& [name, id] : *table) {
      const Row* row = Find(name);
      ASSERT_NE(row, nullptr) << name;
      EXPECT_EQ(row->id, id) << name;
    }
  }
  const Row* eeprom = Find("24C02");
  ASSERT_NE(eeprom, nullptr);
  EXPECT_EQ(eeprom->type, "24 EEPROM");
  EXPECT_EQ(eeprom->capacity, 256);
  const Row* mcu = Find("STM32F103C8");
  ASSERT_NE(mcu, nullptr);
  EXPECT_EQ(mcu->capacity, 64 * 1024);

  // A shared code: detection finds every chip with it.
  EXPECT_GE(db_->RunQuery(sql::kChipsById, {"EF4017"}), 2);
}

// The SPI chips of flashrom's chip table, as tools/flashrom_spi_ids.py
// extracted them: one (maker, device, capacity, ID kind) a line.
struct FlashromPart {
  std::string code;  // maker and device, six digits
  std::int64_t capacity;
  std::string kind;  // "", "prefix 7F", "long ID"
  auto operator<=>(const FlashromPart&) const = default;
};

struct FlashromReference {
  std::string commit, date;
  std::vector<FlashromPart> pairs;
};

FlashromReference ReadFlashromReference() {
  FlashromReference ref;
  std::ifstream in(std::filesystem::path(TESSARY_SOURCE_DIR) / "resources/catalogue/reference" /
                   "flashrom-spi.csv");
  EXPECT_TRUE(in) << "resources/catalogue/reference/flashrom-spi.csv";
  std::string line;
  bool header = false;
  constexpr std::string_view kCommit = "# flashrom commit: ", kDate = "# flashrom date: ";
  while (std::getline(in, line)) {
    if (line.starts_with(kCommit)) ref.commit = line.substr(kCommit.size());
    if (line.starts_with(kDate)) ref.date = line.substr(kDate.size());
    if (line.starts_with("#")) continue;
    if (!header) {
      EXPECT_EQ(line, "Maker,Device,Capacity,ID,Names");
      header = true;
      continue;
    }
    std::stringstream fields(line);
    std::string maker, device, capacity, kind;
    std::getline(fields, maker, ',');
    std::getline(fields, device, ',');
    std::getline(fields, capacity, ',');
    std::getline(fields, kind, ',');
    EXPECT_EQ(maker.size(), 2u) << line;
    EXPECT_EQ(device.size(), 4u) << line;
    EXPECT_TRUE(kind.empty() || kind == "prefix 7F" || kind == "long ID" ||
                kind == "prefix 7F; long ID")
        << line;
    ref.pairs.push_back({maker + device, std::stoll(capacity), kind});
  }
  return ref;
}

// The code a part of a second-bank maker gives to a 3-byte 0x9F read: the
// continuation code 7F, the maker, the first byte the part sends of its
// device code (flashrom writes one-byte device codes without a leading 00).
std::string ReadWithPrefix7F(const FlashromPart& part) {
  const std::string device = part.code.substr(2);
  return "7F" + part.code.substr(0, 2) +
         (device.starts_with("00") ? device.substr(2, 2) : device.substr(0, 2));
}

// The catalogue covers at least 95 % of the distinct (maker, device,
// capacity, ID kind) of flashrom's SPI chips, measured against the list
// extracted from flashrom's newest table, and README quotes the figure with
// the date of that table, so a refreshed list cannot leave a stale figure
// behind. A chip row covers a line with its code and capacity; a part of a
// second-bank maker ("prefix 7F") also under the code read from it.
TEST_F(ShippedCatalogue, CoversNearlyAllSpiChipsOfFlashromsTable) {
  const FlashromReference ref = ReadFlashromReference();
  EXPECT_EQ(ref.commit.size(), 40u) << "the list names the flashrom commit it was made from";
  ASSERT_EQ(ref.date.size(), 10u) << "and that commit's date, YYYY-MM-DD";
  ASSERT_GE(ref.pairs.size(), 400u);
  // The second-bank makers (AMIC, PMC) and Spansion's long IDs are in.
  EXPECT_GE(std::count_if(ref.pairs.begin(), ref.pairs.end(),
                          [](const FlashromPart& p) { return p.kind == "prefix 7F"; }),
            20);
  EXPECT_GE(std::count_if(ref.pairs.begin(), ref.pairs.end(),
                          [](const FlashromPart& p) { return p.kind == "long ID"; }),
            2);
  EXPECT_EQ(std::set(ref.pairs.begin(), ref.pairs.end()).size(), ref.pairs.size())
      << "one line per pair";

  std::set<std::pair<std::string, std::int64_t>> ours;
  for (const Row& r : *rows_) ours.emplace(r.id, r.capacity);
  std::size_t covered = 0;
  std::string missing;
  for (const FlashromPart& part : ref.pairs) {
    if (ours.count({part.code, part.capacity}) ||
        (part.kind.starts_with("prefix 7F") &&
         ours.count({ReadWithPrefix7F(part), part.capacity}))) {
      ++covered;
    } else {
      missing += " " + part.code + "/" + std::to_string(part.capacity);
      if (!part.kind.empty()) missing += "(" + part.kind + ")";
    }
  }
  const std::size_t total = ref.pairs.size();
  const std::size_t permille = (covered * 1000 + total / 2) / total;
  const std::string figure = std::to_string(permille / 10) + "." + std::to_string(permille % 10) +
                             " % (" + std::to_string(covered) + " of " + std::to_string(total) +
                             ")";
  RecordProperty("flashrom_coverage", figure);
  std::printf("SPI NOR coverage of flashrom's table of %s: %s; not covered:%s\n", ref.date.c_str(),
              figure.c_str(), missing.c_str());
  EXPECT_GE(covered * 100, total * 95) << figure << "; not covered:" << missing;

  std::ifstream readme_file(std::filesystem::path(TESSARY_SOURCE_DIR) / "README.md");
  const std::string readme((std::istreambuf_iterator<char>(readme_file)),
                           std::istreambuf_iterator<char>());
  EXPECT_NE(readme.find("cover " + figure), std::string::npos) << "README quotes " << figure;
  EXPECT_NE(readme.find("flashrom's chip table of " + ref.date), std::string::npos)
      << "README names the table's date " << ref.date;
}

TEST_F(ShippedCatalogue, WinbondAndSstTemplatesAreThere) {
  std::set<std::string> makers;
  const int n = db_->RunQuery(sql::kTemplateChips);
  for (int i = n; i > 0; --i, db_->NextRecord()) makers.insert(db_->FieldAsText("ManufName"));
  EXPECT_GT(n, 0);
  EXPECT_TRUE(makers.count("WINBOND"));
  EXPECT_TRUE(makers.count("SST"));
  EXPECT_EQ(db_->RunQuery(sql::kUserChips), 0) << "the shipped catalogue has no user rows";
}

}  // namespace
}  // namespace tessary
