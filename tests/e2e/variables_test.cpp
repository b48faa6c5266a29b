// The [Variables] section of real packages: every source in a silent run,
// each value written by a [Registry] record into a key that the test reads
// back; the network sources against a local HTTP server (slow, failing,
// silent); the MSG( and HALT( defaults; scrambled packages; and the deferred
// evaluation at the first activation.
#include <gtest/gtest.h>

#include <algorithm>

#include "harness.h"
#include "setup_run_test.h"

using namespace e2e;

namespace {

// A record of the section: name, source, argument, type, default, view.
std::string Var(const std::string& name, const std::string& source, const std::string& argument,
                const std::string& type, const std::string& fallback, const std::string& view = "") {
  // Fields are joined with the "*?" separator in the order the section expects; an empty view
  // leaves a trailing separator, so Var("<A>", "HKXX", "", "STRING", "x") gives
  // "<A>*?HKXX*?*?STRING*?x*?".
  return name + "*?" + source + "*?" + argument + "*?" + type + "*?" + fallback + "*?" + view;
}

// The engine's descrambling rule, and the scrambled form of a text as the
// package builder's customer would store it.
char Descramble(char c) {
  // Three steps in turn: every character except the double quote and the blank is XORed with 2,
  // then letters rotate by 13 and digits by 5. For example 'c' XOR 2 is 'a', which rotates to 'n';
  // '0' XOR 2 is '2', which rotates to '7'.
  if (c != '"' && c != ' ') c = static_cast<char>(c ^ 2);
  if (c >= 'A' && c <= 'Z') return static_cast<char>('A' + (c - 'A' + 13) % 26);
  if (c >= 'a' && c <= 'z') return static_cast<char>('a' + (c - 'a' + 13) % 26);
  if (c >= '0' && c <= '9') return static_cast<char>('0' + (c - '0' + 5) % 10);
  return c;
}
// Scramble inverts Descramble by trying the printable characters 32 to 126 in order and keeping
// the first whose descrambled form is the wanted character, so Scramble("n7") gives "c0"; a
// character with no such preimage in that range adds nothing to the output.
std::string Scramble(const std::string& plain) {
  std::string out;
  for (char c : plain)
    for (int s = 32; s < 127; ++s)
      if (Descramble(static_cast<char>(s)) == c) {
        out += static_cast<char>(s);
        break;
      }
  return out;
}
// The "*?" separators are copied as written and only the text of each field is scrambled, so the
// record keeps its field boundaries; a record without any separator is scrambled whole.
std::string ScrambleRecord(const std::string& record) {
  std::string out;
  size_t start = 0;
  while (true) {
    const size_t sep = record.find("*?", start);
    // With npos the last piece runs to the end of the record, and the loop returns right after it.
    out += Scramble(record.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
    if (sep == std::string::npos) return out;
    out += "*?";
    start = sep + 2;
  }
}

class Variables : public SetupRunTest {
 protected:
  // A silent package whose [Variables] are the records given; every name
  // listed in `shown` is written by a [Registry] record into HKCU\<key>,
  // under the name without its brackets.
  std::string Package(Product& p, const std::string& setupExtra, const std::vector<std::string>& records,
                      const std::vector<std::string>& shown, bool scrambled = false) {
    // The key name carries the product's guid, so each product, each case of a loop included,
    // writes into a key of its own; its HKCU path is added to regKeys_.
    key_ = "Software\\EkTest" + p.guid();
    regKeys_.push_back("HKCU\\" + key_);
    // DataSens=1 is added only for a scrambled package, whose records are then scrambled one by
    // one below.
    std::string ini = Product::StandardSetup() + setupExtra + (scrambled ? "DataSens=1\r\n" : "") + "[Variables]\r\n";
    // 12 is the length of "{INSTALLDIR}", so the placeholder is replaced whole by installDir_; the
    // standard setup text must contain it whenever installDir_ is set.
    if (!installDir_.empty()) ini.replace(ini.find("{INSTALLDIR}"), 12, installDir_);
    for (size_t i = 0; i < records.size(); ++i)
      ini += std::to_string(i) + "=" + (scrambled ? ScrambleRecord(records[i]) : records[i]) + "\r\n";
    ini += "[Registry]\r\n";
    // Each shown name needs its two brackets: substr(1, size - 2) drops the first and last
    // character, so "<RegStr>" becomes the value name RegStr, while the bracketed form is the
    // data, which the test expects to hold the variable's value.
    for (size_t i = 0; i < shown.size(); ++i)
      ini += std::to_string(i) + "=HKCU\\" + key_ + "*?" + shown[i].substr(1, shown[i].size() - 2) + "*?REG_SZ*?" +
             shown[i] + "*?Yes*?No*?Default\r\n";
    p.AddEnglish();
    p.SetIni(ini);
    p.AddPayload("readme.txt", "hello\r\n");
    p.AddRecord("readme.txt|<InstallDir>\\readme.txt|11");
    cleanup_.push_back(p.installDirUnix());
    return p.Build();
  }
  // What the [Registry] records wrote: name -> value.
  std::map<std::string, std::string> Written() {
    std::map<std::string, std::string> out;
    for (const auto& [k, v] : Probe({"reg", "HKCU", key_, "*"}))
      if (k.rfind("value[", 0) == 0) out[k.substr(6, k.size() - 7)] = v;
    return out;
  }
  void RegAdd(const std::string& key, const std::string& name, const std::string& type, const std::string& data,
              bool view32 = false) {
    // /f overwrites an existing value without asking; /reg:32 writes into the 32-bit registry view
    // instead of the default one.
    std::vector<std::string> args = {"reg", "add", key, "/v", name, "/t", type, "/d", data, "/f"};
    if (view32) args.push_back("/reg:32");
    int code = -1;
    WineOutput(args, &code);
    // A fatal assertion inside a void helper ends only the helper, so the calling test goes on
    // after a failed reg add.
    ASSERT_EQ(code, 0) << key << " " << name;
  }

  std::string key_;
  std::string installDir_;  // instead of the product's own folder
};

TEST_F(Variables, EverySourceInASilentRun) {
  HttpServer server;
  ASSERT_TRUE(server.running());
  server.AddFile("version.txt", "  7.8.9  \r\nsecond line\r\n");
  server.AddFile("payload.txt", "first\r\nsecond\r\n");
  Product p("varsources");
  const std::string source = "Software\\EkTest source " + p.guid();
  // The key is listed for both views because values are written into each of them below.
  const std::string lm = "HKLM\\" + source;
  regKeys_.push_back(lm);
  regKeys32_.push_back(lm);
  RegAdd(lm + "\\Product", "Version", "REG_SZ", "4.5.6");
  // The same value name gets another text in the 32-bit view, so the records below show which view
  // each read: the one marked 64-BIT expects 4.5.6, the one with no view expects the 32-bit text.
  RegAdd(lm + "\\Product", "Version", "REG_SZ", "from the 32-bit view", true);
  RegAdd(lm + "\\Product", "Count", "REG_DWORD", "7");
  // Subkeys 1.2, 1.10 and 1.9: GETMAXREGKEY is expected to give 1.10, the highest as a version,
  // where plain text order would pick 1.9.
  for (const char* v : {"1.2", "1.10", "1.9"}) RegAdd(lm + "\\Product\\Versions\\" + v, "x", "REG_SZ", "");
  p.AddConfigFile("values.ini", "[Main]\r\nName=From INI\r\nPort=8080\r\n");
  p.AddConfigFile("lines.txt", "zero\r\none\r\ntwo\r\n");
  const std::vector<std::string> records = {
      Var("<RegStr>", lm + "\\Product", "Version", "STRING", "none", "64-BIT"),
      Var("<Reg32>", lm + "\\Product", "Version", "STRING", "none"),
      Var("<RegNum>", lm + "\\Product", "Count", "INTEGER", "none", "Default"),
      Var("<MaxKey>", lm + "\\Product\\Versions", "GETMAXREGKEY", "STRING", "none", "64-BIT"),
      Var("<IniName>", "<SetupTempDir>\\values.ini", "Main;Name", "STRING", "none"),
      Var("<IniPort>", "<SetupTempDir>\\values.ini", "Main;Port", "INTEGER", "none"),
      Var("<Line2>", "<SetupTempDir>\\lines.txt", "2", "STRING", "none"),
      Var("<UrlLine>", "GETURL", server.Url("files/version.txt"), "STRING", "none"),
      Var("<UrlMissing>", "GETURL", server.Url("files/missing.txt"), "STRING", "kept"),
      Var("<UrlDropped>", "GETURL", server.Url("drop"), "STRING", "kept"),
      Var("<Fetched>", "GETFILE", server.Url("files/payload.txt"), "STRING", "0"),
      Var("<FetchedLine>", "<SetupTempDir>\\ektempfile.txt", "1", "STRING", "none"),
      Var("<Typed>", "INPUTBOX", "Your name?", "STRING", "nobody"),
      Var("<Picked>", "SELECTFILE", "Pick a file", "STRING", "no file"),
      Var("<Folder>", "SELECTDIR", "", "STRING", "C:\\Default dir"),
      Var("<Fallback>", lm + "\\Nothing", "X", "STRING", "MSG(Not found)[fallback]"),
      Var("<QueryText>", "HKXX", "", "STRING", "Preset user"),
      Var("<Chained>", "HKXX", "", "STRING", "<RegStr>-<IniName>"),
  };
  const std::string pkg = Package(p, "", records,
                                  {"<RegStr>", "<Reg32>", "<RegNum>", "<MaxKey>", "<IniName>", "<IniPort>", "<Line2>",
                                   "<UrlLine>", "<UrlMissing>", "<UrlDropped>", "<Fetched>", "<FetchedLine>",
                                   "<Typed>", "<Picked>", "<Folder>", "<Fallback>", "<QueryText>", "<Chained>"});
  // /S runs without a window; /L writes the setup log that LogHasLine and ReadSetupLog read.
  RunResult r = RunSetup(pkg, {{"/S", "/L"}});
  ASSERT_EQ(r.exitCode, 0) << ReadSetupLog();
  // The streamed message is evaluated only when the expectation fails, that is when dialogs is not
  // empty, so dialogs[0] exists there.
  EXPECT_TRUE(r.dialogs.empty()) << r.dialogs[0];
  // UrlLine is the first line of version.txt with its blanks trimmed; Fetched is 1 because the
  // download succeeded, against a default of 0; both failing URLs keep their default "kept".
  const std::map<std::string, std::string> want = {
      {"RegStr", "4.5.6"},       {"Reg32", "from the 32-bit view"}, {"RegNum", "7"},
      {"MaxKey", "1.10"},        {"IniName", "From INI"},          {"IniPort", "8080"},
      {"Line2", "two"},          {"UrlLine", "7.8.9"},             {"UrlMissing", "kept"},
      {"UrlDropped", "kept"},    {"Fetched", "1"},                 {"FetchedLine", "second"},
      {"Typed", "nobody"},       {"Picked", "no file"},            {"Folder", "C:\\Default dir"},
      {"Fallback", "fallback"},  {"QueryText", "Preset user"},     {"Chained", "4.5.6-From INI"},
  };
  EXPECT_EQ(Written(), want);
  // The failures are in the log; the setup itself went well.
  EXPECT_TRUE(LogHasLine("Unable to read URL: " + server.Url("files/missing.txt")));
  EXPECT_TRUE(LogHasLine("Cause=The server answered with the status 404."));
  EXPECT_TRUE(LogHasLine("Cause=The connection closed before the server answered."));
  EXPECT_TRUE(LogHasLine("CompletedWithError=0"));
  // The agent is the setup file's name; no cache on the way.
  const auto requests = server.Requests();
  // Four requests: version.txt, missing.txt, drop and payload.txt; the registry, INI and dialog
  // sources reach no server.
  ASSERT_EQ(requests.size(), 4u);
  for (const auto& line : requests) EXPECT_TRUE(Contains(line, " agent=setup.exe pragma=no-cache")) << line;
}

TEST_F(Variables, UrlTextByLineSwitches) {
  HttpServer server;
  // For "  a \r\n b \r\n": without a switch the first line "  a " trims to "a"; -geturlall keeps
  // every line, trims the whole text and writes each break as the four characters \r\n;
  // -geturlremnl drops the breaks, leaving "  a  b " to trim to "a  b".
  server.AddFile("lines.txt", "  a \r\n b \r\n");
  struct Case {
    const char* switches;
    const char* want;
  } cases[] = {
      {"", "a"},                         // the first line, trimmed
      {"-geturlall", "a \\r\\n b"},      // every line, trimmed as a whole
      {"-geturlremnl", "a  b"},          // no line breaks at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.switches);
    // A new Product per case gives each case its own guid, registry key and install folder.
    Product p("varurl");
    const std::string pkg = Package(p, std::string("SetupParameters=") + c.switches + "\r\n",
                                    {Var("<Text>", "GETURL", server.Url("files/lines.txt"), "STRING", "none")}, {"<Text>"});
    ASSERT_EQ(RunSetup(pkg, {{"/S"}}).exitCode, 0);
    EXPECT_EQ(Written()["Text"], c.want);
  }
}

TEST_F(Variables, HaltDefaultEndsTheSetupWhenNothingIsFound) {
  // Silent: no box, exit code 5, nothing installed.
  Product quiet("varhalt");
  // The test never creates this HKLM key, so the source finds nothing and the HALT( default ends
  // the run with exit code 5 before anything is installed or written.
  const std::string pkg = Package(quiet, "", {Var("<V>", "HKLM\\Software\\EkTest nothing", "X", "STRING", "HALT(No licence found)")},
                                  {"<V>"});
  RunResult r = RunSetup(pkg, {{"/S", "/L"}});
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_TRUE(r.dialogs.empty());
  EXPECT_TRUE(LogHasLine("ExitCode=5")) << ReadSetupLog();
  EXPECT_FALSE(Exists(quiet.installDirUnix()));
  EXPECT_TRUE(Written().empty());

  // With a window: the message first (the product's name above it), then
  // the warning under the window's caption.
  Product shown("varhaltbox");
  const std::string boxed = Package(
      shown, "", {Var("<V>", "HKLM\\Software\\EkTest nothing", "X", "STRING", "MSG(Looked everywhere)[HALT(Cannot go on)]")},
      {"<V>"});
  // Without arguments the setup runs with its window, so both parts of the default are shown:
  // first the MSG( text, then the HALT( text inside its brackets. Each dialog entry is the caption
  // and the text, separated by a tab.
  r = RunSetup(boxed);
  EXPECT_EQ(r.exitCode, 5);
  ASSERT_EQ(r.dialogs.size(), 2u);
  EXPECT_EQ(r.dialogs[0], "EkTest varhaltbox 1.0.0\tLooked everywhere");
  EXPECT_EQ(r.dialogs[1], "EkTest varhaltbox 1.0.0 Setup\tCannot go on");
  EXPECT_FALSE(Exists(shown.installDirUnix()));
}

TEST_F(Variables, ScrambledPackageBehavesLikeItsPlainTwin) {
  HttpServer server;
  server.AddFile("v.txt", "3.2.1\r\n");
  // results[0] holds the plain run and results[1] the scrambled one; the scrambled package must
  // end with exactly the same map.
  std::map<std::string, std::string> results[2];
  for (int scrambled = 0; scrambled < 2; ++scrambled) {
    Product p(scrambled ? "varscrambled" : "varplain");
    p.AddConfigFile("values.ini", "[Main]\r\nName=Twin value\r\n");
    const std::string pkg =
        Package(p, "",
                {Var("<Ini>", "<SetupTempDir>\\values.ini", "Main;Name", "STRING", "none"),
                 Var("<Url>", "GETURL", server.Url("files/v.txt"), "STRING", "none"),
                 Var("<Reg>", "HKCU\\Software\\EkTest no such key", "Missing", "STRING", "Default #42", "64-BIT"),
                 Var("<ComboBox>", "HKXX", "", "STRING", "Blue")},
                {"<Ini>", "<Url>", "<Reg>", "<ComboBox>"}, scrambled == 1);
    ASSERT_EQ(RunSetup(pkg, {{"/S"}}).exitCode, 0);
    results[scrambled] = Written();
  }
  EXPECT_EQ(results[0]["Ini"], "Twin value");
  EXPECT_EQ(results[0]["Url"], "3.2.1");
  EXPECT_EQ(results[0]["Reg"], "Default #42");
  EXPECT_EQ(results[0]["ComboBox"], "Blue");
  EXPECT_EQ(results[1], results[0]);
}

TEST_F(Variables, DeferredToTheFirstActivationTheyStillChooseTheFolder) {
  Product p("vardefer");
  // substr(1, 8) takes the eight characters after the first one of the guid, so each run gets a
  // folder name of its own.
  const std::string dir = "C:\\EkTest deferred " + p.guid().substr(1, 8);
  // The install folder becomes the variable itself, so the folder is known only once
  // -varonactivate has evaluated <Target> at the first activation; readme.txt landing in dir shows
  // that happened before the files were placed.
  installDir_ = "<Target>";
  const std::string pkg = Package(p, "SetupParameters=-varonactivate\r\n",
                                  {Var("<Target>", "HKXX", "", "STRING", dir)}, {"<Target>"});
  cleanup_.push_back(UnixPath(dir));
  ASSERT_EQ(RunSetup(pkg, {{"/S"}}).exitCode, 0);
  EXPECT_TRUE(Exists(UnixPath(dir) + "/readme.txt"));
  EXPECT_EQ(Written()["Target"], dir);
}

TEST_F(Variables, TheWindowAnswersWhileASlowServerSends) {
  HttpServer server;
  std::string body;
  for (int i = 0; i < 200; ++i) body += "line " + std::to_string(i) + "\r\n";
  server.AddFile("slow.txt", body);
  Product p("varslow");
  const std::string pkg = Package(
      p, "SetupParameters=-geturlremnl\r\n",
      {Var("<Slow>", "GETURL", server.Url("slow/slow.txt?pieces=20&ms=200"), "STRING", "none")}, {"<Slow>"});
  // Interactive: a silent run has no window to answer.
  RunOptions o;
  o.pressInstall = true;
  // The alongside tool runs next to the setup; each line it reports is "latency=" followed by a
  // number or "none", as the loop below reads them.
  o.alongside = {"responsive", "60"};
  RunResult r = RunSetup(pkg, o);
  ASSERT_EQ(r.exitCode, 0);
  std::string joined = body;
  joined.erase(std::remove(joined.begin(), joined.end(), '\r'), joined.end());
  joined.erase(std::remove(joined.begin(), joined.end(), '\n'), joined.end());
  EXPECT_EQ(Written()["Slow"], joined);
  // About four seconds of body: the window answered throughout. A window
  // that waited for the body would leave its asker without an answer for
  // two seconds ("none"); a busy machine may delay an answer a little.
  ASSERT_GE(r.alongside.size(), 20u);
  long slowest = 0;
  for (const auto& line : r.alongside) {
    ASSERT_NE(line, "latency=none");
    // The number after '=' of each answer; the largest of them must stay under 1500.
    slowest = std::max(slowest, std::stol(line.substr(line.find('=') + 1)));
  }
  EXPECT_LT(slowest, 1500);
}

TEST_F(Variables, AServerThatFallsSilentFailsAfterItsTimeLimit) {
  HttpServer server;
  Product p("varstall");
  const std::string pkg = Package(p, "", {Var("<Stalled>", "GETURL", server.Url("stall"), "STRING", "kept")}, {"<Stalled>"});
  RunOptions o;
  o.args = {"/S", "/L"};
  // The run can last the server's 30-second limit and more, so the harness is given up to 120
  // seconds.
  o.timeoutSec = 120;
  RunResult r = RunSetup(pkg, o);
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(Written()["Stalled"], "kept");
  EXPECT_TRUE(LogHasLine("Cause=The server sent nothing for 30 seconds.")) << ReadSetupLog();
  // Between 30 and 60 seconds: the limit was reached, and the setup kept the default soon after.
  EXPECT_GE(r.seconds, 30);
  EXPECT_LT(r.seconds, 60);
}

}  // namespace
