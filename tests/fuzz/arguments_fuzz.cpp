// Any command line for kvctl, kelvo2, kvscreen and kvgamma, and any module name to look
// up: the last byte picks the program, the rest is split into arguments at NUL bytes. Each
// parse answers with its settings or its usage message; a module name names a file or none.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "kvscreen/kvscreen_options.h"
#include "panel/command_line.h"
#include "platform/module_search.h"
#include "kvgamma/kvgamma_options.h"
#include "tools/switch_arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int program = in.ConsumeIntegralInRange<int>(0, 4);
  std::vector<std::string> args;
  const std::string rest = in.ConsumeRemainingBytesAsString();
  for (std::size_t start = 0; start <= rest.size();) {
    const std::size_t end = std::min(rest.find('\0', start), rest.size());
    args.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  std::vector<const char *> argv{"program"};
  for (const std::string &arg : args) argv.push_back(arg.c_str());
  switch (program) {
    case 0: {
      kv::tools::SwitchArguments parsed;
      kv::tools::ParseSwitchArguments(static_cast<int>(argv.size()), argv.data(), parsed);
      break;
    }
    case 1: {
      const kv::panel::PanelOptions options =
          kv::panel::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
      if (options.filterModule.size() > 63) std::abort();
      break;
    }
    case 2: {
      kv::host::KvscreenOptions options;
      const std::string why = kv::host::ParseKvscreenOptions(args, options);
      if (why.empty() && (options.mode.width == 0 || options.mode.height == 0)) std::abort();
      break;
    }
    case 3: {
      kv::kvgamma::KvgammaOptions options;
      const std::string why =
          kv::kvgamma::ParseKvgammaOptions(static_cast<int>(argv.size()), argv.data(), options);
      const auto fadeMs = static_cast<double>(options.fade.count());
      if (why.empty() && (fadeMs < 0 || fadeMs > kv::kvgamma::kMaxFadeSeconds * 1000)) std::abort();
      break;
    }
    default:
      // Names without '/' only: a path would make the search open the fuzzer's own files.
      if (args[0].find('/') == std::string::npos)
        kv::platform::detail::FindModuleFile(args[0].c_str());
      break;
  }
  return 0;
}
