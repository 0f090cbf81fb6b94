/*
 * Runs door code against simulated ports, terminal and clock, and gathers what came of it into an
 * Outcome. Construction builds the door over either a fresh temporary folder or files in memory;
 * memory_ tells the two apart, and the file helpers branch on it. A run first starts the modem,
 * then executes with the bench's folder as working directory, then checks whether the clock gave
 * up, and only then collects the results. Files that the run is to read must therefore be written
 * before it, and a caller speed written that way also decides whether the caller begins on line.
 */
#include "sim/bench.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "driver/startup.h"
#include "host/host.h"
#include "session/ending.h"
#include "session/lock_wait.h"

namespace rv::sim {

namespace {

// Makes `dir` the working directory for its lifetime.
class InFolder {
 public:
  // The old directory is saved before the change; if the change throws, no object exists and the
  // working directory is still the old one.
  explicit InFolder(const std::filesystem::path& dir) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InFolder() {
    std::error_code ec;
    // The error_code form keeps the destructor from throwing, which would end the program if an
    // exception were already unwinding the stack.
    std::filesystem::current_path(saved_, ec);
  }

 private:
  std::filesystem::path saved_;
};

std::string Printable(std::string_view bytes) {
  std::string out;
  // Reading as unsigned char keeps high bytes positive, so 0x82 is written as \x82. A CR LF comes
  // out as \r\n followed by a real line break, which keeps the report in lines.
  for (unsigned char c : bytes) {
    if (c == '\n') {
      out += "\\n\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 32 || c >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace

ExitInfo MakeExitInfo(const CallerRecord& r) {
  ExitInfo info;
  info.SetWord(ExitInfo::kBaudRate, r.baud);
  info.SetString(ExitInfo::kUserName, 35, r.name);
  info.SetString(ExitInfo::kUserCity, 25, r.city);
  info.SetString(ExitInfo::kUserPassword, 15, r.password);
  info.SetString(ExitInfo::kDataPhone, 12, r.data_phone);
  info.SetString(ExitInfo::kHomePhone, 12, r.home_phone);
  return info;
}

// The entry lines of a log file, the header block left out.
std::vector<std::string> Entries(const std::string& log) {
  std::vector<std::string> entries;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find("\r\n", start);
    // A last line without CR LF still counts: its end becomes the log's size, and start then
    // passes that size and ends the loop.
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    if (line.find(" *RV*") != std::string::npos) entries.push_back(line);
    start = end + 2;
  }
  return entries;
}

SimBench::SimBench()
    : host_files(MakeHostFiles()),
      files(*host_files),
      door(Platform{port, terminal, clock, files, {}}) {
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    dir_ = base / ("ringvett-bench-" + std::to_string(random()));
    // False means that the name is already taken, so another number is drawn; any other failure
    // throws instead of looping.
    if (std::filesystem::create_directory(dir_)) break;
  }
  Wire();
}

void SimBench::Wire() {
  clock.AddSource(port);
  clock.AddSource(gsm_port);
  clock.AddSource(terminal);
  door.platform.sms_port = &gsm_port;
  // A fixed source: each bench draws the same codes.
  door.platform.Random = [state = uint32_t{0x2545F491}](uint8_t* bytes, size_t size) mutable {
    for (size_t i = 0; i < size; ++i) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      bytes[i] = static_cast<uint8_t>(state >> 24);
    }
  };
}

SimBench::SimBench(InMemory)
    : host_files(std::make_unique<MemoryFiles>()),
      files(*host_files),
      door(Platform{port, terminal, clock, files, {}}),
      memory_(static_cast<MemoryFiles*>(host_files.get())) {
  Wire();
}

SimBench::~SimBench() {
  // A bench in memory has an empty dir_ and nothing on disk to remove.
  if (memory_ != nullptr) return;
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void SimBench::WriteFile(const std::string& name, std::string_view bytes) {
  if (memory_ != nullptr) {
    memory_->contents()[name] = std::string(bytes);
    return;
  }
  std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void SimBench::WriteConfig(std::initializer_list<std::string> lines, const std::string& name) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  WriteFile(name, text);
}

void SimBench::WriteExitInfo(const ExitInfo& info, const std::string& name) {
  WriteFile(name,
            std::string_view(reinterpret_cast<const char*>(info.Bytes.data()), info.Bytes.size()));
  // Remembered because the record goes only to the file here, leaving door.exit_info as it was;
  // Prepare needs the speed before the door runs.
  written_baud_ = info.BaudRate();
}

std::string SimBench::ReadFile(const std::string& name) const {
  if (memory_ != nullptr) {
    const auto it = memory_->contents().find(name);
    return it == memory_->contents().end() ? std::string() : it->second;
  }
  // A device has no end to read to (LOGPATH /dev/full reads zeros for ever).
  std::error_code ec;
  if (!std::filesystem::is_regular_file(dir_ / name, ec)) return {};
  std::ifstream in(dir_ / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool SimBench::FileExists(const std::string& name) const {
  if (memory_ != nullptr) return memory_->PathExists(name);
  return std::filesystem::exists(dir_ / name);
}

void SimBench::Prepare() {
  // A second run on the same bench finds the modem started and carries on with the same line and
  // clock. When the test left caller_on_line unset, the written speed is preferred to the one in
  // door.exit_info: 2400 puts the caller on line, 0 does not.
  if (!modem.started()) {
    if (!modem.options().caller_on_line) {
      const uint16_t baud = written_baud_.value_or(door.exit_info.BaudRate());
      modem.options().caller_on_line = baud != 0;
    }
    modem.Start(clock.now_us());
    port.AdvanceTo(clock.now_us());
  }
}

Outcome SimBench::Collect() const {
  Outcome out;
  out.to_caller = modem.CallerText();
  out.commands = modem.commands();
  out.modem_text = modem.ModemText();
  out.local = terminal.text();
  // A relative LogPath is looked up in the bench's folder, since the working directory has been
  // restored by now; an absolute one replaces the folder in the join.
  if (!door.settings.LogPath.empty()) out.log = ReadFile(door.settings.LogPath);
  return out;
}

Outcome SimBench::Run(const std::function<std::optional<Ending>(Door&)>& routine, bool open_port) {
  Prepare();
  // A port opened by an earlier run is not initialised again. If Initialise fails, PortOpen stays
  // false and the routine runs all the same.
  if (open_port && !door.driver.PortOpen && port.Initialise()) door.driver.PortOpen = true;
  std::optional<int> code;
  {
    std::optional<InFolder> in;
    if (memory_ == nullptr) in.emplace(dir_);
    // The run's locks wait in the door's own wait, on the virtual clock.
    DoorLockWait lock_wait(door);
    std::optional<Ending> ending;
    try {
      ending = routine(door);
    } catch (const Ending& raised) {
      ending = raised;
    }
    // A returned and a raised ending meet here. EndRun stays inside this block so that it still
    // has the bench's working directory and lock wait; without an ending, code remains empty.
    if (ending) code = EndRun(door, *ending);
  }
  // Checked even when the routine came back normally, so a run that used up its virtual time never
  // passes as an Outcome.
  if (clock.gave_up()) throw VirtualTimeExceeded(*clock.gave_up());
  Outcome out = Collect();
  out.errorlevel = code;
  return out;
}

Outcome SimBench::RunDoor(const Text& command_line) {
  Prepare();
  int code;
  {
    std::optional<InFolder> in;
    if (memory_ == nullptr) in.emplace(dir_);
    // The rv:: is needed: inside this class a plain RunDoor would find the member function and
    // hide the door's own.
    code = rv::RunDoor(door, command_line);
  }
  if (clock.gave_up()) throw VirtualTimeExceeded(*clock.gave_up());
  Outcome out = Collect();
  out.errorlevel = code;
  return out;
}

std::string SimBench::Report() const {
  std::ostringstream r;
  // Clock values are microseconds, so 2500000 prints as 2.5 s. Nothing here advances the clock or
  // changes the bench.
  r << "virtual time: " << clock.now_us() / 1e6 << " s\n";
  r << "--- to the caller:\n" << Printable(modem.CallerText()) << "\n";
  r << "--- modem commands:\n";
  for (const ModemCommand& c : modem.commands()) {
    r << "  " << c.us / 1e6 << " s: " << Printable(c.line) << "\n";
  }
  r << "--- line events:\n";
  for (const LineEvent& e : modem.events()) r << "  " << e.us / 1e6 << " s: " << e.what << "\n";
  r << "--- port calls:\n";
  for (const PortCall& c : port.calls()) r << "  " << c.us / 1e6 << " s: " << c.what << "\n";
  r << "--- GSM modem commands:\n";
  for (const ModemCommand& c : gsm.commands()) {
    r << "  " << c.us / 1e6 << " s: " << Printable(c.line) << "\n";
  }
  // The messages' texts hold the code, which no report shows.
  r << "--- text messages sent: " << gsm.messages().size() << "\n";
  r << "--- local screen:\n" << Printable(terminal.text()) << "\n";
  r << "--- " << modem.DescribeCallers();
  return r.str();
}

}  // namespace rv::sim
