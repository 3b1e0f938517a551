/* process.cpp - CreateProcessW by posix_spawn (never a shell: an existing executable file is
 * run with the command line cut into arguments), the exit code with STILL_ACTIVE, termination
 * and waiting. Process and thread handles are closed through CloseHandle. */
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ce_internal.h"

// Starts child processes with posix_spawn and keeps a table that maps made-up handle values to
// shared Child records. CreateProcessW enters each new child under a process and a thread handle.
// The query, terminate and wait calls look the record up and refresh it through poll, the one
// place that calls waitpid. Closing the last handle of a running child moves its record to the
// unwatched list, where later closes reap it. One mutex guards the table, the list and the
// records.
extern char** environ;

namespace {

// Shared by the process and the thread handle, so both see the same end and exit code. Once ended
// is set the pid must not be used again, because the system may give it to another process.
struct Child {
  pid_t pid = 0;
  bool ended = false;
  DWORD code = STILL_ACTIVE;
};

struct Processes {
  std::mutex lock;
  std::map<uintptr_t, std::shared_ptr<Child>> handles;  /* process and thread handles */
  std::vector<std::shared_ptr<Child>> unwatched;         /* every handle closed, not yet ended */
  uintptr_t next = 0x50000;
  DWORD nextThread = 1;
  QxProcessObserver observer = nullptr;
  void* observerContext = nullptr;
};

Processes& processes() {
  // Allocated once and never deleted, so handles can still be closed while static objects are
  // being destroyed at exit.
  static auto* p = new Processes;
  return *p;
}

std::string utf8(LPCWSTR s) {
  // The first call only measures. The second gets one byte more than the count, which the final
  // resize cuts off again. A count of zero or less gives an empty string.
  int n = qx_utf16_to_utf8(s, nullptr, 0);
  std::string out(size_t(n > 0 ? n : 0) + 1, '\0');
  qx_utf16_to_utf8(s, out.data(), int(out.size()));
  out.resize(size_t(n > 0 ? n : 0));
  return out;
}

/* The command line cut at blanks; a part in double quotes is one argument, quotes dropped. */
std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> args;
  std::string cur;
  // any records that an argument has begun, even with no characters in it, so "" yields an empty
  // argument while a run of blanks yields none. For example, a "b c"d "" becomes three arguments:
  // a, b cd and an empty one.
  bool quoted = false, any = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted, any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) args.push_back(cur);
      cur.clear(), any = false;
    } else {
      cur += c, any = true;
    }
  }
  if (any) args.push_back(cur);
  return args;
}

/* Looks whether the child ended, without waiting (wait: until it does). */
void poll(Child& c, bool wait) {
  if (c.ended) return;
  int status = 0;
  pid_t r;
  do r = waitpid(c.pid, &status, wait ? 0 : WNOHANG);
  while (r < 0 && errno == EINTR);
  // waitpid answers 0 only with WNOHANG, when the child is still running.
  if (r == 0) return;
  c.ended = true;
  if (r < 0) c.code = 0;                    /* reaped elsewhere: its status is lost */
  else if (WIFEXITED(status)) c.code = DWORD(WEXITSTATUS(status));
  else if (WIFSIGNALED(status)) c.code = DWORD(128 + WTERMSIG(status));
}

/* Children whose handles are all closed are reaped as they end, so none stays a zombie. */
void reap_unwatched(Processes& p) {
  for (auto it = p.unwatched.begin(); it != p.unwatched.end();) {
    poll(**it, false);
    it = (*it)->ended ? p.unwatched.erase(it) : it + 1;
  }
}

std::shared_ptr<Child> child_of(Processes& p, HANDLE h) {
  auto it = p.handles.find(uintptr_t(h));
  return it == p.handles.end() ? nullptr : it->second;
}

BOOL close_process_handle(HANDLE h, void*) {
  Processes& p = processes();
  std::lock_guard<std::mutex> guard(p.lock);
  auto it = p.handles.find(uintptr_t(h));
  if (it == p.handles.end()) return FALSE;
  // This copy keeps the record alive after the table entry is erased.
  std::shared_ptr<Child> c = it->second;
  p.handles.erase(it);
  poll(*c, false);
  bool held = false;
  // The other handle of the pair may still be open. Only when no entry shares the record, and the
  // child still runs, does it go to the unwatched list.
  for (auto& [handle, other] : p.handles) held = held || other == c;
  if (!held && !c->ended) p.unwatched.push_back(c);
  reap_unwatched(p);
  return TRUE;
}

