// The filter link against the real filter library; a holder process plays the display
// chain.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/counter_words.h"
#include "panel/filter_link.h"
#include "panel/status_line.h"
#include "tests/support/scoped_env.h"
#include "tests/support/chain_holder.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kv::panel;
using kv::test::ChainHolder;
using kv::test::EnvironmentWith;
namespace counter = kv::counter;

// The filter's state belongs to the process that loaded the library, and a process keeps
// its modules. So each test loads a copy of the library of its own, under the same file
// name, with a runtime directory of its own: the link and the holder find KELVO023 as in a
// process that never loaded it, and a fresh state nobody else holds.
class FilterLinkTest : public ::testing::Test {
 protected:
  FilterLinkTest() {
    const std::filesystem::path library = KV_FILTER_LIBRARY_PATH;
    std::filesystem::copy_file(library, libDir_ / library.filename().string());
  }

  std::string Status(std::int32_t lang) {
    PanelSettings shown = settings_;
    shown.Lang = lang;
    return CurrentStatusText(link_, shown);
  }

  TempDir libDir_, runtimeDir_;
  ScopedEnv libPath_{"KELVO_LIBPATH", libDir_.path().c_str()};
  ScopedEnv runtimePath_{"KELVO_RUNTIME_DIR", runtimeDir_.path().c_str()};
  PanelSettings settings_;
  FilterLink link_;
};

TEST_F(FilterLinkTest, ConfiguresTheFilterOfARunningChain) {
  ChainHolder chain(EnvironmentWith({}));
  ASSERT_EQ(chain("init 7"), 0u);
  EXPECT_EQ(Status(1), "");  // nothing tried yet
  settings_.Intensity = 50;
  EXPECT_EQ(link_.ApplyConfig(settings_), FilterStatus::kActive);
  EXPECT_TRUE(link_.inChain());
  EXPECT_EQ(Status(1), "Active: R 100%  G 92%  B 82%");
  EXPECT_EQ(Status(0), "Aktiv: R 100%  G 92%  B 82%");
  EXPECT_EQ(chain.Word(counter::kCfgEnabled), 1u);
  EXPECT_EQ(chain.Word(counter::kCfgG), 92u);
  // Off still sends the percentages.
  settings_.On = 0;
  settings_.ModeId = 4;
  EXPECT_EQ(link_.ApplyConfig(settings_), FilterStatus::kOff);
  EXPECT_EQ(Status(1), "Off (filter KELVO023 loaded)");
  EXPECT_EQ(Status(0), "Aus (Filter KELVO023 geladen)");
  EXPECT_EQ(chain.Word(counter::kCfgEnabled), 0u);
  EXPECT_EQ(chain.Word(counter::kCfgG), 72u);
}

TEST_F(FilterLinkTest, ConfiguresAFilterNoChainHasInitialisedAndSaysSo) {
  settings_.ModeId = 1;
  EXPECT_EQ(link_.ApplyConfig(settings_), FilterStatus::kNotInChain);
  EXPECT_EQ(Status(1), "KELVO023 not active in chain");
  EXPECT_EQ(Status(0), "KELVO023 nicht in der Kette aktiv");
  ChainHolder chain(EnvironmentWith({}));
  EXPECT_EQ(chain.Word(counter::kCfgG), 58u);            // configured anyway
  EXPECT_EQ(Status(1), "KELVO023 not active in chain");  // loaded, but not initialised yet
}

TEST_F(FilterLinkTest, AChainStartedLaterShowsAtTheNextStatusUpdate) {
  settings_.ModeId = 1;
  EXPECT_EQ(link_.ApplyConfig(settings_), FilterStatus::kNotInChain);
  ChainHolder chain(EnvironmentWith({}));
  ASSERT_EQ(chain("init 7"), 0u);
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
