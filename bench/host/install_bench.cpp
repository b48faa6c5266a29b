// A large silent installation under Wine, each figure against a reference
// measured in the same run:
//   time      Setup.exe /S of big files and many small ones, against Info-ZIP
//             unzip extracting the same data archive natively into a folder
//             (medians of three rounds, one of each per round): one big file
//             and 10,000 small ones, then the same size in four big files;
//   files     10,000 and 100,000 small files with 10 MB in four big files,
//             one round each: the ratio against unzip, the peak working set
//             and the time per file of the larger against the smaller; then
//             100,000 files installed and removed by the uninstaller;
//   memory    the peak working set of the same installation with a big file
//             of two sizes (it must not grow with the payload), beside that
//             of an empty Windows program with a window;
//   start-up  the time from the start of the setup to its visible window,
//             for a package of 1 MB and one of 3.5 GiB (it must not grow).
// Every installation logs the time of its steps (EK_STEP_TIMES), the untimed
// ones also where their memory is (EK_MEMORY_TRACE); the steps of the last
// timed one and the memory of the largest are printed, then a closing
// summary of the figures.
//
//   install_bench [big-file-MB] [small-files] [small-MB] [large-MB] [many-files] [startup-MB]
//   (defaults: 500 10000 100 1024 100000 3584)
//   install_bench once <big-file-MB> <small-files>   one installation, its
//   time, peak working set, steps and memory trace (for profiling)
//   install_bench roundtrip <small-files>   one installation and its removal
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

struct NativeRun {
  double seconds = 0;
  long peakKb = 0;
  int exitCode = -1;
};

