// The JSON writer behind tessary-cli --json: escaping of odd chip names and
// paths, replacement of bytes that are not UTF-8, and the commas of nested
// containers. Expected texts are written out by hand from RFC 8259.
#include "base/json_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace tessary {
namespace {

// One row of the table. `what` names the row in a failure message.
struct QuotedCase {
  const char* what;
  std::string input;
  std::string expected;
};

TEST(JsonWriterTest, QuotesTextWithTheEscapesJsonRequires) {
  const QuotedCase cases[] = {
      {"plain chip name", "W25Q64", R"("W25Q64")"},
      {"empty", "", R"("")"},
      {"blank inside a type", "25 FLASH", R"("25 FLASH")"},
      {"quote in a name", "AT\"24\"C02", R"("AT\"24\"C02")"},
      {"backslash in a path", "C:\\chips\\a.bin", R"("C:\\chips\\a.bin")"},
      {"slash stays as it is", "/dev/stdout", R"("/dev/stdout")"},
      {"named control characters", "a\tb\nc\rd\be\ff", R"("a\tb\nc\rd\be\ff")"},
      {"other control characters", std::string("x\x01y\x1Fz", 5), R"("x\u0001y\u001Fz")"},
      {"zero byte inside", std::string("a\0b", 3), R"("a\u0000b")"},
      {"delete character", "a\x7F", R"("a\u007F")"},
      {"Chinese text passes as UTF-8", "读取芯片", "\"读取芯片\""},
      {"four-byte character passes", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"GBK bytes are not UTF-8", "\xB6\xC1", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"lone continuation byte", "a\x80z", "\"a\xEF\xBF\xBDz\""},
      {"sequence cut at the end", "ab\xE8\xAF", "\"ab\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"overlong slash", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"surrogate half", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"past U+10FFFF", "\xF4\x90\x80\x80",
       "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  // The rows run on after a mismatch, and each failure carries its row's `what`.
  for (const QuotedCase& c : cases) {
    EXPECT_EQ(JsonQuoted(c.input), c.expected) << c.what;
  }
}

TEST(JsonWriterTest, PutsCommasBetweenMembersAndElementsOnly) {
  JsonWriter json;
  // Commas go only between siblings, never after an opening or before a closing. An empty object
  // and array stay {} and [], an empty optional writes null, a filled one writes its value, and
  // 2^32 is written in full as a 64-bit number.
  json.BeginObject()
      .Field("command", "chips")
      .Key("chips")
      .BeginArray()
      .BeginObject()
      .Field("name", "A\"B")
      .Field("capacity", 256)
      .Field("blank", true)
      .EndObject()
      .BeginObject()
      .EndObject()
      .BeginArray()
      .EndArray()
      .Number(-7)
      .Null()
      .EndArray()
      .Field("missing", std::optional<std::string>())
      .Field("version", std::optional<int>(123))
      .Field("big", std::int64_t{4294967296})
      .EndObject();
  EXPECT_EQ(json.Text(),
            R"({"command":"chips","chips":[{"name":"A\"B","capacity":256,"blank":true},{},[],-7,)"
            R"(null],"missing":null,"version":123,"big":4294967296})");
}

TEST(JsonWriterTest, EscapesKeysLikeValues) {
  JsonWriter json;
  // The key with a quote is escaped exactly as a value would be.
  json.BeginObject().Field("a\"b", "c").EndObject();
  EXPECT_EQ(json.Text(), R"({"a\"b":"c"})");
}

}  // namespace
}  // namespace tessary
