// getExif of the costliest 64 KB EXIF segments: thousands of entries that all point at one
// value as big as the segment leaves room for (read until the value budget is spent, then
// refused), and the most that a block read whole may copy and decode (one 64 KB value read
// with each of the four directories that pointers back to IFD0 make of it, a 64 KB BYTE
// value decoded number by number, as many entries as the segment holds read four times, with
// and without values of their own).
// Reading is linear in the block: each stays below the 50 ms that a 64 KB block may cost.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "jpegmeta/exif_segments.h"
#include "rounds.h"
#include "tests/jpegmeta/shared_value.h"

namespace {

namespace fs = std::filesystem;

// The smallest JPEG file whose segment walk finds the payload as its APP1.
fs::path jpeg_with_app1(const std::string& name, const std::string& payload) {
  const fs::path path = fs::temp_directory_path() / ("exif_bench-" + std::to_string(getpid()) + "-" + name + ".jpg");
  const std::size_t length = payload.size() + 2;
  std::ofstream(path, std::ios::binary) << std::string("\xFF\xD8\xFF\xE1", 4) << static_cast<char>(length >> 8)
                                        << static_cast<char>(length & 0xFF) << payload
                                        << std::string("\xFF\xC0\x00\x02\xFF\xD9", 6);
  return path;
}

// IFD0 with the EXIF, GPS and interoperability pointers leading back to it, so that it is
// read four times, and then `entries` entries of `type`, the first pointing at a value that
// fills the rest of the segment.
std::string four_readings(std::uint16_t type, std::size_t entries) {
  using vexilo_test::mm;
  std::string payload = std::string("Exif\0\0MM\0\x2A", 10) + mm(8, 4) + mm(3 + entries, 2);
  for (const std::uint16_t id : {0x8769, 0x8825, 0xA005}) payload += mm(id, 2) + mm(4, 2) + mm(1, 4) + mm(8, 4);
  const std::size_t value_at = 8 + 2 + 12 * (3 + entries) + 4;
  const std::size_t value_size = 65533 - 6 - value_at;
  payload += mm(0x927C, 2) + mm(type, 2) + mm(value_size, 4) + mm(value_at, 4);
  for (std::size_t i = 1; i < entries; ++i) payload += mm(0x9000 + i % 0x100, 2) + mm(1, 2) + mm(4, 4) + mm(i, 4);
  return payload + mm(0, 4) + std::string(value_size, 'v');
}

// The same four readings of IFD0, whose `entries` RATIONAL entries each have a value of
// their own.
std::string four_readings_of_own_values(std::size_t entries) {
  using vexilo_test::mm;
  std::string payload = std::string("Exif\0\0MM\0\x2A", 10) + mm(8, 4) + mm(3 + entries, 2);
  for (const std::uint16_t id : {0x8769, 0x8825, 0xA005}) payload += mm(id, 2) + mm(4, 2) + mm(1, 4) + mm(8, 4);
  const std::size_t values_at = 8 + 2 + 12 * (3 + entries) + 4;
  for (std::size_t i = 0; i < entries; ++i)
    payload += mm(0x9000 + i % 0x100, 2) + mm(5, 2) + mm(1, 4) + mm(values_at + 8 * i, 4);
  payload += mm(0, 4);
  for (std::size_t i = 0; i < entries; ++i) payload += mm(i, 4) + mm(1, 4);
  return payload;
}

struct Block {
  std::string payload;
  std::string what;
};

const std::map<std::string, Block>& blocks() {
  static const std::map<std::string, Block> all{
      {"shared BYTE value", {vexilo_test::worst_shared_value_block(1, 1), "refused"}},
      {"shared SHORT value", {vexilo_test::worst_shared_value_block(3, 2), "refused"}},
      {"shared UNDEFINED value", {vexilo_test::worst_shared_value_block(7, 1), "refused"}},
      {"one UNDEFINED value, read four times", {four_readings(7, 1), "read"}},
      {"one BYTE value, read once", {vexilo_test::shared_value_block(1, 1, 65533 - 32, 65533 - 32), "read"}},
      {"5000 entries, read four times", {four_readings(1, 5000), "read"}},
      {"3200 entries with values of their own, read four times", {four_readings_of_own_values(3200), "read"}},
  };
  return all;
}

std::map<std::string, double> medians;  // seconds, by block

void get_exif(benchmark::State& state, const std::string& name) {
  const Block& block = blocks().at(name);
  const fs::path file = jpeg_with_app1(std::to_string(medians.size()), block.payload);
  std::string outcome;
  auto run = [&] {
    try {
      benchmark::DoNotOptimize(jpegmeta::getExif(file));
      outcome = "read";
    } catch (const jpegmeta::Error&) {
      outcome = "refused";
    }
  };
  run();  // warm-up
  vexilo::bench::Rounds rounds;
  for (auto _ : state) {
    const double s = vexilo::bench::seconds_of(run);
    rounds.add(s);
    state.SetIterationTime(s);
  }
  fs::remove(file);
  if (outcome != block.what) state.SkipWithError(("the block was " + outcome + ", not " + block.what).c_str());
  medians[name] = rounds.median();
  state.counters["median_ms"] = rounds.median() * 1e3;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (const auto& [name, block] : blocks())
    benchmark::RegisterBenchmark(("BM_GetExif/" + name).c_str(), get_exif, name)
        ->Iterations(21)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  for (const auto& [name, median] : medians)
    std::printf("getExif of a %zu-byte EXIF segment, %s (%s): median %.2f ms after a warm-up (target <= 50 ms)\n",
                blocks().at(name).payload.size(), name.c_str(), blocks().at(name).what.c_str(), median * 1e3);
  benchmark::Shutdown();
  return 0;
}
