#pragma once
// The URL extractor: turns pattern hits of the scanning engine into URLs,
// keyword lines and "[see above]" lines, reported to its host.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "urlfind/FinderHost.h"
#include "urlfind/PatternScan.h"
#include "urlfind/UrlText.h"
#include "urlfind/VuxFileFinder.h"

// The maker's web host name; it and its forum cookie texts are never listed.
inline constexpr const char* kDefaultMakerWebHost = "www.zedevido.com";

class UrlVuxFileFinder : public VuxFileFinder {
 public:
  explicit UrlVuxFileFinder(FinderHost& host);
  ~UrlVuxFileFinder() override;

  // Relative links of the current source are joined to it.
  std::string BaseUrl;
  std::string MakerWebHost = kDefaultMakerWebHost;

  void ProcessFile(const std::string& path, const DirectoryEntry& entry) override;
  void EnterDirectory(const std::string& folder, const DirectoryEntry& entry) override;
  ScanResult ScanBuffer(const ScanRequest& request) override;
  void ApplySearchFilters() override;
  void Reset() override;

 private:
  void FindBaseUrl(const uint8_t* lowered, int64_t length, int64_t doneBefore,
                   const std::string& peer, int64_t contentBaseAt, int64_t hostLineAt);
  bool Excluded(const std::string& url, const std::string& adapterTestUrl) const;

  // The pattern table as searched, rebuilt when the table changes.
  struct PreparedPatterns {
    int32_t count = -1;
    int32_t builtin = -1;
    std::array<std::string, kPatternSlots> typed;   // as the user typed them
    std::array<std::string, kPatternSlots> search;  // keywords lower-cased
    std::array<bool, kPatternSlots> isLink{};
    std::array<bool, kPatternSlots> isRequest{};
    std::array<bool, kPatternSlots> isScheme{};  // "://"
    // The searched patterns (by table index) and the two base URL texts, found in one pass.
    urlfind_detail::PatternSet set;
    int32_t contentBaseSlot = -1;
    int32_t hostLineSlot = -1;
  };
  void PreparePatterns(PreparedPatterns& prepared, int32_t count, int32_t builtin) const;
  bool PreparedFor(const PreparedPatterns& prepared, int32_t count, int32_t builtin) const;

  // Per-call working memory, kept to be reused.
  struct Scratch {
    std::vector<uint8_t> lowered;  // lower-case copy and the zero padding the search needs
    std::vector<urlfind_detail::PatternSet::Hit> hits;
    std::vector<int64_t> keywordAt;
  };

  // One scan's state, shared by the steps that report its hits.
  struct Pass {
    const ScanRequest& request;
    ScanResult& result;
    const uint8_t* lowered;
    const PreparedPatterns& prepared;
    // Not a scan started from an event handler during another.
    bool outer;
    // Every match by position, and the keywords' positions among them.
    std::span<const urlfind_detail::PatternSet::Hit> hits;
    std::span<const int64_t> keywordAt;
    // Where the connection's replies begin in the buffer, and the next one to follow.
    std::span<const int64_t> replyStarts;
    size_t nextReply = 0;
    // Where the base's path begins: links and requests are joined to it.
    size_t baseRoot = 0;
    const std::string keywordWord;
    urlfind_detail::ExtractContext context;
    // Asked for only once a URL is to be reported.
    std::optional<std::string> adapterTestUrl{};
    bool anyShown = false;
    std::string url{};
    std::string note{};
    std::string description{};
    std::string kind{};
    std::string joined{};
    std::string text{};
  };
  // A URL pattern's hit while its report is worked out.
  struct UrlHit;

  void ShowProgress(const ScanRequest& request);
  // Every match of every pattern and the first base URL texts, in one pass.
  static void FindAllHits(const PreparedPatterns& prepared, const uint8_t* lowered, int64_t length,
                          Scratch& scratch,
                          std::array<int64_t, urlfind_detail::PatternSet::kMaxPatterns>& firstAt);
  // The connection's replies that begin up to upTo; true when any did.
  bool RepliesBegin(Pass& pass, int64_t upTo);
  // The same, and the base of the page the last of them answers.
  void FollowReplies(Pass& pass, int64_t upTo);
  // Reports the hits in order; false when the user stopped the search.
  bool ReportHits(Pass& pass);
  // A request line at the hit at pos ("GET /x" or a proxy's "GET http://h/x"):
  // its connection's page, and host when it names one.
  void LearnRequest(const Pass& pass, int64_t pos, size_t index);
  // The value of the Host line of the request whose line goes on at from,
  // lower-cased; "" when its header in the buffer holds none.
  static std::string_view OwnHostLine(const Pass& pass, int64_t from);
  // The same, or the connection's host when there is none.
  std::string_view RequestHost(const Pass& pass, int64_t from) const;
  // The hit of pattern bestIndex at best; returns where the search goes on.
  int64_t ReportUrl(Pass& pass, int64_t best, int32_t bestIndex, int64_t firstKeyword);
  // ReportUrl's steps, inline and defined beside it: they run on every hit.
  // Into pass.url: the URL at the hit; false when there is none, or when it
  // may be cut, is too short or begins too far before the hit.
  inline bool FindWholeUrl(Pass& pass, UrlHit& hit);
  // Into pass.url and pass.description: the URL as listed, joined to its base
  // when relative, and its kind.
  inline void JoinAndDescribe(Pass& pass, UrlHit& hit) const;
  // A request line's path joined to its host; a link joined to the base.
  inline void JoinRequest(Pass& pass, UrlHit& hit) const;
  inline void JoinLink(Pass& pass, const UrlHit& hit) const;
  // Marks the URL and lists it unless it is one never listed.
  inline void AddUrlEntry(Pass& pass, const UrlHit& hit);
  // The hit of keyword bestIndex at best: its context line; returns where the
  // search goes on.
  int64_t ReportKeyword(Pass& pass, int64_t best, int32_t bestIndex);
  // Marks a hit from at to end and returns its entry's start offset.
  int64_t MarkHit(Pass& pass, int64_t at, int64_t end);
  // "Save subsequent packet(s)": a "[see above]" line for a buffer without hits
  // of the same peer after one with.
  void FollowSubsequent(Pass& pass);

  FinderHost& host_;
  PreparedPatterns prepared_;
  Scratch scratch_;
  bool scanning_ = false;
};
