// The data file of the command line.
#include "ui/start_file.h"

#include <system_error>

#include "app/app_context.h"
#include "app/buffer_handlers.h"
#include "ui/main_window.h"

namespace tessary {

bool OpenFileAtStart(MainWindow& window, AppContext& ctx, const std::filesystem::path& file) {
  // The log, the title and the next open dialog name the file in full, not
  // relative to a folder the operator does not see.
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(file, error);
  if (error) full = file;
  window.odBin().file_name = QString::fromStdString(full.string());
  // Before the first scan the chip is the start-up one, not the chip in the
  // socket, and a file longer than it would come in cut: the file waits for
  // the scan. One that cannot be read is reported at once.
  if (!ctx.link.LinkOpen() && std::filesystem::is_regular_file(full, error)) {
    window.OpenAfterFirstScan(full);
    return true;
  }
  const bool loaded = sbOpenFileClick(ctx, full);
  window.RenderWindowState();
  return loaded;
}

}  // namespace tessary
