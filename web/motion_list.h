// The open database's motions as the page lists them: each name as
// `varkinet-cli list` prints it, and the view the filter leaves. The names
// are not copied: they are read, as needed, from the name fields of the
// front part the library keeps (17 bytes a name, held once).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace web {

class MotionList {
 public:
  void Clear();
  // Lists the `count` name fields `fields` holds, which must outlive their use here.
  void Show(std::string_view fields, uint32_t count);
  [[nodiscard]] uint32_t size() const { return count_; }
  // The name at `position` as `list` prints it.
  [[nodiscard]] std::string Name(uint32_t position) const;

  // Leaves in the view the motions whose listed name starts with `text`,
  // ignoring case as the window's completion does; "" leaves them all.
  // Returns how many there are.
  uint32_t Filter(const std::string& text);
  [[nodiscard]] uint32_t viewSize() const { return filtered_ ? static_cast<uint32_t>(view_.size()) : size(); }
  // The motion at `position` of the view.
  [[nodiscard]] uint32_t ViewAt(uint32_t position) const { return filtered_ ? view_[position] : position; }

 private:
  std::string_view fields_;
  uint32_t count_ = 0;
  bool filtered_ = false;
  std::string filter_;
  std::vector<uint32_t> view_;
};

}  // namespace web
