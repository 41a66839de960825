// Real and virtual clocks.
#include "base/clock.h"

#include <sched.h>
#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace tessary {

std::uint64_t SystemClock::NowMicroseconds() const {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

namespace {

// How late a sleep wakes on a quiet machine once the timer slack is cut to a
// microsecond (about 20 us measured, against 70 us with the default slack):
// a wait sleeps until that much before its deadline.
constexpr std::uint64_t kWakeMarginUs = 100;
// The longest sleep, so the caller keeps pumping events.
constexpr std::uint64_t kMaxSliceUs = 5000;
// The last stretch of a wait is spun: a sleep or a yield there could hand
// the processor away for longer than the 20 us pauses between blocks.
constexpr std::uint64_t kSpinWindowUs = 30;

void CutTimerSlack() {
  // Once: the slack belongs to the calling thread, and every wait runs on
  // the one thread that handles the window. It only makes those sleeps
  // end closer to the time asked for.
  static const bool cut = [] {
    ::prctl(PR_SET_TIMERSLACK, 1000UL);  // in nanoseconds
    return true;
  }();
  static_cast<void>(cut);
}

}  // namespace

void SystemClock::IdleFor(std::uint64_t remaining_us) {
  // Sleep while the wake-up latency fits before the deadline, then yield
  // (which costs nothing when no other program wants the processor, and on
  // a busy machine lets one run while this wait has time to spare), and
  // spin only the last few microseconds.
  if (remaining_us > 2 * kWakeMarginUs) {
    CutTimerSlack();
    const std::uint64_t slice = std::min(remaining_us - kWakeMarginUs, kMaxSliceUs);
    std::this_thread::sleep_for(std::chrono::microseconds(slice));
  } else if (remaining_us > kSpinWindowUs) {
    ::sched_yield();
  }
}

void SystemClock::SleepFor(std::uint64_t us) {
  std::this_thread::sleep_for(std::chrono::microseconds(us));
}

std::tm SystemClock::LocalTime() const {
  const std::time_t now = std::time(nullptr);
  std::tm result{};
  localtime_r(&now, &result);
  return result;
}

std::tm VirtualClock::LocalTime() const {
  const std::uint64_t seconds = day_offset_s_ + (now_us_ - day_origin_us_) / 1'000'000;
  std::tm result{};
  result.tm_hour = static_cast<int>((seconds / 3600) % 24);
  result.tm_min = static_cast<int>((seconds / 60) % 60);
  result.tm_sec = static_cast<int>(seconds % 60);
  return result;
}

}  // namespace tessary
