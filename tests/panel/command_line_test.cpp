// The control panel's options.
#include "panel/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kv::panel::PanelOptions;
using kv::panel::ParseCommandLine;

// One command line and what parsing it must give. An empty module name is expected both when the
// option is absent and when it is given as "/M:", so only moduleGiven tells the two apart.
struct OptionCase {
  std::vector<const char *> args;  // after the program name
  bool apply, moduleGiven;
  std::string module;
};

// Options are matched whatever their case and with either / or - in front, while the module name
// keeps the case it was typed in, as "second" shows.
TEST(CommandLineTest, ReadsApplyAndTheLastModuleOption) {
  // Longer than the 63 characters that are kept, so 80 go in and the first 63 must come out.
  const std::string longName(80, 'x');
  // A named string because the case table holds only a pointer to its characters; a temporary
  // would be gone before the loop reads it.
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
      {{"/M:"}, false, true, ""},                          // an empty name
      {{"/M", "-X:y", "anything"}, false, false, ""},
      {{longOption.c_str()}, false, true, longName.substr(0, 63)},
  };
  for (const OptionCase &c : cases) {
    // The program name takes slot 0 and is counted in argc. No null pointer follows the last
    // argument, so the count alone marks the end.
    std::vector<const char *> argv{"kelvo2"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const PanelOptions options = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    // The first case has no arguments, and args[0] would then read past an empty vector.
    const std::string shown = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(options.apply, c.apply) << shown;
    EXPECT_EQ(options.moduleGiven, c.moduleGiven) << shown;
    EXPECT_EQ(options.filterModule, c.module) << shown;
  }
}

TEST(CommandLineTest, ReadsTheSunOptionAndRefusesABadPlace) {
  struct SunCase {
    std::vector<const char *> args;
    bool sun;
    // Empty for a plain /SUN and for a refused place alike; the error flag separates them.
    std::optional<kv::panel::Place> place;
    bool error;
  };
  const SunCase cases[] = {
      {{"/SUN"}, true, {}, false},
      {{"-sun", "/APPLY"}, true, {}, false},
      {{"/Sun:52.52,13.405"}, true, kv::panel::Place{52.52, 13.405}, false},
      {{"/SUN:-33.87,+151.21"}, true, kv::panel::Place{-33.87, 151.21}, false},
      {{"/SUN:1,2", "/SUN"}, true, kv::panel::Place{1, 2}, false},  // /SUN keeps the place
      {{"/SUN:90,-180"}, true, kv::panel::Place{90, -180}, false},
      {{"/SUNSET"}, false, {}, false},  // not an option of ours: ignored
      {{"/SUN:"}, true, {}, true},
      {{"/SUN:52.52"}, true, {}, true},
      {{"/SUN:91,0"}, true, {}, true},
      {{"/SUN:0,180.5"}, true, {}, true},
      {{"/SUN:52.52,13.4,1"}, true, {}, true},
      {{"/SUN:52,52 13,4"}, true, {}, true},
      {{"/SUN:north,east"}, true, {}, true},
  };
  for (const SunCase &c : cases) {
    std::vector<const char *> argv{"kelvo2"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const PanelOptions options = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    // A refused place still counts as the option being given: "/SUN:91,0" expects sun set, no
    // place and an error.
    EXPECT_EQ(options.sun, c.sun) << c.args[0];
    EXPECT_EQ(options.sunPlace, c.place) << c.args[0];
    EXPECT_EQ(!options.error.empty(), c.error) << c.args[0];
    // A message must fit on one line. Cases without an error pass here too, since an empty string
    // holds no newline.
    EXPECT_EQ(options.error.find('\n'), std::string::npos) << c.args[0];
  }
}

TEST(CommandLineTest, ReadsTheTemperatureOptionAndRefusesABadOne) {
  struct TemperatureCase {
    std::vector<const char *> args;
    std::optional<unsigned> kelvin;
    bool error;
  };
  // Both ends of the range are accepted, 1000 and 6500, and their neighbours 999 and 6501 refused.
  // The ten-digit value would wrap to a valid 3400 in 32-bit arithmetic, so it must be caught as
  // too large.
  const TemperatureCase cases[] = {
      {{"/TEMP:3400"}, 3400, false},
      {{"-temp:3400K"}, 3400, false},
      {{"/Temp:3400k", "/APPLY"}, 3400, false},
      {{"/TEMP:1000"}, 1000, false},
      {{"/TEMP:6500K"}, 6500, false},
      {{"/TEMP:04250"}, 4250, false},
      {{"/TEMP:2000", "/TEMP:5000K"}, 5000, false},  // the last one wins
      {{"/TEMPERATURE"}, {}, false},                 // not an option of ours: ignored
      {{"/TEMP:999"}, {}, true},
      {{"/TEMP:6501K"}, {}, true},
      {{"/TEMP:"}, {}, true},
      {{"/TEMP"}, {}, true},
      {{"/TEMP:K"}, {}, true},
      {{"/TEMP:abcK"}, {}, true},
      {{"/TEMP:12x4"}, {}, true},
      {{"/TEMP:3400KK"}, {}, true},
      {{"/TEMP:3400 K"}, {}, true},
      {{"/TEMP:+3400"}, {}, true},
      {{"/TEMP:-3400"}, {}, true},
      {{"/TEMP:3400.5"}, {}, true},
      {{"/TEMP:4294970696"}, {}, true},         // 2^32 + 3400
      {{"/TEMP:1", "/TEMP:3400"}, 3400, true},  // the bad one still ends the program
  };
  for (const TemperatureCase &c : cases) {
    std::vector<const char *> argv{"kelvo2"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const PanelOptions options = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    // Checked in error cases as well: after "/TEMP:1" a later "/TEMP:3400" still sets 3400, yet
    // the error stays.
    EXPECT_EQ(options.temperature, c.kelvin) << c.args[0];
    EXPECT_EQ(!options.error.empty(), c.error) << c.args[0];
    EXPECT_EQ(options.error.find('\n'), std::string::npos) << c.args[0];
  }
  // The message names the option as given.
  const char *bad[] = {"kelvo2", "-temp:5"};
  EXPECT_EQ(ParseCommandLine(2, bad).error,
            "kelvo2: -temp: wants a colour temperature from 1000 to 6500 K, e.g. /TEMP:3400K");
}

}  // namespace
