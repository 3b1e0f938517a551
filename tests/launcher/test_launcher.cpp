/* test_launcher.cpp - the launcher in-process with fake modules (the order the database
 * client loads in, each load error's message, the Today marker, the launch record handed to
 * the machine and the window it leaves), and a packed launcher run as a process that plays
 * its application's app.main against a database beside it. */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "launcher.h"
#include "qxvm25.h"
#include "support/temp.h"
#include "support/text.h"
#include "support/windows.h"

extern char** environ;

namespace {

/* What the fake machine was handed, and what it does. */
struct FakeVm {
  int calls = 0;
  HINSTANCE module = nullptr;
  int32_t zero = -1;
  std::u16string command_line, path;
  LaunchRecord seen{};                    /* the record as the machine found it */
  uint8_t flag = 0xFF;
  HWND left = nullptr;                    /* the window it leaves in word 4 */
  bool scribble = false;                  /* writes into the reserved words */
};
FakeVm fake;

int fake_run(HINSTANCE module, int32_t zero, const WCHAR* command_line, LaunchRecord* record,
             const WCHAR* path, uint8_t flag) {
  fake.calls++;
  fake.module = module;
  fake.zero = zero;
  fake.command_line = command_line;
  fake.path = path;
  fake.flag = flag;
  fake.seen = *record;
  if (fake.scribble) record->reserved[0] = record->reserved7 = 77;
  if (fake.left) record->left_window = fake.left;
  return 0;
}

const WCHAR* const kClients[] = {u"rvodbc10.dll", u"rvlgen10.dll", u"rvicu10.dll", u"rvodbc9.dll",
                                 u"rvlgen9.dll",  u"rvodbc8.dll",  u"rvlgen8.dll"};

intptr_t nothing() { return 0; }

FARPROC as_proc(VMCE_RunExecutableProc proc) { return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(proc)); }

HMODULE fake_module(const WCHAR* name) {
  HMODULE module = qx_module_register(name);
  qx_module_add_proc(module, u"DllMain", nothing);
  return module;
}

void observe(LPCWSTR name, HMODULE module, void* data) {
  static_cast<std::vector<std::string>*>(data)->push_back(narrow(name) + (module ? "+" : "-"));
}

int box_count_before = 0;

/* Installs the fake machine and client libraries; every test leaves the loader as it found
 * it: no failure set, no observer, the machine's entry back. */
class Launcher : public ::testing::Test {
 protected:
  std::vector<std::string> loads;
  HMODULE vm = fake_module(u"qxvm25");

  void SetUp() override {
    fake = FakeVm{};
    for (const WCHAR* name : kClients) fake_module(name);
    qx_module_add_proc(vm, u"VMCE_RunExecutable", as_proc(fake_run));
    qx_module_set_load_observer(observe, &loads);
    box_count_before = qx_message_box_count();
  }
  void TearDown() override {
    qx_module_set_load_observer(nullptr, nullptr);
    qx_module_fail(nullptr, 0);
    qx_module_add_proc(vm, u"VMCE_RunExecutable", as_proc(fake_run));
  }
  /* The load counts of the client libraries and the machine. */
  static std::vector<int> counts() {
    std::vector<int> out;
    for (const WCHAR* name : kClients) out.push_back(qx_module_load_count(qx_module_register(name)));
    out.push_back(qx_module_load_count(qx_module_register(u"qxvm25")));
    return out;
  }
};

}  // namespace

