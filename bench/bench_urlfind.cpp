// ScanBuffer over generated web traffic, a hit-dense buffer and binary data
// with rare hits, each beside a bare memmem scan for "://" over the same bytes.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "urlfind/PlainScan.h"
#include "urlfind/UrlVuxFileFinder.h"

namespace {

// Each corpus is four times this size, so a full-buffer run makes four ScanBuffer calls per
// iteration.
constexpr size_t kPacketBuffer = 140000;  // the sniff loop's buffer

// Accepts and counts every reported entry and never asks the finder to stop. The counts feed
// hits_per_kb.
class CountingHost : public FinderHost {
 public:
  int64_t entries = 0;
  bool AddResultEntry(const std::string&, const std::string&, int64_t, int64_t, const std::string&,
                      bool, TDateTime, const std::string&, bool) override {
    ++entries;
    return true;
  }
  // An excerpt begins 512 bytes before the first offset, clamped at zero: first 100 gives 0, and
  // first 2000 gives 1488.
  int64_t ExcerptStartOffset(int64_t first) override { return first < 512 ? 0 : first - 512; }
  bool StopRequested() override { return false; }
  bool SimpleMode() override { return false; }
  std::string AdapterTestUrl() override { return "http://adapter.test/probe.htm"; }
  void SetStatusText(const std::string&) override {}
  std::string TimeFilterText() override { return ""; }
  std::string SizeFilterText() override { return ""; }
};

std::string Word(std::mt19937& rng) {
  static const char* kWords[] = {"the",   "radio", "station", "music", "live",  "stream",
                                 "news",  "jazz",  "page",    "with",  "about", "listen",
                                 "today", "and",   "more",    "for",   "your",  "player"};
  // The array size divided by the element size gives the 18 words to pick from.
  return kWords[rng() % (sizeof kWords / sizeof kWords[0])];
}

// Joins two words, giving for example "radiojazz.example.net".
std::string Host(std::mt19937& rng) { return Word(rng) + Word(rng) + ".example.net"; }

// HTML pages with many links, HTTP requests and replies, playlists.
std::string WebTraffic(size_t size) {
  // A fixed seed produces the same corpus on every run, so results can be compared.
  std::mt19937 rng(1);
  std::string s;
  // Whole rounds of request, page and playlists are appended until size is reached. The resize
  // below then cuts the last round mid-text.
  while (s.size() < size) {
    const std::string host = Host(rng);
    s += "GET /" + Word(rng) + "/" + Word(rng) + ".html HTTP/1.1\r\nHost: " + host +
         "\r\nUser-Agent: Mozilla/5.0 (X11; Linux x86_64)\r\nAccept: text/html,*/*;q=0.8\r\n"
         "Accept-Encoding: identity\r\nConnection: keep-alive\r\n\r\n";
    s += "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nServer: web\r\n"
         "Cache-Control: max-age=60\r\n\r\n<!DOCTYPE html>\n<html><head><title>" +
         Word(rng) + " " + Word(rng) +
         "</title>\n<link rel=\"stylesheet\" href=\"/s.css\">\n"
         "</head><body>\n";
    // Each of the 40 paragraphs is followed by one of four elements: an absolute mp3 link, a
    // relative link, an image, or a bare www host in text.
    for (int i = 0; i < 40; ++i) {
      s += "<p>";
      for (int w = 0; w < 12; ++w) s += Word(rng) + " ";
      s += "</p>\n";
      switch (rng() % 4) {
        case 0:
          s += "<a href=\"http://" + Host(rng) + "/" + Word(rng) + ".mp3\">" + Word(rng) + "</a>\n";
          break;
        case 1:
          s += "<a class=\"nav\" href=\"/" + Word(rng) + "/" + Word(rng) + "\">" + Word(rng) +
               "</a>\n";
          break;
        case 2: s += "<img src=\"/img/" + Word(rng) + ".png\" alt=\"" + Word(rng) + "\">\n"; break;
        default:
          s += "<div class=\"" + Word(rng) + "\">visit www." + Host(rng) + " " + Word(rng) +
               "</div>\n";
      }
    }
    s += "</body></html>\n";
    s += "HTTP/1.1 200 OK\r\nContent-Type: audio/x-mpegurl\r\n\r\n#EXTM3U\r\n";
    for (int i = 0; i < 6; ++i) {
      s += "#EXTINF:-1," + Word(rng) + " " + Word(rng) + "\r\nhttp://" + Host(rng) + ":8000/" +
           Word(rng) + "\r\n";
    }
    s += "[playlist]\r\nFile1=http://" + Host(rng) + "/" + Word(rng) +
         ".aac\r\nTitle1=" + Word(rng) + "\r\nLength1=-1\r\nNumberOfEntries=1\r\n";
  }
  s.resize(size);
  return s;
}

// One URL every few dozen bytes.
std::string HitDense(size_t size) {
  std::mt19937 rng(2);
  std::string s;
  while (s.size() < size) {
    switch (rng() % 4) {
      // One of four pieces: an absolute URL, a relative href, a bare www host, or a request line.
      case 0: s += "http://h" + std::to_string(rng() % 100) + "/a.mp3 "; break;
      case 1: s += "<a href='/x" + std::to_string(rng() % 100) + ".pls'> "; break;
      case 2: s += "www.r" + std::to_string(rng() % 100) + ".com "; break;
      default: s += "GET /s" + std::to_string(rng() % 100) + " HTTP/1.0\r\n"; break;
    }
  }
  s.resize(size);
  return s;
}

// Random bytes, one URL every 64 KiB.
std::string BinaryRareHits(size_t size) {
  std::mt19937 rng(3);
  std::string s(size, '\0');
  // Each byte takes the low 8 bits of the generator's output.
  for (char& c : s) c = static_cast<char>(rng());
  const std::string url = "\r\nhttp://rare.example.net/stream.ogg\r\n";
  // The URL is planted at 1000, 66536 and every 65536 bytes after, while it fits. The 560000-byte
  // corpus holds 9 copies, the last at 525288.
  for (size_t at = 1000; at + url.size() < size; at += 65536) s.replace(at, url.size(), url);
  return s;
}

const std::string& Corpus(int which) {
  // Each corpus is built on first use and shared by every benchmark in the process.
  static const std::string web = WebTraffic(4 * kPacketBuffer);
  static const std::string dense = HitDense(4 * kPacketBuffer);
  static const std::string binary = BinaryRareHits(4 * kPacketBuffer);
  // Any value other than 0 or 1 selects the binary corpus.
  return which == 0 ? web : which == 1 ? dense : binary;
}

const char* Name(int which) { return which == 0 ? "web" : which == 1 ? "dense" : "binary"; }

// Scans data in buffers of chunk bytes, as the sniff loop hands packets over.
void ScanInChunks(benchmark::State& state, const std::string& data, size_t chunk,
                  const std::string& keywords, const std::string& label) {
  CountingHost host;
  // The finder is set up once, so it sees every chunk of every iteration as one continuing stream.
  UrlVuxFileFinder finder(host);
  finder.Reset();
  finder.SetSearchKeywords(keywords);
  finder.SetSubsequentPackets(0);
  for (auto _ : state) {
    // Only whole chunks are scanned: 560000 bytes in 1500-byte chunks gives 373 chunks and leaves
    // 500 bytes unread.
    for (size_t at = 0; at + chunk <= data.size(); at += chunk) {
      benchmark::DoNotOptimize(
          finder.ScanBuffer({.buffer = reinterpret_cast<const uint8_t*>(data.data() + at),
                             .length = static_cast<int64_t>(chunk),
                             .label = "PacketFile1.dat",
                             .doneBefore = 0,
                             .total = static_cast<int64_t>(chunk),
                             .quiet = true,
                             .timestamp = TDateTime(45000),
                             .isFile = false,
                             .adjustOffsets = true,
                             .peer = "10.0.0.1"}));
    }
  }
  // Matches the loop's byte count, so the remainder is not counted in bytes per second.
  const size_t scanned = data.size() / chunk * chunk;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(scanned));
  // Entries from all iterations per KiB of all bytes scanned, so the rate does not depend on the
  // iteration count.
  state.counters["hits_per_kb"] =
      static_cast<double>(host.entries) * 1024.0 /
      (static_cast<double>(state.iterations()) * static_cast<double>(scanned));
  state.SetLabel(label);
}

