// Peak memory of tessary-cli --simulate writing, verifying and reading a
// 512 MiB chip (GD5F4GQ4UAYIG, the largest catalogue chip), each command a
// process of its own, as the operator runs them: its maximum resident set
// from wait4, over the image size. The goal is 1.2 x the image + 64 MiB
// (peak_limit); each command runs once, one at a time, as a 512 MiB process
// costs the shared machine a second of disk and a gigabyte of memory.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kImage = 512ull << 20;

struct Run {
  int exit_code = -1;
  double peak_ratio = 0;  // maximum resident set / image
  double seconds = 0;
};

// Runs tessary-cli from the folder bench_all runs from, in `work`.
Run RunCli(const fs::path& work, std::vector<std::string> arguments) {
  const fs::path cli = fs::read_symlink("/proc/self/exe").parent_path() / "tessary-cli";
  arguments.insert(arguments.begin(), cli.string());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const fs::path log = work / "cli.log";
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  const fs::path here = fs::current_path();
  fs::current_path(work);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  Run run;
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) == child && WIFEXITED(status)) {
      run.exit_code = WEXITSTATUS(status);
      run.peak_ratio = static_cast<double>(usage.ru_maxrss) * 1024 / kImage;
    }
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  fs::current_path(here);
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

void CliPeakMemory512MiB(benchmark::State& state) {
  const fs::path work =
      fs::temp_directory_path() / ("tessary-cli-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  {
    std::vector<std::uint8_t> piece(4u << 20);
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    std::FILE* file = std::fopen((work / "image.bin").c_str(), "wb");
    if (file == nullptr) std::abort();
    for (std::uint64_t at = 0; at < kImage; at += piece.size()) {
      for (std::size_t i = 0; i < piece.size(); ++i) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        piece[i] = static_cast<std::uint8_t>(x >> 56);
      }
      if (std::fwrite(piece.data(), 1, piece.size(), file) != piece.size()) std::abort();
    }
    std::fclose(file);
  }
  std::ofstream(work / "nand.ini") << "[Programmer]\nEraseBusyPolls=0\n"
                                      "[Socket1]\nChipId=C8F4C8\nCapacity=512M\nBlockSize=128K\n"
                                      "Persist=1\nImage=chip.img\n[Socket2]\nPresent=0\n";
  const std::string simulate = "--simulate=" + (work / "nand.ini").string();
  const std::string chip = "--chip=GD5F4GQ4UAYIG";
  Run write, verify, read;
  for (auto _ : state) {
    write = RunCli(work, {simulate, "write", chip, "--no-verify", "image.bin"});
    verify = RunCli(work, {simulate, "verify", chip, "image.bin"});
    read = RunCli(work, {simulate, "read", chip, "out.bin"});
  }
  if (write.exit_code != 0 || verify.exit_code != 0 || read.exit_code != 0) {
    state.SkipWithError(("a command failed; see " + (work / "cli.log").string()).c_str());
    return;
  }
  state.counters["write_peak_ratio"] = write.peak_ratio;
  state.counters["verify_peak_ratio"] = verify.peak_ratio;
  state.counters["read_peak_ratio"] = read.peak_ratio;
  state.counters["peak_limit"] = 1.2 + 64.0 / 512.0;
  state.counters["write_s"] = write.seconds;
  state.counters["verify_s"] = verify.seconds;
  state.counters["read_s"] = read.seconds;
  std::error_code ec;
  fs::remove_all(work, ec);
}
BENCHMARK(CliPeakMemory512MiB)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
