// The integrity bench's steps: each runs the real handler, then holds its
// result and the chips against the reference model.
#include "integrity/bench.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/buffer_handlers.h"
#include "app/chip_handlers.h"
#include "app/device_connection.h"
#include "app/program_paths.h"
#include "catalogue/chip_database.h"
#include "catalogue/chip_parameters.h"
#include "operations/chip_commands.h"

namespace tessary::integrity {
namespace {

// 1 << 20 is 1,048,576 bytes. Both the first load of the simulated sockets and CheckChips walk
// chip contents in pieces of this size, so a chip of 3 MiB plus 10 bytes takes four pieces, the
// last one 10 bytes long.
constexpr std::size_t kChunk = 1 << 20;

// Formats in upper-case hex with a 0x prefix, so 255 gives "0xFF". Twenty characters hold "0x",
// sixteen digits and the terminating NUL.
std::string Hex(std::uint64_t value) {
  char text[20];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// Maps the bench's cell kind to the simulator's. The return after the switch only catches a value
// outside the enumerators, which then falls back to Flash.
sim::CellKind SimCells(Cells cells) {
  switch (cells) {
    case Cells::Flash:
      return sim::CellKind::Flash;
    case Cells::Eeprom:
      return sim::CellKind::Eeprom;
    case Cells::Nand:
      return sim::CellKind::Nand;
  }
  return sim::CellKind::Flash;
}

// Gives the readable result names used in problem texts; "?" covers a value outside the
// enumerators.
const char* ResultName(OperationResult result) {
  switch (result) {
    case OperationResult::Ok:
      return "Ok";
    case OperationResult::Stopped:
      return "Stopped";
    case OperationResult::Failed:
      return "Failed";
  }
  return "?";
}

// The first address of `where` at which the chip differs from `source`.
std::optional<std::uint32_t> FirstMismatch(const ChipModel& chip, const Placement& where,
                                           std::span<const std::uint8_t> source) {
  // Walks the runs in placement order and compares what the model reads back (Observed, which
  // includes stuck bits) with the source at run.offset + i. The returned value is a chip address,
  // not a source offset: with a run at address 0x1000 and offset 0x200, a difference at i = 3
  // compares source[0x203] and returns 0x1003. The span's operator[] does no bounds check, so
  // source must reach offset + length for every run.
  for (const Run& run : where) {
    for (std::uint32_t i = 0; i < run.length; ++i) {
      if (chip.Observed(run.address + i) != source[run.offset + i]) return run.address + i;
    }
  }
  return std::nullopt;
}

// The last row of a production record, split at its commas.
std::vector<std::string> LastRecordRow(const std::filesystem::path& file) {
  // Keeps the last non-empty line. A missing or empty file leaves `last` empty, and the result is
  // then an empty vector. A trailing comma adds no empty field: "a,b," splits into {"a", "b"}.
  std::ifstream in(file);
  std::string line, last;
  while (std::getline(in, line)) {
    if (!line.empty()) last = line;
  }
  std::vector<std::string> fields;
  std::stringstream row(last);
  for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
  return fields;
}

}  // namespace

// Returns an empty string when both spans are equal, otherwise a readable summary. Only the common
// prefix is compared byte by byte. For expected {01 02 03} and actual {01 09 03 04} the text is
// "length 4 instead of 3; first difference at 0x1: expected 02, got 09 (1 bytes differ)". When one
// span is a prefix of the other, only the length part appears.
std::string Difference(std::span<const std::uint8_t> expected,
                       std::span<const std::uint8_t> actual) {
  // The four-iterator std::equal also compares the lengths, so spans of different sizes never
  // count as equal here.
  if (std::equal(expected.begin(), expected.end(), actual.begin(), actual.end())) return {};
  std::ostringstream out;
  if (expected.size() != actual.size()) {
    out << "length " << actual.size() << " instead of " << expected.size() << "; ";
  }
  const std::size_t n = std::min(expected.size(), actual.size());
  std::size_t differing = 0;
  std::optional<std::size_t> first;
  for (std::size_t i = 0; i < n; ++i) {
    if (expected[i] == actual[i]) continue;
    ++differing;
    if (!first) first = i;
  }
  if (first) {
    char text[96];
    std::snprintf(text, sizeof text, "first difference at 0x%zX: expected %02X, got %02X", *first,
                  expected[*first], actual[*first]);
    out << text << " (" << differing << " bytes differ)";
  }
  return out.str();
}

// Joins the enabled step names with '+' in the fixed order id, erase, write, verify. Erase and
// verify alone give "erase+verify"; no steps give an empty string.
std::string AutoSteps::Text() const {
  std::string text;
  for (const auto& [on, name] : {std::pair{id_check, "id"}, std::pair{erase, "erase"},
                                 std::pair{write, "write"}, std::pair{verify, "verify"}}) {
    if (on) text += (text.empty() ? "" : "+") + std::string(name);
  }
  return text;
}

// Looks up the named chip in the catalogue database under TESSARY_BIN_DIR and copies its type, ID,
// sizes and cell kind into a shape. If the database does not open or no row matches, the shape
// carries only the label; every other field keeps its default.
ChipShape CatalogueShape(const std::string& name) {
  ChipDatabase db;
  std::string error;
  ChipShape shape;
  shape.label = name;
  if (!db.Open(std::filesystem::path(TESSARY_BIN_DIR) / "login.dat", error)) return shape;
  if (db.RunQuery("select * from [ChipName] where ChipName = '" + name + "'") < 1) return shape;
  Prj_Info_Struct row;
  ReadChipRow(db, row);
  shape.type = row.ChipType;
  shape.id = row.ChipID;
  shape.capacity = row.ChipSize;
  shape.page = row.PageSize;
  shape.block = row.BlockSize;
  // NAND parts get NAND cells; the 24-, 25-, 93- and 95-series EEPROMs get EEPROM cells. Every
  // other listed type, the 45-series included, is modelled as flash.
  switch (row.ChipType) {
    case ChipTypeId::NandFlash:
      shape.cells = Cells::Nand;
      break;
    case ChipTypeId::Eeprom24:
    case ChipTypeId::Eeprom25:
    case ChipTypeId::Eeprom93:
    case ChipTypeId::Eeprom95:
      shape.cells = Cells::Eeprom;
      break;
    case ChipTypeId::Other:
    case ChipTypeId::Flash25:
    case ChipTypeId::Eeprom45:
    case ChipTypeId::SwdArm:
      shape.cells = Cells::Flash;
      break;
  }
  return shape;
}

// Builds each socket twice from the same setup: once as a simulator chip and once as the reference
// ChipModel, so both start out identical. The constructor then loads the contents into the
// simulator, connects, points the program's record file and paths into a private folder, hooks the
// presence and pump callbacks, and makes the shape the current chip. It arms the transport faults
// last, so the setup traffic is never hit by them.
Bench::Bench(const ChipShape& shape, std::array<std::optional<SocketSetup>, 2> sockets,
             const TransportFaults& faults, const std::string& model)
    : shape_(shape) {
  // The process ID and this counter together give every bench its own folder, both among benches
  // in one process and among concurrent test processes; any leftover folder of the same name is
  // removed first.
  static int benches = 0;
  folder_ = std::filesystem::temp_directory_path() /
            ("tessary-integrity-" + std::to_string(::getpid()) + "-" + std::to_string(++benches));
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directories(folder_ / "temp");
  record_ = folder_ / "record.csv";

  sim::SimulatorConfig config = sim::DefaultSimulatorConfig();
  config.model = model;
  for (std::size_t i = 0; i < sockets.size(); ++i) {
    // Every socket is cleared first, so a socket without a setup stays empty in the simulator and
    // has no model.
    config.sockets[i].reset();
    if (!sockets[i]) continue;
    const SocketSetup& setup = *sockets[i];
    sim::ChipConfig chip;
    // A 24-series EEPROM has no ID of its own; the programmer answers a
    // code with the 24-series top byte for it.
    const std::uint32_t own_id = shape.type == ChipTypeId::Eeprom24 ? 0x24000000 : shape.id;
    // A zero id or capacity in the setup means "take the catalogue's". For example, a setup
    // capacity of 0 with a shape capacity of 0x20000 gives a 0x20000-byte chip.
    chip.id_code = setup.id != 0 ? setup.id : own_id;
    const std::uint32_t capacity = setup.capacity != 0 ? setup.capacity : shape.capacity;
    chip.capacity = capacity;
    chip.page_size = shape.page;
    // The erase-block size is kept only for NAND; other cell kinds get 0 here and in the model.
    chip.block_size = shape.cells == Cells::Nand ? shape.block : 0;
    chip.bad_blocks.assign(setup.bad_blocks.begin(), setup.bad_blocks.end());
    chip.cells = SimCells(shape.cells);
    for (const auto& [address, bit] : setup.stuck)
      chip.stuck_bits.push_back({address, bit.mask, bit.level});
    chip.write_protect = setup.write_protected;
    config.sockets[i] = chip;

    ChipModel& m = models_[i].emplace();
    m.capacity = capacity;
    m.page = shape.page;
    m.erase_block = shape.cells == Cells::Nand ? shape.block : 0;
    m.cells = shape.cells;
    m.bad_blocks = setup.bad_blocks;
    m.write_protected = setup.write_protected;
    m.stuck = setup.stuck;
    // Without explicit contents the chip starts as all 0xFF. The resize pads short contents with
    // 0xFF and cuts long ones to the capacity: 3 bytes on an 8-byte chip become those 3 bytes
    // followed by five 0xFF.
    m.contents = setup.contents.empty() ? Bytes(capacity, 0xFF) : setup.contents;
    m.contents.resize(capacity, 0xFF);
  }
  sim_ = std::make_unique<testing::SimContext>(config);
  // Only the chunks that hold data: a large chip stays cheap when erased.
  const Bytes erased(kChunk, 0xFF);
  // A chunk equal to the 0xFF pattern is skipped. The last chunk may be shorter than kChunk, which
  // is why memcmp compares only chunk.size() bytes of the erased pattern.
  for (int i = 0; i < 2; ++i) {
    if (!models_[i]) continue;
    const Bytes& contents = models_[i]->contents;
    for (std::size_t at = 0; at < contents.size(); at += kChunk) {
      const std::span<const std::uint8_t> chunk =
          std::span(contents).subspan(at, std::min(kChunk, contents.size() - at));
      if (std::memcmp(chunk.data(), erased.data(), chunk.size()) == 0) continue;
      sim_->programmer().socket(i).memory().Load(static_cast<std::uint32_t>(at), chunk);
    }
  }
  // A failed connect is recorded as a problem rather than thrown, and the constructor carries on.
  if (!sim_->Connect()) Problem("setup", "the simulated programmer did not open");
  ctx().RecordFile = record_;
  ctx().Paths = PortablePaths(folder_);
  // Sets the simulator's virtual clock to 08:00:00.
  sim_->clock.SetTimeOfDay(8, 0, 0);
  // When the simulated USB reports the programmer gone (for instance through
  // unplug_after_transfers), the program's own removal handler runs, as it would on a real unplug.
  sim_->usb.SetPresenceHandler([this](PresenceEvent event) {
    if (event == PresenceEvent::Removed) OnProgrammerRemoved(ctx());
  });
  // Each pump services pending USB events. When stop_at_pump_ is positive it counts down, and on
  // reaching zero the program is asked to stop and stop_pressed_ is set, so JudgeStop accepts a
  // Stopped result. For example, StopAtPump(3) presses stop on the third pump; zero disables it.
  sim_->panel.on_pump = [this] {
    sim_->usb.ServiceEvents();
    if (stop_at_pump_ > 0 && --stop_at_pump_ == 0) {
      RequestStop(ctx());
      stop_pressed_ = true;
    }
  };

  // The chip as the selection frame makes it current.
  Prj_Info_Struct& chip = ctx().CurrentPrj;
  chip.ChipType = shape.type;
  chip.ChipSize = shape.capacity;
  chip.PageSize = static_cast<std::uint16_t>(shape.page);
  chip.BlockSize = shape.block;
  chip.ChipID = shape.id;
  chip.ChipName = shape.label;
  // The result of sending the parameters is deliberately dropped. ChipChosen then mirrors the
  // program's buffer reset into the bench's expected buffer.
  static_cast<void>(SendChipParameters(ctx().link, chip));
  ResetBufferForChip(ctx());
  ChipChosen();

  // The faults start once the bench stands.
  sim::FaultSettings& device = sim_->programmer().faults();
  device.late_reply_opcodes = faults.late_reply_opcodes;
  device.silent_opcodes = faults.silent_opcodes;
  device.unplug_after_transfers = faults.unplug_after_transfers;
  // Only late replies or an unplug count as transport faults here; silent opcodes alone leave the
  // flag false.
  transport_faults_ = !faults.late_reply_opcodes.empty() || faults.unplug_after_transfers > 0;
}

// The simulator is released before the folder is removed. The error_code overload of remove_all
// keeps a failed removal from throwing out of the destructor.
Bench::~Bench() {
  sim_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

// Problems are gathered as "tag: detail" and never abort the bench, so one step can report several
// of them.
void Bench::Problem(const std::string& tag, const std::string& detail) {
  problems_.push_back(tag + ": " + detail);
}

// Socket type index 1 is the dual setting and 0 the single one, matching what Selected returns.
void Bench::SetDual(bool dual) {
  dual_ = dual;
  ctx().Window.SocketTypeIndex = dual ? 1 : 0;
}

// Dual mode works on both sockets. Single mode uses socket 0 when it has a model and otherwise
// socket 1, whether or not socket 1 has one.
std::vector<int> Bench::Selected() const {
  if (dual_) return {0, 1};
  return {models_[0] ? 0 : 1};
}

// Matches a freshly chosen chip: an all-0xFF buffer of the chip's capacity, start address 0, and
// no file behind the buffer.
void Bench::ChipChosen() {
  file_.assign(shape_.capacity, 0xFF);
  start_ = 0;
  holds_file_ = false;
}

// Writes the bytes to a new dataN.bin file and loads it, by import when a start address is given
// and otherwise through File > Open. It then checks the program's buffer and start address against
// what the rules keep of the file. Afterwards it adopts whatever the program now holds, so one bad
// load does not cascade into later steps.
void Bench::Load(const Bytes& file, std::optional<std::uint32_t> import_start) {
  const std::filesystem::path path = folder_ / ("data" + std::to_string(++loads_) + ".bin");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  const std::size_t log_from = LogSize();
  const std::uint32_t start = import_start.value_or(0);
  // The rules decide how many bytes of the file survive at this start; no value means the load is
  // not expected to change the buffer.
  const std::optional<std::uint64_t> kept = LoadedLength(file.size(), start, shape_.capacity);
  if (import_start) {
    FileEditFields fields;
    char digits[12];
    // The import dialog gets the start address as eight upper-case hex digits, so 0x1000 becomes
    // "00001000".
    std::snprintf(digits, sizeof digits, "%08X", *import_start);
    fields.value1 = digits;
    // Only a refused File > Open is reported; the import's own result is not judged here.
    static_cast<void>(FileImportOk(ctx(), fields, path));
  } else if (!LoadDataFile(ctx(), path)) {
    Problem("load-refused",
            "File > Open refused a file of " + std::to_string(file.size()) + " bytes");
  }
  if (kept) {
    // Only the kept prefix becomes the expected buffer. If 0x100 bytes of a 0x300-byte file are
    // kept, file_ holds the first 0x100 bytes, and a red log line must have appeared since
    // log_from.
    file_.assign(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(*kept));
    start_ = start;
    holds_file_ = true;
    last_loaded_ = path;
    if (*kept < file.size() && !RedSince(log_from))
      Problem("load-cut-silently", "a file of " + std::to_string(file.size()) + " bytes at " +
                                       Hex(start) + " was cut to " + std::to_string(*kept) +
                                       " bytes without a red line");
  }
  const Ram_File_Info_Struct& ram = ctx().RamFile;
  // The buffer is the first DataLen bytes of the program's data, clamped to the vector's size so a
  // larger DataLen cannot reach past its end.
  const std::span<const std::uint8_t> buffer =
      std::span(ram.Data).first(std::min<std::size_t>(ram.DataLen, ram.Data.size()));
  const std::string what = std::to_string(file.size()) + " bytes at " + Hex(start) +
                           (import_start ? " (import)" : " (File > Open)");
  // When nothing was kept, file_ still holds the earlier expectation, so a rejected load must
  // leave the buffer as it was.
  if (const std::string difference = Difference(file_, buffer); !difference.empty())
    Problem("load-buffer-differs", "after loading " + what + ": " + difference);
  if (ctx().CurrentPrj.RamStartAddr != start_)
    Problem("load-start-differs", "after loading " + what + " the start address is " +
                                      Hex(ctx().CurrentPrj.RamStartAddr) + ", not " + Hex(start_));
  // Judged from here on by the rules, whatever the program made of it.
  file_.assign(buffer.begin(), buffer.end());
  // The start address is adopted along with the buffer.
  start_ = ctx().CurrentPrj.RamStartAddr;
}

// Arms the stop to be pressed on the given pump and clears the flag from any earlier stop.
void Bench::StopAtPump(long pump) {
  stop_at_pump_ = pump;
  stop_pressed_ = false;
}

// Reads the whole simulated chip. It needs a model for the socket; at() throws for a socket
// outside 0 and 1.
Bytes Bench::ChipNow(int socket) {
  Bytes bytes(models_.at(static_cast<std::size_t>(socket))->capacity);
  sim_->programmer().socket(socket).Read(0, bytes);
  return bytes;
}

// Write protection and stuck bits are the chip-side faults under which a write or verify may fail
// without any transport fault.
bool Bench::ChipFaults(int socket) {
  const ChipModel& m = *models_.at(static_cast<std::size_t>(socket));
  return m.write_protected || !m.stuck.empty();
}

// Places `length` bytes from the current start address on the socket's model, following the
// window's ignore-invalid-blocks setting. No value means the good blocks have no room, as Write
// and Verify read it.
std::optional<Placement> Bench::PlaceIn(int socket, std::uint64_t length) {
  return Place(*models_.at(static_cast<std::size_t>(socket)), start_, length,
               ctx().Window.IgnoreInvalidBlocks);
}

// Judged on socket 0's model, or on socket 1's when socket 0 has none.
Refusal Bench::Refused() const {
  const ChipModel& chip = models_[0] ? *models_[0] : *models_[1];
  return RefusedBeforeSending(chip, start_, file_.size());
}

// The bytes that should go to the chip, derived from the expected buffer, the page size, the start
// address and the capacity.
Bytes Bench::Source() const { return SourceBytes(file_, shape_.page, start_, shape_.capacity); }

// Returns the ID of the first socket that holds a chip, and 0xFFFFFFFF when neither does.
std::uint32_t Bench::AnsweredId() {
  for (int socket = 0; socket < 2; ++socket) {
    if (sim_->programmer().socket(socket).has_chip())
      return sim_->programmer().socket(socket).chip().id_code;
  }
  return 0xFFFFFFFF;
}

// True when any Error-coloured log line sits at or after `line`. Callers take LogSize() before the
// action, so only that action's lines count.
bool Bench::RedSince(std::size_t line) {
  const std::vector<LogEntry>& lines = ctx().log.Lines();
  for (std::size_t i = line; i < lines.size(); ++i) {
    if (lines[i].colour == LogColour::Error) return true;
  }
  return false;
}

// Counts non-empty lines that do not start with "date,". A missing file counts as 0 rows.
std::size_t Bench::RecordRows() const {
  std::ifstream in(record_);
  std::size_t rows = 0;
  for (std::string line; std::getline(in, line);)
    rows += line.empty() || line.starts_with("date,") ? 0 : 1;  // not the header
  return rows;
}

// Each socket that has a model and a chip is compared against the model's observed image. The scan
// stops at the first differing chunk and then builds the message from the full images, so the
// first address and the byte count are exact. After reporting, the model takes the chip's
// snapshot, so one fault is reported once and not again at every later check.
void Bench::CheckChips(const std::string& after) {
  for (int socket = 0; socket < 2; ++socket) {
    if (!models_[socket] || !sim_->programmer().socket(socket).has_chip()) continue;
    const ChipModel& m = *models_[socket];
    // Chunk by chunk, so a large chip needs no second copy.
    std::string difference;
    Bytes expected, actual;
    for (std::uint64_t at = 0; at < m.capacity && difference.empty(); at += kChunk) {
      const std::size_t n =
          static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, m.capacity - at));
      expected.assign(m.contents.begin() + static_cast<std::ptrdiff_t>(at),
                      m.contents.begin() + static_cast<std::ptrdiff_t>(at + n));
      // m.stuck is ordered by address, so lower_bound finds the first stuck byte in this chunk. A
      // stuck byte at 0x100004 in the chunk starting at 0x100000 overwrites expected[4] with what
      // the chip reads back there.
      for (auto bit = m.stuck.lower_bound(static_cast<std::uint32_t>(at));
           bit != m.stuck.end() && bit->first < at + n; ++bit)
        expected[bit->first - at] = m.Observed(bit->first);
      actual.resize(n);
      sim_->programmer().socket(socket).Read(static_cast<std::uint32_t>(at), actual);
      if (expected != actual) difference = Difference(m.ObservedImage(), ChipNow(socket));
    }
    if (difference.empty()) continue;
    Problem("chip-differs",
            "after " + after + ", CH" + std::to_string(socket + 1) + ": " + difference);
    models_[socket]->contents = sim_->programmer().socket(socket).memory().Snapshot();
  }
}

// After a failure the faults allow, the models adopt the chips as they are, without judging them.
void Bench::Resync() {
  for (int socket = 0; socket < 2; ++socket) {
    if (models_[socket] && sim_->programmer().socket(socket).has_chip())
      models_[socket]->contents = sim_->programmer().socket(socket).memory().Snapshot();
  }
}

namespace {

// A Stopped result is accepted only after the bench pressed stop through the pump countdown;
// Failed is judged elsewhere.
void JudgeStop(Bench& bench, const char* op, OperationResult result) {
  if (result == OperationResult::Stopped && !bench.StopPressed())
    bench.Problem("stopped-without-stop", std::string(op) + " returned Stopped");
}

}  // namespace

// On Ok the selected models are erased and the chips must match them. A failure is accepted
// silently when faults may fail the run; otherwise it is reported. In both failure cases the
// models resync to the chips.
OperationResult Bench::Erase() {
  const OperationResult result = RunErase(ctx());
  JudgeStop(*this, "erase", result);
  if (result == OperationResult::Ok) {
    for (const int s : Selected()) integrity::Erase(*model(s));
    CheckChips("an erase reported Ok");
  } else if (MayFail()) {
    Resync();
  } else {
    Problem("erase-failed",
            std::string("erase returned ") + ResultName(result) + " without a fault");
    Resync();
  }
  return result;
}

// Predicts blankness from the models before the program runs, then checks both directions: a pass
// on data and, when no fault may fail the run, a failure on blank chips. `where` keeps the first
// non-0xFF byte outside bad blocks on the first non-blank socket; later sockets do not overwrite
// it.
OperationResult Bench::BlankCheck() {
  bool blank = true;
  std::string where;
  for (const int s : Selected()) {
    if (IsBlank(*model(s), ctx().Window.IgnoreInvalidBlocks)) continue;
    blank = false;
    for (std::uint32_t a = 0; a < model(s)->capacity && where.empty(); ++a) {
      if (model(s)->Observed(a) != 0xFF && !model(s)->IsBad(a))
        where =
            "CH" + std::to_string(s + 1) + " holds " + Hex(model(s)->Observed(a)) + " at " + Hex(a);
    }
  }
  const OperationResult result = RunBlankCheck(ctx());
  JudgeStop(*this, "blank check", result);
  if (result == OperationResult::Ok && !blank)
    Problem("blank-passed-on-data", "the blank check passed although " + where);
  if (result != OperationResult::Ok && blank && !MayFail())
    Problem("blank-failed-on-blank",
            std::string("the blank check of blank chips returned ") + ResultName(result));
  // A blank check must leave the chips unchanged, and the models were not touched.
  CheckChips("a blank check");
  return result;
}

namespace {

const char* RefusalName(Refusal refusal) {
  switch (refusal) {
    case Refusal::None:
      return "none";
    case Refusal::Empty:
      return "the buffer is empty";
    case Refusal::BeyondChip:
      return "the data runs past the chip's end";
    case Refusal::OffPage:
      return "the NAND start address is not on a page";
  }
  return "?";
}

}  // namespace

// Predicts a refusal, or a lack of room in good blocks, before running the write. A refused write
// must not report Ok, must leave a red line unless faults may fail it, and must leave the chips
// unchanged, because the models are not programmed on that path.
OperationResult Bench::Write() {
  const std::size_t log_from = LogSize();
  const Refusal refusal = Refused();
  const Bytes source = Source();
  std::vector<std::optional<Placement>> where;
  std::string no_room;
  // `where` is filled only when nothing is refused, in Selected() order, so where[i] belongs to
  // sockets[i]. no_room names the first socket without room.
  if (refusal == Refusal::None) {
    for (const int s : Selected()) {
      where.push_back(PlaceIn(s, source.size()));
      if (!where.back() && no_room.empty())
        no_room = "the good blocks of CH" + std::to_string(s + 1) + " from " + Hex(start_) +
                  " cannot hold " + std::to_string(source.size()) + " bytes";
    }
  }
  const OperationResult result = RunWrite(ctx());
  JudgeStop(*this, "write", result);
  if (refusal != Refusal::None || !no_room.empty()) {
    const std::string why = refusal != Refusal::None ? RefusalName(refusal) : no_room;
    if (result == OperationResult::Ok) {
      Problem("write-not-refused", "a write of " + std::to_string(file_.size()) + " bytes at " +
                                       Hex(start_) + " on a chip of " + Hex(shape_.capacity) +
                                       " bytes reported Ok although " + why);
    } else if (!MayFail() && !RedSince(log_from)) {
      Problem("refused-without-red", "the write was refused (" + why + ") without a red line");
    }
    CheckChips("a write that must be refused (" + why + ")");
    return result;
  }
  const std::vector<int> sockets = Selected();
  // The models are programmed before the result is judged. Every where[i] has a value here,
  // because an empty one would have set no_room. On Ok the chips must match; on an allowed failure
  // Resync overwrites the prediction.
  for (std::size_t i = 0; i < sockets.size(); ++i) Program(*model(sockets[i]), *where[i], source);
  if (result == OperationResult::Ok) {
    CheckChips("a write reported Ok");
    return result;
  }
  bool chip_faults = false;
  // A failure is forgiven when a chip is write-protected or has stuck bits, but the chips are
  // still compared with the programmed models.
  for (const int s : sockets) chip_faults = chip_faults || ChipFaults(s);
  if (MayFail()) {
    Resync();
  } else {
    if (!chip_faults)
      Problem("write-failed",
              std::string("the write returned ") + ResultName(result) + " without a fault");
    CheckChips("a failed write");
  }
  return result;
}

// Predicts whether every selected chip holds the source. `where` keeps only the first reason
// found, because it is set only while `matches` is still true. A refusal makes the prediction a
// mismatch, with the refusal as its reason.
OperationResult Bench::Verify() {
  const Refusal refusal = Refused();
  const Bytes source = Source();
  bool matches = refusal == Refusal::None;
  std::string where = RefusalName(refusal);
  for (const int s : Selected()) {
    if (refusal != Refusal::None) break;
    const std::optional<Placement> placed = PlaceIn(s, source.size());
    if (!placed) {
      if (matches)
        where = "the data does not fit into the good blocks of CH" + std::to_string(s + 1);
      matches = false;
      continue;
    }
    if (const auto first = FirstMismatch(*model(s), *placed, source)) {
      if (matches) where = "CH" + std::to_string(s + 1) + " differs at " + Hex(*first);
      matches = false;
    }
  }
  const OperationResult result = RunVerify(ctx());
  JudgeStop(*this, "verify", result);
  if (result == OperationResult::Ok && !matches)
    Problem("verify-passed-on-difference", "the verify passed although " + where);
  if (result != OperationResult::Ok && matches && !MayFail())
    Problem("verify-failed-on-match",
            std::string("the verify of a chip holding the data returned ") + ResultName(result));
  CheckChips("a verify");
  return result;
}

// Expects the buffer to equal the read image of the first selected socket's model. On Ok the start
// address must be 0, and the buffer then counts as "buffer", no longer as the loaded file, for the
// record row.
OperationResult Bench::Read() {
  // In dual mode the buffer takes CH1's chip.
  const int s = Selected().front();
  const Bytes expected = ReadImage(*model(s), ctx().Window.IgnoreInvalidBlocks);
  const OperationResult result = RunRead(ctx());
  JudgeStop(*this, "read", result);
  const Ram_File_Info_Struct& ram = ctx().RamFile;
  const std::span<const std::uint8_t> buffer =
      std::span(ram.Data).first(std::min<std::size_t>(ram.DataLen, ram.Data.size()));
  if (result == OperationResult::Ok) {
    const std::string difference = Difference(expected, buffer);
    if (!difference.empty()) Problem("read-buffer-differs", "a read reported Ok: " + difference);
    if (ctx().CurrentPrj.RamStartAddr != 0)
      Problem("read-kept-start",
              "after a read the start address is still " + Hex(ctx().CurrentPrj.RamStartAddr));
    file_.assign(buffer.begin(), buffer.end());
    start_ = 0;
    holds_file_ = false;
  } else {
    if (!MayFail())
      Problem("read-failed",
              std::string("the read returned ") + ResultName(result) + " without a fault");
    // What a broken-off read leaves is not the rules' business: the model
    // takes the buffer as it is.
    file_.assign(buffer.begin(), buffer.end());
    start_ = ctx().CurrentPrj.RamStartAddr;
    // The buffer still counts as the file only if it did before and the program says it still
    // holds the file.
    holds_file_ = holds_file_ && ram.HoldsFile;
  }
  CheckChips("a read");
  return result;
}

// Predicts an auto run in the order the program takes: a refused buffer means no run; a failed ID
// check, or a write without room, means a run with every chip bad. Otherwise the erase and write
// are applied to the models, so the prediction also becomes the models' new state. Without a
// verify step, every chip that gets this far counts as good.
Bench::ModelRun Bench::ModelAuto(const AutoSteps& steps, const std::vector<int>& sockets) {
  ModelRun run;
  // Writing or comparing a buffer that cannot go to the chip is refused
  // before anything is sent: no run at all.
  if ((steps.write || steps.verify) && Refused() != Refusal::None) return run;
  run.ran = true;
  run.pass.assign(sockets.size(), false);
  // A wrong chip stops the run before anything is erased.
  if (steps.id_check && !IdPasses(AnsweredId(), shape_.id, shape_.type == ChipTypeId::Eeprom24))
    return run;
  const Bytes source = Source();
  std::vector<std::optional<Placement>> where;
  bool fits = true;
  for (const int s : sockets) {
    where.push_back(PlaceIn(s, source.size()));
    fits = fits && where.back().has_value();
  }
  // The write's room in good blocks is known from the bad-block scan that
  // opens the run, before the erase.
  if (steps.write && !fits) return run;
  run.pass.assign(sockets.size(), true);
  if (steps.erase) {
    for (const int s : sockets) integrity::Erase(*model(s));
  }
  if (steps.write) {
    for (std::size_t i = 0; i < sockets.size(); ++i) Program(*model(sockets[i]), *where[i], source);
  }
  if (steps.verify) {
    for (std::size_t i = 0; i < sockets.size(); ++i)
      run.pass[i] = where[i].has_value() && Matches(*model(sockets[i]), *where[i], source);
  }
  return run;
}

// Requires exactly one new row. Its seventh field must be the byte sum of the expected buffer in
// eight upper-case hex digits, and its sixth field must name the data: the last loaded file's path
// when the buffer holds it, otherwise "buffer". A non-zero start address is appended, so a read
// buffer at 0x1000 gives "buffer@0x00001000".
void Bench::CheckRecordRow(std::size_t rows_before) {
  if (RecordRows() != rows_before + 1) {
    Problem("record-rows", "the record has " + std::to_string(RecordRows()) +
                               " rows after a run, " + std::to_string(rows_before) + " before it");
    return;
  }
  const std::vector<std::string> row = LastRecordRow(record_);
  char sum[12];
  std::snprintf(sum, sizeof sum, "%08X", ByteSum(file_));
  if (row.size() < 7 || row[6] != sum)
    Problem("record-byte-sum", "the record row's byte sum is " +
                                   (row.size() < 7 ? "missing" : row[6]) +
                                   ", the buffer's data sums to " + sum);
  // README: the data's name, then "@0x" and its chip address when not 0.
  std::string data_file = holds_file_ ? last_loaded_.string() : std::string("buffer");
  if (start_ != 0) {
    char at[16];
    std::snprintf(at, sizeof at, "@0x%08X", start_);
    data_file += at;
  }
  if (row.size() < 6 || row[5] != data_file)
    Problem("record-data-file", "the record row names " +
                                    (row.size() < 6 ? std::string("nothing") : row[5]) +
                                    " as its data, not " + data_file);
}

// Sets the program's step flags and predicts the run through ModelAuto before running the real
// sequence, then compares the good and bad counts, the chips and the record. ModelAuto changes the
// models before the real run, so CheckChips later compares the chips with the predicted result.
AutoOutcome Bench::Auto(const AutoSteps& steps) {
  Prj_Info_Struct& chip = ctx().CurrentPrj;
  chip.OprIdCheck = steps.id_check;
  chip.OprErase = steps.erase;
  chip.OprWrite = steps.write;
  chip.OprVerify = steps.verify;
  const std::vector<int> sockets = Selected();
  bool chip_faults = false;
  for (const int s : sockets) chip_faults = chip_faults || ChipFaults(s);
  const std::size_t rows_before = RecordRows();
  const ModelRun expected = ModelAuto(steps, sockets);
  const int expected_good =
      static_cast<int>(std::count(expected.pass.begin(), expected.pass.end(), true));
  const int chips = expected.ran ? static_cast<int>(sockets.size()) : 0;
  const Bytes source = Source();

  const AutoOutcome outcome = RunAutoSequence(ctx());
  const std::string counts =
      "good " + std::to_string(outcome.good) + ", bad " + std::to_string(outcome.bad) +
      "; the model: " +
      (expected.ran ? "good " + std::to_string(expected_good) + " of " + std::to_string(chips)
                    : std::string("refused, ") + RefusalName(Refused())) +
      " (steps " + steps.Text() + ")";
  // A refused sequence must not run, count anything or add a record row, and the chips must stay
  // unchanged; ModelAuto returns before changing any model in this case.
  if (!expected.ran) {
    if (outcome.ran || outcome.good != 0 || outcome.bad != 0) Problem("auto-not-refused", counts);
    if (RecordRows() != rows_before)
      Problem("record-rows", "a refused auto sequence appended a record row");
    CheckChips("an auto sequence that must be refused (" + steps.Text() + ")");
    return outcome;
  }
  if (!outcome.ran && !MayFail())
    Problem("auto-did-not-run", "the auto sequence stopped before its steps; " + counts);
  // Exact counts are required only when no fault may fail the run and there is either no chip
  // fault or a verify step. Otherwise only too many good chips is reported, and only when a verify
  // or ID check could have rejected them.
  if (!MayFail() && (!chip_faults || steps.verify)) {
    if (outcome.good != expected_good || outcome.bad != chips - expected_good)
      Problem("auto-count", counts);
  } else if (outcome.good > expected_good && (steps.verify || steps.id_check)) {
    Problem("auto-count", "more good chips than the model allows: " + counts);
  }
  // Under transport faults, the good count is bounded by the chips that really hold the data. The
  // check uses a copy of each model with the chip's snapshot as its contents, so bad blocks and
  // stuck bits still apply. Without a verify step the bound is the number of chips.
  if (MayFail()) {
    // A chip counted good by a verify must hold the data; without a verify
    // step "good" only says the write went through.
    int holding = steps.verify ? 0 : chips;
    for (const int s : steps.verify ? sockets : std::vector<int>{}) {
      ChipModel now = *model(s);
      now.contents = sim_->programmer().socket(s).memory().Snapshot();
      const std::optional<Placement> placed = PlaceIn(s, source.size());
      if (placed && Matches(now, *placed, source)) ++holding;
    }
    if (outcome.good > holding)
      Problem("auto-good-without-data",
              counts + "; chips holding the data: " + std::to_string(holding));
    Resync();
  } else {
    CheckChips("an auto sequence (" + steps.Text() + ")");
  }
  // The record row is checked only when the sequence ran.
  if (outcome.ran) CheckRecordRow(rows_before);
  return outcome;
}

// Predicts each present socket on its own, whatever the dual setting, and counts only sockets
// whose run would happen. It then starts mass production and drives it on virtual time: a socket
// poll every 2 s, a step every 100 ms while the mass timer is enabled. The loop ends when the run
// stops, the link closes, or 400 s of virtual time pass. The result is the change in the device's
// success and failure counters.
int Bench::Mass(const AutoSteps& steps) {
  Prj_Info_Struct& chip = ctx().CurrentPrj;
  chip.OprIdCheck = steps.id_check;
  chip.OprErase = steps.erase;
  chip.OprWrite = steps.write;
  chip.OprVerify = steps.verify;
  int expected_good = 0;
  int expected_bad = 0;
  bool chip_faults = false;
  for (int s = 0; s < 2; ++s) {
    if (!models_[s]) continue;
    chip_faults = chip_faults || ChipFaults(s);
    const ModelRun run = ModelAuto(steps, {s});
    if (!run.ran) continue;  // not programmed, not counted
    (run.pass.front() ? expected_good : expected_bad) += 1;
  }
  const int good_before = ctx().DeviceInfo.SucCount;
  const int bad_before = ctx().DeviceInfo.FalCount;
  ToggleMassProduction(ctx());
  // The two timers, on virtual time.
  testing::SimContext& s = *sim_;
  std::uint64_t next_check = s.clock.NowMicroseconds();
  // 400,000,000 microseconds is 400 seconds of virtual time.
  const std::uint64_t give_up = s.clock.NowMicroseconds() + 400'000'000u;
  while (ctx().Window.MassRunning && s.clock.NowMicroseconds() < give_up) {
    if (s.clock.NowMicroseconds() >= next_check) {
      MarkSocketPollDue(ctx());
      next_check += 2'000'000;
    }
    s.clock.SleepFor(100'000);
    if (ctx().Window.TimMassEnabled) MassProductionStep(ctx());
    if (!ctx().link.LinkOpen()) break;
  }
  // Stops mass production if the loop ended on the time limit or a closed link.
  if (ctx().Window.MassRunning) ToggleMassProduction(ctx());
  const int good = ctx().DeviceInfo.SucCount - good_before;
  const int bad = ctx().DeviceInfo.FalCount - bad_before;
  const std::string counts = "mass production counted " + std::to_string(good) + " good, " +
                             std::to_string(bad) +
                             " bad; the model: " + std::to_string(expected_good) + " good, " +
                             std::to_string(expected_bad) + " bad (steps " + steps.Text() + ")";
  // Same rule as Auto, except that the upper bound on good chips applies only with a verify step.
  if (!MayFail() && (!chip_faults || steps.verify) &&
      (good != expected_good || bad != expected_bad))
    Problem("mass-count", counts);
  else if (good > expected_good && steps.verify)
    Problem("mass-count", "more good chips than the model allows: " + counts);
  if (MayFail()) {
    Resync();
  } else {
    CheckChips("mass production (" + steps.Text() + ")");
  }
  return good;
}

}  // namespace tessary::integrity
