/* files.cpp - the system library's share of structured storage: interface ids, interlocked
 * counters, and temporary file names made in the temporary folder, each new file created
 * exclusively so that no existing file (or a link planted in its place) is ever taken; and
 * the attributes of a file as the file system has them. */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qxcom.h"

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IStorage = {0x0000000B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

BOOL IsEqualGUID(const GUID* a, const GUID* b) {
  return a && b && memcmp(a, b, sizeof(GUID)) == 0;
}

LONG InterlockedIncrement(LONG volatile* value) {
  return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}

LONG InterlockedDecrement(LONG volatile* value) {
  return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}

DWORD GetTempPathW(DWORD size, LPWSTR buffer) {
  const char* folder = getenv("TMPDIR");
  std::string path = folder && *folder ? folder : "/tmp";
  if (path.back() != '/') path += '/';
  int length = qx_utf8_to_utf16(path.c_str(), nullptr, 0);
  if (length <= 0 || !buffer || (DWORD)length >= size) return 0;
  qx_utf8_to_utf16(path.c_str(), buffer, (int)size);
  return (DWORD)length;
}

/* Writes folder + prefix (3 units at most) + the number in four hex digits + ".tmp". */
static bool form_name(LPCWSTR folder, LPCWSTR prefix, UINT number, LPWSTR name) {
  WCHAR tail[16];
  WCHAR start[4] = {0};
  if (prefix) lstrcpynW(start, prefix, 4);
  qx_snprintfW(tail, 16, u"%s%x.tmp", start, number & 0xFFFF);
  int folder_length = lstrlenW(folder);
  if (folder_length + lstrlenW(tail) + 2 > MAX_PATH) return false;
  lstrcpyW(name, folder);
  if (folder_length > 0 && folder[folder_length - 1] != u'/') lstrcatW(name, u"/");
  lstrcatW(name, tail);
  return true;
}

UINT GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR name) {
  if (!folder || !name) return 0;
  if (unique != 0) return form_name(folder, prefix, unique, name) ? unique : 0;
  UINT start = (UINT)(getpid() ^ (uintptr_t)&start) & 0xFFFF;
  for (UINT step = 0; step < 0x10000; step++) {
    UINT number = ((start + step) & 0xFFFF) ? (start + step) & 0xFFFF : 1;
    if (!form_name(folder, prefix, number, name)) return 0;
    char path[4 * MAX_PATH];
    if (qx_utf16_to_utf8(name, path, (int)sizeof path) < 0) return 0;
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      return number;
    }
    if (errno != EEXIST) return 0;
  }
  return 0;
}

/* Directory, read-only (this process may not write it) or normal; a link is followed. */
DWORD GetFileAttributesW(LPCWSTR path) {
  char name[4 * MAX_PATH];
  struct stat st;
  if (!path || !*path || qx_utf16_to_utf8(path, name, (int)sizeof name) < 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  if (stat(name, &st) != 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (access(name, W_OK) != 0) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}
