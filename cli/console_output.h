// The one JSON document a command prints on stdout under --json, and the
// document of a command that failed before it had a result to show.
#pragma once

#include <string>
#include <string_view>

#include "base/json_writer.h"

namespace tessary::cli {

// Prints the document and a line end on stdout, and notes that it did.
void PrintJson(const JsonWriter& json);
// Whether PrintJson ran in this process: stdout takes one document only.
[[nodiscard]] bool JsonDocumentPrinted();

// {"command":…,"ok":false,"exit_code":…}: the error itself is on stderr.
[[nodiscard]] JsonWriter FailureDocument(std::string_view command, int exit_code);

}  // namespace tessary::cli
