// Files dropped on the main window: offered for import like an opened file.
#include "ui/main_window.h"
#include "ui/main_window_internal.h"

#include "app/file_drop.h"
#include "buffer/file_commands.h"
#include "ui/file_edit_dialog.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <string>
#include <vector>

namespace tessary {

// Accepts the drag only when at least one dropped URL is a local file; a drag carrying nothing but
// other URLs is left unaccepted, so it is never offered as a drop.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); })) {
    event->acceptProposedAction();
  }
}

void MainWindow::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile())
      paths.push_back(QDir::toNativeSeparators(url.toLocalFile()).toStdString());
  }
  // The drop is accepted before the busy check, so a drop refused while an operation runs still
  // ends the drag normally; RefusedWhileOperating logs the refusal.
  event->acceptProposedAction();
  if (RefusedWhileOperating()) return;
  // When FilesDropped offers a file, the open dialog's filters and file name are set as if the
  // file had been picked there, so a later File > Open starts from it; then the import dialog
  // opens on that file.
  if (const std::optional<std::string> offered = FilesDropped(ctx_, paths)) {
    odBin_.name_filters = NameFiltersFromPipeList(kOpenDialogFilter);
    ctx_.Window.OpenDialogFile = *offered;
    odBin_.file_name = QString::fromStdString(*offered);
    frmFileEdit_->ShowImport(std::filesystem::path(*offered));
  }
}

}  // namespace tessary