void BM_ScanBuffer(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  // range(0) chooses the corpus and range(1) the chunk size. No keywords are given.
  ScanInChunks(state, Corpus(which), static_cast<size_t>(state.range(1)), "", Name(which));
}

// Packet-sized buffers of web traffic with "Also Find" keywords: range(0)
// keywords (3, or 8 so that the table is full), range(1) the buffer size.
void BM_ScanBufferKeywords(benchmark::State& state) {
  // Keywords are separated by '|'. Any range(0) other than 3 gives the eight-keyword list.
  ScanInChunks(
      state, Corpus(0), static_cast<size_t>(state.range(1)),
      state.range(0) == 3 ? "Radio|jazz|listen" : "Radio|jazz|listen|music|news|live|today|player",
      "web, keywords");
}

void BM_MemmemBaseline(benchmark::State& state) {
  const std::string& data = Corpus(static_cast<int>(state.range(0)));
  const size_t chunk = static_cast<size_t>(state.range(1));
  int64_t found = 0;
  for (auto _ : state) {
    for (size_t at = 0; at + chunk <= data.size(); at += chunk) {
      const char* p = data.data() + at;
      const char* end = p + chunk;
      // Each search resumes one byte past the last hit. A "://" that straddles two chunks is not
      // found, just as the chunked scan sees it.
      while (const void* hit = ::memmem(p, static_cast<size_t>(end - p), "://", 3)) {
        ++found;
        p = static_cast<const char*>(hit) + 1;
      }
    }
  }
  // The count is kept only so the searches are not optimized away.
  benchmark::DoNotOptimize(found);
  const size_t scanned = data.size() / chunk * chunk;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(scanned));
  state.SetLabel(Name(static_cast<int>(state.range(0))));
}

