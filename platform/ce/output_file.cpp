/* output_file.cpp - files written whole or not at all: a fresh file made beside the target
 * (created exclusively, no link followed), renamed over the target once every byte is
 * written, removed instead when anything failed; and the reason of the last failure. */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "qxce.h"

struct QxOutput {
  int folder = -1;                /* the folder the file is made in */
  int fd = -1;
  std::string path;               /* the target as the caller knows it, for messages */
  std::string name;               /* the target's name inside folder */
  std::string temp;               /* the fresh file's name inside folder; "" written in place */
  int error = 0;                  /* errno of the first failed write; 0 none */
};

static std::string& last_error() {
  static std::string* text = new std::string;
  return *text;
}

/* Keeps "path: reason" as the last failure; answers false for the caller to pass on. */
static bool failed(const std::string& path, const char* reason) {
  last_error() = path + ": " + reason;
  return false;
}

const char* qx_output_error(void) { return last_error().c_str(); }

/* Whether the open folder lies inside the folder whose status is root: walks up its ".."
 * parts until it meets root or the top of the file system. */
static bool lies_inside(int folder, const struct stat& root) {
  int at = dup(folder);
  for (int depth = 0; at >= 0 && depth < 4096; depth++) {
    struct stat here, up;
    int parent = openat(at, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool done = fstat(at, &here) != 0 || parent < 0 || fstat(parent, &up) != 0;
    bool inside = !done && here.st_dev == root.st_dev && here.st_ino == root.st_ino;
    close(at);
    at = parent;
    if (inside || done || (here.st_dev == up.st_dev && here.st_ino == up.st_ino)) {
      if (at >= 0) close(at);
      return inside;
    }
  }
  if (at >= 0) close(at);
  return false;
}

/* Opens the folder that holds the relative name inside the folder at base: each folder
 * part is opened in turn, a ".." part is refused, and a part that is a symbolic link only
 * when it leads to a folder inside base. Answers the folder (-1 after keeping why) and sets
 * *leaf to the last part. */
static int open_inside(const std::string& path, const char* base, std::string* leaf) {
  if (path.empty() || path[0] == '/') return failed(path, "not a name inside the print folder"), -1;
  int folder = open(base, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat root;
  if (folder < 0 || fstat(folder, &root) != 0) {
    if (folder >= 0) close(folder);
    return failed(base, std::strerror(errno)), -1;
  }
  size_t from = 0;
  for (size_t slash; (slash = path.find('/', from)) != std::string::npos; from = slash + 1) {
    std::string part = path.substr(from, slash - from);
    if (part.empty() || part == ".") continue;
    int next = part == ".." ? -1 : openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int why = part == ".." ? EACCES : errno;
    struct stat link;
    if (next < 0 && part != ".." && fstatat(folder, part.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(link.st_mode)) {
      next = openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      why = errno;
      if (next >= 0 && !lies_inside(next, root)) {
        close(next);
        close(folder);
        return failed(path, "its folder leads outside the print folder"), -1;
      }
    }
    close(folder);
    if (next < 0)
      return failed(path, part == ".." ? "its folder leads outside the print folder" : std::strerror(why)), -1;
    folder = next;
  }
  *leaf = path.substr(from);
  return folder;
}

/* The caller's own path with the links that the user or the system owns followed, so that
 * the file is made beside what they lead to (/dev/stdout sent to a file: that file); a link
 * someone else owns is where it stops, to be replaced, and one that leads to a device or
 * pipe stays, to be written through in place. */
static std::string follow_own_links(std::string path) {
  for (int depth = 0; depth < 16; depth++) {
    struct stat entry, target;
    if (lstat(path.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) break;
    if (entry.st_uid != 0 && entry.st_uid != geteuid()) break;
    if (stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) break;
    char to[4096];
    ssize_t n = readlink(path.c_str(), to, sizeof to - 1);
    if (n <= 0) break;
    std::string next(to, (size_t)n);
    size_t slash = path.rfind('/');
    if (next[0] != '/' && slash != std::string::npos) next = path.substr(0, slash + 1) + next;
    path = next;
  }
  return path;
}

/* Opens the folder of an absolute or working-folder path, following links: the caller
 * chose it. Sets *leaf to the file's name. */
static int open_parent(const std::string& path, const std::string& shown, std::string* leaf) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  *leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) failed(shown, std::strerror(errno));
  return fd;
}

/* Whether the caller's own target names a device or a pipe (standard output among them),
 * which is written in place: directly, or through a link that the user or the system owns
 * (never through one someone else planted). */
static bool written_in_place(int folder, const std::string& name) {
  struct stat entry, target;
  if (fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISLNK(entry.st_mode) && entry.st_uid != 0 && entry.st_uid != geteuid()) return false;
  if (fstatat(folder, name.c_str(), &target, 0) != 0) return false;
  return S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode);
}

/* Makes the fresh file beside the target under a name of its own, never taking an
 * existing file or link. */
static bool make_fresh(QxOutput* out) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; attempt++) {
    char name[40];
    std::snprintf(name, sizeof name, ".qxout-%08x.tmp",
                  (unsigned)getpid() * 2654435761u + ++counter * 40503u + (unsigned)attempt);
    out->fd = openat(out->folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out->fd >= 0) {
      out->temp = name;
      return true;
    }
    if (errno != EEXIST) return failed(out->path, std::strerror(errno));
  }
  return failed(out->path, "no fresh file name could be made beside it");
}

