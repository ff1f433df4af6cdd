#include "motion/file/posix/inherited_descriptor.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "motion/file/file_system.h"

namespace motion {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own bound on a lookup
// A path the resolution grows to beyond this is given up on, as the kernel would.
constexpr size_t kMaxResolvedLength = PATH_MAX;

// The number `text` is, written as /proc writes descriptor numbers (no sign,
// no leading zero), or -1.
int DescriptorNumber(const std::string& text) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return -1;
  int value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : -1;
}

bool IsThisProcess(const std::string& name) {
  return name == "self" || name == "thread-self" || name == std::to_string(::getpid());
}

// The descriptor the absolute path of `parts` names by its very form, or -1.
int DescriptorByForm(const std::vector<std::string>& parts) {
  const size_t n = parts.size();
  if (n == 2 && parts[0] == "dev") {
    if (parts[1] == "stdin") return 0;
    if (parts[1] == "stdout") return 1;
    if (parts[1] == "stderr") return 2;
    return -1;
  }
  if (n < 3 || parts[n - 2] != "fd") return -1;
  if (n == 3 && parts[0] == "dev") return DescriptorNumber(parts[2]);
  if (parts[0] != "proc" || !IsThisProcess(parts[1])) return -1;
  if (n == 4 || (n == 6 && parts[2] == "task")) return DescriptorNumber(parts[n - 1]);
  return -1;
}

// Splits `path` at its slashes, dropping empty parts and ".", and puts the
// parts in front of `pending`, which holds the parts still to walk in
// reverse order.
void PushParts(const std::string& path, std::vector<std::string>& pending) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(start, slash - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = slash + 1;
  }
  pending.insert(pending.end(), parts.rbegin(), parts.rend());
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string path;
  for (const std::string& part : parts) path += "/" + part;
  return path.empty() ? "/" : path;
}

// The parts walked so far, each a folder or file that is not a link, and
// the length of the path they make.
class ResolvedParts {
 public:
  // Adds `part` at the end. Returns false where the path grows past
  // kMaxResolvedLength.
  bool Push(std::string part) {
    length_ += part.size() + 1;
    parts_.push_back(std::move(part));
    return length_ <= kMaxResolvedLength;
  }
  // Drops the last part, where there is one: ".." at the root stays there.
  void PopLast() {
    if (parts_.empty()) return;
    length_ -= parts_.back().size() + 1;
    parts_.pop_back();
  }
  void Clear() {
    parts_.clear();
    length_ = 0;
  }
  const std::vector<std::string>& parts() const { return parts_; }

 private:
  std::vector<std::string> parts_;
  size_t length_ = 0;
};

// What the link at `path` points to, or nothing where it cannot be read or
// is empty or longer than a path may be.
std::optional<std::string> LinkTarget(const std::string& path) {
  char target[PATH_MAX];
  const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof target) return std::nullopt;
  return std::string(target, static_cast<size_t>(length));
}

}  // namespace

int DescriptorNamedBy(const std::string& path) {
  if (path == kStandardStreamPath) return 1;
  if (path.empty()) return -1;
  std::vector<std::string> pending;
  PushParts(path, pending);
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return -1;
    PushParts(cwd, pending);
  }
  ResolvedParts resolved;
  int links = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.back());
    pending.pop_back();
    if (part == "..") {
      resolved.PopLast();
      continue;
    }
    if (!resolved.Push(std::move(part))) return -1;
    // Judged before it is looked up: /proc/self/fd/N is itself a link, to
    // the file the descriptor is open on, whose name says nothing of it.
    if (pending.empty()) {
      if (const int fd = DescriptorByForm(resolved.parts()); fd >= 0) return fd;
    }
    const std::string current = Joined(resolved.parts());
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) return -1;
    if (!S_ISLNK(st.st_mode)) continue;
    if (++links > kMaxLinks) return -1;
    const std::optional<std::string> target = LinkTarget(current);
    if (!target) return -1;
    resolved.PopLast();
    if (target->front() == '/') resolved.Clear();
    PushParts(*target, pending);
  }
  return -1;
}

}  // namespace motion
