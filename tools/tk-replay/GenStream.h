#pragma once
// The "stream" profile of tk-gen-capture: listeners of internet radio. Each
// connection asks for a stream with ICY metadata and gets a few minutes of
// 128 kbit/s MP3-like audio in Ethernet-sized frames, a metadata block (title
// and station URL) after every metaint bytes of audio.

#include <deque>
#include <string>

#include "GenFrames.h"
#include "GenVhost.h"

namespace gen {

class StreamGenerator {
 public:
  static constexpr size_t kMetaInt = 16000;
  static constexpr size_t kBytesPerSecond = 128000 / 8;

  StreamGenerator(uint64_t seed, Truth& truth) : rng_(seed), truth_(truth) {}
  uint32_t Below(uint32_t n) { return rng_.Below(n); }

  // One listener's connection, in order.
  std::deque<Bytes> Connection() {
    std::deque<Bytes> out;
    const uint32_t station = rng_.Below(40);
    const std::string host = "radio" + Num(station) + ".example";
    const std::string path = "/live" + Num(rng_.Below(8)) + ".mp3";
    truth_.Note(Truth::kRequest, "http://" + host + ":8000" + path);
    const Endpoint c{(10u << 24) | (rng_.Below(4) << 8) | (rng_.Below(200) + 1),
                     static_cast<uint16_t>(20000 + rng_.Below(40000))};
    const Endpoint s{(203u << 24) | (113u << 8) | (station + 1), 8000};
    TcpConversation conn(c, s, static_cast<uint32_t>(rng_.Next()),
                         static_cast<uint32_t>(rng_.Next()), id_, out);
    conn.Open();
    const std::string req = "GET " + path + " HTTP/1.1\r\nHost: " + host +
                            ":8000\r\nUser-Agent: Player/2.1\r\nIcy-MetaData: 1\r\n\r\n";
    std::string reply = "ICY 200 OK\r\nicy-name: Station " + Num(station) +
                        "\r\nicy-genre: Various\r\nicy-br: 128\r\ncontent-type: audio/mpeg\r\n"
                        "icy-metaint: " +
                        Num(kMetaInt) + "\r\n\r\n";
    // Two to six minutes.
    const size_t seconds = 120 + rng_.Below(240);
    const size_t audio = seconds * kBytesPerSecond;
    for (size_t done = 0; done < audio; done += kMetaInt) {
      reply += Audio(std::min(kMetaInt, audio - done));
      if (done + kMetaInt < audio) reply += Metadata(host);
    }
    conn.Exchange(req, reply, 1460);
    conn.Close();
    return out;
  }

 private:
  // MPEG-1 layer III frames of 417 bytes: a frame header, then noise.
  std::string Audio(size_t n) {
    std::string s = RandomBody(rng_, n);
    for (size_t at = 0; at + 4 <= n; at += 417) s.replace(at, 4, "\xff\xfb\x90\x64", 4);
    return s;
  }

  // A length byte (in 16-byte units), then the padded text; mostly the title
  // has not changed and the block is empty.
  std::string Metadata(const std::string& host) {
    if (rng_.Below(4) != 0) return std::string(1, '\0');
    const std::string station = "http://" + host + "/";
    truth_.Note(Truth::kAbsolute, station);
    std::string text = "StreamTitle='Artist " + Num(rng_.Below(500)) + " - Song " +
                       Num(rng_.Below(5000)) + "';StreamUrl='" + station + "';";
    text.resize((text.size() + 15) / 16 * 16, '\0');
    return std::string(1, static_cast<char>(text.size() / 16)) + text;
  }

  Rng rng_;
  Truth& truth_;
  uint16_t id_ = 1;
};

// A flood of distinct long links: one connection whose reply carries pages of
// links no filter passes, each link about 2 KB and never repeated, in 64 KB
// loopback segments.
inline std::deque<Bytes> UrlFlood(uint64_t bytes, uint16_t& ipId) {
  std::deque<Bytes> out;
  TcpConversation conn({(10u << 24) | 7, 40000}, {(10u << 24) | 8, 80}, 1000, 5000, ipId, out);
  conn.Open();
  std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
  const std::string pad(1900, 'x');
  for (uint64_t i = 0; reply.size() < bytes; ++i)
    reply += "<a href=\"http://flood.example/" + Num(i) + "/" + pad + "/page.html\">p</a>\n";
  conn.Exchange("GET / HTTP/1.1\r\nHost: flood.example\r\n\r\n", reply, 65483);
  conn.Close();
  return out;
}

}  // namespace gen
