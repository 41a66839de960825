// flock() on a lock file beside the image: released by the system when the
// process ends in any way, so a crashed run never leaves the image held.
#include "sim/image_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tessary::sim {
namespace {

// A holder that ends between our open and our lock removes the file we
// opened; a few fresh tries settle it.
constexpr int kLockTries = 8;

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

}  // namespace

std::filesystem::path ImageLock::LockFileOf(const std::filesystem::path& image) {
  std::error_code status;
  std::filesystem::path target = std::filesystem::weakly_canonical(image, status);
  if (status) target = image;
  target += ".lock";
  return target;
}

ImageLock::ImageLock(const std::filesystem::path& image)
    : image_(image), lock_file_(LockFileOf(image)) {
  for (int attempt = 0; attempt < kLockTries; ++attempt) {
    const int fd = ::open(lock_file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
      message_ = "cannot make the lock file " + Quoted(lock_file_) + ": " +
                 std::generic_category().message(errno);
      return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      if (error == EWOULDBLOCK) {
        char holder[32] = {};
        const ssize_t got = ::pread(fd, holder, sizeof holder - 1, 0);
        std::string pid(holder, got > 0 ? static_cast<std::size_t>(got) : 0);
        while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
        outcome_ = Outcome::InUse;
        message_ = "chip image " + Quoted(image_) + " is in use by " +
                   (pid.empty() ? std::string("another process") : "process " + pid) +
                   " (lock file " + Quoted(lock_file_) + ")";
      } else {
        message_ =
            "cannot lock " + Quoted(lock_file_) + ": " + std::generic_category().message(error);
      }
      ::close(fd);
      return;
    }
    // Still the file at that name? A holder that just ended removed it.
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && ::stat(lock_file_.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      fd_ = fd;
      outcome_ = Outcome::Held;
      const std::string pid = std::to_string(::getpid()) + "\n";
      // Only a help for the message of a second process.
      if (::ftruncate(fd_, 0) == 0) (void)!::pwrite(fd_, pid.data(), pid.size(), 0);
      return;
    }
    ::close(fd);
  }
  message_ = "cannot lock " + Quoted(lock_file_) + ": it keeps being replaced";
}

ImageLock::~ImageLock() {
  if (fd_ < 0) return;
  // Removed while still held, so nobody can lock the old file after us.
  ::unlink(lock_file_.c_str());
  ::close(fd_);
}

}  // namespace tessary::sim
