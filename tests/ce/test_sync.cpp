/* test_sync.cpp - threads, events, waits and critical sections; messages other threads post
 * to the window thread; file attributes; the recorded sound player. */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "qxce.h"
#include "support/temp.h"
#include "support/text.h"

namespace {

// Drives the Win32-style calls of qxce.h with real worker threads and checks their results from
// the test's own thread. Each worker receives a struct from the test's stack through
// CreateThread's void pointer, so the test has to wait for the thread before that struct goes out
// of scope. In the message tests a worker posts, the test's thread dispatches, and the window
// procedure records into the running fixture's vector through a shared pointer. The file and sound
// tests use no threads and work on small files they write first.
struct Handoff {
  HANDLE go = nullptr;
  DWORD seen_id = 0;
};

// Stores its id before blocking, so the parent may read seen_id once the thread has ended. The
// exit code is 42 only if the wait on go succeeded, and 1 otherwise.
DWORD wait_then_answer(void* param) {
  auto* h = static_cast<Handoff*>(param);
  h->seen_id = GetCurrentThreadId();
  return WaitForSingleObject(h->go, INFINITE) == WAIT_OBJECT_0 ? 42 : 1;
}

TEST(SyncThreads, ThreadRunsToItsExitCode) {
  // A baseline taken before the event and thread exist, so the later comparison shows that both
  // handles were given back, whatever was open already.
  int before = qx_live_sync_handles();
  Handoff h{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 0, wait_then_answer, &h, 0, &id);
  ASSERT_NE(t, nullptr);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, (DWORD)STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(t, 20), (DWORD)WAIT_TIMEOUT);
  SetEvent(h.go);
  // The exit code is read only after this wait; straight after SetEvent it could still be
  // STILL_ACTIVE.
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), (DWORD)WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(h.seen_id, id) << "the thread sees the id CreateThread gave";
  EXPECT_NE(id, 1u);
  EXPECT_EQ(GetCurrentThreadId(), 1u) << "the window thread";
  EXPECT_EQ(WaitForSingleObject(t, 0), (DWORD)WAIT_OBJECT_0) << "an ended thread stays signalled";
  EXPECT_TRUE(CloseHandle(t));
  EXPECT_TRUE(CloseHandle(h.go));
  EXPECT_EQ(qx_live_sync_handles(), before);
  EXPECT_EQ(WaitForSingleObject(t, 0), (DWORD)WAIT_FAILED) << "a closed handle";
  // The event in h is already closed here, so the refusal also means no thread runs on it.
  EXPECT_EQ(CreateThread(nullptr, 0, wait_then_answer, &h, 4 /* suspended */, nullptr), nullptr);
}

TEST(SyncEvents, AutoResetEventReleasesOneWaitManualStaysSet) {
  HANDLE automatic = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), (DWORD)WAIT_OBJECT_0) << "created set";
  EXPECT_EQ(WaitForSingleObject(automatic, 10), (DWORD)WAIT_TIMEOUT) << "the wait reset it";
  EXPECT_EQ(WaitForSingleObject(manual, 10), (DWORD)WAIT_TIMEOUT);
  SetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), (DWORD)WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), (DWORD)WAIT_OBJECT_0) << "stays set";
  ResetEvent(manual);
  HANDLE both[2] = {automatic, manual};
  // Neither is set now: the first wait used up automatic, and manual was just reset. With manual
  // set, the next call answers its index, 1, added to WAIT_OBJECT_0.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 10), (DWORD)WAIT_TIMEOUT);
  SetEvent(manual);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 10), (DWORD)WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 10), (DWORD)WAIT_FAILED) << "waiting for all is not offered";
  EXPECT_EQ(CreateEventW(nullptr, FALSE, FALSE, u"named"), nullptr);
  CloseHandle(automatic);
  CloseHandle(manual);
  EXPECT_FALSE(SetEvent(automatic));
}

// value is a plain long guarded only by section, which must be initialized before the threads
// start and deleted after both end.
struct Counter {
  CRITICAL_SECTION section;
  long value = 0;
};

DWORD count_up(void* param) {
  auto* c = static_cast<Counter*>(param);
  for (int i = 0; i < 20000; i++) {
    EnterCriticalSection(&c->section);
    EnterCriticalSection(&c->section);   /* the holder may enter again */
    c->value++;
    // Each enter needs its own leave. After this one the section is still held once; without the
    // second, the other thread would block forever.
    LeaveCriticalSection(&c->section);
    LeaveCriticalSection(&c->section);
  }
  return 0;
}

TEST(SyncCriticalSection, KeepsTwoThreadsApart) {
  Counter c;
  InitializeCriticalSection(&c.section);
  HANDLE a = CreateThread(nullptr, 0, count_up, &c, 0, nullptr);
  HANDLE b = CreateThread(nullptr, 0, count_up, &c, 0, nullptr);
  HANDLE both[2] = {a, b};
  WaitForSingleObject(a, INFINITE);
  WaitForSingleObject(b, INFINITE);
  // Two threads times 20000 rounds; a lost update would leave less.
  EXPECT_EQ(c.value, 40000);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), (DWORD)WAIT_OBJECT_0);
  CloseHandle(a);
  CloseHandle(b);
  DeleteCriticalSection(&c.section);
}

struct Poster {
  HWND window;
  int count;
};

// The loop index travels in wParam, so the receiver can check both loss and order.
DWORD post_many(void* param) {
  auto* p = static_cast<Poster*>(param);
  for (int i = 0; i < p->count; i++) PostMessageW(p->window, WM_USER + 1, (WPARAM)i, 0);
  return 0;
}

