// What the main window's source files share: running a core handler from a
// slot and moving text and paths between the core and Qt.
#pragma once

#include "ui/error_box.h"
#include "ui/main_window.h"

#include <QString>

#include <filesystem>
#include <string_view>
#include <utility>

namespace tessary {

inline QString FromCore(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::filesystem::path ToPath(const QString& path) {
  return std::filesystem::path(path.toStdU16String());
}

inline QString FromPath(const std::filesystem::path& path) {
  return QString::fromStdU16String(path.u16string());
}

template <typename Handler>
void MainWindow::RunHandler(Handler&& handler) {
  RunGuarded(this, std::forward<Handler>(handler));
  RenderWindowState();
}

template <typename Handler>
void MainWindow::RunOperation(Handler&& handler) {
  ++operation_depth_;
  RunHandler(std::forward<Handler>(handler));
  --operation_depth_;
  if (close_pending_ && operation_depth_ == 0 && !OperationBusy()) close();
}

}  // namespace tessary
