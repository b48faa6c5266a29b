/*
 * Turns the text of a files.lst into PayloadList records. ReadFilesList reads each line into
 * fields: a file source becomes one record as it is, while a folder or pattern source is walked by
 * Walk, sorted, and stored through AddFolder and AddBelow so the shared folder and destination are
 * kept once. PayloadList packs each record's strings end to end into large blocks and rebuilds
 * full paths in operator[]. Errors build up one per line in `error` and every line is still read;
 * unused exclusions become warnings.
 */
#include "payload_list.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace ekbuild {
namespace {

// Each new block reserves 1 MiB. A record whose texts are longer than that gets a block of its own
// size.
constexpr size_t kBlockSize = size_t{1} << 20;

// Drops spaces and control bytes (up to 0x20) from both ends. The unsigned cast keeps UTF-8 bytes
// above 0x7F, and it also strips the "\r" of CRLF lines.
std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// Keeps empty fields: "a||b" gives three parts and "" gives one empty part. The views point into
// `s`, which must outlive them.
std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  while (true) {
    const size_t at = s.find(sep, pos);
    out.push_back(s.substr(pos, at == std::string_view::npos ? std::string_view::npos : at - pos));
    if (at == std::string_view::npos) break;
    pos = at + 1;
  }
  return out;
}

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// "*" and "?" within one name.
bool MatchName(std::string_view pattern, std::string_view name) {
  // Backtracks to the last "*" only. `star` is its place in the pattern and `resume` is how far
  // into the name it has reached. For "a*c" against "abbc", the "*" first takes nothing and then
  // grows by one character at each mismatch until the "c" lines up.
  size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool MatchParts(const std::vector<std::string_view>& pat, size_t pi, const std::vector<std::string_view>& path,
                size_t qi) {
  if (pi == pat.size()) return qi == path.size();
  if (pat[pi] == "**") {
    for (size_t k = qi; k <= path.size(); ++k)
      if (MatchParts(pat, pi + 1, path, k)) return true;
    return false;
  }
  return qi < path.size() && MatchName(pat[pi], path[qi]) && MatchParts(pat, pi + 1, path, qi + 1);
}

// Whether files below this folder (its parts so far) may still match.
bool FolderMayMatch(const std::vector<std::string_view>& pat, const std::vector<std::string_view>& folder) {
  for (size_t i = 0; i < folder.size(); ++i) {
    if (i >= pat.size()) return false;
    // Once a "**" is reached, any depth below may still match, so the walk goes on.
    if (pat[i] == "**") return true;
    if (!MatchName(pat[i], folder[i])) return false;
  }
  // A file adds at least one more part below the folder, so the folder must be shorter than the
  // pattern.
  return folder.size() < pat.size();
}

struct Exclusion {
  std::string pattern;
  bool byName = false;  // no "/": the name at any depth
  // Set when the exclusion removed anything. Any exclusion still false after the walk draws a
  // warning.
  bool used = false;
};

// Collects the files below a folder (paths relative to it), with its
// exclusions and, for a pattern, only what the pattern matches.
class Walk {
 public:
  // The exclusions are held by reference so that their `used` marks reach ReadFilesList. A null
  // pattern means the whole folder is taken.
  Walk(std::vector<Exclusion>& exclusions, const std::vector<std::string_view>* pattern)
      : exclusions_(exclusions), pattern_(pattern) {}

  // Folders empty on disk are kept too (a folder line takes them as folder
  // records). False with the reason when a folder cannot be read.
  bool Run(const std::string& base, std::string& error) { return Folder(base, "", error); }

  // Relative to the base with "/" separators, in the file system's order; the caller sorts them.
  std::vector<std::string> files;
  std::vector<std::string> emptyFolders;  // relative, "" for the base itself
  // Lets the "matches no file" error say whether exclusions removed matches.
  bool excludedAny = false;

 private:
  // Tests every exclusion rather than stopping at the first hit, so each one that matches is
  // marked used. A name-only exclusion is tested against the name and the others against the whole
  // relative path.
  bool Excluded(const std::string& rel, std::string_view name) {
    bool hit = false;
    for (auto& e : exclusions_) {
      if (e.byName ? MatchName(e.pattern, name) : MatchPattern(e.pattern, rel)) {
        e.used = true;
        hit = true;
      }
    }
    excludedAny |= hit;
    return hit;
  }

  bool Folder(const std::string& abs, const std::string& rel, std::string& error) {
    struct stat self;
    // stat follows links, so the device and inode are those of the target.
    if (::stat(abs.c_str(), &self) != 0) {
      error = "cannot read " + abs + ": " + std::strerror(errno);
      return false;
    }
    // A link back to a folder above would never end.
    for (const auto& [dev, ino] : path_)
      if (dev == self.st_dev && ino == self.st_ino) {
        error = abs + " leads back to a folder above it";
        return false;
      }
    DIR* d = ::opendir(abs.c_str());
    if (!d) {
      error = "cannot read folder " + abs + ": " + std::strerror(errno);
      return false;
    }
    // path_ holds the folders on the current chain of calls and is popped at the end.
    path_.emplace_back(self.st_dev, self.st_ino);
    // Entries are gathered and the handle closed before recursing, so at most one directory handle
    // is open at a time.
    std::vector<std::pair<std::string, bool>> children;  // name, is a folder
    bool ok = true;
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      // d_type may be DT_UNKNOWN. A link or an unknown type is resolved by stat below, and a
      // failed stat is an error.
      bool isDir = e->d_type == DT_DIR;
      bool isFile = e->d_type == DT_REG;
      if (!isDir && !isFile) {  // a link, or a file system that does not say
        struct stat st;
        const std::string child = abs + "/" + name;
        if (::stat(child.c_str(), &st) != 0) {
          error = "cannot read " + child + ": " + std::strerror(errno);
          ok = false;
          break;
        }
        isDir = S_ISDIR(st.st_mode);
        isFile = S_ISREG(st.st_mode);
      }
      // Entries that are neither folders nor regular files are dropped without a word.
      if (isDir || isFile) children.emplace_back(name, isDir);
    }
    ::closedir(d);
    // `children` counts entries before exclusions, so a folder whose entries are all excluded gets
    // no record. Under a pattern, empty folders are never kept.
    if (ok && children.empty() && !pattern_) emptyFolders.push_back(rel);
    for (size_t i = 0; ok && i < children.size(); ++i) {
      const auto& [name, isDir] = children[i];
      const std::string childRel = rel.empty() ? name : rel + "/" + name;
      // An excluded folder is skipped without being opened.
      if (Excluded(childRel, name)) continue;
      if (isDir) {
        if (pattern_) {
          const auto parts = Split(childRel, '/');
          // Prunes folders that the pattern cannot reach.
          if (!FolderMayMatch(*pattern_, parts)) continue;
        }
        // A failure deeper down makes `ok` false, which ends this loop; `error` keeps the first
        // reason.
        ok = Folder(abs + "/" + name, childRel, error);
      } else if (!pattern_ || MatchParts(*pattern_, 0, Split(childRel, '/'), 0)) {
        files.push_back(childRel);
      }
    }
    path_.pop_back();
    return ok;
  }

  std::vector<Exclusion>& exclusions_;
  const std::vector<std::string_view>* pattern_;
  std::vector<std::pair<dev_t, ino_t>> path_;
};

