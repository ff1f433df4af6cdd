// Where the page's files live in the browser file layer, and the names the
// user knows them by.
#pragma once

#include <map>
#include <string>

namespace web {

// Every file the page hands in is numbered under a folder of its kind, so
// that two files of one name never meet: the database "db/0/motions.dat"
// (its output beside it, "db/0/motions.dat_new", as the command line names
// it), "replacements/0/run.bin", "mods/1/jump-mod/mod.json",
// "second/0/motions_v2.dat", and the other outputs under "out/0/".
//
// The user knows each by what lies in its numbered folder: "motions.dat",
// "jump-mod/mod.json". This map, handed to the text of a failure
// (motion::report::FailureView::names), holds each numbered folder in use,
// shown as "".
class PageNames {
 public:
  // Notes the numbered folder `path` lies in, if it lies in one.
  void Add(const std::string& path);
  // Forgets the numbered folders under `folder` ("db", "mods").
  void Forget(const std::string& folder);
  [[nodiscard]] const std::map<std::string, std::string>& names() const { return names_; }

 private:
  std::map<std::string, std::string> names_;
};

}  // namespace web