// Borrowed pointer to the fixture's vector, null outside a SyncPostTest; record_proc then records
// nothing.
std::vector<WPARAM>* received = nullptr;
LRESULT record_proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_USER + 1 && received) received->push_back(w);
  return DefWindowProcW(h, msg, w, l);
}

class SyncPostTest : public testing::Test {
 protected:
  std::vector<WPARAM> got;
  HWND window = nullptr;
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = record_proc;
    wc.lpszClassName = u"SyncPostTest";
    RegisterClassW(&wc);
    window = CreateWindowExW(0, u"SyncPostTest", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    received = &got;
  }
  void TearDown() override {
    // Cleared before the window goes, since got dies with the fixture and must not be written
    // afterwards.
    received = nullptr;
    // A test may have destroyed the window itself. It has to be gone before its class is
    // unregistered.
    if (IsWindow(window)) DestroyWindow(window);
    UnregisterClassW(u"SyncPostTest", nullptr);
  }
};

TEST_F(SyncPostTest, AnotherThreadsPostsArriveInOrder) {
  Poster p{window, 500};
  HANDLE t = CreateThread(nullptr, 0, post_many, &p, 0, nullptr);
  /* GetMessageW waits for the running thread's posts instead of answering -1 */
  MSG msg;
  while (got.size() < 500 && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  // The loop also ends when GetMessageW answers 0 or less, so the count is checked before the
  // elements.
  ASSERT_EQ(got.size(), 500u);
  for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i], i);
  // Receiving the last post does not mean the thread has returned, and it still reads p.
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  EXPECT_EQ(qx_running_thread_count(), 0);
}

TEST_F(SyncPostTest, MessageWaitEndsOnAPostAndPostsToADeadWindowAreDropped) {
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT), (DWORD)WAIT_TIMEOUT);
  Poster p{window, 1};
  HANDLE t = CreateThread(nullptr, 0, post_many, &p, 0, nullptr);
  // With no handles given, WAIT_OBJECT_0 plus zero means that a message arrived.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_ALLINPUT), (DWORD)WAIT_OBJECT_0);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  DestroyWindow(window);   /* before the post was taken in */
  EXPECT_EQ(qx_pump(), 0);
  EXPECT_TRUE(got.empty());
  EXPECT_FALSE(PostThreadMessageW(7, WM_USER, 0, 0)) << "only the window thread has a queue";
}

TEST(FileAttributes, TellFilesFromDirectoriesAndMissingNames) {
  std::string dir = test_own_dir();
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // queried.
  std::ofstream(dir + "a.wav") << "x";
  EXPECT_EQ(GetFileAttributesW(widen(dir + "a.wav").c_str()), (DWORD)FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(GetFileAttributesW(widen(dir).c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  // Clears the last error, so the code checked below must come from the failing call.
  SetLastError(0);
  EXPECT_EQ(GetFileAttributesW(widen(dir + "b.wav").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  // a.wav is a plain file, so no path can lead through it.
  EXPECT_EQ(GetFileAttributesW(widen(dir + "a.wav/x").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(u""), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(nullptr), INVALID_FILE_ATTRIBUTES);
}

TEST(SoundPlayer, RecordsSoundsAndKeepsTheLoopUntilStopped) {
  qx_sound_reset();
  std::string dir = test_own_dir();
  std::ofstream(dir + "ring.wav") << "x";
  std::ofstream(dir + "beep.wav") << "x";
  std::u16string ring = widen(dir + "ring.wav"), beep = widen(dir + "beep.wav");
  EXPECT_FALSE(sndPlaySoundW(widen(dir + "none.wav").c_str(), SND_ASYNC));
  EXPECT_FALSE(sndPlaySoundW(ring.c_str(), SND_ASYNC | SND_MEMORY));
  // Refused sounds are not counted as played.
  EXPECT_EQ(qx_sound_played_count(), 0);
  EXPECT_TRUE(sndPlaySoundW(ring.c_str(), SND_ASYNC | SND_LOOP));
  WCHAR path[512];
  ASSERT_EQ(qx_sound_looping(path, 512), 1);
  EXPECT_EQ(std::u16string(path), ring);
  EXPECT_TRUE(sndPlaySoundW(beep.c_str(), SND_ASYNC)) << "another sound takes the loop's place";
  EXPECT_EQ(qx_sound_looping(nullptr, 0), 0);
  EXPECT_EQ(qx_sound_stop_count(), 1);
  sndPlaySoundW(ring.c_str(), SND_ASYNC | SND_LOOP);
  EXPECT_FALSE(sndPlaySoundW(widen(dir + "none.wav").c_str(), SND_ASYNC));
  EXPECT_EQ(qx_sound_looping(nullptr, 0), 1) << "a sound that cannot play stops nothing";
  EXPECT_TRUE(sndPlaySoundW(nullptr, 0));
  EXPECT_EQ(qx_sound_looping(nullptr, 0), 0);
  // The two stops are beep replacing the loop and the null call; the missing file added none.
  EXPECT_EQ(qx_sound_stop_count(), 2);
  UINT flags = 0;
  // Played so far: ring, beep, ring. Indexes start at 0, so 1 is beep and 3 is past the end.
  ASSERT_EQ(qx_sound_played_count(), 3);
  ASSERT_TRUE(qx_sound_played(1, path, 512, &flags));
  EXPECT_EQ(std::u16string(path), beep);
  EXPECT_EQ(flags, (UINT)SND_ASYNC);
  EXPECT_FALSE(qx_sound_played(3, path, 512, &flags));
  qx_sound_reset();
}

}  // namespace
