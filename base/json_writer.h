// A small writer of JSON text (RFC 8259) for the command-line tool's --json
// output: compact, one document, keys in the order they are written. Text
// values are 8-bit strings that should be UTF-8; a byte that does not form
// valid UTF-8 (a file name from an older system, a catalogue field in
// another code page) becomes U+FFFD, so the document always parses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

// `text` as a JSON string literal, quotes included.
[[nodiscard]] std::string JsonQuoted(std::string_view text);

class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The name of the next member of the open object.
  JsonWriter& Key(std::string_view name);

  JsonWriter& String(std::string_view value);
  JsonWriter& Number(std::int64_t value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();

  // Key and value together; an empty optional writes null.
  JsonWriter& Field(std::string_view name, std::string_view value) { return Key(name).String(value); }
  JsonWriter& Field(std::string_view name, const char* value) { return Key(name).String(value); }
  JsonWriter& Field(std::string_view name, const std::string& value) { return Key(name).String(value); }
  JsonWriter& Field(std::string_view name, std::int64_t value) { return Key(name).Number(value); }
  JsonWriter& Field(std::string_view name, int value) { return Key(name).Number(value); }
  JsonWriter& Field(std::string_view name, unsigned value) { return Key(name).Number(value); }
  JsonWriter& Field(std::string_view name, bool value) { return Key(name).Bool(value); }
  JsonWriter& Field(std::string_view name, const std::optional<std::string>& value);
  JsonWriter& Field(std::string_view name, const std::optional<int>& value);

  // The document so far.
  [[nodiscard]] const std::string& Text() const { return text_; }

 private:
  // Puts the comma between the values of an array or the members of an
  // object; a value right after its key takes none.
  void BeforeValue();

  std::string text_;
  std::vector<bool> first_;  // per open container: nothing written in it yet
  bool after_key_ = false;
};

}  // namespace tessary
