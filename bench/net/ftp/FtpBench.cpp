// Downloading a file over FTP on loopback: CUT_FTPClient::ReceiveFile in
// passive mode beside curl fetching the same file from the same pyftpdlib
// (in FTP_ROOT, user ann) in the same run; both log in anew each time and
// write to a file. Also the process's peak memory after each size, which
// must not grow with the file: run by bench/net/ftp/ftp_bench.sh.
#include "SideBySide.h"

#include <zerth/CUT_FTPClient.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A file of size bytes in the server's folder, written in blocks.
std::string ServerFile(std::int64_t size) {
  const char* root = std::getenv("FTP_ROOT");
  if (!root) return {};
  const std::string name = "bench-" + std::to_string(size) + ".bin";
  const fs::path path = fs::path(root) / name;
  if (fs::exists(path) && static_cast<std::int64_t>(fs::file_size(path)) == size) return name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<char> block(1 << 20);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  for (std::int64_t left = size; left > 0; left -= static_cast<std::int64_t>(block.size()))
    out.write(block.data(), static_cast<std::streamsize>(std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size()))));
  return name;
}

double PeakMiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ReceiveFilePassiveBesideCurl(benchmark::State& state) {
  const std::int64_t size = state.range(0) << 20;
  const std::string remote = ServerFile(size);
  if (remote.empty()) {
    state.SkipWithError("FTP_ROOT is not set: run through bench/net/ftp/ftp_bench.sh");
    return;
  }
  const fs::path local = fs::temp_directory_path() / ("ftp-bench-" + std::to_string(::getpid()));
  const std::string ours = local.string() + ".ours", theirs = local.string() + ".curl";
  const std::string curl = "curl -s -o " + theirs + " ftp://ann:secret@127.0.0.1/" + remote;
  bool failed = false;
  bench::SideBySide(
      state, size,
      [&] {
        CUT_FTPClient ftp;
        ftp.SetFireWallMode(1);
        failed |= ftp.Connect("127.0.0.1", "ann", "secret", "") != 0 || ftp.SetTransferType(1) != 0 ||
                  ftp.ReceiveFile(remote.c_str(), ours.c_str()) != 0;
      },
      [&] { failed |= std::system(curl.c_str()) != 0; });
  failed |= fs::file_size(ours) != static_cast<std::uintmax_t>(size) ||
            fs::file_size(theirs) != static_cast<std::uintmax_t>(size);
  fs::remove(ours);
  fs::remove(theirs);
  if (failed) state.SkipWithError("a download failed");
  state.counters["curl_MiB/s"] = state.counters["openssl_MiB/s"];
  state.counters.erase("openssl_MiB/s");
  state.counters["peak_MiB"] = PeakMiB();
}

}  // namespace

// 20 MB first: the peak after 200 MB must be the same.
BENCHMARK(BM_ReceiveFilePassiveBesideCurl)->Arg(20)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

BENCHMARK_MAIN();
