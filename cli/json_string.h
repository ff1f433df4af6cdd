// Text as a JSON string value, escaped by the JSON library.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace cli {

// One value is reused, so that its buffer is kept across the millions of
// names a listing can print: `out << jsonString(name)`.
class JsonString {
 public:
  const nlohmann::json& operator()(const std::string& text) {
    value_.get_ref<std::string&>() = text;
    return value_;
  }

 private:
  nlohmann::json value_ = std::string();
};

}  // namespace cli
