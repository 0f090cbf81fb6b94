// A big board's phone-number database: how fast the duplicate check searches it, and how long
// the verdict holds its exclusive lock, at 1,000,000 records of other members. Measured in this
// process on the door's own routines (files/phone_db.h over the host's files and, with
// NUMBERREGION, the number plugin), so that the time of the lock itself is known.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench.h"
#include "door/number_key.h"
#include "door/settings.h"
#include "files/phone_db.h"
#include "host/host.h"

namespace bench {

namespace {

constexpr int kRecords = 1000000;
constexpr int kRuns = 7;

double CpuNow() {
  timespec ts;
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A record of another member: a North American number written one of the ways callers write
// it, kept as this door keeps it (its digits, or its E.164 form) or, as an older door kept it,
// as typed. Never a number of exchange 555, which the searches below look for.
rv::PhoneRecord Member(std::mt19937& random, int n) {
  const unsigned area = 201 + random() % 788, line = random() % 10000;
  unsigned exchange = 200 + random() % 800;
  if (exchange == 555) ++exchange;
  static const char* const kForms[] = {"%03u-%03u-%04u", "(%03u)%03u%04u", "+1%03u%03u%04u",
                                       "%03u%03u%04u"};
  const unsigned form = random() % 5;
  char number[20];
  if (form < 4) {
    std::snprintf(number, sizeof number, kForms[form], area, exchange, line);
  } else {
    std::snprintf(number, sizeof number, "%03u-%04u", exchange, line);
  }
  uint8_t name[36] = {};
  const std::string who = "Member " + std::to_string(n);
  name[0] = static_cast<uint8_t>(who.size());
  std::copy(who.begin(), who.end(), name + 1);
  rv::PhoneRecord r = rv::MakePhoneLogRecord(name, 6, 15, 2026, static_cast<uint16_t>(n), number);
  if (random() % 3 == 0) {
    const rv::Text typed = rv::PhoneField(number);
    std::copy(typed.begin(), typed.end(), r.begin() + rv::kRecPhone);
  }
  return r;
}

std::string Database(int records) {
  std::mt19937 random(27);
  std::string bytes;
  bytes.reserve(static_cast<size_t>(records) * rv::kPhoneRecordSize);
  for (int n = 0; n < records; ++n) {
    const rv::PhoneRecord r = Member(random, n);
    bytes.append(reinterpret_cast<const char*>(r.data()), r.size());
  }
  return bytes;
}

std::string Rate(double seconds, int records) {
  const double rate = records / seconds;
  char buf[96];
  if (rate >= 1e6) {
    std::snprintf(buf, sizeof buf, "%.1f million records/s (%.3f s)", rate / 1e6, seconds);
  } else {
    std::snprintf(buf, sizeof buf, "%.0f records/s (%.3f s)", rate, seconds);
  }
  return buf;
}

std::string Ms(double seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f ms", seconds * 1e3);
  return buf;
}

struct Board {
  const char* what;
  rv::NumberPlan plan;
};

}  // namespace

std::vector<Figure> DatabaseFigures(const std::string& dir) {
  std::vector<Figure> rows;
  const std::string db = dir + "/phones.dat", exitinfo = dir + "/exitinfo.bbs";
  Write(db, Database(kRecords));
  Write(exitinfo, ExitInfo());
  const std::unique_ptr<rv::Files> files = rv::MakeHostFiles();
  rv::Text error;
  // A board's database lies on the disk already: what the bench just wrote is flushed first,
  // so that no verdict's flush below pays for it.
  if (const auto file = files->OpenRecords(db, rv::RecordFile::Mode::kExisting, error)) {
    file->Sync(error);
  }

#ifdef RV_NUMBERS_PLUGIN
  ::setenv("RINGVETT_NUMBERS_PLUGIN", RV_NUMBERS_PLUGIN, 1);
#endif
  const std::unique_ptr<rv::NumberClassifier> numbers = rv::LoadNumberPlugin(error);
  std::vector<Board> boards;
  rv::Settings s;
  s.AreaCodes[0] = "217";
  s.AreaCodeCount = 1;
  boards.push_back({"without NUMBERREGION", rv::PlanOf(s, nullptr)});
  if (numbers) {
    s.NumberRegion = "US";
    boards.push_back({"with NUMBERREGION US", rv::PlanOf(s, numbers.get())});
  } else {
    Figure f{"Database search, 1,000,000 records, with NUMBERREGION US", "", "under 0.2 s",
             "see below"};
    f.ok = false;
    f.result = "no number plugin: " + error;
    rows.push_back(f);
  }

  int serial = 10;  // 217-555-0110 on: ten digits each
  for (const Board& b : boards) {
    // The duplicate check's whole search for a number that is not on file.
    Figure search{std::string("Database search, 1,000,000 records, ") + b.what, "",
                  "1,000,000 records in under 0.2 s", "see below"};
    std::vector<double> wall, cpu;
    for (int run = 0; run <= kRuns; ++run) {
      const double t0 = Now(), c0 = CpuNow();
      const rv::Lookup found = rv::LookUpNumber(*files, db, "217-555-0199", b.plan, error);
      const double t1 = Now(), c1 = CpuNow();
      if (found != rv::Lookup::kFree) {
        search.ok = false;
        search.result = found == rv::Lookup::kTaken ? "the number was found" : error;
        break;
      }
      if (run > 0) {  // the first one reads the file into the page cache
        wall.push_back(t1 - t0);
        cpu.push_back(c1 - c0);
      }
    }
    if (search.ok) {
      search.result = Rate(Median(wall), kRecords) + ", CPU " + Ms(Median(cpu));
      search.met = Median(wall) < 0.2;
    }
    rows.push_back(search);

    // The verdict: the search before the callback, three records appended by other nodes
    // meanwhile, then the re-check and the append under the exclusive lock, with EXITINFO.BBS
    // rewritten while it is held, as the door does. And the same when the file was replaced
    // meanwhile (ringvett-db release), which the re-check reads whole.
    for (const bool replaced : {false, true}) {
      Figure hold{std::string("Database lock held by the verdict, 1,000,000 records, ") + b.what +
                      (replaced ? ", the file replaced during the call" : ""),
                  "", replaced ? "none (rare: a release while a caller is on line)" : "under 50 ms",
                  "see below"};
      std::vector<double> held;
      for (int run = 0; run < kRuns && hold.ok; ++run) {
        const std::string chosen = "217-555-01" + std::to_string(serial++);
        rv::RecordsRead searched;
        if (rv::LookUpNumber(*files, db, chosen, b.plan, error, &searched) != rv::Lookup::kFree) {
          hold.ok = false;
          hold.result = "the search failed: " + error;
          break;
        }
        std::mt19937 random(run);
        for (int i = 0; i < 3; ++i) rv::AppendRecord(*files, db, Member(random, run), error);
        if (replaced && !files->ReplaceFile(db, Read(db), error)) {
          hold.ok = false;
          hold.result = "the replacement failed: " + error;
          break;
        }
        uint8_t name[36] = {8, 'J', 'o', 'h', 'n', ' ', 'D', 'o', 'e'};
        const rv::PhoneRecord mine =
            rv::MakePhoneLogRecord(name, 6, 15, 2026, 1, b.plan.KeptForm(chosen));
        bool raised = false;
        const double t0 = Now();
        const rv::RecordOutcome out = rv::RecordNumber(
            *files, db, mine, chosen, b.plan, searched, 60000,
            [&] {
              rv::Text why;
              bool in_place = false;
              raised = files->ReplaceHead(exitinfo, ExitInfo(), in_place, why);
            },
            error);
        held.push_back(Now() - t0);
        if (out != rv::RecordOutcome::kRecorded || !raised) {
          hold.ok = false;
          hold.result = "the verdict failed: " + error;
        }
      }
      if (hold.ok) {
        hold.result = "median " + Ms(Median(held)) + ", at most " +
                      Ms(*std::max_element(held.begin(), held.end()));
        hold.met = replaced || *std::max_element(held.begin(), held.end()) < 0.05;
      }
      rows.push_back(hold);
    }
  }
  return rows;
}

}  // namespace bench
