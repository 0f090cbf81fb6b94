// The attempts file's reader: any bytes as the file, any caller's name and record number. The
// reader never fails on what it is given, dropping stale lines never lowers a count (so it can
// never let a number slip past its limit) and keeps every line it does not drop as it was, and any
// name written into a line comes back as it was, on that one line.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/dial_attempts.h"
#include "fuzz_util.h"

namespace {

using rv::fuzz::Check;
using rv::fuzz::Escaped;

// The lines of a file, each with its line end.
std::vector<std::string> Lines(const std::string& file) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < file.size()) {
    const size_t end = file.find('\n', start);
    const size_t next = end == std::string::npos ? file.size() : end + 1;
    lines.push_back(file.substr(start, next - start));
    start = next;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string name = in.ConsumeRandomLengthString(64);
  const uint16_t record = in.ConsumeIntegral<uint16_t>();
  const std::string digits = in.ConsumeRandomLengthString(12);
  const rv::NumberPlan plan(in.ConsumeBool() ? "217" : "");
  const std::string key = plan.Key(digits);
  const int64_t now = rv::CivilSeconds({2026, 12, 21, 12, 0, 0});
  // Local time of the lines of the earlier form: six hours behind UTC.
  const rv::LocalToUtc local = [](const rv::DateTime& t) { return rv::CivilSeconds(t) + 21600; };
  const int64_t window = in.ConsumeIntegralInRange<int64_t>(0, 30 * 86400);
  const int64_t cutoff = now - in.ConsumeIntegralInRange<int64_t>(0, 30 * 86400);
  const std::string file = in.ConsumeRemainingBytesAsString();
  const std::string where = " in \"" + Escaped(file) + "\"";

  // A line written for any name and record number reads back as written, and holds one line
  // end only.
  const std::string line =
      rv::FormatAttemptLine(now, rv::AttemptKind::kDialled, "5550147", name, record);
  Check(line.find_first_of("\r\n") == line.size() - 2, "a name broke the line: " + Escaped(line));
  const auto back = rv::ParseAttemptLine(std::string_view(line).substr(0, line.size() - 2), local);
  Check(back && back->name == name && back->record == record && back->digits == "5550147" &&
            back->when == now,
        "the line of \"" + Escaped(name) + "\" reads back otherwise");

  const int count = rv::CountAttempts(file, key, plan, now, window, local);
  Check(count >= 0 && static_cast<size_t>(count) <= Lines(file).size(),
        "count " + std::to_string(count) + where);
  bool dropped = false;
  const std::string kept = rv::DropStaleAttempts(file, cutoff, now, local, dropped);
  Check(dropped == (kept != file), "dropped says otherwise" + where);
  if (now - window >= cutoff) {
    Check(rv::CountAttempts(kept, key, plan, now, window, local) >= count,
          "dropping old lines lowered the count of \"" + Escaped(digits) + "\"" + where);
  }
  // What stays is the file's lines in order, less those of either form older than the cutoff
  // or more than a day ahead.
  std::string expected;
  for (const std::string& l : Lines(file)) {
    std::string_view body(l);
    if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
    if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
    const auto a = rv::ParseAttemptLine(body, local);
    if (!a || (a->when >= cutoff && a->when <= now + rv::kDialAttemptsAheadSeconds)) expected += l;
  }
  Check(kept == expected, "the dropping changed a kept line" + where);
  return 0;
}
