/*
 * Makes and recognises hidden names from one set of constants: a prefix, a random middle, and a
 * suffix that tells file from folder. Changing a constant changes both sides at once, so leftovers
 * named the old way are no longer recognised.
 */
#include "motion/file/temporary_name.h"

#include <random>
#include <string_view>

namespace motion {
namespace {

constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kPrefix = ".varkinet-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::string_view kFolderSuffix = ".dir";
constexpr size_t kRandomLength = 10;

std::string RandomName(std::string_view suffix) {
  std::random_device device;
  std::string random;
  // The array's size counts its closing NUL; less one, the remainder is 0 to 35, always a real
  // character.
  for (size_t i = 0; i < kRandomLength; ++i) random += kAlphabet[device() % (sizeof kAlphabet - 1)];
  return std::string(kPrefix) + random + std::string(suffix);
}

bool IsRandomName(const std::string& name, std::string_view suffix) {
  // For a file this is 10 + 10 + 4 = 24. The exact length keeps prefix and suffix from overlapping
  // and leaves just the random part between them.
  if (name.size() != kPrefix.size() + kRandomLength + suffix.size()) return false;
  if (!name.starts_with(kPrefix) || !name.ends_with(suffix)) return false;
  const std::string_view random = std::string_view(name).substr(kPrefix.size(), kRandomLength);
  return random.find_first_not_of(std::string_view(kAlphabet, sizeof kAlphabet - 1)) == std::string_view::npos;
}

}  // namespace

std::string HiddenTemporaryName() { return RandomName(kSuffix); }
bool IsHiddenTemporaryName(const std::string& name) { return IsRandomName(name, kSuffix); }
std::string HiddenTemporaryWildcard() { return std::string(kPrefix) + "*" + std::string(kSuffix); }

std::string HiddenFolderName() { return RandomName(kFolderSuffix); }
bool IsHiddenFolderName(const std::string& name) { return IsRandomName(name, kFolderSuffix); }
std::string HiddenFolderWildcard() { return std::string(kPrefix) + "*" + std::string(kFolderSuffix); }

}  // namespace motion
