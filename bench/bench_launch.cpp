/* bench_launch.cpp - start-up of a packed program up to the end of its app.main: the same
 * launcher, machine and app.main packed once with a 1 KB entry beside app.main and once with
 * a 50 MB one. The container is found from its trailer and entries are read only when
 * opened, so the two should start in the same time. Each run is a process started and waited
 * for; app.main holds only a comment, so the time is the launch itself. */
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

/* Removes the bench's folder when the program ends. */
struct Folder {
  std::filesystem::path path;
  ~Folder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

std::filesystem::path folder() {
  static Folder dir{[] {
    std::string pattern = (std::filesystem::temp_directory_path() / "qxbenchlaunchXXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    std::filesystem::path d = pattern;
    std::filesystem::create_symlink(QX_VM_LIBRARY, d / "libqxvm25.so");
    std::ofstream(d / "app.main") << "# nothing but the start\n";
    return d;
  }()};
  return dir.path;
}

int run(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/* The program packed with an entry "data" of size bytes beside app.main. */
std::string packed(size_t size) {
  std::filesystem::path dir = folder();
  std::string name = "app" + std::to_string(size);
  if (!std::filesystem::exists(dir / name)) {
    std::string data_file = (dir / ("data" + std::to_string(size))).string();
    std::ofstream out(data_file, std::ios::binary);
    std::string block(1 << 16, 'x');
    for (size_t left = size; left > 0;) {
      size_t n = left < block.size() ? left : block.size();
      out.write(block.data(), (std::streamsize)n);
      left -= n;
    }
    out.close();
    if (run(QX_PACK, {QX_LAUNCH, (dir / name).string(), (dir / "app.main").string(), "data=" + data_file}) != 0)
      std::abort();
  }
  return (dir / name).string();
}

void launch(benchmark::State& state, size_t size) {
  std::string program = packed(size);
  for (auto _ : state)
    if (run(program, {"&&qxtdyhwnd:4242:qxtdyhwnd&&"}) != 0) state.SkipWithError("the launch failed");
  state.counters["container_bytes"] = (double)std::filesystem::file_size(program);
}

void BM_LaunchSmallContainer(benchmark::State& state) { launch(state, 1024); }
void BM_LaunchLargeContainer(benchmark::State& state) { launch(state, 50u << 20); }
BENCHMARK(BM_LaunchSmallContainer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaunchLargeContainer)->Unit(benchmark::kMillisecond);

}  // namespace
