#pragma once
// Compares a tk-replay listing with the URLs tk-gen-capture wrote (its truth
// file): per kind of URL the share listed exactly, and the listed URLs the
// generator never wrote.

#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace coverage {

enum Kind { kAbsolute, kRequest, kRelative, kKinds };
inline constexpr std::array<const char*, kKinds> kKindNames = {"absolute", "request", "relative"};

// A listed URL as a browser is given it: "http://" in front when it has no scheme.
inline std::string AsFetched(std::string url) {
  if (url.find("://") == std::string::npos) url.insert(0, "http://");
  return url;
}

// One tab-separated field of a tk-replay line with its escapes undone.
inline std::string Field(std::string_view line, int column) {
  for (int c = 1; c < column; ++c) {
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return {};
    line.remove_prefix(tab + 1);
  }
  line = line.substr(0, line.find('\t'));
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\' || i + 1 == line.size()) {
      out.push_back(line[i]);
      continue;
    }
    switch (line[++i]) {
      case 't': out.push_back('\t'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      default: out.push_back(line[i]);
    }
  }
  return out;
}

struct Report {
  std::array<std::vector<std::string>, kKinds> missing;  // written, not listed
  std::array<size_t, kKinds> written{};
  std::vector<std::string> extra;  // listed, never written
  size_t listed = 0;               // distinct listed URLs

  size_t Found(int kind) const { return written[kind] - missing[kind].size(); }
  double Share(int kind) const {
    return written[kind]
               ? 100.0 * static_cast<double>(Found(kind)) / static_cast<double>(written[kind])
               : 100.0;
  }
  // At least 99% of the absolute URLs, every request and joined link, nothing made up.
  bool GoalsMet() const {
    return Share(kAbsolute) >= 99.0 && missing[kRequest].empty() && missing[kRelative].empty() &&
           extra.empty();
  }
};

// truth: lines "kind<TAB>URL"; listing: tk-replay lines with the URL in the given column.
// The finder strips a trailing "/" from every URL, so a written URL that ends in
// one counts as listed when it is listed without it.
inline Report Compare(std::istream& truth, std::istream& listing, int column) {
  std::unordered_set<std::string> listed;
  std::string line;
  while (std::getline(listing, line)) {
    std::string url = Field(line, column);
    if (!url.empty()) listed.insert(AsFetched(std::move(url)));
  }
  Report r;
  r.listed = listed.size();
  std::unordered_set<std::string> written;
  while (std::getline(truth, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string_view name(line.data(), tab);
    std::string url = line.substr(tab + 1);
    for (int k = 0; k < kKinds; ++k) {
      if (name != kKindNames[k]) continue;
      ++r.written[k];
      const bool slash = url.size() > 1 && url.back() == '/';
      const std::string bare = slash ? url.substr(0, url.size() - 1) : url;
      if (!listed.contains(url) && !(slash && listed.contains(bare))) r.missing[k].push_back(url);
      if (slash) written.insert(bare);
      written.insert(std::move(url));
      break;
    }
  }
  for (const auto& url : listed)
    if (!written.contains(url)) r.extra.push_back(url);
  return r;
}

}  // namespace coverage
