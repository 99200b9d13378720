#pragma once
// Text helpers of the URL finder: cutting a URL out of a buffer around a pattern
// hit (UrlCut.cpp), describing it (UrlKinds.cpp, from the media table in
// MediaTable.h), shortening it for display (UrlSimplify.cpp) and joining a
// relative link to its page (UrlJoin.cpp).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Cuts the URL around a hit of one of the built-in patterns. lowered is the
// ASCII-lower-cased copy of raw; both hold length bytes. Returns the index of
// the URL's first byte in the buffer and sets url to raw[result, result +
// url.size()); returns -1 when no URL stands there. note becomes "href" for a
// link attribute. Every read stays inside [0, length).
int64_t ExtractUrlAtKeyword(std::string_view pattern, const uint8_t* lowered, int64_t length,
                            int64_t matchPos, const uint8_t* raw, std::string& url,
                            std::string& note);

// Short description of a URL (the results' protocol text).
std::string ClassifyUrl(const std::string& url, const std::string& note, bool simpleMode);

// Media family of a file extension (letter case significant), or "".
std::string MediaTypeOfExtension(const std::string& extension);

// The URL's file extension without the dot, or "".
std::string UrlFileExtension(const std::string& url);

// The URL shortened for display; level 0 to 3.
std::string SimplifyUrl(const std::string& url, int level);
// As SimplifyUrl, into out (its capacity reused).
void SimplifyUrlInto(std::string_view url, int level, std::string& out);

// Joins a relative link found in a page to the page's base URL as a browser
// does: "//host/x" takes the base's scheme, "/x" its host, any other path its
// folder (the base's path up to its last "/"); "." and ".." segments are
// removed. base holds "://"; ref has no scheme of its own.
std::string JoinRelativeUrl(std::string_view base, std::string_view ref);

// The host a URL names: its authority without user name, password and port
// (an IPv6 address without its brackets); "" when it has no "://".
std::string UrlHost(std::string_view url);

namespace urlfind_detail {

// The built-in patterns, in table order: each hit of one may start a URL.
inline constexpr std::array<std::string_view, 5> kUrlPatterns = {" href", ":\\\\", "://", "www.",
                                                                 "get /"};

// JoinRelativeUrl into out (its capacity reused).
void JoinRelativeUrlInto(std::string_view base, std::string_view ref, std::string& out);
// The same with rootLength = UrlRoot(base).size(), for many links of one base.
void JoinRelativeUrlInto(std::string_view base, size_t rootLength, std::string_view ref,
                         std::string& out);
// scheme "://" authority of base (no trailing "/"); all of base when it has no "://".
std::string_view UrlRoot(std::string_view base);

// UrlFileExtension as a view into url or scratch.
std::string_view FileExtensionView(std::string_view url, std::string& scratch);

// Forward look-ups over one buffer for the URL cutter. Each answer is kept, so
// a run of hits over the same buffer reads every byte a bounded number of
// times instead of up to 600 bytes per hit.
class ExtractContext {
 public:
  ExtractContext(const uint8_t* lowered, int64_t length) : data_(lowered), length_(length) {}

  // Each look-up answers the first index i in [from, limit) where the thing
  // looked for starts, or limit when there is none. Bytes already looked at
  // for an earlier, lower start are not looked at again.
  // A byte that ends a URL.
  int64_t NextStop(int64_t from, int64_t limit);
  // The same, but an apostrophe does not end it: a value a double quote opened
  // ends at the closing double quote.
  int64_t NextStopInDoubleQuotes(int64_t from, int64_t limit);
  // " rtsp/1.0".
  int64_t NextRtspVersion(int64_t from, int64_t limit);
  // ", url=".
  int64_t NextUrlAssign(int64_t from, int64_t limit);
  // " http/", or a dot followed by a three- or four-character word end
  // (i + 5 < length).
  int64_t NextWordEnd(int64_t from, int64_t limit);
  // A space.
  int64_t NextSpace(int64_t from, int64_t limit);
  // A space or a tab.
  int64_t NextBlank(int64_t from, int64_t limit);
  // The start of a built-in pattern (it may run on past limit).
  int64_t NextUrlPattern(int64_t from, int64_t limit);
  // A bracket, ( ) [ ] { }, or an ampersand.
  int64_t NextBracketOrAmpersand(int64_t from, int64_t limit);

 private:
  struct Memo {
    int64_t from = -1;     // start of the stretch looked at
    int64_t scanned = -1;  // end of the stretch looked at
    int64_t found = -1;    // first hit in [from, scanned), -1 when none
  };
  // scan(a, b): first hit in [a, b) or -1.
  template <class Scan>
  int64_t Query(Memo& memo, int64_t from, int64_t limit, Scan scan);

  const uint8_t* data_;
  int64_t length_;
  Memo stop_, stopInDoubleQuotes_, rtsp_, assign_, wordEnd_, space_, blank_, pattern_, bracket_;
};

struct Extracted {
  int64_t start = -1;        // index of the URL's first byte, -1 when none
  bool droppedLead = false;  // more than maxLead letters stand before the hit
  bool reachesEnd = false;   // nothing but the buffer's end ended it
};

// ExtractUrlAtKeyword on a shared context. With maxLead >= 0 a URL whose
// letters reach more than maxLead bytes before the hit is given up before its
// end is looked for (the caller drops such URLs anyway).
Extracted ExtractUrl(std::string_view pattern, const uint8_t* lowered, int64_t length,
                     int64_t matchPos, const uint8_t* raw, std::string& url, std::string& note,
                     ExtractContext& context, int64_t maxLead);

// url begins with "www." or with a whole scheme and "://" ("http://", a
// stream scheme's), not with a scheme's last letters.
bool BeginsWithWholeScheme(std::string_view url);

// ClassifyUrl into a reused text.
void ClassifyUrlInto(std::string_view url, std::string_view note, bool simpleMode,
                     std::string& out);

}  // namespace urlfind_detail