TEST_F(Launcher, DatabaseClientLoadsNewestVersionPresentAndKeepsOnlyItsDriver) {
  struct Case {
    const char* what;
    std::vector<const WCHAR*> absent;
    std::vector<std::string> loads;       /* in order, "+" loaded, "-" failed */
    std::vector<int> left_loaded;         /* loads still held after the run, as kClients */
  };
  const Case cases[] = {
      {"version 10", {},
       {"rvodbc10.dll+", "rvlgen10.dll+", "rvicu10.dll+", "qxvm25.dll+"},
       {0, 1, 1, 0, 0, 0, 0}},
      {"version 9", {u"rvodbc10.dll", u"rvlgen10.dll", u"rvicu10.dll"},
       {"rvodbc10.dll-", "rvodbc9.dll+", "rvlgen9.dll+", "qxvm25.dll+"},
       {0, 0, 0, 0, 1, 0, 0}},
      {"version 9 without its rvlgen", {u"rvodbc10.dll", u"rvlgen9.dll"},
       {"rvodbc10.dll-", "rvodbc9.dll+", "rvlgen9.dll-", "qxvm25.dll+"},
       {0, 0, 0, 0, 0, 0, 0}},
      {"version 8", {u"rvodbc10.dll", u"rvodbc9.dll", u"rvlgen9.dll"},
       {"rvodbc10.dll-", "rvodbc9.dll-", "rvlgen9.dll-", "rvodbc8.dll+", "rvlgen8.dll+", "qxvm25.dll+"},
       {0, 0, 0, 0, 0, 0, 1}},
      {"none", {u"rvodbc10.dll", u"rvodbc9.dll", u"rvlgen9.dll", u"rvodbc8.dll", u"rvlgen8.dll"},
       {"rvodbc10.dll-", "rvodbc9.dll-", "rvlgen9.dll-", "rvodbc8.dll-", "rvlgen8.dll-", "qxvm25.dll+"},
       {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    loads.clear();
    qx_module_fail(nullptr, 0);
    for (const WCHAR* name : c.absent) qx_module_fail(name, ERROR_MOD_NOT_FOUND);
    std::vector<int> before = counts();
    int calls = fake.calls;
    EXPECT_EQ(launcherRun(launcherModule(), u""), 0);
    EXPECT_EQ(loads, c.loads);
    EXPECT_EQ(fake.calls, calls + 1);                  /* the machine runs whatever loaded */
    std::vector<int> after = counts();
    for (size_t i = 0; i < c.left_loaded.size(); i++) {
      EXPECT_EQ(after[i] - before[i], c.left_loaded[i]) << narrow(kClients[i]);
      for (int k = 0; k < after[i] - before[i]; k++) FreeLibrary(qx_module_register(kClients[i]));
    }
    EXPECT_EQ(after.back(), before.back()) << "the machine is freed after the run";
  }
  EXPECT_EQ(qx_message_box_count(), box_count_before);
}

TEST_F(Launcher, EachLoadErrorShowsItsMessageAndEndsWithFailure) {
  struct Case {
    DWORD error;
    const char* text;
  };
  const Case cases[] = {
      {2, "File QXVM25.DLL Not Found"},
      {3, "File QXVM25.DLL Not Found"},
      {126, "File QXVM25.DLL Not Found"},
      {8, "Out Of Memory"},
      {14, "Out Of Memory"},
      {0x80090006u, "Security Signature for QXVM25.DLL was not accepted."},
      {0x80090301u, "Other Security Failure  (0x80090301)"},
      {0x00090001u, "Other Security Failure  (0x90001)"},
      {0x8009000Bu, "Other Security Failure  (0x8009000b)"},
      {5, "UnSpecified Error Loading QXVM25.DLL  (0x5)"},
      {0xC0000005u, "UnSpecified Error Loading QXVM25.DLL  (0xc0000005)"},
      {0x800A0006u, "UnSpecified Error Loading QXVM25.DLL  (0x800a0006)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    qx_module_fail(u"qxvm25.dll", c.error);
    int boxes = qx_message_box_count();
    EXPECT_EQ(launcherRun(launcherModule(), u""), 1);
    ASSERT_EQ(qx_message_box_count(), boxes + 1);
    EXPECT_EQ(narrow(qx_message_box_last_text()), c.text);
    EXPECT_EQ(narrow(qx_message_box_last_title()), "Load Error");
    EXPECT_EQ(qx_message_box_last_type(), UINT(MB_OK | MB_ICONHAND));
  }
  EXPECT_EQ(fake.calls, 0);
  for (const WCHAR* name : {u"rvlgen10.dll", u"rvicu10.dll"})   /* kept for the process */
    for (size_t i = 0; i < std::size(cases); i++) FreeLibrary(qx_module_register(name));

  /* The machine loads but lacks its entry: the message, the machine freed, failure. */
  qx_module_fail(nullptr, 0);
  qx_module_add_proc(vm, u"VMCE_RunExecutable", nullptr);
  int held = qx_module_load_count(vm);
  EXPECT_EQ(launcherRun(launcherModule(), u""), 1);
  EXPECT_EQ(narrow(qx_message_box_last_text()), "GetProcAddress failed for VMCE_RunExecutable");
  EXPECT_EQ(narrow(qx_message_box_last_title()), "Load Error");
  EXPECT_EQ(qx_module_load_count(vm), held);
  EXPECT_EQ(fake.calls, 0);
  for (const WCHAR* name : {u"rvlgen10.dll", u"rvicu10.dll"}) FreeLibrary(qx_module_register(name));
}

TEST_F(Launcher, TodayMarkerIsReadFromAnywhereOnTheLine) {
  struct Case {
    const WCHAR* line;
    int32_t handle;
  };
  std::u16string long_digits = u"&&qxtdyhwnd:" + std::u16string(253, u'0') + u"12:qxtdyhwnd&&";
  std::u16string cut_digits = u"&&qxtdyhwnd:" + std::u16string(254, u'0') + u"12:qxtdyhwnd&&";
  const Case cases[] = {
      {u"&&qxtdyhwnd:123456:qxtdyhwnd&&", 123456},
      {u"/doc.txt &&qxtdyhwnd:4242:qxtdyhwnd&& -x", 4242},
      {u"&&qxtdyhwnd:123456", 0},                          /* no end marker */
      {u"&&qxtdyhwnd:-77:qxtdyhwnd&&", -77},
      {u"&&qxtdyhwnd:+5:qxtdyhwnd&&", 5},
      {u"&&qxtdyhwnd: \t 31:qxtdyhwnd&&", 31},             /* leading white space */
      {u"&&qxtdyhwnd:12ab:qxtdyhwnd&&", 12},               /* stops at the first other */
      {u"&&qxtdyhwnd::qxtdyhwnd&&", 0},                    /* no digits */
      {u":qxtdyhwnd&& &&qxtdyhwnd:99:qxtdyhwnd&&", 0},     /* end marker found first */
      {u"&&qxtdyhwnd:7:qxtdyhwnd&& &&qxtdyhwnd:8:qxtdyhwnd&&", 7},
      {u"qxtdyhwnd:5:qxtdyhwnd", 0},
      {u"", 0},
      {nullptr, 0},
      {long_digits.c_str(), 12},                           /* 255 characters */
      {cut_digits.c_str(), 1},                             /* 256: the 2 is cut */
      {u"&&qxtdyhwnd:99999999999:qxtdyhwnd&&", INT32_MAX}, /* past 32 bits */
      {u"&&qxtdyhwnd:-2147483648:qxtdyhwnd&&", INT32_MIN},
  };
  for (const Case& c : cases)
    EXPECT_EQ(launcherParseTodayHwnd(c.line), c.handle) << (c.line ? narrow(c.line) : "NULL");
}

TEST_F(Launcher, MachineGetsTheRecordAndItsLeftWindowIsDestroyed) {
  ASSERT_TRUE(test_window_class(u"LauncherLeft", DefWindowProcW));
  fake.left = CreateWindowW(u"LauncherLeft", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  fake.scribble = true;
  const WCHAR* line = u"doc.txt &&qxtdyhwnd:4242:qxtdyhwnd&&";
  EXPECT_EQ(launcherRun(launcherModule(), line), 0);
  ASSERT_EQ(fake.calls, 1);
  EXPECT_EQ(fake.module, vm);
  EXPECT_EQ(fake.zero, 0);
  EXPECT_EQ(fake.flag, 0);
  EXPECT_EQ(narrow(fake.command_line), narrow(line));
  WCHAR own[4096];
  GetModuleFileNameW(nullptr, own, 4096);
  EXPECT_EQ(narrow(fake.path), narrow(own));
  EXPECT_EQ(narrow(fake.path).front(), '/');
  EXPECT_EQ(fake.seen.vm_module, vm);
  EXPECT_EQ(fake.seen.today_window, 4242);
  EXPECT_EQ(fake.seen.left_window, nullptr);
  EXPECT_FALSE(IsWindow(fake.left));
  EXPECT_EQ(launcherLastRecord()->left_window, nullptr);

  /* The next run starts from a zeroed record. */
  fake.left = nullptr;
  EXPECT_EQ(launcherRun(launcherModule(), u""), 0);
  EXPECT_EQ(fake.seen.reserved[0], 0);
  EXPECT_EQ(fake.seen.reserved7, 0);
  EXPECT_EQ(fake.seen.today_window, 0);
  for (const WCHAR* name : {u"rvlgen10.dll", u"rvicu10.dll"})
    for (int i = 0; i < 2; i++) FreeLibrary(qx_module_register(name));
}

/* ---- A packed launcher run as a process --------------------------------------------------- */

namespace {

std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Outcome {
  int status = -1;
  std::string err;
};

/* Runs program with args, its standard error to a file; the exit status or -1. */
Outcome run_process(const std::filesystem::path& folder, const std::string& program,
                    const std::vector<std::string>& args) {
  std::string err_file = (folder / "stderr.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  Outcome out;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  out.err = slurp(err_file);
  return out;
}

const char kDefinition[] =
    "release 9;\n"
    "gridform(units=1 processing=0)\n"
    "detail(height=22)\n"
    "table(column=(type=long key=yes name=id dbname=\"staff.id\")\n"
    "      column=(type=char(30) name=name dbname=\"staff.name\")\n"
    "      retrieve=\"SELECT id, name FROM staff WHERE dept = :dept ORDER BY id\"\n"
    "      arguments=((\"dept\", number)))\n"
    "column(band=detail id=1 x=\"2\" y=\"2\" width=\"30\" height=\"18\" name=id)\n"
    "column(band=detail id=2 x=\"34\" y=\"2\" width=\"120\" height=\"18\" name=name)\n";

const char kAppMain[] =
    "# the staff of department 10\n"
    "database staff.db\n"
    "compile staff.gfs\n"
    "retrieve 10\n"
    "rows rows.txt\n"
    "record record.txt\n"
    "leave left.txt\n";

/* A folder whose path is longer than 256 characters, holding a packed launcher "app", the
 * machine and engine libraries it loads (links to the built ones) and a database. */
class PackedLauncher : public ::testing::Test {
 protected:
  ScratchDirectory scratch;
  std::filesystem::path folder;

  void SetUp() override {
    folder = scratch.path;
    while (folder.string().size() <= 300) folder /= std::string(40, 'd');
    std::filesystem::create_directories(folder);
    write("staff.gfs", kDefinition);
    make_database();
  }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(folder / name, std::ios::binary) << text;
  }
  void link_library(const char* target, const std::string& name) const {
    std::filesystem::create_symlink(target, folder / name);
  }
  void make_database() const {
    VmTransaction* t = nullptr;
    std::u16string db = widen((folder / "staff.db").string());
    ASSERT_EQ(vm_trans_create(nullptr, u"SQLite", u"", u"", u"", u"Create=yes", 0, &t), 0);
    ASSERT_EQ(vm_trans_connect(t, db.c_str(), u"", u"", 0), 0);
    for (const WCHAR* sql : {u"CREATE TABLE staff (id INTEGER PRIMARY KEY, name TEXT, dept INTEGER)",
                             u"INSERT INTO staff VALUES (1, 'Ada', 10), (2, 'Bo', 20), (3, 'Cy', 10)"})
      EXPECT_EQ(vm_sql_execute(t, 0, sql), 0);
    EXPECT_EQ(vm_trans_commit(t), 0);
    vm_trans_disconnect(t);
  }
  /* Packs app.main (and the definition) into "app"; the packer's exit status. */
  int pack(const std::string& app_main) const {
    write("app.main", app_main);
    return run_process(folder, QX_PACK, {QX_LAUNCH, (folder / "app").string(), (folder / "app.main").string(),
                                         (folder / "staff.gfs").string()})
        .status;
  }
  Outcome launch(const std::vector<std::string>& args) const {
    return run_process(folder, (folder / "app").string(), args);
  }
};

}  // namespace

TEST_F(PackedLauncher, RunsAppMainWithTheTodayWindowAndDestroysTheWindowLeft) {
  link_library(QX_VM_LIBRARY, "libqxvm25.so");
  link_library(QX_ENGINE_LIBRARY, "libqxgfe25.so");
  ASSERT_EQ(pack(kAppMain), 0);
  Outcome out = launch({"--doc", "&&qxtdyhwnd:4242:qxtdyhwnd&&"});
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.err, "");
  EXPECT_EQ(slurp(folder / "rows.txt"), "1\tAda\n3\tCy\n");
  std::string record = slurp(folder / "record.txt");
  std::string vm_path = (folder / "libqxvm25.so").string();
  EXPECT_EQ(record, "word 0: 0\nword 1: 0\nword 2: 0\nword 3: 0\nword 4: 0\nword 5: " + vm_path +
                        " (this machine)\nword 6: 4242\nword 7: 0\n");
  EXPECT_EQ(slurp(folder / "left.txt"), "destroyed\n");
}

TEST_F(PackedLauncher, FailuresAreSaidAndTheExitStatusTellsThem) {
  /* No machine beside the program. */
  ASSERT_EQ(pack(kAppMain), 0);
  Outcome out = launch({});
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.err, "Load Error: File QXVM25.DLL Not Found\n");

  /* A machine library that is there but cannot be loaded: which file, in which folder, why. */
  struct Unloadable {
    const char* what;
    void (*make)(const std::filesystem::path&);
    const char* why;
  } unloadable[] = {
      {"not a shared object", [](const std::filesystem::path& f) { std::ofstream(f) << "MZ not an image"; },
       "not a shared object"},
      {"a folder", [](const std::filesystem::path& f) { std::filesystem::create_directory(f); }, "not a regular file"},
  };
  for (const Unloadable& u : unloadable) {
    u.make(folder / "libqxvm25.so");
    out = launch({});
    EXPECT_EQ(out.status, 1) << u.what;
    EXPECT_EQ(out.err, "Load Error: UnSpecified Error Loading QXVM25.DLL  (0xc1)\n" + (folder / "libqxvm25.so").string() +
                           ": " + u.why + "\n")
        << u.what;
    std::filesystem::remove(folder / "libqxvm25.so");
  }

  /* A library by the machine's name without its entry. */
  link_library(QX_CE_LIBRARY, "libqxvm25.so");
  out = launch({});
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.err, "Load Error: GetProcAddress failed for VMCE_RunExecutable\n");

  /* The machine runs, but the application fails: said by the machine; the run still ends
   * with 0, as after any run. */
  std::filesystem::remove(folder / "libqxvm25.so");
  link_library(QX_VM_LIBRARY, "libqxvm25.so");
  link_library(QX_ENGINE_LIBRARY, "libqxgfe25.so");
  ASSERT_EQ(pack("database staff.db\ncompile missing.gfs\n"), 0);
  out = launch({});
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.err, "app.main: line 2: no entry missing.gfs in the container\n");
  ASSERT_EQ(pack("database ../staff.db\n"), 0);
  out = launch({});
  EXPECT_EQ(out.err, "app.main: line 1: not a bare file name: ../staff.db\n");
  /* a link beside the program reaches no file outside its folder; one inside it may */
  std::filesystem::create_directory(folder / "sub");
  std::filesystem::copy_file(folder / "staff.db", folder / "sub" / "outside.db");
  std::filesystem::create_symlink(folder / "sub" / "outside.db", folder / "linked.db");
  std::filesystem::create_symlink("staff.db", folder / "inside.db");
  ASSERT_EQ(pack("database linked.db\n"), 0);
  out = launch({});
  EXPECT_EQ(out.err, "app.main: line 1: linked.db: a link to a file outside the program's folder\n");
  ASSERT_EQ(pack("database inside.db\ncompile staff.gfs\nretrieve 20\nrows rows.txt\n"), 0);
  out = launch({});
  EXPECT_EQ(out.err, "");
  EXPECT_EQ(slurp(folder / "rows.txt"), "2\tBo\n");
  ASSERT_EQ(pack("database sub\n"), 0);
  out = launch({});
  EXPECT_EQ(out.err, "app.main: line 1: sub: not a regular file\n");

  /* The launcher itself carries no container. */
  std::filesystem::copy_file(QX_LAUNCH, folder / "app", std::filesystem::copy_options::overwrite_existing);
  out = launch({});
  EXPECT_EQ(out.status, 0);
  EXPECT_NE(out.err.find("carries no application container"), std::string::npos) << out.err;
}

