/* profile.cpp - profile strings: INI files kept in one directory, which no file name from
 * outside may leave (no absolute names, no "..", no symbolic link out of it). The files
 * are read and written whole on every call, so no cache ever goes stale. See
 * docs/profile.md. */
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "qxvm25.h"

namespace {

const char16_t kSystemFile[] = u"win.ini";   /* the regional and system settings */

std::mutex profile_lock;         /* guards the directory and the files */
std::string profile_dir;         /* real path of the directory; empty: none */

/* One line of a file, kept as read so that writing keeps comments and order. */
struct Line {
  std::string text;              /* UTF-8, without the line end */
};

std::string utf8(const WCHAR* s) {
  int n = qx_utf16_to_utf8(s, nullptr, 0);
  std::string out((size_t)(n > 0 ? n : 0), '\0');
  if (n > 0) qx_utf16_to_utf8(s, out.data(), n + 1);
  return out;
}

std::u16string utf16(const std::string& s) {
  int n = qx_utf8_to_utf16(s.c_str(), nullptr, 0);
  std::u16string out((size_t)(n > 0 ? n : 0), u'\0');
  if (n > 0) qx_utf8_to_utf16(s.c_str(), out.data(), n + 1);
  return out;
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

bool same_name(const std::string& a, const WCHAR* b) { return lstrcmpiW(utf16(a).c_str(), b) == 0; }

/* Whether path lies inside the directory (both real paths). */
bool inside(const std::string& path) {
  return path.size() > profile_dir.size() && path.compare(0, profile_dir.size(), profile_dir) == 0 &&
         path[profile_dir.size()] == '/';
}

/* The path of a file name inside the directory, or "" when the name is refused: no
 * directory set, an empty name, a drive, a "." or ".." part, or a real path (symbolic
 * links followed) that leaves the directory. A relative name is taken from the directory;
 * an absolute one (as a file locator gives) must lie inside it. '\' separates parts
 * like '/'. */
std::string resolve(const WCHAR* name) {
  if (profile_dir.empty() || !name || !*name) return "";
  std::string n = utf8(name);
  for (char& c : n)
    if (c == '\\') c = '/';
  if (n.find(':') != std::string::npos || n.back() == '/') return "";
  bool absolute = n[0] == '/';
  for (size_t start = absolute ? 1 : 0; start < n.size();) {
    size_t end = std::min(n.find('/', start), n.size());
    std::string_view part(n.data() + start, end - start);
    if (part.empty() || part == "." || part == "..") return "";
    start = end + 1;
  }
  std::string path = absolute ? n : profile_dir + "/" + n;
  char real[PATH_MAX];
  if (realpath(path.c_str(), real)) return inside(real) ? std::string(real) : "";
  /* Not there yet: the folder that would hold it must be inside, and no dangling link
   * may stand in its place. */
  std::string parent = path.substr(0, path.rfind('/'));
  if (!realpath(parent.c_str(), real)) return "";
  std::string folder = real;
  if (folder != profile_dir && !inside(folder)) return "";
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) return "";
  return folder + path.substr(path.rfind('/'));
}

/* The file's lines, split at '\n' with a '\r' before it dropped; the last line needs no
 * line end. None when the file cannot be read. */
std::vector<Line> read_lines(const std::string& path) {
  std::vector<Line> lines;
  std::string bytes;
  if (FILE* in = std::fopen(path.c_str(), "rb")) {
    char block[4096];
    for (size_t got; (got = std::fread(block, 1, sizeof block, in)) > 0;) bytes.append(block, got);
    std::fclose(in);
  }
  for (size_t start = 0; start < bytes.size();) {
    size_t end = std::min(bytes.find('\n', start), bytes.size());
    std::string text = bytes.substr(start, end - start);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    lines.push_back({std::move(text)});
    start = end + 1;
  }
  return lines;
}

/* The section name of a "[name]" line, else false. */
bool section_of(const std::string& line, std::string* name) {
  std::string t = trim(line);
  if (t.size() < 2 || t[0] != '[' || t.back() != ']') return false;
  *name = trim(t.substr(1, t.size() - 2));
  return true;
}

/* The key and value of a "key=value" line, else false (comments start with ';' or '#'). */
bool entry_of(const std::string& line, std::string* key, std::string* value) {
  std::string t = trim(line);
  if (t.empty() || t[0] == ';' || t[0] == '#' || t[0] == '[') return false;
  size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  *key = trim(t.substr(0, eq));
  *value = trim(t.substr(eq + 1));
  if (value->size() >= 2 && (*value)[0] == '"' && value->back() == '"') *value = value->substr(1, value->size() - 2);
  return true;
}

/* The value of section/key in a file; false when absent. */
bool find_value(const std::string& path, const WCHAR* section, const WCHAR* key, std::string* value) {
  if (path.empty() || !section || !key) return false;
  bool in_section = false;
  std::string name, k, v;
  for (const Line& line : read_lines(path)) {
    if (section_of(line.text, &name)) {
      in_section = same_name(name, section);
    } else if (in_section && entry_of(line.text, &k, &v) && same_name(k, key)) {
      *value = v;
      return true;
    }
  }
  return false;
}

int copy_out(const std::u16string& text, WCHAR* buffer, int size) {
  if (!buffer || size < 1) return 0;
  int n = (int)text.size() < size - 1 ? (int)text.size() : size - 1;
  for (int i = 0; i < n; i++) buffer[i] = text[i];
  buffer[n] = 0;
  return n;
}

int get_string(const std::string& path, const WCHAR* section, const WCHAR* key, const WCHAR* fallback, WCHAR* buffer,
               int size) {
  std::string value;
  if (find_value(path, section, key, &value)) return copy_out(utf16(value), buffer, size);
  return copy_out(fallback ? std::u16string(fallback) : std::u16string(), buffer, size);
}

int32_t get_int(const std::string& path, const WCHAR* section, const WCHAR* key, int32_t fallback) {
  std::string value;
  if (!find_value(path, section, key, &value)) return fallback;
  const char* p = value.c_str();
  char* end;
  long long n = std::strtoll(p, &end, 10);
  if (end == p || n < INT32_MIN || n > INT32_MAX) return fallback;
  return (int32_t)n;
}

/* Writes the lines to a fresh file beside the target and renames it over the target. */
bool write_lines(const std::string& path, const std::vector<Line>& lines) {
  std::string temp = path + ".tmp~";
  {
    FILE* out = std::fopen(temp.c_str(), "wb");
    if (!out) return false;
    bool written = true;
    for (const Line& line : lines)
      written = written && std::fwrite(line.text.data(), 1, line.text.size(), out) == line.text.size() &&
                std::fwrite("\r\n", 1, 2, out) == 2;
    if (std::fclose(out) != 0 || !written) return false;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

/* Sets, deletes a key (value NULL) or deletes a section (key NULL). */
bool write_value(const std::string& path, const WCHAR* section, const WCHAR* key, const WCHAR* value) {
  std::vector<Line> lines = read_lines(path), out;
  std::string name, k, v;
  bool in_section = false, found_section = false, done = false;
  std::string entry = key && value ? utf8(key) + "=" + utf8(value) : "";
  for (size_t i = 0; i < lines.size(); i++) {
    const Line& line = lines[i];
    if (section_of(line.text, &name)) {
      if (in_section && !done && value && key) out.push_back({entry}), done = true;   /* end of the section */
      in_section = same_name(name, section);
      found_section |= in_section;
      if (in_section && !key) continue;                                             /* section deleted */
    } else if (in_section) {
      if (!key) continue;
      if (entry_of(line.text, &k, &v) && same_name(k, key)) {
        if (value && !done) out.push_back({entry}), done = true;
        continue;
      }
    }
    out.push_back(line);
  }
  if (key && value && !done) {
    if (!found_section) out.push_back({"[" + utf8(section) + "]"});
    out.push_back({entry});
  }
  return write_lines(path, out);
}

bool valid_text(const WCHAR* s) {   /* no line breaks inside a name or value */
  for (; s && *s; s++)
    if (*s == '\n' || *s == '\r') return false;
  return true;
}

}  // namespace

int vm_profile_set_directory(const char* directory) {
  std::lock_guard<std::mutex> hold(profile_lock);
  profile_dir.clear();
  char real[PATH_MAX];
  if (!directory || !realpath(directory, real)) return 0;
  struct stat st;
  if (stat(real, &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  profile_dir = real;
  if (profile_dir == "/") profile_dir.clear();   /* the whole file system is no confinement */
  return profile_dir.empty() ? 0 : 1;
}

int vm_profile_path(const WCHAR* name, WCHAR* buffer, int size) {
  std::string path;
  {
    std::lock_guard<std::mutex> hold(profile_lock);
    path = resolve(name);
  }
  if (path.empty() || !buffer || size <= 0) return 0;
  std::u16string wide = utf16(path);
  if ((int)wide.size() >= size) return 0;
  std::copy(wide.begin(), wide.end(), buffer);
  buffer[wide.size()] = 0;
  return (int)wide.size();
}

int vm_profile_get_string(const WCHAR* section, const WCHAR* key, const WCHAR* fallback, WCHAR* buffer, int size,
                          const WCHAR* file) {
  std::lock_guard<std::mutex> hold(profile_lock);
  return get_string(resolve(file), section, key, fallback, buffer, size);
}

int32_t vm_profile_get_int(const WCHAR* section, const WCHAR* key, int32_t fallback, const WCHAR* file) {
  std::lock_guard<std::mutex> hold(profile_lock);
  return get_int(resolve(file), section, key, fallback);
}

int vm_profile_write_string(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file) {
  if (!section && !key && !value) return 1;   /* flush: nothing is cached */
  if (!section || !valid_text(section) || !valid_text(key) || !valid_text(value)) return 0;
  if (key && (!*key || qx_strchrW(key, '='))) return 0;
  std::lock_guard<std::mutex> hold(profile_lock);
  std::string path = resolve(file);
  if (path.empty()) return 0;
  return write_value(path, section, key, value) ? 1 : 0;
}

int vm_get_profile_string(const WCHAR* section, const WCHAR* key, const WCHAR* fallback, WCHAR* buffer, int size) {
  std::lock_guard<std::mutex> hold(profile_lock);
  return get_string(resolve(kSystemFile), section, key, fallback, buffer, size);
}

int32_t vm_get_profile_int(const WCHAR* section, const WCHAR* key, int32_t fallback) {
  std::lock_guard<std::mutex> hold(profile_lock);
  return get_int(resolve(kSystemFile), section, key, fallback);
}
