/* qxpack.cpp - qxpack LAUNCHER OUTPUT [NAME=]FILE...: writes a copy of the launcher with an
 * application container of the files appended (each entry named NAME, or the file's own
 * name), as an executable file. The copy is made beside OUTPUT and renamed over it whole. */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

#include "qxvm25_file.h"

/* Reads a regular file whole into bytes; an empty string, or why not. Anything else (a
 * folder, a pipe, a device) is refused before it is read: its read may never end. A file
 * must fit the container's 32-bit size field. */
static std::string read_file(const std::string& path, std::vector<char>* bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);   /* a FIFO's open waits for no writer */
  if (fd < 0) return std::strerror(errno);
  struct stat info;
  std::string why;
  if (fstat(fd, &info) != 0)
    why = std::strerror(errno);
  else if (!S_ISREG(info.st_mode))
    why = "not a regular file";
  else if ((uint64_t)info.st_size > UINT32_MAX)
    why = "4 GiB or larger: a container entry holds at most 4294967295 bytes";
  if (why.empty()) {
    bytes->resize((size_t)info.st_size);
    size_t done = 0;
    while (done < bytes->size()) {
      ssize_t n = read(fd, bytes->data() + done, bytes->size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        why = std::strerror(errno);
        break;
      }
      if (n == 0) {
        why = "changed while it was read";
        break;
      }
      done += (size_t)n;
    }
  }
  close(fd);
  return why;
}

static std::u16string widen(const std::string& text) {
  std::vector<WCHAR> out(text.size() + 1);
  qx_utf8_to_utf16(text.c_str(), out.data(), int(out.size()));
  return out.data();
}

static int fail(const std::string& what) {
  std::fprintf(stderr, "qxpack: %s\n", what.c_str());
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: qxpack LAUNCHER OUTPUT [NAME=]FILE...\n");
    return 2;
  }
  std::vector<char> launcher;
  if (std::string why = read_file(argv[1], &launcher); !why.empty()) return fail(std::string(argv[1]) + ": " + why);
  std::vector<std::vector<char>> contents;
  std::vector<std::u16string> names;
  for (int i = 3; i < argc; i++) {
    std::string arg = argv[i], name, file = arg;
    size_t equals = arg.find('=');
    if (equals != std::string::npos) {
      name = arg.substr(0, equals);
      file = arg.substr(equals + 1);
    } else {
      name = file.substr(file.find_last_of('/') + 1);
    }
    contents.emplace_back();
    if (std::string why = read_file(file, &contents.back()); !why.empty()) return fail(file + ": " + why);
    names.push_back(widen(name));
  }
  std::vector<VmAppEntry> entries;
  for (size_t i = 0; i < names.size(); i++)
    entries.push_back(VmAppEntry{names[i].c_str(), contents[i].data(), uint32_t(contents[i].size())});
  std::string output = argv[2];
  std::string temporary = output + ".XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) return fail(output + ": " + std::strerror(errno));
  bool ok = write(fd, launcher.data(), launcher.size()) == ssize_t(launcher.size()) && fchmod(fd, 0755) == 0;
  ok = close(fd) == 0 && ok;
  if (ok && !vm_app_container_append(widen(temporary).c_str(), entries.data(), int32_t(entries.size()))) {
    unlink(temporary.c_str());
    return fail("the container cannot be written (an entry name empty, longer than 70 characters or "
                "repeated, or the disk refused)");
  }
  if (!ok || rename(temporary.c_str(), output.c_str()) != 0) {
    int error = errno;
    unlink(temporary.c_str());
    return fail(output + ": " + std::strerror(error));
  }
  return 0;
}