TEST_F(PackedLauncher, PackerRefusesWhatIsNoRegularFileOrDoesNotFitAnEntry) {
  mkfifo((folder / "fifo").c_str(), 0600);
  std::filesystem::create_directory(folder / "dir");
  {
    std::ofstream big(folder / "big", std::ios::binary);
  }
  std::filesystem::resize_file(folder / "big", (uintmax_t(1) << 32));   /* sparse: 4 GiB */
  struct Case {
    const char* what;
    std::string file;
    const char* why;
  } cases[] = {
      {"a folder", (folder / "dir").string(), "not a regular file"},
      {"a FIFO", (folder / "fifo").string(), "not a regular file"},
      {"a device", "/dev/zero", "not a regular file"},
      {"an entry of 4 GiB", (folder / "big").string(), "4 GiB or larger"},
      {"a file that is not there", (folder / "missing").string(), "No such file or directory"},
  };
  for (const Case& c : cases) {
    Outcome out = run_process(folder, QX_PACK, {QX_LAUNCH, (folder / "app").string(), "x=" + c.file});
    EXPECT_EQ(out.status, 1) << c.what;
    EXPECT_EQ(out.err, "qxpack: " + c.file + ": " + c.why + (c.why[0] == '4' ? ": a container entry holds at most 4294967295 bytes\n" : "\n")) << c.what;
    EXPECT_FALSE(std::filesystem::exists(folder / "app")) << c.what;
  }
  Outcome out = run_process(folder, QX_PACK, {(folder / "dir").string(), (folder / "app").string(), (folder / "staff.gfs").string()});
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.err, "qxpack: " + (folder / "dir").string() + ": not a regular file\n") << "the launcher itself";
}

