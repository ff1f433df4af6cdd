#include "motion/file/posix/access_list.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace motion {
namespace {

constexpr char kAccessList[] = "system.posix_acl_access";
// No attribute value is longer (XATTR_SIZE_MAX).
constexpr size_t kLargestList = 65536;

// The attribute as Linux lays it out (linux/posix_acl_xattr.h), little-endian:
// a version word, then entries of a 16-bit tag, 16-bit rights and a 32-bit id.
constexpr uint32_t kListVersion = 2;
constexpr size_t kHeaderSize = 4;
constexpr size_t kEntrySize = 8;
enum Tag : uint16_t { kOwner = 0x01, kOwningGroup = 0x04, kMask = 0x10, kOthers = 0x20 };

// The file system keeps no list for the file, or none at all.
bool NoList(int error) { return error == ENODATA || error == EOPNOTSUPP; }

uint32_t Word(const unsigned char* bytes, size_t size) {
  uint32_t value = 0;
  for (size_t i = size; i > 0; --i) value = value << 8 | bytes[i - 1];
  return value;
}

// The mode bits that grant what `list` grants its owner, its owning group
// and others; a named user or group gets nothing, as no mode bit can give
// them rights without giving them to all of the group. False for a list in
// a layout this does not know.
[[nodiscard]] bool ModeOfList(const std::vector<unsigned char>& list, mode_t* mode) {
  if (list.size() < kHeaderSize || (list.size() - kHeaderSize) % kEntrySize != 0) return false;
  if (Word(list.data(), 4) != kListVersion) return false;
  mode_t owner = 0, group = 0, others = 0, mask = 07;
  for (size_t at = kHeaderSize; at < list.size(); at += kEntrySize) {
    const auto rights = static_cast<mode_t>(Word(&list[at + 2], 2) & 07);
    switch (Word(&list[at], 2)) {
      case kOwner:
        owner = rights;
        break;
      case kOwningGroup:
        group = rights;
        break;
      case kMask:
        mask = rights;
        break;
      case kOthers:
        others = rights;
        break;
      default:
        break;
    }
  }
  *mode = owner << 6 | (group & mask) << 3 | others;
  return true;
}

// Clears every bit of `fd`'s mode that `allowed` lacks.
[[nodiscard]] std::error_code NarrowMode(int fd, mode_t allowed) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || ::fchmod(fd, st.st_mode & 0777 & allowed) != 0) return {errno, std::system_category()};
  return {};
}

}  // namespace

std::error_code CopyAccessList(int model, int target) {
  std::vector<unsigned char> list(kLargestList);
  const ssize_t size = ::fgetxattr(model, kAccessList, list.data(), list.size());
  if (size < 0) {
    if (!NoList(errno)) return NarrowMode(target, 0700);
    // A list the folder handed down could name someone the model's mode
    // keeps out; without it the mode, no wider than the model's, decides.
    if (::fremovexattr(target, kAccessList) == 0 || NoList(errno)) return {};
    return NarrowMode(target, 0700);
  }
  list.resize(static_cast<size_t>(size));
  if (::fsetxattr(target, kAccessList, list.data(), list.size(), 0) == 0) return {};
  mode_t granted = 0700;
  if (!ModeOfList(list, &granted)) granted = 0700;
  return NarrowMode(target, granted);
}

}  // namespace motion
