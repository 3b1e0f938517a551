/* launcher.cpp - the program a deployed application ships as: it preloads the database
 * client libraries, loads the virtual machine library from its own folder and hands it the
 * run through VMCE_RunExecutable, with its command line, its full path and a launch record
 * carrying the Today item's window number. */
#include "launcher.h"
#include "qxce_loader.h"

#include <string>
#include <vector>

namespace {

/* The launcher's string table. Texts 7 and 8 end in two blanks: the error code and ")" are
 * appended when the message is built. */
enum LauncherString {
  kLoadFailed = 1,
  kCaption = 2,
  kNoEntry = 3,
  kOutOfMemory = 4,
  kNotFound = 5,
  kSignature = 6,
  kSecurity = 7,
  kUnspecified = 8,
};
const QxStringResource kStrings[] = {
    {kLoadFailed, u"LoadLibrary failed for QXVM25.dll"},
    {kCaption, u"Load Error"},
    {kNoEntry, u"GetProcAddress failed for VMCE_RunExecutable"},
    {kOutOfMemory, u"Out Of Memory"},
    {kNotFound, u"File QXVM25.DLL Not Found"},
    {kSignature, u"Security Signature for QXVM25.DLL was not accepted."},
    {kSecurity, u"Other Security Failure  (0x"},
    {kUnspecified, u"UnSpecified Error Loading QXVM25.DLL  (0x"},
};

const int kStringLimit = 128;             /* characters a string is loaded with */
const int kMessageSize = 256;             /* characters of a message */
const DWORD kBadSignature = 0x80090006u;  /* the library's signature was refused */
const DWORD kFacilityMask = 0x1FFF0000u;
const DWORD kSecurityFacility = 0x00090000u;

LaunchRecord record;                      /* shared with the machine for the run */

/* Shows the message box of the launcher: no owner, caption string 2, the error icon. */
void show_error(HINSTANCE instance, const WCHAR* text) {
  WCHAR caption[kStringLimit];
  LoadStringW(instance, kCaption, caption, kStringLimit);
  MessageBoxW(nullptr, text, caption, MB_OK | MB_ICONHAND);
}

/* The message for a failed load of the machine library with error code e. A file that is
 * there but did not load (detail says which, in which folder, and why; "" for none) is never
 * called not found: its message carries the code and the detail on a line of its own. */
std::u16string load_error_text(HINSTANCE instance, DWORD e, const WCHAR* detail) {
  WCHAR text[kMessageSize] = {0};
  int id = kUnspecified;
  bool with_code = true;
  bool file_there = detail && *detail;
  if (!file_there && (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND || e == ERROR_MOD_NOT_FOUND)) {
    id = kNotFound;
    with_code = false;
  } else if (e == ERROR_NOT_ENOUGH_MEMORY || e == ERROR_OUTOFMEMORY) {
    id = kOutOfMemory;
    with_code = false;
  } else if (e == kBadSignature) {
    id = kSignature;
    with_code = false;
  } else if ((e & kFacilityMask) == kSecurityFacility) {
    id = kSecurity;
  }
  LoadStringW(instance, (UINT)id, text, kStringLimit);
  if (with_code) {
    int length = lstrlenW(text);
    qx_snprintfW(text + length, kMessageSize - length, u"%lx)", (unsigned long)e);
  }
  std::u16string message = text;
  if (file_there && id != kOutOfMemory) message += u"\n" + std::u16string(detail);   /* a path of any length */
  return message;
}

/* Loads the database client of the newest version present; answers the driver library of
 * that version (the others stay loaded for the life of the process), NULL when none. */
HMODULE preload_database_client() {
  if (HMODULE driver = LoadLibraryW(u"rvodbc10.dll")) {
    LoadLibraryW(u"rvlgen10.dll");
    LoadLibraryW(u"rvicu10.dll");
    return driver;
  }
  HMODULE driver = LoadLibraryW(u"rvodbc9.dll");
  LoadLibraryW(u"rvlgen9.dll");
  if (driver) return driver;
  driver = LoadLibraryW(u"rvodbc8.dll");
  LoadLibraryW(u"rvlgen8.dll");
  return driver;
}

/* The program's full path, whatever its length (a path cut short could name another file). */
std::u16string own_path() {
  std::vector<WCHAR> buffer(256);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), (DWORD)buffer.size());
    if (n == 0) return u"";
    if (n < buffer.size()) return std::u16string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

HINSTANCE launcherModule() {
  static HINSTANCE module = [] {
    HINSTANCE m = qx_module_register(u"qxlaunch");
    qx_module_set_strings(m, kStrings, (int)(sizeof kStrings / sizeof kStrings[0]));
    return m;
  }();
  return module;
}

const LaunchRecord* launcherLastRecord() { return &record; }

int32_t launcherParseTodayHwnd(const WCHAR* command_line) {
  static const std::u16string kStart = u"&&qxtdyhwnd:", kEnd = u":qxtdyhwnd&&";
  if (!command_line) return 0;
  std::u16string line = command_line;
  size_t start = line.find(kStart);
  if (start == std::u16string::npos) return 0;
  size_t digits = start + kStart.size();
  size_t end = line.find(kEnd);                       /* searched from the start of the line */
  WCHAR buffer[256] = {0};
  if (end != std::u16string::npos && end > digits) {
    size_t n = end - digits;
    if (n > 255) n = 255;
    line.copy(buffer, n, digits);
  }
  /* A signed decimal number: white space, a sign, digits up to the first other character;
   * a number past 32 bits stops at the nearest limit. */
  const WCHAR* p = buffer;
  while (*p == u' ' || (*p >= u'\t' && *p <= u'\r')) p++;
  bool negative = *p == u'-';
  if (*p == u'-' || *p == u'+') p++;
  int64_t value = 0;
  for (; *p >= u'0' && *p <= u'9'; p++) {
    value = value * 10 + (*p - u'0');
    if (value > 2147483648LL) value = 2147483648LL;
  }
  if (negative) return (int32_t)-value;
  return value > INT32_MAX ? INT32_MAX : (int32_t)value;
}

int launcherRun(HINSTANCE instance, const WCHAR* command_line) {
  HMODULE driver = preload_database_client();
  HMODULE vm = LoadLibraryW(u"qxvm25.dll");
  if (!vm) {
    DWORD e = GetLastError();
    show_error(instance, load_error_text(instance, e, qx_module_load_error()).c_str());
    return 1;
  }
  auto run = reinterpret_cast<VMCE_RunExecutableProc>(
      reinterpret_cast<void*>(GetProcAddressW(vm, u"VMCE_RunExecutable")));
  if (!run) {
    WCHAR text[kStringLimit] = {0};
    LoadStringW(instance, kNoEntry, text, kStringLimit);
    show_error(instance, text);
    FreeLibrary(vm);
    return 1;
  }
  record = LaunchRecord{};
  record.vm_module = vm;
  record.today_window = launcherParseTodayHwnd(command_line);
  std::u16string path = own_path();
  run(vm, 0, command_line ? command_line : u"", &record, path.c_str(), 0);
  if (record.left_window) {
    DestroyWindow(record.left_window);
    record.left_window = nullptr;
  }
  FreeLibrary(vm);
  if (driver) FreeLibrary(driver);
  return 0;
}