TEST_F(PackedLauncher, TheApplicationReceivesTheArgumentsJoinedByBlanks) {
  link_library(QX_FAKE_VM_LIBRARY, "libqxvm25.so");
  std::filesystem::copy_file(QX_LAUNCH, folder / "app");
  std::string received = (folder / "received").string();
  setenv("QX_FAKE_VM_OUT", received.c_str(), 1);
  struct Case {
    std::vector<std::string> args;
    std::u16string line;
  } cases[] = {
      {{"one", "two"}, u"one two"},
      {{}, u""},
      {{"a b", "c"}, u"a b c"},
      {{"caf\xc3\xa9", "&&qxtdyhwnd:7:qxtdyhwnd&&"}, u"caf\u00e9 &&qxtdyhwnd:7:qxtdyhwnd&&"},
      {{"", "x", ""}, u" x "},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(received);
    Outcome out = launch(c.args);
    EXPECT_EQ(out.status, 0) << out.err;
    std::string bytes = slurp(received);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2), c.line)
        << narrow(c.line);
  }
  unsetenv("QX_FAKE_VM_OUT");
}

/* The run under injected allocation failures: with the n-th heap allocation of the run made
 * to fail (n = 1, 2, ... until ten runs in a row are clean), each run either writes the rows
 * a clean run writes and says nothing, or says on standard error which line of app.main
 * failed and why (after the engine's own message, when it gave one), with no rows file
 * written; none aborts or leaks. */