QxOutput* qx_output_open(const char* path, const char* inside) {
  last_error().clear();
  if (!path || !*path) {
    failed("", "no file named");
    return nullptr;
  }
  auto* out = new QxOutput;
  out->path = inside ? std::string(inside) + "/" + path : path;
  out->folder = inside ? open_inside(path, inside, &out->name) : open_parent(follow_own_links(path), path, &out->name);
  bool ok = out->folder >= 0;
  if (ok && (out->name.empty() || out->name == "." || out->name == ".."))
    ok = failed(out->path, "not a file name");
  if (ok && !inside && written_in_place(out->folder, out->name)) {
    out->fd = openat(out->folder, out->name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (out->fd < 0) ok = failed(out->path, std::strerror(errno));
  } else if (ok) {
    ok = make_fresh(out);
  }
  if (ok) return out;
  qx_output_discard(out);
  return nullptr;
}

BOOL qx_output_write(QxOutput* out, const void* data, size_t size) {
  if (!out || out->error) return FALSE;
  const char* at = (const char*)data;
  while (size > 0) {
    ssize_t n = write(out->fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      out->error = n < 0 ? errno : ENOSPC;
      return failed(out->path, std::strerror(out->error)) ? TRUE : FALSE;
    }
    at += n;
    size -= (size_t)n;
  }
  return TRUE;
}

const char* qx_output_path(const QxOutput* out) { return out ? out->path.c_str() : ""; }

BOOL qx_output_commit(QxOutput* out) {
  if (!out) return FALSE;
  last_error().clear();
  bool ok = out->error == 0 || failed(out->path, std::strerror(out->error));
  /* a fresh file reaches the disk before it takes the target's name */
  if (ok && !out->temp.empty() && fsync(out->fd) != 0) ok = failed(out->path, std::strerror(errno));
  if (close(out->fd) != 0 && ok) ok = failed(out->path, std::strerror(errno));
  out->fd = -1;
  if (ok && !out->temp.empty()) {
    if (renameat(out->folder, out->temp.c_str(), out->folder, out->name.c_str()) == 0) out->temp.clear();
    else ok = failed(out->path, std::strerror(errno));
  }
  qx_output_discard(out);
  return ok ? TRUE : FALSE;
}

void qx_output_discard(QxOutput* out) {
  if (!out) return;
  if (out->fd >= 0) close(out->fd);
  if (!out->temp.empty()) unlinkat(out->folder, out->temp.c_str(), 0);
  if (out->folder >= 0) close(out->folder);
  delete out;
}

void qx_output_fail(QxOutput* out, const char* reason) {
  if (!out) return;
  failed(out->path, reason ? reason : "failed");
  qx_output_discard(out);
}
