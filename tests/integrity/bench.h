// The integrity bench: a simulated programmer with its chips, a program
// context on virtual time, and a reference model of each chip beside it.
// Each step runs one real operation handler, predicts its outcome from the
// model and writes down every way the program and the model disagree.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/operation_handlers.h"
#include "integrity/reference_model.h"
#include "sim/simulator_config.h"
#include "support/sim_context.h"

namespace tessary::integrity {

// A chip as the program is told about it and the simulator builds it.
struct ChipShape {
  std::string label;  // catalogue name, or a description of a made-up chip
  ChipTypeId type = ChipTypeId::Flash25;
  std::uint32_t id = 0;
  std::uint32_t capacity = 0;
  std::uint32_t page = 0;
  std::uint32_t block = 0;  // the catalogue's block size (NAND: the erase block)
  Cells cells = Cells::Flash;
};

// The shape of a catalogue row of the built login.dat.
[[nodiscard]] ChipShape CatalogueShape(const std::string& name);

// What sits in one socket when the bench starts.
struct SocketSetup {
  std::uint32_t id = 0;        // 0: the shape's
  std::uint32_t capacity = 0;  // 0: the shape's
  std::set<std::uint32_t> bad_blocks;
  Bytes contents;  // empty: erased
  std::map<std::uint32_t, StuckBit> stuck;
  bool write_protected = false;
};

// The transport faults; the chip faults are in SocketSetup.
struct TransportFaults {
  std::set<std::uint8_t> late_reply_opcodes;
  std::set<std::uint8_t> silent_opcodes;
  std::uint32_t unplug_after_transfers = 0;
  [[nodiscard]] bool any() const {
    return !late_reply_opcodes.empty() || !silent_opcodes.empty() || unplug_after_transfers > 0;
  }
};

// The auto sequence's steps.
struct AutoSteps {
  bool id_check = false, erase = false, write = false, verify = false;
  [[nodiscard]] std::string Text() const;
};

class Bench {
 public:
  Bench(const ChipShape& shape, std::array<std::optional<SocketSetup>, 2> sockets,
        const TransportFaults& faults = {}, const std::string& model = "Velor");
  ~Bench();
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  [[nodiscard]] AppContext& ctx() { return sim_->ctx; }
  [[nodiscard]] testing::SimContext& sim() { return *sim_; }
  [[nodiscard]] std::optional<ChipModel>& model(int socket) {
    return models_.at(static_cast<std::size_t>(socket));
  }
  [[nodiscard]] const std::vector<std::string>& problems() const { return problems_; }
  void Problem(const std::string& tag, const std::string& detail);
  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
  [[nodiscard]] const std::filesystem::path& record() const { return record_; }

  // Single (one socket, CH1 first) or dual mode.
  void SetDual(bool dual);
  // The sockets an operation addresses in the current mode.
  [[nodiscard]] std::vector<int> Selected() const;

  // Loads `file` through File > Open (start 0) or, with a start address,
  // through the file import dialog, and checks what the program's buffer
  // and start address became. The model's buffer follows the rules: the
  // file cut to the room above its start, or nothing changed when the
  // start address lies beyond the chip.
  void Load(const Bytes& file, std::optional<std::uint32_t> import_start);
  // The data the buffer holds (its DataLen bytes) and the chip address of
  // its first byte, as the model has them.
  [[nodiscard]] const Bytes& file() const { return file_; }
  [[nodiscard]] std::uint32_t start() const { return start_; }
  // The program's buffer has become something else (a chip change, an
  // edit): the data a write sends is now this.
  void BufferBecame(const Bytes& data) {
    file_ = data;
    holds_file_ = false;
  }
  // What choosing a chip does: a buffer of erased bytes, the whole chip,
  // from address 0.
  void ChipChosen();

  // Presses stop once, at the `pump`-th event pump from now on.
  void StopAtPump(long pump);
  [[nodiscard]] bool StopPressed() const { return stop_pressed_; }
  // The stop has been dealt with: the next operation must run normally.
  void ClearStop() {
    stop_at_pump_ = -1;
    stop_pressed_ = false;
  }
  [[nodiscard]] const std::filesystem::path& last_loaded() const { return last_loaded_; }
  // Faults after which an operation may fail, and its effect is unknown.
  void SetTransportFaultsActive(bool active) { transport_faults_ = active; }

  // The operations; each checks its result and what reached the chips.
  OperationResult Erase();
  OperationResult BlankCheck();
  OperationResult Write();
  OperationResult Verify();
  OperationResult Read();
  AutoOutcome Auto(const AutoSteps& steps);
  // Mass production with the sockets' chips in place from the start, until
  // it stops itself; returns the good count.
  int Mass(const AutoSteps& steps);

  // Compares every chip with its model.
  void CheckChips(const std::string& after);
  // After an operation whose effect is unknown: the model takes the chip's
  // cells as they are, so the steps after it are judged from there.
  void Resync();

 private:
  [[nodiscard]] Bytes ChipNow(int socket);
  [[nodiscard]] bool MayFail() const { return transport_faults_ || stop_pressed_; }
  [[nodiscard]] bool ChipFaults(int socket);
  [[nodiscard]] std::optional<Placement> PlaceIn(int socket, std::uint64_t length);
  // Why the buffer must not go to the chips at all; the same for every
  // socket, which hold chips of one geometry.
  [[nodiscard]] Refusal Refused() const;
  // The bytes a write sends from the buffer.
  [[nodiscard]] Bytes Source() const;
  // The ID the programmer answers: CH1's chip, or CH2's when CH1 is empty.
  [[nodiscard]] std::uint32_t AnsweredId();
  [[nodiscard]] std::size_t LogSize() { return ctx().log.Lines().size(); }
  [[nodiscard]] bool RedSince(std::size_t line);
  [[nodiscard]] std::size_t RecordRows() const;
  // The model's run of the auto steps on `sockets`: whether it runs at all,
  // and then true per passing chip.
  struct ModelRun {
    bool ran = false;
    std::vector<bool> pass;
  };
  ModelRun ModelAuto(const AutoSteps& steps, const std::vector<int>& sockets);
  // The record row an auto sequence that ran must have appended.
  void CheckRecordRow(std::size_t rows_before);

  ChipShape shape_;
  std::filesystem::path folder_;
  std::filesystem::path record_;
  std::unique_ptr<testing::SimContext> sim_;
  std::array<std::optional<ChipModel>, 2> models_;
  std::vector<std::string> problems_;
  Bytes file_;
  std::uint32_t start_ = 0;
  bool holds_file_ = false;  // the buffer holds the last file loaded, unchanged
  bool dual_ = false;
  bool transport_faults_ = false;
  long stop_at_pump_ = -1;
  bool stop_pressed_ = false;
  int loads_ = 0;
  std::filesystem::path last_loaded_;
};

// "first difference at 0x…: expected XX, got YY (N bytes differ)", or empty.
[[nodiscard]] std::string Difference(std::span<const std::uint8_t> expected,
                                     std::span<const std::uint8_t> actual);

}  // namespace tessary::integrity
