// Where the page's files live in the browser file layer, and how a path
// reads in a message: as the user knows the file, by its own name.
#pragma once

#include <string>

namespace web {

// Every file the page hands in is numbered under a folder of its kind, so
// that two files of one name never meet: the database "db/0/motions.dat"
// (its output beside it, "db/0/motions.dat_new", as the command line names
// it), "replacements/0/run.bin", "mods/1/jump-mod/mod.json",
// "second/0/motions_v2.dat", and the other outputs under "out/0/".
inline constexpr const char* kNumberedFolders[] = {"db/", "replacements/", "mods/", "second/", "out/"};

// `text` with every numbered folder prefix taken out of the paths in it.
std::string AsUserKnowsIt(std::string text);

}  // namespace web
