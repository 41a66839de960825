// The desktop program: picks the transport (the programmer on the bus, or the
// demo programmer with --simulate), optionally traces it, starts up in the
// portable folder or the installed form's folders, and runs the main window,
// with a data file named on the command line already loaded.
#include "app/app_context.h"
#include "app/locale_language.h"
#include "base/clock.h"
#include "device/libusb_link.h"
#include "device/wire_trace.h"
#include "sim/simulated_link.h"
#include "ui/file_merge_window.h"
#include "ui/main_window.h"
#include "ui/qt_operator_panel.h"
#include "ui/start_file.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr const char* kUsage =
    "Usage: tessary [OPTION]... [FILE]\n"
    "The window of the Tessary USB chip programmers: pick or detect a chip, load a\n"
    "data file (raw binary, Intel HEX or CAP), then erase, blank-check, write, read\n"
    "and verify the chip. FILE, when given, is loaded into the buffer at start.\n"
    "\n"
    "  --simulate[=CONFIG]  drive the demo programmer instead of the one on the bus;\n"
    "                       CONFIG is its settings file (built-in settings without it)\n"
    "  --trace FILE         write every USB transfer to FILE\n"
    "  -h, --help           show this text and exit\n"
    "  -V, --version        show the version and exit\n"
    "\n"
    "Qt's own options (-platform, -style, ...) are accepted too.\n";

struct Options {
  bool simulate = false;
  std::string simulator_config;
  std::optional<std::filesystem::path> trace_file;
  std::optional<std::filesystem::path> data_file;
};

enum class EarlyAnswer : std::uint8_t { None, Help, Version };

// Answered before Qt starts, so it works without a display.
EarlyAnswer EarlyQuestion(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--") break;
    if (argument == "--help" || argument == "-h") return EarlyAnswer::Help;
    if (argument == "--version" || argument == "-V") return EarlyAnswer::Version;
  }
  return EarlyAnswer::None;
}

// The options, or nothing after an error has been written.
std::optional<Options> ParseOptions(const QStringList& arguments) {
  Options options;
  bool only_files = false;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    const bool is_option = !only_files && argument.startsWith('-') && argument != "-";
    if (!is_option) {
      if (options.data_file) {
        std::fprintf(stderr, "tessary: one data file at a time ('%s' is a second one)\n%s",
                     argument.toLocal8Bit().constData(), kUsage);
        return std::nullopt;
      }
      options.data_file = std::filesystem::path(argument.toStdString());
    } else if (argument == "--") {
      only_files = true;
    } else if (argument == "--simulate") {
      options.simulate = true;
    } else if (argument.startsWith("--simulate=")) {
      options.simulate = true;
      options.simulator_config = argument.mid(11).toStdString();
    } else if (argument == "--trace" && i + 1 < arguments.size()) {
      options.trace_file = arguments[++i].toStdString();
    } else if (argument.startsWith("--trace=")) {
      options.trace_file = argument.mid(8).toStdString();
    } else {
      std::fprintf(stderr, "tessary: unknown or incomplete option '%s'\n%s",
                   argument.toLocal8Bit().constData(), kUsage);
      return std::nullopt;
    }
  }
  return options;
}

int Fail(const QString& text) {
  QMessageBox::critical(nullptr, "Tessary", text);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  switch (EarlyQuestion(argc, argv)) {
    case EarlyAnswer::Help:
      std::fputs(kUsage, stdout);
      return 0;
    case EarlyAnswer::Version:
      std::fputs("tessary " TESSARY_VERSION "\n", stdout);
      return 0;
    case EarlyAnswer::None:
      break;
  }
  QApplication app(argc, argv);
  // Qt has taken its own options (-platform, -style, ...) out by now.
  const std::optional<Options> options = ParseOptions(QApplication::arguments());
  if (!options) return 2;

  tessary::SystemClock clock;
  std::unique_ptr<tessary::UsbLink> transport;
  if (options->simulate) {
    std::string error;
    auto simulated = tessary::sim::MakeSimulatedLink(clock, options->simulator_config, error);
    if (!simulated) return Fail(QString::fromStdString(error));
    // The window never reads the simulator's own record of the wire (--trace
    // records at the link).
    simulated->programmer().wire().set_byte_limit(0);
    transport = std::move(simulated);
  } else {
    transport = std::make_unique<tessary::LibusbLink>(clock);
  }

  std::unique_ptr<tessary::TracingLink> tracer;
  if (options->trace_file) {
    tracer = std::make_unique<tessary::TracingLink>(*transport, clock);
    if (!tracer->Start(*options->trace_file)) {
      return Fail(QString::fromStdString(tracer->LastError()));
    }
  }
  tessary::UsbLink& usb = tracer ? static_cast<tessary::UsbLink&>(*tracer) : *transport;

  // The portable folder, or the installed form with the user's own files.
  std::string error;
  tessary::CatalogueSyncResult sync;
  std::optional<tessary::ProgramPaths> paths =
      tessary::DecidePaths(tessary::ExecutableFolder(), tessary::ProcessEnvironment(), error);
  if (!paths || !tessary::PrepareUserFiles(*paths, sync, error)) {
    return Fail(QString::fromStdString(error));
  }

  tessary::QtOperatorPanel panel;
  tessary::AppContext ctx(clock, panel, usb);
  // A first start speaks the desktop's language; a stored choice wins.
  ctx.FirstStartLanguage = tessary::LanguageForLocale(tessary::ProcessMessagesLocale());
  // Made first and hidden, so what the start-up reports lands in its log,
  // bars and status bar.
  tessary::MainWindow window(ctx, panel, *paths);
  const tessary::StartUpOutcome outcome = window.StartUp();
  if (!outcome.ok) return Fail(QString::fromStdString(outcome.message));
  // Told in the window's language, which the start-up has just loaded.
  const std::string note = tessary::CatalogueSyncNote(ctx.Texts, sync, paths->CatalogueFile());
  if (!note.empty()) ctx.log.LogStamped(note, tessary::LogColour::Highlight);
  if (options->simulate) window.SetTitleSuffix(" [demo]");
  // Discarded: a file that cannot be loaded is told in the log.
  if (options->data_file) (void)tessary::OpenFileAtStart(window, ctx, *options->data_file);
  window.show();
  return QApplication::exec();
}
