// The main window's device events: the programmer scan and the link's
// arrival and removal notices.
#include "ui/main_window.h"
#include "ui/main_window_internal.h"

#include "app/device_connection.h"

#include <QScopedValueRollback>

namespace tessary {

void MainWindow::TimerForMassProduct() {
  // An identified programmer starts a chip detection, which reads the
  // catalogue.
  RunHandler([this] { ScanForProgrammer(ctx_); });
  OpenHeldStartFile();
}

void MainWindow::OnPresence(PresenceEvent event) {
  switch (event) {
    case PresenceEvent::Arrived:
      TimerForMassProduct();
      break;
    case PresenceEvent::Removed:
      OnProgrammerRemoved(ctx_);
      break;
  }
}

void MainWindow::ServiceDeviceEvents() {
  // The scan run by an arrival pumps events while it waits for the
  // programmer; notices arriving meanwhile wait for the next round instead
  // of nesting inside the link's own delivery.
  if (servicing_device_events_) return;
  const QScopedValueRollback servicing(servicing_device_events_, true);
  ctx_.link.usb().ServiceEvents();
}

}  // namespace tessary
