// A 512 MiB chip image (the largest catalogue chip) loaded, summed and
// searched, each side by side with a plain C baseline in the same run:
// load_ratio is our load time over a C read with a summing loop, sum_ratio
// and find_ratio our throughput over a compiler-vectorised sum and memmem.
// Peak memory is the process's high-water mark, reset before the load.
// Every case runs once or twice: the machine these run on is shared.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <string.h>  // memmem
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/buffer_handlers.h"
#include "base/clock.h"
#include "buffer/buffer_tools.h"
#include "buffer/data_buffer.h"
#include "buffer/hex_view.h"
#include "sim/simulated_link.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using Seconds = std::chrono::duration<double>;

constexpr std::uint32_t kImage = 512u << 20;
constexpr std::size_t kPiece = 256 * 1024;

// The same summing loop as the description's, vectorised by the compiler:
// what a sum at memory speed looks like.
__attribute__((optimize("O3", "tree-vectorize"))) std::uint32_t VectorisedSum(
    const std::uint8_t* bytes, std::size_t count) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += bytes[i];
  return sum;
}

// Pseudo-random bytes, eight at a time (xorshift64).
void FillRandom(std::uint8_t* bytes, std::size_t count, std::uint64_t& state) {
  for (std::size_t i = 0; i < count; i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::memcpy(bytes + i, &state, std::min<std::size_t>(8, count - i));
  }
}

template <typename F>
double Timed(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return Seconds(std::chrono::steady_clock::now() - start).count();
}

// The resident-set high-water mark is reset to what is resident now.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::uint64_t StatusKib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::strtoull(line.c_str() + key.size(), nullptr, 10);
  }
  return 0;
}

// A file of kImage random bytes in a folder of its own, removed at the end.
struct ImageFile {
  fs::path folder;
  fs::path path;
  ImageFile() {
    folder = fs::temp_directory_path() / ("tessary-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    path = folder / "image.bin";
    std::vector<std::uint8_t> piece(4u << 20);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    for (std::uint32_t at = 0; at < kImage; at += piece.size()) {
      FillRandom(piece.data(), piece.size(), state);
      if (std::fwrite(piece.data(), 1, piece.size(), file) != piece.size()) std::abort();
    }
    std::fclose(file);
  }
  ~ImageFile() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

// The C baseline: one buffer, read in pieces, each summed as it comes.
std::uint32_t ReadAndSum(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) std::abort();
  auto* buffer = static_cast<std::uint8_t*>(std::malloc(kImage));
  std::uint32_t sum = 0;
  for (std::size_t at = 0; at < kImage;) {
    const ssize_t got = ::read(fd, buffer + at, std::min(kPiece, kImage - at));
    if (got <= 0) std::abort();
    sum += VectorisedSum(buffer + at, static_cast<std::size_t>(got));
    at += static_cast<std::size_t>(got);
  }
  ::close(fd);
  benchmark::DoNotOptimize(buffer);
  std::free(buffer);
  return sum;
}

// File > Open of the image over a 512 MiB chip just selected: the chip
// change's erased block, then the load with its sum.
void Load512MiB(benchmark::State& state) {
  const ImageFile image;
  double baseline = 1e9, ours = 1e9, peak_ratio = 0;
  std::uint32_t baseline_sum = 0, our_sum = 0;
  for (auto _ : state) {
    for (int round = 0; round < 2; ++round) {
      baseline = std::min(baseline, Timed([&] { baseline_sum = ReadAndSum(image.path); }));
      VirtualClock clock;
      SilentPanel panel;
      sim::SimulatedLink usb(sim::DefaultSimulatorConfig(), clock);
      auto ctx = std::make_unique<AppContext>(clock, panel, usb);
      ctx->CurrentPrj.ChipSize = kImage;
      const std::uint64_t resident_before = StatusKib("VmRSS");
      ResetPeakMemory();
      ours = std::min(ours, Timed([&] {
                        if (ResetBufferAndView(ctx->Hex, kImage).status != BufferStatus::Ok ||
                            !LoadDataFile(*ctx, image.path)) {
                          std::abort();
                        }
                      }));
      our_sum = ctx->RamFile.CheckSum;
      peak_ratio = static_cast<double>(StatusKib("VmHWM") - resident_before) * 1024 / kImage;
    }
  }
  if (our_sum != baseline_sum) state.SkipWithError("the sums differ");
  state.counters["c_read_sum_s"] = baseline;
  state.counters["load_s"] = ours;
  state.counters["load_ratio"] = ours / baseline;
  state.counters["peak_ratio"] = peak_ratio;
}
BENCHMARK(Load512MiB)->Unit(benchmark::kMillisecond)->Iterations(1);

// 512 MiB of random bytes, for the sum and the find.
std::vector<std::uint8_t> RandomImage() {
  std::vector<std::uint8_t> bytes(kImage);
  std::uint64_t state = 0x2545F4914F6CDD1Dull;
  FillRandom(bytes.data(), bytes.size(), state);
  return bytes;
}

void ByteSum512MiB(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = RandomImage();
  double baseline = 1e9, ours = 1e9;
  std::uint32_t baseline_sum = 0, our_sum = 0;
  for (auto _ : state) {
    for (int round = 0; round < 3; ++round) {
      baseline = std::min(baseline,
                          Timed([&] { baseline_sum = VectorisedSum(bytes.data(), bytes.size()); }));
      ours = std::min(ours, Timed([&] { our_sum = ByteSum(0, bytes); }));
    }
  }
  if (our_sum != baseline_sum) state.SkipWithError("the sums differ");
  state.counters["vectorised_GBps"] = kImage / baseline / 1e9;
  state.counters["sum_GBps"] = kImage / ours / 1e9;
  state.counters["sum_ratio"] = baseline / ours;
}
BENCHMARK(ByteSum512MiB)->Unit(benchmark::kMillisecond)->Iterations(1);

// An eight-byte pattern that occurs only at the very end: the whole buffer
// is searched, as a search for something absent would be.
void FindInBuffer512MiB(benchmark::State& state) {
  Ram_File_Info_Struct ram;
  ram.Data = RandomImage();
  ram.DataLen = kImage;
  const std::uint8_t pattern[8] = {0x54, 0x45, 0x53, 0x53, 0x41, 0x52, 0x59, 0x21};
  std::copy(std::begin(pattern), std::end(pattern), ram.Data.end() - 8);
  std::copy(std::begin(pattern), std::end(pattern), ram.FindPattern.begin());
  ram.FindLen = 8;
  double baseline = 1e9, ours = 1e9;
  const void* baseline_found = nullptr;
  std::int32_t our_found = -1;
  for (auto _ : state) {
    for (int round = 0; round < 3; ++round) {
      baseline = std::min(baseline, Timed([&] {
                            baseline_found = ::memmem(ram.Data.data(), ram.Data.size(), pattern, 8);
                          }));
      ours = std::min(ours, Timed([&] { our_found = FindNext(ram); }));
    }
  }
  const auto expected = static_cast<std::int32_t>(kImage - 8);
  if (our_found != expected || baseline_found != ram.Data.data() + expected) {
    state.SkipWithError("the pattern was not found where it is");
  }
  state.counters["memmem_GBps"] = kImage / baseline / 1e9;
  state.counters["find_GBps"] = kImage / ours / 1e9;
  state.counters["find_ratio"] = baseline / ours;
}
BENCHMARK(FindInBuffer512MiB)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tessary
