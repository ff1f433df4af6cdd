// The open database's motions as the page lists them: each name as
// `varkinet-cli list` prints it, and the view the filter leaves. Millions of
// names are kept in one buffer, not one string each.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace web {

class MotionList {
 public:
  void Clear();
  // Adds the next motion's name, UTF-8 as the opening delivers it.
  void Add(const std::string& name);
  [[nodiscard]] uint32_t size() const { return static_cast<uint32_t>(ends_.size()); }
  [[nodiscard]] std::string_view Name(uint32_t index) const;

  // Leaves in the view the motions whose listed name starts with `text`,
  // ignoring case as the window's completion does; "" leaves them all.
  // Returns how many there are.
  uint32_t Filter(const std::string& text);
  [[nodiscard]] uint32_t viewSize() const { return filtered_ ? static_cast<uint32_t>(view_.size()) : size(); }
  // The motion at `position` of the view.
  [[nodiscard]] uint32_t ViewAt(uint32_t position) const { return filtered_ ? view_[position] : position; }

 private:
  std::string names_;
  std::vector<uint32_t> ends_;  // where each name ends in names_
  std::string escaped_;         // reused for each name
  bool filtered_ = false;
  std::string filter_;
  std::vector<uint32_t> view_;
};

}  // namespace web
