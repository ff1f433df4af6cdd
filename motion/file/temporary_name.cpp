#include "motion/file/temporary_name.h"

#include <random>
#include <string_view>

namespace motion {
namespace {

constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kPrefix = ".varkinet-";
constexpr std::string_view kSuffix = ".tmp";
constexpr size_t kRandomLength = 10;

}  // namespace

std::string HiddenTemporaryName() {
  std::random_device device;
  std::string suffix;
  for (size_t i = 0; i < kRandomLength; ++i) suffix += kAlphabet[device() % (sizeof kAlphabet - 1)];
  return std::string(kPrefix) + suffix + std::string(kSuffix);
}

bool IsHiddenTemporaryName(const std::string& name) {
  if (name.size() != kPrefix.size() + kRandomLength + kSuffix.size()) return false;
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
  const std::string_view random = std::string_view(name).substr(kPrefix.size(), kRandomLength);
  return random.find_first_not_of(std::string_view(kAlphabet, sizeof kAlphabet - 1)) == std::string_view::npos;
}

std::string HiddenTemporaryWildcard() { return std::string(kPrefix) + "*" + std::string(kSuffix); }

}  // namespace motion
