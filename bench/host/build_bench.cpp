// Building a package: ekbuild against Info-ZIP `zip -r -6` of the same files
// (many small files of 1-8 KiB and a few large ones), each run three times
// in turns, medians compared. Prints the time ratio and ekbuild's peak
// memory, which must not grow with the number of files.
//
//   build_bench [work-folder] [small-file counts...]   (default: 10000 100000)
//
// EK_BENCH_KEEP=1 keeps the product folders for a closer look.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "starter_product.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The goals every count must meet: ekbuild's median time at most 0.6 of zip's (a 10 s zip allows 6
// s) and ekbuild's largest peak memory below 64 MiB.
constexpr double kGoalRatio = 0.6;
constexpr double kGoalPeakMiB = 64;

// The whole content goes out in one write call; a failed open, an error or a short write ends the
// benchmark with exit code 1.
void WriteFile(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  ::close(fd);
}

// Text-like data (words, numbers, line ends) with a stretch of noise now and
// then: about what a product's files compress like.
std::string Payload(std::mt19937& rng, size_t size) {
  static const char* words[] = {"the ",    "installer ", "copies ", "files ",  "into ",  "a ",      "folder ",
                                "and ",    "records ",   "them ",   "for ",    "its ",   "removal ", "setting ",
                                "value=",  "true\r\n",   "false\r\n", "<item ", "name=\"", "\"/>\r\n"};
  std::string s;
  s.reserve(size + 16);
  // Each draw adds 64 random bytes with odds 1 in 50, otherwise a number below 100000 and a space
  // when the draw is a multiple of 7, otherwise a word; the last piece may overshoot, so the
  // string is cut to the exact size afterwards.
  while (s.size() < size) {
    const uint32_t r = rng();
    if (r % 50 == 0) {
      for (int i = 0; i < 64; ++i) s.push_back(static_cast<char>(rng()));
    } else if (r % 7 == 0) {
      s += std::to_string(rng() % 100000);
      s.push_back(' ');
    } else {
      s += words[r % (sizeof words / sizeof *words)];
    }
  }
  s.resize(size);
  return s;
}

