// One process at a time on a persistent chip image. A real programmer is
// used by one program at a time; two simulated ones on the same Persist=1
// image would both report success and the later save would undo the other's
// work. The simulated programmer therefore holds an exclusive lock on a lock
// file beside each persistent image (NAME.lock, beside the file a symbolic
// link leads to) from its start to its end, and a second process finds the
// programmer "in use". The lock file holds the holder's process ID and is
// removed by the holder at its end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tessary::sim {

class ImageLock {
 public:
  enum class Outcome : std::uint8_t {
    Held,        // this process holds the image
    InUse,       // another process holds it
    Unlockable,  // no lock file could be made (the folder is missing or
                 // read-only); the image's own save reports that folder
  };

  // Takes the lock at once or not at all: it never waits.
  explicit ImageLock(const std::filesystem::path& image);
  ~ImageLock();
  ImageLock(const ImageLock&) = delete;
  ImageLock& operator=(const ImageLock&) = delete;

  [[nodiscard]] Outcome outcome() const { return outcome_; }
  [[nodiscard]] const std::filesystem::path& lock_file() const { return lock_file_; }
  // For InUse: "chip image '/x/a.img' is in use by process 1234"; for
  // Unlockable what the system said. Empty when held.
  [[nodiscard]] const std::string& message() const { return message_; }

  // The lock file of an image: NAME.lock beside the file it leads to.
  [[nodiscard]] static std::filesystem::path LockFileOf(const std::filesystem::path& image);

 private:
  std::filesystem::path image_;
  std::filesystem::path lock_file_;
  int fd_ = -1;
  Outcome outcome_ = Outcome::Unlockable;
  std::string message_;
};

}  // namespace tessary::sim