// For comparison: the plain search (every pattern again on every pass) over
// the first 140000 bytes of the hit-dense corpus. Its cost per byte grows with
// the buffer size.
void BM_PlainSearch(benchmark::State& state) {
  const std::string& all = Corpus(1);
  const size_t chunk = static_cast<size_t>(state.range(1));
  // Only the first 140000 bytes are used: 20 chunks at 7000 bytes, 5 at 28000.
  const std::string data = all.substr(0, kPacketBuffer);
  const std::vector<std::string> patterns = {" href", ":\\\\", "://", "www.", "get /"};
  size_t hits = 0;
  for (auto _ : state) {
    for (size_t at = 0; at + chunk <= data.size(); at += chunk) {
      // Counts the hits each call returns for its chunk.
      hits += plain::Scan(patterns, 5, reinterpret_cast<const uint8_t*>(data.data() + at),
                          static_cast<int64_t>(chunk), false)
                  .hits.size();
    }
  }
  benchmark::DoNotOptimize(hits);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(data.size() / chunk * chunk));
  state.SetLabel("dense, plain");
}

// Corpus, buffer size. The dense corpus also in short buffers: the cost per
// byte must not depend on how many hits a buffer holds.
BENCHMARK(BM_ScanBuffer)
    ->Args({0, kPacketBuffer})
    ->Args({0, 1500})  // one frame at a time
    ->Args({1, kPacketBuffer})
    ->Args({1, kPacketBuffer / 10})
    ->Args({2, kPacketBuffer});
// Three and eight keywords on 1400-byte buffers, plus eight keywords on a full buffer.
BENCHMARK(BM_ScanBufferKeywords)->Args({3, 1400})->Args({8, 1400})->Args({8, kPacketBuffer});
// The first argument is not read; this benchmark always uses the dense corpus.
BENCHMARK(BM_PlainSearch)->Args({1, 7000})->Args({1, 28000});
// The three corpora at full buffer size, the same as the matching ScanBuffer runs, for direct
// comparison.
BENCHMARK(BM_MemmemBaseline)
    ->Args({0, kPacketBuffer})
    ->Args({1, kPacketBuffer})
    ->Args({2, kPacketBuffer});

}  // namespace

BENCHMARK_MAIN();
