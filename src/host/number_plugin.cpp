// Loads the number plugin (ringvett-numbers.so) with dlopen, so that the door links nothing
// of libphonenumber and pays for it only when NUMBERREGION is set.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/numbers_plugin/ringvett_numbers.h"

namespace rv {

namespace {

constexpr char kPluginName[] = "ringvett-numbers.so";

using AbiFn = int (*)();
using KnowsFn = int (*)(const char*);
using ClassifyFn = int (*)(const char*, const char*);
using E164Fn = int (*)(const char*, const char*, char*, int);

class PluginClassifier : public NumberClassifier {
 public:
  PluginClassifier(KnowsFn knows, ClassifyFn classify, E164Fn e164)
      : knows_(knows), classify_(classify), e164_(e164) {}
  // The plugin stays loaded to the end of the process: the library's singletons must not be
  // unmapped under its own exit handlers.

  bool KnowsRegion(const Text& region) override { return knows_(region.c_str()) != 0; }
  NumberClass Classify(const Text& digits, const Text& region) override {
    switch (classify_(digits.c_str(), region.c_str())) {
      case RINGVETT_NUMBER_IMPOSSIBLE:
        return NumberClass::kImpossible;
      case RINGVETT_NUMBER_PREMIUM_RATE:
        return NumberClass::kPremiumRate;
      case RINGVETT_NUMBER_SHARED_COST:
        return NumberClass::kSharedCost;
      case RINGVETT_NUMBER_NOT_VALID:
        return NumberClass::kNotValid;
      default:
        return NumberClass::kOther;
    }
  }
  Text E164(const Text& digits, const Text& region) override {
    char out[64];
    const int n = e164_(digits.c_str(), region.c_str(), out, sizeof out);
    return n > 0 ? Text(out, static_cast<size_t>(n)) : Text();
  }

 private:
  KnowsFn knows_;
  ClassifyFn classify_;
  E164Fn e164_;
};

// The executable's folder, "" when it cannot be told.
std::string ExecutableFolder() {
  std::vector<char> buf(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  std::string path(buf.data(), static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::vector<std::string> NumberPluginCandidates() {
  if (const char* given = std::getenv("RINGVETT_NUMBERS_PLUGIN"); given != nullptr && *given) {
    return {given};
  }
  const std::string exe = ExecutableFolder();
  if (exe.empty()) return {};
  // Installed: <prefix>/bin/ringvett and <prefix>/lib/ringvett/; in the build tree the plugin
  // lies in lib/ringvett/ below the door.
  return {exe + "../lib/ringvett/" + kPluginName, exe + "lib/ringvett/" + kPluginName};
}

std::unique_ptr<NumberClassifier> LoadNumberPlugin(Text& error) {
  error.clear();
  const std::vector<std::string> candidates = NumberPluginCandidates();
  if (candidates.empty()) {
    error = "cannot tell where the door lies";
    return nullptr;
  }
  for (const std::string& path : candidates) {
    if (::access(path.c_str(), F_OK) != 0 && candidates.size() > 1) continue;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      error = why != nullptr ? why : path + ": cannot be loaded";
      return nullptr;
    }
    const auto abi = reinterpret_cast<AbiFn>(::dlsym(handle, "ringvett_numbers_abi"));
    const auto knows = reinterpret_cast<KnowsFn>(::dlsym(handle, "ringvett_numbers_knows_region"));
    const auto classify =
        reinterpret_cast<ClassifyFn>(::dlsym(handle, "ringvett_numbers_classify"));
    const auto e164 = reinterpret_cast<E164Fn>(::dlsym(handle, "ringvett_numbers_e164"));
    if (abi == nullptr || knows == nullptr || classify == nullptr || e164 == nullptr ||
        abi() != RINGVETT_NUMBERS_ABI) {
      error = path + " is not a number plugin of this door";
      ::dlclose(handle);
      return nullptr;
    }
    return std::make_unique<PluginClassifier>(knows, classify, e164);
  }
  error =
      "no " + std::string(kPluginName) + " in " + candidates.front() + " or " + candidates.back();
  return nullptr;
}

}  // namespace rv