// An absolute `rel` ignores the root. ("prod", "bin/a") and ("prod/", "bin/a") both give
// "prod/bin/a".
std::string JoinPath(const std::string& root, std::string_view rel) {
  if (rel.empty()) return root;
  if (rel[0] == '/' || root.empty()) return std::string(rel);
  return root.back() == '/' ? root + std::string(rel) : root + "/" + std::string(rel);
}

std::string ToBackslashes(std::string s) {
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

}  // namespace

// Appends the three texts together in the last block so that a record is never split across
// blocks. The Item keeps a block index and offset, not pointers, so it stays valid when blocks_
// grows.
std::string_view PayloadList::Store(std::string_view a, std::string_view b, std::string_view c, Item& item) {
  const size_t need = a.size() + b.size() + c.size();
  if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < need) {
    blocks_.emplace_back();
    blocks_.back().reserve(std::max(kBlockSize, need));
  }
  std::string& block = blocks_.back();
  item.block = static_cast<uint32_t>(blocks_.size() - 1);
  item.at = static_cast<uint32_t>(block.size());
  block.append(a);
  block.append(b);
  block.append(c);
  return block;
}

void PayloadList::Add(std::string_view source, std::string_view destination, std::string_view flags,
                      uint8_t attributes, bool addon) {
  Item it;
  // Capped at 65535 bytes because flagsLen is 16 bits.
  flags = flags.substr(0, UINT16_MAX);
  Store(source, destination, flags, it);
  it.textLen = static_cast<uint32_t>(source.size());
  it.destinationLen = static_cast<uint32_t>(destination.size());
  it.flagsLen = static_cast<uint16_t>(flags.size());
  it.attributes = attributes;
  it.bits = addon ? kAddon : 0;
  it.line = line_;
  items_.push_back(it);
}

