// Dropped files.
#include "app/file_drop.h"

namespace tessary {

// Logs the count and then every path on its own line; returns only the last path, so of three
// dropped files the third is used, and an empty drop gives nullopt.
std::optional<std::string> FilesDropped(AppContext& ctx, const std::vector<std::string>& paths) {
  ctx.log.AddPlainLine(ctx.Texts.LogFilesDropped + std::to_string(paths.size()) +
                       ctx.Texts.LogFilesDroppedCount);
  for (const std::string& path : paths) ctx.log.AddPlainLine(path);
  if (paths.empty()) return std::nullopt;
  return paths.back();
}

}  // namespace tessary
