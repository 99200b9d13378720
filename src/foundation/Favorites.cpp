/*
 * Parses favourites text into caption and address lines, and parses an address's settings into
 * filter choices. ReadFavoritesFile reads at most kFavoritesMaxBytes, cuts the text to whole lines
 * and passes it to ParseFavoritesText, which feeds each line piece to ParseFavoriteLine; it then
 * keeps at most kFavoritesMaxItems. SplitFavoriteAddress and ParseFavoriteSettings take an address
 * apart, with NextSetting walking through the settings.
 */
#include "foundation/Favorites.h"

#include <algorithm>
#include <charconv>

#include "foundation/LaunchText.h"
#include "foundation/OwnFiles.h"
#include "foundation/Text.h"

namespace {

// The next setting up to a "|" that no "\" escapes, with "\|" made "|".
std::string NextSetting(std::string& text) {
  // For example, text "a\|b | c" gives item "a|b" and leaves "c"; a backslash before any other
  // character is kept as is.
  std::string item;
  size_t i = 0;
  for (; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '|') {
      item += '|';
      ++i;
    } else if (text[i] == '|') {
      break;
    } else {
      item += text[i];
    }
  }
  // Drops the bar as well when one was found; without one, the whole text is consumed.
  text.erase(0, i < text.size() ? i + 1 : i);
  item = std::string(Trim(item));
  text = std::string(Trim(text));
  return item;
}

std::optional<int> WholeNumber(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, value);
  // The whole text must be the number: "5x", " 5" and "+5" all give nothing.
  if (r.ec != std::errc() || r.ptr != end) return std::nullopt;
  return value;
}

}  // namespace

std::optional<FavoriteLine> ParseFavoriteLine(std::string line) {
  line = std::string(Trim(line));
  if (line.empty() || line.rfind("//", 0) == 0) return std::nullopt;
  FavoriteLine result;
  const bool hasBar = line.find('|') != std::string::npos;
  std::string rest = line;
  SplitAtSeparator(rest, result.caption, "|");
  // Without a bar, the address is the caption itself, not rest.
  result.address = hasBar ? rest : result.caption;
  if (result.caption.empty()) return std::nullopt;
  if (result.caption == "-" && (!hasBar || rest.empty())) {
    result.separator = true;
    result.address.clear();
  }
  return result;
}

std::vector<FavoriteLine> ParseFavoritesText(const std::string& text) {
  std::vector<FavoriteLine> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // A line longer than kFavoriteLinePiece is parsed in pieces: 2000 characters give pieces of
    // 998, 998 and 4, and each piece that parses becomes its own favourite.
    for (size_t piece = start; piece < end; piece += kFavoriteLinePiece) {
      const size_t length = std::min(kFavoriteLinePiece, end - piece);
      if (auto line = ParseFavoriteLine(text.substr(piece, length))) lines.push_back(*line);
    }
    start = end + 1;
  }
  return lines;
}

std::vector<FavoriteLine> ReadFavoritesFile(const std::string& path) {
  std::string text;
  switch (ReadRegularFile(path, kFavoritesMaxBytes, text)) {
    case FileRead::kRead: break;
    case FileRead::kTooLarge: {
      // The lines within the bound; the one cut by it is dropped.
      const size_t lastBreak = text.rfind('\n');
      // A text with no line feed at all is emptied.
      text.resize(lastBreak == std::string::npos ? 0 : lastBreak + 1);
      break;
    }
    default: return {};
  }
  std::vector<FavoriteLine> lines = ParseFavoritesText(text);
  if (lines.size() > kFavoritesMaxItems) lines.resize(kFavoritesMaxItems);
  return lines;
}

FavoriteAddress SplitFavoriteAddress(const std::string& address) {
  FavoriteAddress result;
  result.settings = address;
  SplitAtSeparator(result.settings, result.url, "|");
  return result;
}

FavoriteSettings ParseFavoriteSettings(const std::string& settings, int filterCount) {
  FavoriteSettings result;
  std::string rest = settings;
  rest = std::string(Trim(rest));
  while (!rest.empty()) {
    std::string value = NextSetting(rest);
    if (value.find('=') == std::string::npos) continue;  // names no key
    std::string key;
    SplitAtSeparator(value, key, "=");
    if (key == "filter") {
      const std::optional<int> entry = WholeNumber(value);
      // With filterCount 3, "filter=2" sets 2, while "filter=3" or "filter=2x" leave any earlier
      // filter in place.
      if (entry && *entry >= 0 && *entry < filterCount) result.filter = *entry;
    } else if (key == "keyword") {
      result.keyword = value;
    } else if (key == "also") {
      result.also = value;
    } else if (key == "must") {
      result.must = value;
    }
  }
  return result;
}