NativeRun RunNative(const std::string& command) {
  NativeRun r;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.peakKb = ru.ru_maxrss;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Compresses about as well as a real program's files: a third noise. All
// noise (`incompressible`) makes a package as large as its payload.
void WriteBig(const std::string& path, size_t megabytes, bool incompressible = false) {
  std::ofstream out(path, std::ios::binary);
  std::mt19937_64 rng(7);
  std::string block(1u << 20, '\0');
  for (size_t mb = 0; mb < megabytes; ++mb) {
    if (incompressible) {
      for (size_t i = 0; i + 8 <= block.size(); i += 8) {
        const uint64_t v = rng();
        std::memcpy(block.data() + i, &v, 8);
      }
    } else {
      for (size_t i = 0; i < block.size(); ++i)
        block[i] = (rng() % 3 == 0) ? static_cast<char>(rng()) : "payload text "[i % 13];
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
}

struct Package {
  std::string path;
  std::string installDir;  // Unix path
  uint64_t engineSize = 0, dataSize = 0;
};

// `bigMb` in `bigFiles` files of one size, and `smallFiles` of 0.5-4 KiB.
Package Build(const std::string& name, size_t bigMb, size_t smallFiles, size_t bigFiles = 1,
              bool incompressible = false, bool withUninstaller = false) {
  e2e::Product p(name);
  p.withUninstaller = withUninstaller;
  p.AddEnglish();
  p.SetIni(e2e::Product::StandardSetup() + "Uninstall=1\r\n");
  std::printf("preparing %s: %zu MB in %zu big file(s) and %zu small files...\n", name.c_str(), bigMb, bigFiles,
              smallFiles);
  std::fflush(stdout);
  for (size_t b = 0; b < bigFiles; ++b) {
    const std::string file = "payload" + (b ? std::to_string(b) : std::string()) + ".bin";
    e2e::WriteFile(p.dir() + "/big/" + file, "");  // creates the folder
    WriteBig(p.dir() + "/big/" + file, bigMb / bigFiles, incompressible);
    p.AddRecord("big/" + file + "|<InstallDir>\\data\\" + file + "|11");
  }
  std::mt19937 rng(11);
  for (size_t i = 0; i < smallFiles; ++i) {
    const std::string rel = "small/d" + std::to_string(i % 100) + "/f" + std::to_string(i) + ".txt";
    p.AddPayload(rel, std::string(512 + rng() % 3584, static_cast<char>('a' + i % 26)));
    p.AddRecord(rel + "|<InstallDir>\\small\\d" + std::to_string(i % 100) + "\\f" + std::to_string(i) + ".txt|11");
  }
  const std::string ini = p.dir() + "/built.ini";
  p.tweak.configOut = ini;
  Package out;
  out.path = p.Build();
  if (out.path.rfind("BUILD FAILED", 0) == 0) {
    std::printf("%s\n", out.path.c_str());
    std::exit(1);
  }
  e2e::RemoveAll(p.dir() + "/big");
  e2e::RemoveAll(p.dir() + "/small");
  e2e::Ini cfg = e2e::ReadIni(ini);
  out.engineSize = std::stoull(cfg["Setup"]["EngineSize"]);
  out.dataSize = std::stoull(cfg["Setup"]["EKDataFileSize"]);
  out.installDir = p.installDirUnix();
  std::printf("  package: %.0f MB\n", static_cast<double>(fs::file_size(out.path)) / 1048576.0);
  return out;
}

const std::string kStepTimes = e2e::BuildDir() + "/e2e-work/bench-steps.txt";
const std::string kMemoryTrace = e2e::BuildDir() + "/e2e-work/bench-memory.txt";

// The memory trace walks the process's heaps and modules after every step,
// which takes tens of milliseconds each under Wine: the timed installations
// go without it.
e2e::RunResult Install(const Package& pkg, bool traceMemory) {
  e2e::RunOptions o;
  o.args = {"/S"};
  o.timeoutSec = 3600;
  o.env = {{"EK_STEP_TIMES", e2e::WinPath(kStepTimes)}};
  if (traceMemory) o.env.emplace_back("EK_MEMORY_TRACE", e2e::WinPath(kMemoryTrace));
  e2e::RunResult r = e2e::RunSetup(pkg.path, o);
  e2e::RemoveAll(pkg.installDir);
  if (r.exitCode != 0) {
    std::printf("Setup.exe failed with exit code %d\n", r.exitCode);
    std::exit(1);
  }
  return r;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

// Milliseconds from the start of the package to its visible window.
double StartupMs(const Package& pkg) {
  auto out = e2e::Probe({"startup", e2e::WinPath(pkg.path)});
  // The setup was ended at its welcome window: its temporary folder stays.
  for (const auto& f : e2e::EktmpFolders()) e2e::RemoveAll(e2e::TempUnix() + "/" + f);
  if (!out.count("startup_ms") || out["startup_ms"] == "none") {
    std::printf("the setup window did not appear\n");
    std::exit(1);
  }
  return std::stod(out["startup_ms"]);
}

// The lines a seam of the last installation wrote, under a title.
void PrintLines(const char* title, const std::string& path) {
  std::printf("%s\n", title);
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find('\t') != std::string::npos) std::printf("  %s\n", line.c_str());
  }
}

void PrintSteps() {
  PrintLines("steps of the last installation (ms, peak working set in KB so far):", kStepTimes);
}

// Where the memory of the last installation was at its start, at the point
// where its window would be shown, and after each step.
void PrintMemoryTrace() {
  PrintLines("memory of the last installation (KB; heap = blocks in use / committed; modules loaded since the line "
             "before):",
             kMemoryTrace);
}

// The package installed and removed again by its uninstaller: both times,
// and whether the installation folder is gone.
void RoundTrip(const Package& pkg, size_t files) {
  e2e::RunOptions o;
  o.args = {"/S"};
  o.timeoutSec = 3600;
  const e2e::RunResult setup = e2e::RunSetup(pkg.path, o);
  if (setup.exitCode != 0) {
    std::printf("Setup.exe failed with exit code %d\n", setup.exitCode);
    std::exit(1);
  }
  const auto start = std::chrono::steady_clock::now();
  const e2e::RunResult removal = e2e::RunWine(pkg.installDir + "/Uninstall.exe", o);
  // The uninstaller's copy in the temporary folder takes the folder last.
  for (int i = 0; i < 600 && e2e::Exists(pkg.installDir); ++i) usleep(100000);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const bool gone = !e2e::Exists(pkg.installDir);
  std::printf("round trip of %zu files: installed in %.2f s, removed in %.2f s (Uninstall.exe /S exit code %d), %s\n",
              files, setup.seconds, seconds, removal.exitCode, gone ? "nothing left" : "THE FOLDER STAYED");
  std::fflush(stdout);
  e2e::RemoveAll(pkg.installDir);
  e2e::RemoveAll(fs::path(pkg.path).parent_path().parent_path().string());
  if (removal.exitCode != 0 || !gone) std::exit(1);
}

struct TimedFigures {
  double setup = 0, unzip = 0, ratio = 0;
  long peakKb = 0;
  int rounds = 0;
};

// The silent installation of `pkg` against unzip of its data archive, in
// `rounds` rounds of one each; medians. The package goes afterwards.
TimedFigures TimeAgainstUnzip(const Package& pkg, int rounds) {
  const std::string work = e2e::BuildDir() + "/e2e-work/bench-unzip";
  e2e::RemoveAll(work);
  fs::create_directories(work);
  const std::string zip = work + "/data.zip", out = work + "/unzipped";
  {
    std::ifstream in(pkg.path, std::ios::binary);
    std::ofstream z(zip, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(pkg.engineSize));
    std::string buf(1u << 20, '\0');
    uint64_t left = pkg.dataSize;
    while (left > 0) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(left, buf.size()));
      in.read(buf.data(), static_cast<std::streamsize>(n));
      z.write(buf.data(), static_cast<std::streamsize>(n));
      left -= n;
    }
  }
  std::vector<double> setupTimes, unzipTimes, ratios;
  TimedFigures t;
  t.rounds = rounds;
  for (int round = 1; round <= rounds; ++round) {
    const e2e::RunResult setup = Install(pkg, false);
    const NativeRun unzip = RunNative("unzip -q -o '" + zip + "' -d '" + out + "'");
    e2e::RemoveAll(out);
    if (unzip.exitCode != 0) {
      std::printf("unzip failed with exit code %d\n", unzip.exitCode);
      std::exit(1);
    }
    setupTimes.push_back(setup.seconds);
    unzipTimes.push_back(unzip.seconds);
    ratios.push_back(setup.seconds / unzip.seconds);
    t.peakKb = std::max(t.peakKb, setup.peakKb);
    std::printf("round %d: Setup.exe /S %.2f s (peak %ld KB), unzip %.2f s, ratio %.2f\n", round, setup.seconds,
                setup.peakKb, unzip.seconds, setup.seconds / unzip.seconds);
    std::fflush(stdout);
  }
  e2e::RemoveAll(work);
  e2e::RemoveAll(fs::path(pkg.path).parent_path().parent_path().string());
  t.setup = Median(setupTimes);
  t.unzip = Median(unzipTimes);
  t.ratio = Median(ratios);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && std::string(argv[1]) == "once") {
    const Package pkg = Build("bench-once", std::strtoul(argv[2], nullptr, 10), std::strtoul(argv[3], nullptr, 10));
    const e2e::RunResult r = Install(pkg, true);
    std::printf("Setup.exe /S: %.2f s, peak %ld KB\n", r.seconds, r.peakKb);
    PrintSteps();
    PrintMemoryTrace();
    e2e::RemoveAll(fs::path(pkg.path).parent_path().parent_path().string());
    return 0;
  }
  if (argc > 2 && std::string(argv[1]) == "roundtrip") {
    const size_t files = std::strtoul(argv[2], nullptr, 10);
    RoundTrip(Build("bench-roundtrip", 10, files, 4, false, true), files);
    return 0;
  }
  const size_t bigMb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 500;
  const size_t smallFiles = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 10000;
  const size_t smallMb = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 100;
  const size_t largeMb = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 1024;
  const size_t manyFiles_ = argc > 5 ? std::strtoul(argv[5], nullptr, 10) : 100000;
  const size_t startupMb = argc > 6 ? std::strtoul(argv[6], nullptr, 10) : 3584;
  const std::string loadBefore = LoadAverage();
  std::printf("load average at the start: %s (%ld processors)\n", loadBefore.c_str(), sysconf(_SC_NPROCESSORS_ONLN));

  // ---- time against unzip
  const TimedFigures one = TimeAgainstUnzip(Build("bench-time", bigMb, smallFiles), 3);
  PrintSteps();
  const TimedFigures four = TimeAgainstUnzip(Build("bench-time4", bigMb, smallFiles, 4), 3);
  // ---- many small files, one round each
  const TimedFigures fewFiles = TimeAgainstUnzip(Build("bench-files", 10, smallFiles, 4), 1);
  const TimedFigures manyFiles = TimeAgainstUnzip(Build("bench-manyfiles", 10, manyFiles_, 4), 1);
  PrintSteps();
  RoundTrip(Build("bench-roundtrip", 10, manyFiles_, 4, false, true), manyFiles_);

  // ---- memory at two payload sizes, and an empty program's
  const e2e::RunResult empty = e2e::RunWine(e2e::BuildDir() + "/bin/empty_window.exe", {});
  std::printf("empty Windows program with a window: peak %ld KB\n", empty.peakKb);
  long peak[2] = {0, 0};
  Package sized[2];
  const size_t sizes[2] = {smallMb, largeMb};
  for (int k = 0; k < 2; ++k) {
    sized[k] = Build("bench-" + std::to_string(sizes[k]) + "mb", sizes[k], smallFiles);
    const e2e::RunResult r = Install(sized[k], true);
    peak[k] = r.peakKb;
    std::printf("  Setup.exe /S: %.2f s, peak %ld KB\n", r.seconds, r.peakKb);
    std::fflush(stdout);
  }
  PrintMemoryTrace();

  for (const Package& p : sized) e2e::RemoveAll(fs::path(p.path).parent_path().parent_path().string());

  // ---- start-up of a small and a large package
  const Package tiny = Build("bench-1mb", 1, 10);
  const Package huge = Build("bench-startup", startupMb, 10, 1, true);
  std::vector<double> startSmall, startLarge;
  for (int round = 0; round < 3; ++round) {
    startSmall.push_back(StartupMs(tiny));
    startLarge.push_back(StartupMs(huge));
  }
  const double hugeMb = static_cast<double>(fs::file_size(huge.path)) / 1048576.0;
  for (const Package* p : {&tiny, &huge}) e2e::RemoveAll(fs::path(p->path).parent_path().parent_path().string());

  const std::string loadAfter = LoadAverage();
  std::printf("\n== Summary (load average %s at the start, %s at the end)\n", loadBefore.c_str(), loadAfter.c_str());
  auto timed = [](const char* what, const TimedFigures& t) {
    std::printf("install %s: Setup %.2f s, unzip %.2f s, ratio Setup/unzip %.2f (%s), peak %.1f MB\n", what, t.setup,
                t.unzip, t.ratio, t.rounds > 1 ? "medians of 3" : "one round", t.peakKb / 1024.0);
  };
  const std::string oneBig = std::to_string(bigMb) + " MB in 1 file + " + std::to_string(smallFiles) + " files";
  const std::string fourBig = std::to_string(bigMb) + " MB in 4 files + " + std::to_string(smallFiles) + " files";
  const std::string few = "10 MB in 4 files + " + std::to_string(smallFiles) + " files";
  const std::string many = "10 MB in 4 files + " + std::to_string(manyFiles_) + " files";
  timed(oneBig.c_str(), one);
  timed(fourBig.c_str(), four);
  timed(few.c_str(), fewFiles);
  timed(many.c_str(), manyFiles);
  std::printf("time per file: %.3f ms at %zu files, %.3f ms at %zu files, ratio %.2f\n",
              fewFiles.setup * 1000.0 / static_cast<double>(smallFiles), smallFiles,
              manyFiles.setup * 1000.0 / static_cast<double>(manyFiles_), manyFiles_,
              (manyFiles.setup / static_cast<double>(manyFiles_)) / (fewFiles.setup / static_cast<double>(smallFiles)));
  std::printf("peak working set: %zu MB payload %.1f MB, %zu MB payload %.1f MB (growth %+.1f MB); "
              "empty program with a window %.1f MB\n",
              smallMb, peak[0] / 1024.0, largeMb, peak[1] / 1024.0, (peak[1] - peak[0]) / 1024.0, empty.peakKb / 1024.0);
  std::printf("start-up to the visible window: 1 MB package %.0f ms, %.0f MB package %.0f ms, ratio %.2f (medians of 3)\n",
              Median(startSmall), hugeMb, Median(startLarge), Median(startLarge) / Median(startSmall));
  return 0;
}