// The product folder: the starter product's configuration (it passes the
// checks a build runs first), and a payload folder taken whole.
std::string MakeProduct(const std::string& work, size_t smallFiles, uint64_t& payloadBytes) {
  // One folder per small-file count, such as p10000; it is emptied first so files of an earlier
  // run do not add to the payload.
  const std::string dir = work + "/p" + std::to_string(smallFiles);
  fs::remove_all(dir);
  std::string error;
  if (!ekbuild::WriteStarterProduct(dir, "Bench", error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  WriteFile(dir + "/files.lst", "payload|<InstallDir>\\|11\n");
  // Seeding with the count gives the same files for the same count on every run.
  std::mt19937 rng(static_cast<uint32_t>(smallFiles));
  payloadBytes = 0;
  for (size_t i = 0; i < smallFiles; ++i) {
    // 200 files per subfolder: files 0 to 199 go into d0, 200 to 399 into d1; the folder is made
    // at each multiple of 200, before its first file.
    const std::string folder = dir + "/payload/small/d" + std::to_string(i / 200);
    if (i % 200 == 0) fs::create_directories(folder);
    // 1024 plus a remainder below 7169 gives sizes from 1024 to 8192 bytes.
    const std::string bytes = Payload(rng, 1024 + rng() % (7 * 1024 + 1));
    WriteFile(folder + "/f" + std::to_string(i) + ".txt", bytes);
    payloadBytes += bytes.size();
  }
  fs::create_directories(dir + "/payload/large");
  // 48 + 24 + 12 + 6 = 90 MiB of large files beside the small ones.
  for (int mb : {48, 24, 12, 6}) {
    const std::string bytes = Payload(rng, static_cast<size_t>(mb) << 20);
    WriteFile(dir + "/payload/large/data" + std::to_string(mb) + ".bin", bytes);
    payloadBytes += bytes.size();
  }
  return dir;
}

struct Run {
  double seconds = 0;
  long peakKb = 0;
  int exitCode = -1;
};

// The time includes the fork and the exec. A child that cannot enter cwd or start the program
// exits with 127. wait4 fills the rusage of that child alone, whose ru_maxrss Linux gives in
// kilobytes.
Run Measure(const std::vector<std::string>& argv, const std::string& cwd) {
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) _exit(127);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    std::vector<char*> a;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    ::execvp(a[0], a.data());
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  ::wait4(pid, &status, 0, &ru);
  Run r;
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  r.peakKb = ru.ru_maxrss;
  // A child ended by a signal counts as -1, a failed run.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// The vector is a copy, so the caller's order stays; for three times this picks the middle one
// after sorting.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // ekbuild is looked for next to this benchmark's own executable.
  const std::string self = fs::canonical("/proc/self/exe").parent_path().string();
  const std::string ekbuild = self + "/ekbuild";
  const std::string work = argc > 1 ? argv[1] : self + "/bench-work";
  std::vector<size_t> counts;
  // An argument that is not a number gives a count of 0.
  for (int i = 2; i < argc; ++i) counts.push_back(std::strtoull(argv[i], nullptr, 10));
  if (counts.empty()) counts = {10000, 100000};
  if (std::system("command -v zip >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "Info-ZIP zip is not installed (apt-get install zip)\n");
    return 1;
  }
  fs::create_directories(work);
  const std::string engine = work + "/engine.bin";
  {
    // A fixed seed gives the same engine bytes on every run.
    std::mt19937 rng(1);
    std::string bytes(1500000, '\0');
    for (auto& c : bytes) c = static_cast<char>(rng());
    WriteFile(engine, bytes);
  }
  std::printf("%u cores (shared with other work: figures vary from run to run)\n",
              std::thread::hardware_concurrency());
  std::printf("%8s %10s %9s %9s %7s %10s %10s %10s\n", "files", "payload", "zip s", "ekbuild s", "ratio", "peak MiB",
              "zip MB", "setup MB");
  std::fflush(stdout);
  bool met = true;
  for (size_t n : counts) {
    uint64_t payload = 0;
    std::fprintf(stderr, "preparing %zu small files and 4 large ones...\n", n);
    const std::string product = MakeProduct(work, n, payload);
    const std::string zipOut = work + "/out.zip", setupOut = work + "/out-setup.exe";
    std::vector<double> zipTimes, buildTimes;
    long peakKb = 0;
    uint64_t zipSize = 0, setupSize = 0;
    // zip and ekbuild take turns within a round, so a slow spell of the machine falls on both.
    for (int round = 0; round < 3; ++round) {
      // zip adds to an archive that is there: each run starts without one.
      fs::remove(zipOut);
      fs::remove(setupOut);
      const Run z = Measure({"zip", "-r", "-6", "-q", zipOut, "payload"}, product);
      const Run b = Measure({ekbuild, "--engine", engine, "--product", product, "--out", setupOut}, "");
      if (z.exitCode != 0 || b.exitCode != 0) {
        std::fprintf(stderr, "a run failed: zip %d, ekbuild %d\n", z.exitCode, b.exitCode);
        return 1;
      }
      zipTimes.push_back(z.seconds);
      buildTimes.push_back(b.seconds);
      // Peak memory is the largest of the three rounds, not a median.
      peakKb = std::max(peakKb, b.peakKb);
      // The sizes printed are those of the last round.
      zipSize = fs::file_size(zipOut);
      setupSize = fs::file_size(setupOut);
    }
    const double zipMedian = Median(zipTimes), buildMedian = Median(buildTimes);
    const double ratio = buildMedian / zipMedian;
    const double peakMiB = static_cast<double>(peakKb) / 1024;
    std::printf("%8zu %8.0fMB %9.2f %9.2f %7.2f %10.1f %10.1f %10.1f\n", n, static_cast<double>(payload) / 1e6,
                zipMedian, buildMedian, ratio, peakMiB, static_cast<double>(zipSize) / 1e6,
                static_cast<double>(setupSize) / 1e6);
    std::fflush(stdout);
    // A single count that misses either goal makes the closing line read NOT met; the exit code
    // stays 0.
    met = met && ratio <= kGoalRatio && peakMiB < kGoalPeakMiB;
    // Any value of EK_BENCH_KEEP, even 0, keeps the product folder and the engine.
    if (!std::getenv("EK_BENCH_KEEP")) fs::remove_all(product);
    fs::remove(zipOut);
    fs::remove(setupOut);
  }
  if (!std::getenv("EK_BENCH_KEEP")) fs::remove(engine);
  std::printf("goals (time at most %.1f x zip, peak below %.0f MiB): %s\n", kGoalRatio, kGoalPeakMiB,
              met ? "met" : "NOT met");
  return 0;
}
