#pragma once
// The favourite web sites files: one favourite a line, "caption|address", and
// an address of the form url|key=value|key=value... whose settings set up the
// result filters before the url is opened.

#include <optional>
#include <string>
#include <vector>

// Lines are read in pieces of at most this many characters.
inline constexpr size_t kFavoriteLinePiece = 998;
// A favourites file is read up to this many bytes and gives at most this many
// items: each becomes a menu item, laid out when the menu first shows.
inline constexpr size_t kFavoritesMaxBytes = 256 * 1024;
inline constexpr size_t kFavoritesMaxItems = 1000;

struct FavoriteLine {
  bool separator = false;
  std::string caption;
  std::string address;
};

// One trimmed line of a file; nothing for a comment ("//"), an empty line or
// a line with an empty caption. "-" alone (or "-|") is a separator; a line
// without "|" is both caption and address.
std::optional<FavoriteLine> ParseFavoriteLine(std::string line);

// The favourites of a file's text, in order. A longer line is read as several.
std::vector<FavoriteLine> ParseFavoritesText(const std::string& text);
// The same for a file; a missing file, or one that is not a regular file (a
// FIFO, a device), gives none. Beyond the bounds above nothing is read.
std::vector<FavoriteLine> ReadFavoritesFile(const std::string& path);

// An address split at its first "|": the url cannot hold one.
struct FavoriteAddress {
  std::string url;
  std::string settings;
};
FavoriteAddress SplitFavoriteAddress(const std::string& address);

// What a settings text sets; an absent member leaves its control alone.
// "\|" inside a value stands for a "|" of the value.
struct FavoriteSettings {
  std::optional<int> filter;  // an entry below filterCount
  std::optional<std::string> keyword;
  std::optional<std::string> also;
  std::optional<std::string> must;
  bool operator==(const FavoriteSettings&) const = default;
};
// Unknown keys, and a filter that is no whole number or names no entry, are
// ignored; a later setting of the same key wins.
FavoriteSettings ParseFavoriteSettings(const std::string& settings, int filterCount);
