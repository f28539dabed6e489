/*
 * Checks how modules are found, how a failed load is reported and how exports are bound by
 * ordinal. The found and failed loads are tables of cases: a case's prepare function first fills
 * the scratch directory or sets KELVO_LIBPATH, then returns the name that the test body hands to
 * LoadModule. The real modules are the ones built beside the test program; copies of them under
 * other names show which directory was searched and how names are matched.
 */
#include "platform/module_loader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kv::platform;
using ::testing::HasSubstr;

using ModulePtr = std::unique_ptr<Module, decltype(&FreeModule)>;

// Where the build puts the test program and, beside it, the test modules.
std::string ProgramDirectory() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

// copy_file throws when the source is missing or `to` already exists, which ends the test with a
// failure before any load.
void CopyBuiltModule(const char *builtFile, const std::string &to) {
  fs::copy_file(ProgramDirectory() + "/" + builtFile, to);
}

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the module is loaded.
void WriteNotALibrary(const std::string &path) { std::ofstream(path) << "not a library\n"; }

// A failed load is recorded but does not stop the caller, so callers check the result for null
// before using it. A null ModulePtr does not call FreeModule.
ModulePtr LoadOrFail(const char *name) {
  char failName[256] = "";
  Module *module = nullptr;
  EXPECT_EQ(LoadModule(failName, sizeof failName, name, &module), kLoadOk) << failName;
  return ModulePtr(module, &FreeModule);
}

// Each case prepares what it needs in a scratch directory and the library path, and
// names the module to load.
using Prepare = std::string (*)(const TempDir &scratch, ScopedEnv &libPath);

class ModuleLoaderTest : public ::testing::Test {
 protected:
  ScopedEnv libPath_{"KELVO_LIBPATH", nullptr};
  TempDir scratch_;
};

struct FoundCase {
  // Becomes the last part of the test's name, so it may hold only letters and digits, with no
  // spaces or dashes.
  const char *label;
  Prepare prepare;
};

class ModuleFoundTest : public ModuleLoaderTest, public ::testing::WithParamInterface<FoundCase> {};

TEST_P(ModuleFoundTest, LoadsAndBindsExportsByOrdinal) {
  const std::string name = GetParam().prepare(scratch_, libPath_);
  ModulePtr module = LoadOrFail(name.c_str());
  ASSERT_NE(module, nullptr);

  void *answer = nullptr;
  void *twice = nullptr;
  // TestMod binds ordinals 1 and 5 with a gap between them, so a table read by position instead of
  // by ordinal would not pass.
  ASSERT_EQ(QueryProcAddr(module.get(), 1, &answer), kLoadOk);
  ASSERT_EQ(QueryProcAddr(module.get(), 5, &twice), kLoadOk);
  // An ordinal carries no type, so the casts must match the functions' real signatures. Both
  // addresses are good only while `module` is held.
  EXPECT_EQ(reinterpret_cast<int (*)()>(answer)(), 42);
  EXPECT_EQ(reinterpret_cast<int (*)(int)>(twice)(5), 10);
}

