// Profile files: defaults, cuts, integers, writing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "base/profile_file.h"

namespace tessary {
namespace {

// The file is named after the test in googletest's temporary folder, and a file left at that path
// is removed before and after each test.
struct Profile : ::testing::Test {
  std::filesystem::path path =
      std::filesystem::path(::testing::TempDir()) /
      (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".ini");
  Profile() { std::filesystem::remove(path); }
  ~Profile() override { std::filesystem::remove(path); }
  // Write replaces the file with the bytes given; Contents reads it back whole, in binary, so
  // "\r\n" can be checked.
  void Write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  std::string Contents() {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

// No file, no section or no key each give the default passed in.
TEST_F(Profile, MissingFileOrKeyGivesTheDefault) {
  ProfileFile file(path);
  EXPECT_EQ(file.ReadString("PrjInfo", "ChipName", "24C02", 60), "24C02");
  EXPECT_EQ(file.ReadInt("PrjInfo", "Erase", 1), 1);
  Write("[PrjInfo]\nOther=3\n");
  EXPECT_EQ(file.ReadInt("PrjInfo", "Erase", 1), 1);
  EXPECT_EQ(file.ReadInt("Nope", "Other", 9), 9);
}

TEST_F(Profile, ReadsValuesRegardlessOfCaseAndBlanks) {
  // Section and key names match whatever their case, blanks around keys and values are dropped,
  // quotes around a value are removed and a line starting with ';' is skipped.
  Write("; comment\r\n[SystemOption]\r\n  language =  1 \r\nFile=\"C:\\a b.bin\"\r\n[PrjInfo]\r\nIdCheck=257\r\nRamStartAddr= -16\r\nbad=x12\r\n");
  ProfileFile file(path);
  EXPECT_EQ(file.ReadInt("systemoption", "Language", 0), 1);
  EXPECT_EQ(file.ReadString("SystemOption", "File", "", 80), "C:\\a b.bin");
  // ReadInt gives the whole 257; the mask keeps its low byte, 1.
  EXPECT_EQ(file.ReadInt("PrjInfo", "IdCheck", 0) & 0xFF, 1);
  EXPECT_EQ(file.ReadInt("PrjInfo", "RamStartAddr", 0), -16);
  // A key that is present but not a number reads as 0, not as the default.
  EXPECT_EQ(file.ReadInt("PrjInfo", "bad", 5), 0) << "present but not a number";
  // Keys lists a section's keys in file order with their case as written.
  EXPECT_EQ(file.Keys("PrjInfo"), (std::vector<std::string>{"IdCheck", "RamStartAddr", "bad"}));
}

TEST_F(Profile, LongValuesAreCutToTheBufferAtACharacterBoundary) {
  Write("[S]\nAscii=" + std::string(100, 'a') + "\nWide=" + std::string("中文中文") + "\n");
  ProfileFile file(path);
  // A size of 80 keeps 79 characters, leaving one for the end of a C string; a default longer than
  // the size is cut the same way, so 10 keeps 9.
  EXPECT_EQ(file.ReadString("S", "Ascii", "", 80), std::string(79, 'a'));
  // Each character is 3 bytes: 7 bytes allowed keeps two whole characters.
  EXPECT_EQ(file.ReadString("S", "Wide", "", 8), "中文");
  EXPECT_EQ(file.ReadString("S", "Missing", "Velor-long-default", 10), "Velor-lon");
  // Here the size is the count of bytes kept: 'a' plus a 3-byte character is 4 bytes, so 3 keeps
  // only "a" and 4 keeps both.
  EXPECT_EQ(CutAtCharacterBoundary("a中", 3), "a");
  EXPECT_EQ(CutAtCharacterBoundary("a中", 4), "a中");
}

// Sections and keys are created in the order first written, rewriting a key replaces its value in
// place, values are written as given, a leading blank included, and lines end in "\r\n".
TEST_F(Profile, WritingCreatesFileSectionAndKeyAndKeepsTheRest) {
  ProfileFile file(path);
  ASSERT_TRUE(file.WriteString("SystemOption", "Language", " 2"));
  ASSERT_TRUE(file.WriteString("PrjInfo", "ChipName", "W25Q64"));
  ASSERT_TRUE(file.WriteString("SystemOption", "File", ""));
  ASSERT_TRUE(file.WriteString("SystemOption", "Language", " 0"));
  EXPECT_EQ(Contents(), "[SystemOption]\r\nLanguage= 0\r\nFile=\r\n[PrjInfo]\r\nChipName=W25Q64\r\n");
  EXPECT_EQ(file.ReadInt("SystemOption", "Language", 7), 0);
  // An empty value is read as "", not as the default.
  EXPECT_EQ(file.ReadString("SystemOption", "File", "x", 80), "");
}

// The first case fills the spare "<name>.part" path with a folder that has something in it, so the
// new file cannot be made; the second makes the profile read-only, and the write must be refused
// even for a user whom permissions do not stop.
TEST_F(Profile, AFailedWriteLeavesTheOldFile) {
  const std::string old = "[S]\r\nK=old\r\n";
  const std::filesystem::path partial = std::filesystem::path(path.string() + ".part");
  const struct {
    const char* name;
    std::function<void()> obstruct;  // makes the write fail after the old file is there
  } cases[] = {
      {"the new file cannot be created beside the old one",
       [&] { std::filesystem::create_directories(partial / "occupied"); }},
      {"the profile is read-only (refused even for root)",
       [&] { std::filesystem::permissions(path, std::filesystem::perms::owner_read); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(old);
    c.obstruct();
    ProfileFile file(path);
    EXPECT_FALSE(file.WriteString("S", "K", "new"));
    EXPECT_EQ(Contents(), old);
    EXPECT_EQ(file.ReadString("S", "K", "", 80), "old");
    // Undoes the obstruction so the next case and the fixture's destructor can replace and remove
    // the file.
    std::filesystem::remove_all(partial);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  // A file that cannot exist at all (its folder is a file) is a failure too.
  ProfileFile nowhere(path / "not-a-folder" / "x.ini");
  EXPECT_FALSE(nowhere.WriteString("S", "K", "V"));
}

// The profile is a symbolic link: after the write it is still a link, its target holds the new
// value and keeps owner read-write plus group read.
TEST_F(Profile, WritingThroughALinkKeepsTheLinkAndThePermissions) {
  const std::filesystem::path target = path.string() + ".target";
  std::ofstream(target, std::ios::binary) << "[S]\r\nK=old\r\n";
  std::filesystem::permissions(target, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
  std::filesystem::create_symlink(target, path);
  ProfileFile file(path);
  ASSERT_TRUE(file.WriteString("S", "K", "new"));
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  EXPECT_EQ(file.ReadString("S", "K", "", 80), "new");
  EXPECT_EQ(std::filesystem::status(target).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read);
  std::filesystem::remove(target);
}

// Only a regular file up to 1 MiB is read: a FIFO would wait for a writer
// forever and /dev/zero never ends. Whatever is refused gives every default,
// names itself, and is never written over.
TEST_F(Profile, OnlyARegularFileOfAtMostOneMebibyteIsRead) {
  // 11 bytes; the padding with ';' brings the file to the exact size and reads as a comment, so
  // only K is a key.
  const std::string key_line = "[S]\nK=read\n";
  const std::filesystem::path target = path.string() + ".target";
  struct Case {
    const char* what;
    std::function<void()> make;
    bool read;            // the key comes from the file
    const char* because;  // in load_error() when refused
  };
  const Case cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, false, "is a FIFO"},
      {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", path); }, false,
       "is a character device"},
      {"a folder", [&] { std::filesystem::create_directories(path); }, false, "is a folder"},
      {"a file one byte over 1 MiB",
       [&] { Write(key_line + std::string(1048577 - key_line.size(), ';')); }, false,
       "is larger than 1048576 bytes"},
      {"a file of exactly 1 MiB",
       [&] { Write(key_line + std::string(1048576 - key_line.size(), ';')); }, true, ""},
      {"a link to a regular file",
       [&] {
         std::ofstream(target, std::ios::binary) << key_line;
         std::filesystem::create_symlink(target, path);
       },
       true, ""},
  };
  // Each case starts from an empty path, and the target is removed so the link cases make their
  // own.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(path);
    std::filesystem::remove(target);
    c.make();
    // The path's own type, not its target's, is kept to show that the refused write changed
    // nothing at the path.
    const auto type_before = std::filesystem::symlink_status(path).type();

    ProfileFile file(path);

    EXPECT_EQ(file.ReadString("S", "K", "default", 80), c.read ? "read" : "default");
    EXPECT_EQ(file.refused(), !c.read);
    if (c.read) {
      EXPECT_EQ(file.load(), ProfileLoad::Read);
      EXPECT_EQ(file.load_error(), "");
      continue;
    }
    // The load error names the path and why it was refused.
    EXPECT_NE(file.load_error().find(path.string()), std::string::npos) << file.load_error();
    EXPECT_NE(file.load_error().find(c.because), std::string::npos) << file.load_error();
    EXPECT_FALSE(file.WriteString("S", "K", "new")) << "a refused file is left as it is";
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), type_before);
  }
  std::filesystem::remove_all(path);
  std::filesystem::remove(target);
}

// Every key comes from what was read when the profile was made: a language
// change reads its file once however many texts it takes from it.
TEST_F(Profile, KeysComeFromTheCopyReadWhenTheProfileWasMade) {
  // The text is read once, when the profile is made: the rewrite and the removal below change
  // nothing that it reads.
  Write("[S]\nK=first\nL=12\n[T]\nM=x\n");
  ProfileFile file(path);
  Write("[S]\nK=second\n");
  EXPECT_EQ(file.ReadString("S", "K", "", 80), "first");
  std::filesystem::remove(path);
  EXPECT_EQ(file.ReadInt("S", "L", 0), 12);
  EXPECT_EQ(file.Keys("T"), std::vector<std::string>{"M"});
  // Its own writes are what it reads next.
  ASSERT_TRUE(file.WriteString("S", "K", "third"));
  EXPECT_EQ(file.ReadString("S", "K", "", 80), "third");
  // The write starts from the copy read earlier, so L and section T return to the file even though
  // it had been removed.
  EXPECT_EQ(Contents(), "[S]\r\nK=third\r\nL=12\r\n[T]\r\nM=x\r\n");
}

// A profile held in memory reads and writes exactly as the same text in a
// file does, and never touches the disk.
TEST_F(Profile, AProfileInMemoryBehavesAsTheSameFile) {
  // Empty text, a UTF-8 byte order mark, a blank line and a last line without its end, a key
  // before any section, a repeated section, blanks around '=', a section name without ']' and one
  // with blanks and lower case.
  const std::vector<std::string> texts = {
      "",
      "\xEF\xBB\xBF[S]\r\nK=1\r\n",
      "[S]\nK=1\n\n[T]\nK=\"two\"",
      "K=0\n[S]\n[S]\nK=3\r\nL = x \n",
      "\n\r\n[S\nK=5\n[ s ]\nk=6",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    Write(text);
    ProfileFile on_disk(path);
    // The second argument gives the profile its text in memory; the path is never created, which
    // the end of each case checks.
    ProfileFile in_memory(path.string() + ".unwritten", text);
    for (const char* section : {"S", "T", "s"}) {
      EXPECT_EQ(in_memory.Keys(section), on_disk.Keys(section));
      for (const char* key : {"K", "L", "k"}) {
        EXPECT_EQ(in_memory.ReadString(section, key, "-", 80),
                  on_disk.ReadString(section, key, "-", 80));
        EXPECT_EQ(in_memory.ReadInt(section, key, -1), on_disk.ReadInt(section, key, -1));
      }
    }
    ASSERT_TRUE(on_disk.WriteString("S", "K", "new"));
    ASSERT_TRUE(in_memory.WriteString("S", "K", "new"));
    EXPECT_EQ(in_memory.ReadString("S", "K", "", 80), "new");
    EXPECT_EQ(in_memory.Keys("S"), on_disk.Keys("S"));
    EXPECT_FALSE(std::filesystem::exists(in_memory.path()));
  }
}

}  // namespace
}  // namespace tessary