TEST_F(PackedLauncher, EveryAllocationFailureIsSaidAndNoRowsFileIsHalfMade) {
  link_library(QX_VM_LIBRARY, "libqxvm25.so");
  link_library(QX_ENGINE_LIBRARY, "libqxgfe25.so");
  ASSERT_EQ(pack("database staff.db\ncompile staff.gfs\nretrieve 10\nrows rows.txt\n"), 0);
  const std::string clean_rows = "1\tAda\n3\tCy\n";
  int failed = 0, clean_in_row = 0, n = 0;
  while (clean_in_row < 10) {
    ASSERT_LE(++n, 5000) << "no end of the walk";
    std::filesystem::remove(folder / "rows.txt");
    setenv("QX_FAIL_ALLOCATION", std::to_string(n).c_str(), 1);
    Outcome out = launch({});
    unsetenv("QX_FAIL_ALLOCATION");
    ASSERT_EQ(out.status, 0) << "n=" << n << ": " << out.err;
    if (out.err.empty()) {
      ASSERT_EQ(slurp(folder / "rows.txt"), clean_rows) << "n=" << n << ": other rows, said nothing";
      clean_in_row++;
      continue;
    }
    clean_in_row = 0;
    failed++;
    /* the engine may say its reason first; the launcher's line says which line failed */
    EXPECT_NE(out.err.find("app.main: "), std::string::npos) << "n=" << n << ": " << out.err;
    EXPECT_EQ(out.err.find("Sanitizer"), std::string::npos) << "n=" << n << ": " << out.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "rows.txt")) << "n=" << n << ": rows written by a failed run: "
                                                               << slurp(folder / "rows.txt");
  }
  EXPECT_GT(failed, 0) << "no injected failure reached the run";
}
