// Binding the filter by module name: each export bound or the loader's code for it, and
// after a failed load the load's code and the failing name.
#include "client/filter_binding.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kv::client {
namespace {

// What the test compares of one export; memberwise equality lets whole vectors of these be
// compared at once.
struct Seen {
  bool bound;
  ULONG rc;
  bool operator==(const Seen &) const = default;
};

// Lets gtest print a mismatch in words and codes instead of raw bytes.
std::ostream &operator<<(std::ostream &out, const Seen &seen) {
  return out << (seen.bound ? "bound" : "unbound") << " rc=" << seen.rc;
}

// Drops the function type, so that exports of different signatures fit in one vector.
template <typename Function>
Seen SeenOf(const Export<Function> &exported) {
  return {static_cast<bool>(exported), exported.rc};
}

// Ordinals 1 to 5, in order.
std::vector<Seen> Exports(const FilterBinding &filter) {
  // The order matters: cases list their expectations by position, so kBound in second place alone
  // means that only getCounters is bound.
  return {SeenOf(filter.hwEntry), SeenOf(filter.getCounters), SeenOf(filter.setConfig),
          SeenOf(filter.waitConfig), SeenOf(filter.stateSharing)};
}

TEST(FilterBindingTest, ReportsTheLoadAndEachExport) {
  constexpr Seen kBound{true, platform::kLoadOk};
  // For a module that loaded but lacks the export: loadRc is still kLoadOk, unlike with the two
  // load failures below.
  constexpr Seen kMissing{false, platform::kErrorInvalidOrdinal};
  constexpr Seen kNotFound{false, platform::kErrorFileNotFound};
  constexpr Seen kNotLoadable{false, platform::kErrorBadExeFormat};
  const std::string longName(1000, 'a');
  // clang-format off
  const struct {
    const char *label;
    // A view, so that a case can pass a name with no NUL after it: the first 8 characters of
    // "KELVO023,GENGRADD" are followed by a comma in memory.
    std::string_view name;
    ULONG loadRc;
    // Empty after a successful load even when exports are missing; after a failed one the name,
    // perhaps cut short or followed by a reason.
    std::string failName;
    std::vector<Seen> exports;
  } cases[] = {
      {"the filter", kFilterModuleName, platform::kLoadOk, "",
       {kBound, kBound, kBound, kBound, kBound}},
      // As a chain line's entry is: no NUL after the name.
      {"a name cut from a longer text", std::string_view("KELVO023,GENGRADD").substr(0, 8),
       platform::kLoadOk, "", {kBound, kBound, kBound, kBound, kBound}},
      {"a chain entry without client exports", KV_NO_CLIENT_EXPORTS_MODULE, platform::kLoadOk, "",
       {kBound, kMissing, kMissing, kMissing, kMissing}},
      {"only the counter export", KV_COUNTER_BLOCK_MODULE, platform::kLoadOk, "",
       {kMissing, kBound, kMissing, kMissing, kMissing}},
      {"not found", "NoSuchModule", platform::kErrorFileNotFound, "NoSuchModule",
       {kNotFound, kNotFound, kNotFound, kNotFound, kNotFound}},
      {"a name too long to show", longName, platform::kErrorFileNotFound,
       longName.substr(0, kFailNameMax), {kNotFound, kNotFound, kNotFound, kNotFound, kNotFound}},
      {"not loadable", "/", platform::kErrorBadExeFormat, "/: not a regular file",
       {kNotLoadable, kNotLoadable, kNotLoadable, kNotLoadable, kNotLoadable}},
  };
  // clang-format on
  for (const auto &c : cases) {
    // Names the case in a failure message, as all cases share the checks below.
    SCOPED_TRACE(c.label);
    const FilterBinding filter = BindFilterModule(c.name);
    EXPECT_EQ(filter.loaded(), c.loadRc == platform::kLoadOk);
    EXPECT_EQ(filter.loadRc, c.loadRc);
    EXPECT_EQ(filter.failName, c.failName);
    EXPECT_EQ(Exports(filter), c.exports);
  }
}

}  // namespace
}  // namespace kv::client
