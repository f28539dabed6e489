// The control panel's options.
#include "panel/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kv::panel::PanelOptions;
using kv::panel::ParseCommandLine;

struct OptionCase {
  std::vector<const char *> args;  // after the program name
  bool apply, moduleGiven;
  std::string module;
};

TEST(CommandLineTest, ReadsApplyAndTheLastModuleOption) {
  const std::string longName(80, 'x');
  const std::string longOption = "/M:" + longName;
  const OptionCase cases[] = {
      {{}, false, false, ""},
      {{"/APPLY"}, true, false, ""},
      {{"-apply"}, true, false, ""},
      {{"/aPpLy"}, true, false, ""},
      {{"/APPLYX"}, false, false, ""},  // only the whole argument
      {{"APPLY"}, false, false, ""},
      {{"/m:NIGHTFLT", "/APPLY"}, true, true, "NIGHTFLT"},
      {{"-M:first", "/M:second"}, false, true, "second"},  // the last one wins
      {{"/M:"}, false, true, ""},                           // an empty name
      {{"/M", "-X:y", "anything"}, false, false, ""},
      {{longOption.c_str()}, false, true, longName.substr(0, 63)},
  };
  for (const OptionCase &c : cases) {
    std::vector<const char *> argv{"kelvo2"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const PanelOptions options = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    const std::string shown = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(options.apply, c.apply) << shown;
    EXPECT_EQ(options.moduleGiven, c.moduleGiven) << shown;
    EXPECT_EQ(options.filterModule, c.module) << shown;
  }
}

}  // namespace
