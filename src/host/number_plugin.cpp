// Loads the number plugin (ringvett-numbers.so) with dlopen, so that the door links nothing
// of libphonenumber and pays for it only when NUMBERREGION is set.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_files.h"

#include "host/host.h"
#include "host/numbers_plugin/ringvett_numbers.h"

namespace rv {

namespace {

constexpr char kPluginName[] = "ringvett-numbers.so";

using AbiFn = int (*)();
using KnowsFn = int (*)(const char*);
using ClassifyFn = int (*)(const char*, const char*);
using E164Fn = int (*)(const char*, const char*, char*, int);
using TextFn = int (*)(const char*, const char*);
using CountryCodeFn = int (*)(const char*);
using ReadFn = int (*)(const char*, const char*, ringvett_number_reading*);
using AreaCodeFn = int (*)(const char*, const char*, char*, int);

// The plugin's functions, as the loader found them.
struct PluginFunctions {
  KnowsFn knows;
  ClassifyFn classify;
  E164Fn e164;
  TextFn text;
  CountryCodeFn country_code;
  ReadFn read;
  AreaCodeFn area_code;
};

class PluginClassifier : public NumberClassifier {
 public:
  explicit PluginClassifier(const PluginFunctions& f) : f_(f) {}
  // The plugin stays loaded to the end of the process: the library's singletons must not be
  // unmapped under its own exit handlers.

  bool KnowsRegion(const Text& region) override { return f_.knows(region.c_str()) != 0; }
  NumberClass Classify(const Text& digits, const Text& region) override {
    switch (f_.classify(digits.c_str(), region.c_str())) {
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
    const int n = f_.e164(digits.c_str(), region.c_str(), out, sizeof out);
    return n > 0 ? Text(out, static_cast<size_t>(n)) : Text();
  }
  TextReach ForText(const Text& number, const Text& region) override {
    switch (f_.text(number.c_str(), region.c_str())) {
      case RINGVETT_TEXT_FOREIGN:
        return TextReach::kForeign;
      case RINGVETT_TEXT_FIXED_LINE:
        return TextReach::kFixedLine;
      case RINGVETT_TEXT_MOBILE:
        return TextReach::kMobile;
      default:
        return TextReach::kNotValid;
    }
  }

  int CountryCodeOf(const Text& region) override { return f_.country_code(region.c_str()); }
  NumberReading Read(const Text& number, const Text& region) override {
    ringvett_number_reading r{};
    if (f_.read(number.c_str(), region.c_str(), &r) == 0) return {};
    return {r.e164, r.country_code, r.national, r.abroad, r.area_code};
  }
  AreaCodeVerdict JudgeAreaCode(const Text& entry, const Text& region, Text& read) override {
    char out[32];
    switch (f_.area_code(entry.c_str(), region.c_str(), out, sizeof out)) {
      case RINGVETT_AREA_CODE:
        return AreaCodeVerdict::kAreaCode;
      case RINGVETT_AREA_OTHER_CODE:
        read = out;
        return AreaCodeVerdict::kOtherAreaCode;
      case RINGVETT_AREA_NONE:
        return AreaCodeVerdict::kNoArea;
      default:
        return AreaCodeVerdict::kNoNumber;
    }
  }

 private:
  PluginFunctions f_;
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

// All `n` bytes at `offset`, or false.
bool ReadAt(int fd, uint64_t offset, void* data, size_t n) {
  auto* bytes = static_cast<char*>(data);
  size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd, bytes + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

// Why the file at `path` must not be handed to dlopen, which maps it: a FIFO or a device would
// keep it waiting, and a file shorter than its own headers say (a copy cut short) is mapped
// beyond its end, where the first touch kills the process with SIGBUS. Empty when it is a whole
// shared object of this machine, as far as its ELF headers tell.
std::string PluginFileProblem(const std::string& path) {
  std::string problem;
  const int fd = OpenFileOnly(path, O_RDONLY, false, problem);
  if (fd < 0) return path + ": " + problem;
  struct stat st;
  if (::fstat(fd, &st) != 0) problem = std::strerror(errno);
  const auto size = problem.empty() ? static_cast<uint64_t>(st.st_size) : 0;
  ElfW(Ehdr) header{};
  if (problem.empty() &&
      (!ReadAt(fd, 0, &header, sizeof header) ||
       std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
       header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
       header.e_type != ET_DYN)) {
    problem = "is not a shared object of this machine";
  }
  // The end of the last byte that the headers place in the file.
  uint64_t end = 0;
  auto reaches = [&end](uint64_t offset, uint64_t length) {
    end = std::max(end, offset + length < offset ? UINT64_MAX : offset + length);
  };
  if (problem.empty()) {
    reaches(header.e_phoff, uint64_t{header.e_phnum} * header.e_phentsize);
    if (header.e_shoff != 0) reaches(header.e_shoff, uint64_t{header.e_shnum} * header.e_shentsize);
    if (end <= size && header.e_phentsize == sizeof(ElfW(Phdr))) {
      for (unsigned i = 0; i < header.e_phnum && end <= size; ++i) {
        ElfW(Phdr) segment{};
        if (!ReadAt(fd, header.e_phoff + uint64_t{i} * sizeof segment, &segment, sizeof segment)) {
          end = UINT64_MAX;
          break;
        }
        if (segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC) {
          reaches(segment.p_offset, segment.p_filesz);
        }
      }
    } else if (end <= size) {
      problem = "is not a shared object of this machine";
    }
  }
  if (problem.empty() && end > size) {
    problem = "is cut short: " + std::to_string(size) + " bytes, and its headers need " +
              (end == UINT64_MAX ? std::string("more") : std::to_string(end));
  }
  ::close(fd);
  return problem.empty() ? problem : path + ": " + problem;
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
    if (std::string problem = PluginFileProblem(path); !problem.empty()) {
      error = problem;
      return nullptr;
    }
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      error = why != nullptr ? why : path + ": cannot be loaded";
      return nullptr;
    }
    const auto abi = reinterpret_cast<AbiFn>(::dlsym(handle, "ringvett_numbers_abi"));
    const PluginFunctions f = {
        reinterpret_cast<KnowsFn>(::dlsym(handle, "ringvett_numbers_knows_region")),
        reinterpret_cast<ClassifyFn>(::dlsym(handle, "ringvett_numbers_classify")),
        reinterpret_cast<E164Fn>(::dlsym(handle, "ringvett_numbers_e164")),
        reinterpret_cast<TextFn>(::dlsym(handle, "ringvett_numbers_text")),
        reinterpret_cast<CountryCodeFn>(::dlsym(handle, "ringvett_numbers_country_code")),
        reinterpret_cast<ReadFn>(::dlsym(handle, "ringvett_numbers_read")),
        reinterpret_cast<AreaCodeFn>(::dlsym(handle, "ringvett_numbers_area_code"))};
    // The ABI is asked first: a plugin of another version may lack the newer functions.
    if (abi == nullptr || abi() != RINGVETT_NUMBERS_ABI || f.knows == nullptr ||
        f.classify == nullptr || f.e164 == nullptr || f.text == nullptr ||
        f.country_code == nullptr || f.read == nullptr || f.area_code == nullptr) {
      error = path + " is not a number plugin of this door";
      ::dlclose(handle);
      return nullptr;
    }
    return std::make_unique<PluginClassifier>(f);
  }
  error =
      "no " + std::string(kPluginName) + " in " + candidates.front() + " or " + candidates.back();
  return nullptr;
}

}  // namespace rv
