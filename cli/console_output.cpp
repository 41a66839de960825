// JSON documents on stdout.
#include "cli/console_output.h"

#include <cstdio>

namespace tessary::cli {
namespace {

// stdout is one per process, and so is the fact that it got its document.
bool g_json_printed = false;

}  // namespace

void PrintJson(const JsonWriter& json) {
  std::fwrite(json.Text().data(), 1, json.Text().size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  g_json_printed = true;
}

bool JsonDocumentPrinted() { return g_json_printed; }

JsonWriter FailureDocument(std::string_view command, int exit_code) {
  JsonWriter json;
  json.BeginObject()
      .Field("command", command)
      .Field("ok", false)
      .Field("exit_code", exit_code)
      .EndObject();
  return json;
}

}  // namespace tessary::cli
