#include "tests/support/registry_file_aside.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool WriteProcFile(const char* path, const std::string& text) {
  int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written;
}

// A mount namespace of this process's own: root may take one directly; another user takes a
// user namespace with it, in which it keeps its own user and group ids.
bool EnterMountNamespace(std::string& reason) {
  if (unshare(CLONE_NEWNS) == 0) return true;
  uid_t uid = geteuid();
  gid_t gid = getegid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
    reason = std::string("no mount namespace of its own (") + std::strerror(errno) + ")";
    return false;
  }
  std::string uidMap = std::to_string(uid) + " " + std::to_string(uid) + " 1";
  std::string gidMap = std::to_string(gid) + " " + std::to_string(gid) + " 1";
  if (!WriteProcFile("/proc/self/setgroups", "deny") ||
      !WriteProcFile("/proc/self/uid_map", uidMap) ||
      !WriteProcFile("/proc/self/gid_map", gidMap)) {
    reason = std::string("the user namespace's ids cannot be mapped (") + std::strerror(errno) +
             ")";
    return false;
  }
  return true;
}

}  // namespace

RegistryFileHidden::RegistryFileHidden()
    : folder_(std::filesystem::path(RegistryFileSetAside::kPath).parent_path().string()) {
  std::error_code error;
  std::string temporary = std::filesystem::temp_directory_path(error).string();
  if ((temporary + "/").starts_with(folder_ + "/")) {
    reason_ = "the registry file's folder " + folder_ + " holds the tests' temporary folders";
    return;
  }
  // Made as the tests that write the file make it, so that it can be covered.
  std::filesystem::create_directories(folder_, error);
  if (!EnterMountNamespace(reason_)) return;
  // Nothing mounted here may reach the other processes' view of the folders.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") != 0) {
    reason_ = "cannot cover " + folder_ + " (" + std::strerror(errno) + ")";
    return;
  }
  covered_ = true;
  hidden_ = !std::filesystem::exists(RegistryFileSetAside::kPath, error);
  if (!hidden_) reason_ = std::string(RegistryFileSetAside::kPath) + " is still seen";
}

RegistryFileHidden::~RegistryFileHidden() {
  if (covered_) umount2(folder_.c_str(), MNT_DETACH);
}
