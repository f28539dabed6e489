// The filter link against the real filter library, in this test process's own runtime
// directory; a holder process plays the display chain.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/counter_words.h"
#include "panel/filter_link.h"
#include "panel/status_line.h"
#include "tests/platform/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/child_process.h"

namespace {

using namespace kv::panel;
using kv::test::ChildProcess;
using kv::test::EnvironmentWith;

// Keeps KELVO023 loaded in a process of its own, as the display chain does.
class ChainHolder {
 public:
  ChainHolder() : process_({KV_CHAIN_HOLDER_PATH}, EnvironmentWith({})) {
    EXPECT_EQ(process_.ReadLine(), "loaded");
  }
  ~ChainHolder() { process_.Finish(); }
  std::string operator()(const std::string &command) { return process_.Ask(command).value_or(""); }

 private:
  ChildProcess process_;
};

// The filter's shared state belongs to the process: a test that depends on whether a
// chain has initialised it needs a process that has not loaded the filter before.
// ctest runs every test in a process of its own.
class FilterLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (filterLoaded_) GTEST_SKIP() << "needs a process of its own: run it alone or through ctest";
    filterLoaded_ = true;
  }

  std::string Status(std::int32_t lang) {
    PanelSettings shown = settings_;
    shown.Lang = lang;
    return CurrentStatusText(link_, shown);
  }

  static inline bool filterLoaded_ = false;
  PanelSettings settings_;
  FilterLink link_;
};

TEST_F(FilterLinkTest, ConfiguresTheFilterOfARunningChain) {
  ChainHolder chain;
  ASSERT_EQ(chain("init 7"), "0");
  EXPECT_EQ(Status(1), "");  // nothing tried yet
  settings_.Intensity = 50;
  EXPECT_EQ(link_.ApplyConfig(settings_), FilterStatus::kActive);
  EXPECT_TRUE(link_.inChain());
  EXPECT_EQ(Status(1), "Active: R 100%  G 92%  B 82%");
  EXPECT_EQ(Status(0), "Aktiv: R 100%  G 92%  B 82%");
  EXPECT_EQ(chain("word 97"), "1");
  EXPECT_EQ(chain("word 99"), "92");
  // Off still sends the percentages.
  settings_.On = 0;
  settings_.ModeId = 4;
  EXPECT_EQ(link_.ApplyConfig(settings_), FilterStatus::kOff);
  EXPECT_EQ(Status(1), "Off (filter KELVO023 loaded)");
  EXPECT_EQ(Status(0), "Aus (Filter KELVO023 geladen)");
  EXPECT_EQ(chain("word 97"), "0");
  EXPECT_EQ(chain("word 99"), "72");
}

TEST_F(FilterLinkTest, ConfiguresAFilterNoChainHasInitialisedAndSaysSo) {
  settings_.ModeId = 1;
  EXPECT_EQ(link_.ApplyConfig(settings_), FilterStatus::kNotInChain);
  EXPECT_EQ(Status(1), "KELVO023 not active in chain");
  EXPECT_EQ(Status(0), "KELVO023 nicht in der Kette aktiv");
  ChainHolder chain;
  EXPECT_EQ(chain("word 99"), "58");  // configured anyway
  EXPECT_EQ(Status(1), "KELVO023 not active in chain");  // loaded, but not initialised yet
}

TEST_F(FilterLinkTest, AChainStartedLaterShowsAtTheNextStatusUpdate) {
  settings_.ModeId = 1;
  EXPECT_EQ(link_.ApplyConfig(settings_), FilterStatus::kNotInChain);
  ChainHolder chain;
  ASSERT_EQ(chain("init 7"), "0");
  // No new configuration: the status line looks again, for night mode as last sent.
  EXPECT_EQ(Status(1), "Active: R 100%  G 58%  B 22%");
  EXPECT_EQ(link_.status(), FilterStatus::kActive);
  EXPECT_TRUE(link_.inChain());
  settings_.On = 0;
  EXPECT_EQ(link_.ApplyConfig(settings_), FilterStatus::kOff);
  EXPECT_FALSE(link_.RecheckChain());  // nothing new
}

TEST_F(FilterLinkTest, AMissingLibraryIsReportedAndLoadedOnceItAppears) {
  TempDir libDir;
  ScopedEnv libPath("KELVO_LIBPATH", libDir.path().c_str());
  FilterLink link("LATEFILTER");
  EXPECT_EQ(link.ApplyConfig(settings_), FilterStatus::kNone);
  EXPECT_EQ(link.status(), FilterStatus::kLoadFailed);
  EXPECT_EQ(link.lastRc(), 2u);
  EXPECT_EQ(CurrentStatusText(link, settings_), "Cannot load filter LATEFILTER (rc=2)");
  settings_.Lang = 0;
  EXPECT_EQ(CurrentStatusText(link, settings_), "Filter LATEFILTER nicht ladbar (rc=2)");

  std::filesystem::create_symlink(KV_FILTER_LIBRARY_PATH, libDir / "latefilter.so");
  EXPECT_EQ(link.ApplyConfig(settings_), FilterStatus::kNotInChain);
  EXPECT_EQ(link.lastRc(), 2u);  // the code of the last failure stays
}

TEST_F(FilterLinkTest, ALibraryWithoutTheConfigurationExportIsTriedAgain) {
  ScopedEnv libPath("KELVO_LIBPATH",
                    std::filesystem::path(KV_NO_CLIENT_EXPORTS_MODULE).parent_path().c_str());
  FilterLink link("KvNoClientExports");
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_FALSE(link.EnsureFilterBound());
    EXPECT_EQ(link.status(), FilterStatus::kOrdinalMissing);
    EXPECT_EQ(link.lastRc(), 182u);
  }
  EXPECT_EQ(CurrentStatusText(link, settings_), "KvNoClientExports: ordinal 3 missing (rc=182)");
  settings_.Lang = 0;
  EXPECT_EQ(CurrentStatusText(link, settings_), "KvNoClientExports: Ordinal 3 fehlt (rc=182)");
}

TEST(FilterLinkNameTest, ModuleNameIsCutTo63Characters) {
  const std::string longName(100, 'M');
  FilterLink link(longName);
  EXPECT_EQ(std::string(link.moduleName()), longName.substr(0, 63));
}

TEST(ConfigChangedTest, RepaintOnlyWhenTheScreenChanges) {
  FilterLink link;
  PanelSettings settings;
  EXPECT_TRUE(link.ConfigChanged(settings));  // the first answer is always yes
  EXPECT_FALSE(link.ConfigChanged(settings));
  settings.Intensity = 60;
  EXPECT_TRUE(link.ConfigChanged(settings));  // colour changed while on
  settings.On = 0;
  EXPECT_TRUE(link.ConfigChanged(settings));  // switched off
  settings.ModeId = 3;
  EXPECT_FALSE(link.ConfigChanged(settings));  // colour changed while off
  settings.On = 1;
  EXPECT_TRUE(link.ConfigChanged(settings));  // switched on
  settings.Lang = 0;
  settings.SchedOn = 1;
  EXPECT_FALSE(link.ConfigChanged(settings));  // nothing that reaches the filter
}

}  // namespace