const bool closerAdded = qx_handle_add_closer(close_process_handle, nullptr);

bool executable_file(const std::string& path) {
  // Only absolute paths pass, and stat follows links, so a link to an executable file is accepted
  // too.
  struct stat st;
  return !path.empty() && path[0] == '/' && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

}  // namespace

BOOL CreateProcessW(LPCWSTR application, LPWSTR commandLine, void*, void*, BOOL inherit, DWORD,
                    void* environment, LPCWSTR directory, void* startup,
                    LPPROCESS_INFORMATION info) {
  (void)closerAdded;
  // Options that are not supported make the call fail rather than being dropped silently.
  if (!application || inherit || environment || directory || startup) return FALSE;
  std::string path = utf8(application);
  if (!executable_file(path)) return FALSE;  /* an existing executable file, by full path */
  std::vector<std::string> args = split(utf8(commandLine));
  // The path becomes argv[0], so the command line holds only the arguments after it. args must not
  // change once argv points into its strings.
  args.insert(args.begin(), path);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // A child would otherwise inherit the blocked and ignored signals of this process. The two flags
  // below are needed for the mask and the default set to take effect.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int err = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (err != 0) return FALSE;

  Processes& p = processes();
  QxProcessObserver observer;
  void* context;
  {
    std::lock_guard<std::mutex> guard(p.lock);
    auto c = std::make_shared<Child>();
    c->pid = pid;
    // The first child gets 0x50004 for the process and 0x50008 for the thread, the next one
    // 0x5000C and 0x50010.
    uintptr_t process = p.next += 4, thread = p.next += 4;
    p.handles[process] = c;
    p.handles[thread] = c;
    if (info) {
      *info = PROCESS_INFORMATION{reinterpret_cast<HANDLE>(process), reinterpret_cast<HANDLE>(thread),
                                  DWORD(pid), p.nextThread++};
    } else {                                 /* nobody can watch it: reap it when it ends */
      p.handles.erase(process), p.handles.erase(thread);
      p.unwatched.push_back(c);
    }
    // Copied under the lock but called after its release, so an observer that calls back into
    // these functions does not deadlock on the mutex.
    observer = p.observer;
    context = p.observerContext;
  }
  if (observer) observer(application, commandLine ? commandLine : u"", context);
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* code) {
  Processes& p = processes();
  std::lock_guard<std::mutex> guard(p.lock);
  std::shared_ptr<Child> c = child_of(p, process);
  if (!c || !code) return FALSE;
  poll(*c, false);
  *code = c->ended ? c->code : DWORD(STILL_ACTIVE);
  return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  Processes& p = processes();
  std::lock_guard<std::mutex> guard(p.lock);
  std::shared_ptr<Child> c = child_of(p, process);
  if (!c) return FALSE;
  poll(*c, false);
  if (c->ended) return FALSE;                /* nothing left to end */
  // The poll above has just shown that the child is not reaped, and reaping needs the lock held
  // here, so the pid still belongs to it.
  kill(c->pid, SIGKILL);
  // Reaps the child before answering. poll would leave 137 (128 + SIGKILL's 9) as the code, so the
  // caller's exit code is stored afterwards.
  poll(*c, true);
  c->code = exitCode;
  return TRUE;
}

DWORD process_wait(HANDLE process, DWORD milliseconds) {
  Processes& p = processes();
  // Holding the record lets the wait go on even if another thread closes the handle meanwhile.
  std::shared_ptr<Child> c;
  {
    std::lock_guard<std::mutex> guard(p.lock);
    c = child_of(p, process);
    if (!c) return 0xFFFFFFFFu;
  }
  // The lock is taken anew for each look, so other calls can run during the sleeps. A timeout of 0
  // looks once; 3 looks four times with three sleeps between. Sleeps may last longer than 1 ms, so
  // the timeout is a lower bound.
  for (DWORD waited = 0;; waited++) {
    {
      std::lock_guard<std::mutex> guard(p.lock);
      poll(*c, false);
      if (c->ended) return WAIT_OBJECT_0;
    }
    if (milliseconds != INFINITE && waited >= milliseconds) return WAIT_TIMEOUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Counts handles, not processes: a child with both handles open counts as two.
int qx_live_process_handles(void) {
  Processes& p = processes();
  std::lock_guard<std::mutex> guard(p.lock);
  return int(p.handles.size());
}

void qx_process_set_observer(QxProcessObserver observer, void* context) {
  Processes& p = processes();
  std::lock_guard<std::mutex> guard(p.lock);
  p.observer = observer;
  p.observerContext = context;
}
