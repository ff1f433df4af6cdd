/*
 * Makes the hidden names for unfinished or moved-aside files and folders, and tells by form alone
 * whether a given name could be one of them. Makers and recognisers share the same marks, alphabet
 * and random length, so changing one of these constants can leave names already on disk
 * unrecognised. The stale sweep chooses what to remove by these answers, so a looser test here
 * lets it remove more.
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
// A folder beside `DIR`: ".DIR.varkinet-new-XXXXXXXXXX" while a new one is
// written, ".DIR.varkinet-old-XXXXXXXXXX" for the old one moved aside.
constexpr std::string_view kNewFolderMark = ".varkinet-new-";
constexpr std::string_view kOldFolderMark = ".varkinet-old-";

std::string RandomPart() {
  std::random_device device;
  std::string random;
  // The array's size counts its closing NUL; less one, the remainder runs from 0 to 35 and picks a
  // letter or digit.
  for (size_t i = 0; i < kRandomLength; ++i) random += kAlphabet[device() % (sizeof kAlphabet - 1)];
  return random;
}

bool IsRandomPart(std::string_view random) {
  return random.size() == kRandomLength &&
         random.find_first_not_of(std::string_view(kAlphabet, sizeof kAlphabet - 1)) == std::string_view::npos;
}

// Whether `name` is "." + some base + `mark` + a random part; the base in `*base`.
bool IsBesideName(const std::string& name, std::string_view mark, std::string* base) {
  // At least 26 characters with a 14-character mark: the dot, one of base, the mark and 10 random.
  // This also keeps the subtraction below from wrapping around.
  if (name.size() < 2 + mark.size() + kRandomLength || name[0] != '.') return false;
  // Measured from the end, so a base that itself contains the mark is still split at the last one.
  const size_t markAt = name.size() - kRandomLength - mark.size();
  if (std::string_view(name).substr(markAt, mark.size()) != mark) return false;
  if (!IsRandomPart(std::string_view(name).substr(markAt + mark.size()))) return false;
  // Written only once every part has matched; a refused name leaves the caller's string untouched.
  if (base) *base = name.substr(1, markAt - 1);
  return markAt > 1;
}

std::string RandomName(std::string_view suffix) { return std::string(kPrefix) + RandomPart() + std::string(suffix); }

bool IsRandomName(const std::string& name, std::string_view suffix) {
  // The exact length, 10 + 10 + 4 = 24, keeps prefix and suffix from overlapping.
  if (name.size() != kPrefix.size() + kRandomLength + suffix.size()) return false;
  if (!name.starts_with(kPrefix) || !name.ends_with(suffix)) return false;
  return IsRandomPart(std::string_view(name).substr(kPrefix.size(), kRandomLength));
}

}  // namespace

std::string HiddenTemporaryName() { return RandomName(kSuffix); }
bool IsHiddenTemporaryName(const std::string& name) { return IsRandomName(name, kSuffix); }
std::string HiddenTemporaryWildcard() { return std::string(kPrefix) + "*" + std::string(kSuffix); }

std::string HiddenFolderName() { return RandomName(kFolderSuffix); }
bool IsHiddenFolderName(const std::string& name) {
  return IsRandomName(name, kFolderSuffix) || IsBesideName(name, kNewFolderMark, nullptr) ||
         IsBesideName(name, kOldFolderMark, nullptr);
}
bool IsSweptFolderName(const std::string& name) { return IsHiddenFolderName(name) && !IsMovedAsideName(name, nullptr); }
// The first star may stand for nothing, as in ".varkinet-", or for a base and its dot, as in
// ".walk.varkinet-new-".
std::string HiddenFolderWildcard() { return ".*varkinet-*"; }

std::string HiddenNewFolderName(const std::string& base) {
  return "." + base + std::string(kNewFolderMark) + RandomPart();
}
std::string HiddenOldFolderName(const std::string& base) {
  return "." + base + std::string(kOldFolderMark) + RandomPart();
}
bool IsMovedAsideName(const std::string& name, std::string* base) { return IsBesideName(name, kOldFolderMark, base); }

bool IsModFileName(const std::string& name) {
  if (name == "mod.json") return true;
  // A position of at least six digits, then "-" and the motion's name kept
  // to [A-Za-z0-9._-], then ".bin" (".base.bin" is one such name too).
  constexpr std::string_view kBin = ".bin";
  if (!name.ends_with(kBin)) return false;
  const std::string_view stem = std::string_view(name).substr(0, name.size() - kBin.size());
  size_t digits = 0;
  while (digits < stem.size() && stem[digits] >= '0' && stem[digits] <= '9') ++digits;
  if (digits < 6) return false;
  if (digits == stem.size()) return true;
  // "000012-Walk.bin" passes, "000012-.bin" does not.
  if (stem[digits] != '-' || digits + 1 == stem.size()) return false;
  for (const char c : stem.substr(digits + 1))
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
          c == '.'))
      return false;
  return true;
}

}  // namespace motion