// The first three spellings must all reach the same TestMod.so. The lambdas capture nothing, which
// lets them convert to the plain function pointer Prepare.
const FoundCase kFoundCases[] = {
    {"BesideProgram", [](const TempDir &, ScopedEnv &) { return std::string("TestMod"); }},
    {"LowerCase", [](const TempDir &, ScopedEnv &) { return std::string("testmod"); }},
    {"UpperCase", [](const TempDir &, ScopedEnv &) { return std::string("TESTMOD"); }},
    {"ByPath", [](const TempDir &, ScopedEnv &) { return ProgramDirectory() + "/TestMod.so"; }},
    {"InLibKelvoBesideProgram",
     [](const TempDir &, ScopedEnv &) { return std::string("testmodlibdir"); }},
    {"ThroughLibPath",
     [](const TempDir &scratch, ScopedEnv &libPath) {
       // Stored as "OnPath.So" and asked for as "onpath", so both the name and the extension have
       // to match without regard to case.
       CopyBuiltModule("TestMod.so", scratch / "OnPath.So");
       // Empty entries and a missing directory are passed over.
       libPath.Set(("::/nonexistent/kelvo:" + scratch.path() + ":").c_str());
       return std::string("onpath");
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, ModuleFoundTest, ::testing::ValuesIn(kFoundCases),
                         [](const auto &testInfo) { return std::string(testInfo.param.label); });

TEST_F(ModuleLoaderTest, LibPathIsSearchedBeforeTheProgramDirectory) {
  // A module without export table, under the name of the one beside the program.
  CopyBuiltModule("TestModNoTable.so", scratch_ / "testmod.so");
  libPath_.Set(scratch_.path().c_str());

  ModulePtr module = LoadOrFail("TestMod");
  ASSERT_NE(module, nullptr);
  void *address = nullptr;
  // The TestMod beside the program does bind ordinal 1, so this error shows that the copy on the
  // library path was the one loaded.
  EXPECT_EQ(QueryProcAddr(module.get(), 1, &address), kErrorInvalidOrdinal);
}

struct FailureCase {
  const char *label;
  Prepare prepare;
  std::uint32_t code;
};

class ModuleLoadFailureTest : public ModuleLoaderTest,
                              public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ModuleLoadFailureTest, ReportsCodeAndFailingName) {
  const std::string name = GetParam().prepare(scratch_, libPath_);
  char failName[256] = "";
  static char notAModule;
  // Only a non-null value to start from, never dereferenced; it shows up if a failed LoadModule
  // leaves the pointer as it was.
  Module *module = reinterpret_cast<Module *>(&notAModule);  // must come back null
  ASSERT_EQ(LoadModule(failName, sizeof failName, name.c_str(), &module), GetParam().code);
  EXPECT_EQ(module, nullptr);
  // A name that is not found comes back as it was asked for; a file that is found but unusable
  // gives the loader's message instead.
  if (GetParam().code == kErrorFileNotFound) {
    EXPECT_STREQ(failName, name.c_str());
  } else {
    EXPECT_THAT(failName, HasSubstr("NotALib.so"));  // the loader's message names the file
  }
}

// The bad-format cases all call their file NotALib.so, since the test looks for that name.
// NoSuchPath asks for a TestMod.so that is not in the scratch directory: a path must not fall back
// to the module beside the program.
const FailureCase kFailureCases[] = {
    {"NoSuchName", [](const TempDir &, ScopedEnv &) { return std::string("NoSuchModule"); },
     kErrorFileNotFound},
    {"NoSuchPath", [](const TempDir &scratch, ScopedEnv &) { return scratch / "TestMod.so"; },
     kErrorFileNotFound},
    {"NotALibraryByName",
     [](const TempDir &scratch, ScopedEnv &libPath) {
       WriteNotALibrary(scratch / "NotALib.so");
       libPath.Set(scratch.path().c_str());
       return std::string("notalib");
     },
     kErrorBadExeFormat},
    {"NotALibraryByPath",
     [](const TempDir &scratch, ScopedEnv &) {
       WriteNotALibrary(scratch / "NotALib.so");
       return scratch / "NotALib.so";
     },
     kErrorBadExeFormat},
    // Opening a FIFO for reading waits for a writer: refused without opening it blocking.
    {"FifoOnTheLibraryPath",
     [](const TempDir &scratch, ScopedEnv &libPath) {
       // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda returns a
       // string.
       EXPECT_EQ(::mkfifo((scratch / "NotALib.so").c_str(), 0600), 0);
       libPath.Set(scratch.path().c_str());
       return std::string("NotALib");
     },
     kErrorBadExeFormat},
    {"Directory",
     [](const TempDir &scratch, ScopedEnv &) {
       std::filesystem::create_directory(scratch / "NotALib.so");
       return scratch / "NotALib.so";
     },
     kErrorBadExeFormat},
};

INSTANTIATE_TEST_SUITE_P(Cases, ModuleLoadFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto &testInfo) { return std::string(testInfo.param.label); });

TEST_F(ModuleLoaderTest, FailNameIsCutToTheBufferAndAlwaysTerminated) {
  WriteNotALibrary(scratch_ / "NotALib.so");
  for (const std::string &name : {std::string("NoSuchModule"), scratch_ / "NotALib.so"}) {
    char whole[256] = "";
    Module *module = nullptr;
    LoadModule(whole, sizeof whole, name.c_str(), &module);
    // Size 0 must write nothing, 1 leaves room for the terminator alone, and 4 keeps three
    // characters: "NoSuchModule" becomes "NoS".
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4}}) {
      SCOPED_TRACE(name + ", buffer of " + std::to_string(size));
      char buffer[4 + 8];  // what follows `size` bytes is a guard that must stay 'Z'
      std::memset(buffer, 'Z', sizeof buffer);
      LoadModule(buffer, size, name.c_str(), &module);
      if (size > 0) {
        EXPECT_EQ(std::string(buffer), std::string(whole, size - 1));
      }
      EXPECT_EQ(std::string(buffer + size, sizeof buffer - size),
                std::string(sizeof buffer - size, 'Z'));
    }
  }
}

TEST_F(ModuleLoaderTest, OrdinalsOutsideTheExportTableAreInvalid) {
  const struct {
    const char *module;
    std::uint32_t ordinal;
  } cases[] = {
      {"TestMod", 0},          {"TestMod", 2},        {"TestMod", 6},
      {"TestMod", 0xFFFFFFFF}, {"TestModNoTable", 1},  // loads fine, binds nothing
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.module) + " ordinal " + std::to_string(c.ordinal));
    ModulePtr module = LoadOrFail(c.module);
    ASSERT_NE(module, nullptr);
    // Starts out pointing at itself, so null afterwards shows that QueryProcAddr cleared it on
    // failure.
    void *address = &address;
    EXPECT_EQ(QueryProcAddr(module.get(), c.ordinal, &address), kErrorInvalidOrdinal);
    EXPECT_EQ(address, nullptr);
  }
}

}  // namespace