// Returns the index AddBelow takes. Each call adds an entry, even for a folder added before.
uint32_t PayloadList::AddFolder(std::string_view sourceFolder, std::string_view destinationFolder) {
  folders_.emplace_back(sourceFolder, destinationFolder);
  return static_cast<uint32_t>(folders_.size() - 1);
}

// No destination is stored; operator[] derives it from the folder and the relative path.
void PayloadList::AddBelow(uint32_t folder, std::string_view relative, std::string_view flags, uint8_t attributes,
                           bool addon) {
  Item it;
  flags = flags.substr(0, UINT16_MAX);
  Store(relative, {}, flags, it);
  it.textLen = static_cast<uint32_t>(relative.size());
  it.folder = folder;
  it.flagsLen = static_cast<uint16_t>(flags.size());
  it.attributes = attributes;
  it.bits = static_cast<uint8_t>(kBelow | (addon ? kAddon : 0));
  it.line = line_;
  items_.push_back(it);
}

// For a folder ("prod/bin/", "<InstallDir>\bin\") and text "lib/x.dll", the source is
// "prod/bin/lib/x.dll" and the destination is "<InstallDir>\bin\lib\x.dll". For "sub/" or "" the
// source stays empty.
PayloadFile PayloadList::operator[](size_t i) const {
  const Item& it = items_[i];
  const std::string_view b(blocks_[it.block]);
  const std::string_view text = b.substr(it.at, it.textLen);
  PayloadFile f;
  if (it.bits & kBelow) {
    const auto& [source, destination] = folders_[it.folder];
    if (!text.empty() && text.back() != '/') f.source = source + std::string(text);
    f.destination = destination + ToBackslashes(std::string(text));
  } else {
    f.source = text;
    f.destination = b.substr(it.at + it.textLen, it.destinationLen);
  }
  // The flags follow the other texts in the block, and destinationLen is 0 for records below a
  // folder. The view is into the list's storage, so it must not outlive the list.
  f.flags = b.substr(it.at + it.textLen + it.destinationLen, it.flagsLen);
  f.attributes = it.attributes;
  f.addon = (it.bits & kAddon) != 0;
  return f;
}

bool MatchPattern(std::string_view pattern, std::string_view path) {
  return MatchParts(Split(pattern, '/'), 0, Split(path, '/'), 0);
}

