// The local screen emulator over every screen of the shared corpus: the
// output pump hands it each byte sent, so its speed bounds the door's output.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/screen/emulator.h"
#include "kit/testing/fakes.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string>& Corpus() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> all;
    if (!fs::is_directory(WS41_CORPUS_DIR)) {
      std::fprintf(stderr, "no ANSI corpus at %s: nothing to measure\n", WS41_CORPUS_DIR);
      return all;
    }
    for (const char* folder : {"ansi", "avatar"}) {
      for (const auto& entry :
           fs::recursive_directory_iterator(fs::path(WS41_CORPUS_DIR) / folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        all.push_back(std::move(bytes).str());
      }
    }
    return all;
  }();
  return files;
}

std::int64_t TotalBytes() {
  std::int64_t total = 0;
  for (const auto& file : Corpus()) total += static_cast<std::int64_t>(file.size());
  return total;
}

// Each file as the door shows it: a fresh session, the 23-row window.
void BM_EmulateCorpus(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& file : Corpus()) {
      doorkit::FakePlatform fake;
      doorkit::ScreenHost s{fake.video, fake.speaker};
      doorkit::InitLocalScreen(s);
      doorkit::SetDoorWindow(s);
      doorkit::LocalEmulateText(s, file);
      benchmark::DoNotOptimize(fake.video.At(1, 1));
    }
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes());
}
BENCHMARK(BM_EmulateCorpus)->Unit(benchmark::kMillisecond);

// The same bytes one call per byte, as a caller of LocalEmulator sees it.
void BM_EmulateCorpusBytewise(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& file : Corpus()) {
      doorkit::FakePlatform fake;
      doorkit::ScreenHost s{fake.video, fake.speaker};
      doorkit::InitLocalScreen(s);
      doorkit::SetDoorWindow(s);
      for (unsigned char b : file) doorkit::LocalEmulator(s, b);
      benchmark::DoNotOptimize(fake.video.At(1, 1));
    }
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes());
}
BENCHMARK(BM_EmulateCorpusBytewise)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
