/*
 * Turns a composition's parts into JSON in their order: a part that holds bytes is cut to its
 * slice and written as base64 text, any other stays a reference by blob, offset and length.
 */
#include "web/composition_json.h"

#include <string_view>

namespace web {
namespace {

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t left = bytes.size() - i;
    // The cast to unsigned char keeps a byte above 0x7F from sign-extending over the group's other
    // bits.
    uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
    if (left > 1) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (left > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
    text += kDigits[(group >> 18) & 63];
    text += kDigits[(group >> 12) & 63];
    // Missing bytes count as zero bits and their digits become '=': the single byte 0x4D gives
    // "TQ==".
    text += left > 1 ? kDigits[(group >> 6) & 63] : '=';
    text += left > 2 ? kDigits[group & 63] : '=';
  }
  return text;
}

}  // namespace

nlohmann::json PartsJson(const motion::browser::Composition& composition) {
  nlohmann::json parts = nlohmann::json::array();
  for (const auto& [offset, part] : composition.parts()) {
    if (part.HoldsBytes())
      parts.push_back({{"bytes", Base64(std::string_view(*part.bytes)
                                            .substr(static_cast<size_t>(part.sourceOffset),
                                                    static_cast<size_t>(part.length)))}});
    else
      parts.push_back({{"blob", part.blob}, {"offset", part.sourceOffset}, {"length", part.length}});
  }
  return {{"length", composition.length()}, {"parts", std::move(parts)}};
}

}  // namespace web