bool ReadFilesList(std::string_view text, const std::string& root, const std::string& listName, PayloadList& payload,
                   std::string& error, std::vector<std::string>& warnings) {
  // Skips a UTF-8 byte order mark.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int lineNo = 0;
  error.clear();
  // Every line is read, so that an author learns of every mistake at once;
  // the errors come one a line of `error`.
  const auto readLine = [&](std::string_view rawLine) -> bool {
    // lineNo also counts blank and comment lines, so the position matches the file.
    const std::string where = listName + ":" + std::to_string(lineNo) + ": ";
    auto fail = [&](const std::string& what) {
      error += (error.empty() ? "" : "\n") + where + "error: " + what;
      return false;
    };
    const std::string_view line = Trim(rawLine);
    if (line.empty() || line[0] == '#') return true;
    // Set before any record is added so that each record carries its files.lst line.
    payload.SetLine(static_cast<uint32_t>(lineNo));
    std::vector<std::string_view> f = Split(line, '|');
    for (auto& field : f) field = Trim(field);
    if (f.size() < 3) return fail("expected source|destination|flags");
    const std::string_view source = f[0], destination = f[1], flags = f[2];
    if (destination.empty()) return fail("no destination");
    uint8_t attributes = 0;
    bool addon = false;
    std::vector<Exclusion> exclusions;
    for (size_t i = 3; i < f.size(); ++i) {
      const std::string_view o = f[i];
      if (o.empty()) continue;
      if (o == "addon") {
        addon = true;
      } else if (o[0] == '!') {
        std::string_view p = o.substr(1);
        while (!p.empty() && p.back() == '/') p.remove_suffix(1);
        if (p.empty()) return fail("an exclusion without a pattern");
        // Trailing "/" is removed, so "build/" and "build" exclude the same thing. What has no "/"
        // left matches by name at any depth.
        exclusions.push_back({std::string(p), p.find('/') == std::string_view::npos});
      } else {
        for (char c : o) {
          switch (c) {
            // MS-DOS attribute bits: R read-only, H hidden, S system, A archive. A repeated letter
            // sets the same bit again.
            case 'R': attributes |= 0x01; break;
            case 'H': attributes |= 0x02; break;
            case 'S': attributes |= 0x04; break;
            case 'A': attributes |= 0x20; break;
            default:
              return fail("unknown field \"" + std::string(o) + "\": attributes R, H, S, A, \"addon\" or !exclusion");
          }
        }
      }
    }

    // An empty source or "-" is a folder record with no source.
    if (source.empty() || source == "-") {
      if (!exclusions.empty()) return fail("a folder record has nothing to exclude from");
      payload.Add({}, destination, flags, attributes, addon);
      return true;
    }

    const bool pattern = HasWildcard(source);
    std::string base;                       // the folder that is walked
    std::vector<std::string_view> parts;    // a pattern's parts below it
    if (pattern) {
      // The fixed part: the folders before the first name with a wildcard.
      parts = Split(source, '/');
      size_t fixed = 0;
      while (fixed < parts.size() && !HasWildcard(parts[fixed])) ++fixed;
      size_t prefixLen = 0;
      for (size_t i = 0; i < fixed; ++i) prefixLen += parts[i].size() + 1;
      base = JoinPath(root, source.substr(0, prefixLen));
      parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(fixed));
      struct stat st;
      if (::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail("no folder " + std::string(source.substr(0, prefixLen)) + " for " + std::string(source));
    } else {
      base = JoinPath(root, source);
      struct stat st;
      if (::stat(base.c_str(), &st) != 0) return fail("no file or folder " + std::string(source));
      if (!S_ISDIR(st.st_mode)) {
        if (!exclusions.empty()) return fail("exclusions apply to a folder or a pattern, not to one file");
        // A single file keeps its full joined path as the source.
        payload.Add(base, destination, flags, attributes, addon);
        return true;
      }
    }
    // Records below keep their relative paths, so the destination must name a folder.
    if (destination.back() != '\\')
      return fail(std::string(pattern ? "a pattern" : "a folder") + " goes to a folder: end the destination with \\");

    Walk walk(exclusions, pattern ? &parts : nullptr);
    std::string why;
    if (!walk.Run(base, why)) return fail(why);
    // One order whatever the file system's: bytes of the relative path, a
    // folder record as the folder with "/" (the base itself as "").
    std::vector<std::string> records = std::move(walk.files);
    records.reserve(records.size() + walk.emptyFolders.size());
    for (auto& p : walk.emptyFolders) records.push_back(p.empty() ? p : p + "/");
    walk.emptyFolders = {};
    std::sort(records.begin(), records.end());
    // A base folder that is empty on disk gives the record "", so this fails only when nothing
    // matched or everything was excluded.
    if (records.empty()) {
      if (pattern) return fail(std::string(source) + " matches no file" + (walk.excludedAny ? " that is not excluded" : ""));
      return fail(std::string(source) + " has no file that is not excluded");
    }
    for (const auto& e : exclusions)
      if (!e.used) warnings.push_back(where + "warning: !" + e.pattern + " excludes nothing");
    // operator[] joins the folder and the relative path with no separator, so the folder must end
    // in "/".
    if (base.back() != '/') base += '/';
    const uint32_t folder = payload.AddFolder(base, destination);
    for (const auto& rel : records) payload.AddBelow(folder, rel, flags, attributes, addon);
    return true;
  };
  // A last line without "\n" is still read, and a trailing "\n" yields an empty line that is
  // skipped.
  for (std::string_view rawLine : Split(text, '\n')) {
    ++lineNo;
    readLine(rawLine);  // its error, if any, is in `error`
  }
  return error.empty();
}

}  // namespace ekbuild
