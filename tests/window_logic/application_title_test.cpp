#include <gtest/gtest.h>

#include "ui/common/application_title.h"

namespace {

TEST(ApplicationTitle, FromProgramPath) {
  struct Case {
    const char* path;
    const char* title;
  };
  const Case cases[] = {
      {"/usr/bin/varkinet", "varkinet"},
      {"/opt/VARKINET.EXE", "Varkinet"},
      {"C:\\Program Files\\Varkinet\\Varkinet.exe", "Varkinet"},
      {"C:\\Tools\\varkinet.exe", "varkinet"},  // the same rule on every system
      {"Z:/mixed\\separators/Varkinet.exe", "Varkinet"},
      {"/opt/Tool.v2.bin", "Tool"},           // cut at the first full stop
      {"/x/aBC", "abc"},                      // the first character kept as it is
      {"Mixed_Case", "Mixed_case"},           // no folder
      {"/home/a.b/Run.me", "Run"},            // a full stop in a folder does not count
      {"/x/.hidden", ""},                     // nothing before the full stop
      {"C:\\tools\\", ""},                    // no name at all
      {"/x/\xC3\x89LAN.EXE", "\xC3\x89lan"},  // "ÉLAN": a first character of two bytes kept
      {"/x/V\xC3\x89LO", "V\xC3\xA9lo"},      // "VÉLO": Latin-1 capitals lowered
      {"/x/A\xC3\x97"
       "B",
       "A\xC3\x97"
       "b"},  // "A×B": the multiplication sign is no letter
  };
  for (const Case& c : cases) EXPECT_EQ(ui::ApplicationTitle(c.path), c.title) << c.path;
}

}  // namespace
