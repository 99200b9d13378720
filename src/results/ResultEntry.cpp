#include "results/ResultEntry.h"

#include <utility>

#include "results/ResultList.h"

// A function-local static, so str() on an empty SharedText returns a reference that stays valid.
const std::string& SharedText::Empty() {
  static const std::string empty;
  return empty;
}

EntryText EntryText::Kept(std::string_view text) {
  EntryText t;
  // No copy: the view is valid only as long as the caller's text.
  t.data_ = text.data();
  t.size_ = static_cast<uint32_t>(text.size());
  return t;
}

EntryText EntryText::Copy(std::string_view text) {
  EntryText t;
  // Empty text needs no allocation: the default points at a literal and owns nothing.
  if (text.empty()) return t;
  char* copy = new char[text.size()];
  text.copy(copy, text.size());
  t.data_ = copy;
  t.size_ = static_cast<uint32_t>(text.size());
  t.owned_ = true;
  return t;
}

// The source is left pointing at a literal with owned_ false, so its destructor frees nothing.
EntryText::EntryText(EntryText&& other) noexcept
    : data_(std::exchange(other.data_, "")),
      size_(std::exchange(other.size_, 0)),
      owned_(std::exchange(other.owned_, false)) {}

EntryText& EntryText::operator=(EntryText&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, "");
    size_ = std::exchange(other.size_, 0);
    owned_ = std::exchange(other.owned_, false);
  }
  return *this;
}

EntryText::~EntryText() { Release(); }

void EntryText::Release() {
  if (owned_) delete[] data_;
  data_ = "";
  size_ = 0;
  owned_ = false;
}

TResultEntry::TResultEntry(const std::string& url, SharedText filePath, SharedText fileName,
                           const SharedText& protocol, int64_t offset, int64_t end,
                           TDateTime timestamp, int32_t index, bool isUrl, SharedText sourceIP,
                           bool alsoFindHit)
    : TResultEntry(EntryText::Copy(url), std::move(filePath), std::move(fileName), protocol,
                   ClassifyProtocol(protocol), offset, end, timestamp, index, isUrl,
                   std::move(sourceIP), alsoFindHit) {}

TResultEntry::TResultEntry(EntryText url, SharedText filePath, SharedText fileName,
                           SharedText protocol, ProtocolKind kind, int64_t offset, int64_t end,
                           TDateTime timestamp, int32_t index, bool isUrl, SharedText sourceIP,
                           bool alsoFindHit)
    : Url(std::move(url)),
      Index(index),
      IsUrl(isUrl),
      FileName(std::move(fileName)),
      FilePath(std::move(filePath)),
      Offset(offset),
      End(end),
      Protocol(std::move(protocol)),
      Timestamp(timestamp),
      AlsoFindHit(alsoFindHit),
      SourceIP(std::move(sourceIP)) {
  display_ = NeedsHttpPrefix(Url) ? Display::HttpAndUrl : Display::Url;
  IsMultimedia = kind.media || IsMultimediaQuery(Url);
  // The one Quavio-candidate rule, as IsQuavioCandidate.
  IsQuavioCandidate = QuavioCandidate(IsMultimedia, kind);
}

namespace {
constexpr std::string_view kHttp = "http://";
}  // namespace

bool TResultEntry::IsHttpAndUrl(std::string_view text) const {
  return text.size() == kHttp.size() + Url.size() && text.starts_with(kHttp) &&
         text.substr(kHttp.size()) == Url.view();
}

std::string TResultEntry::DisplayUrl() const {
  std::string out;
  DisplayUrlInto(out);
  return out;
}

void TResultEntry::DisplayUrlInto(std::string& out) const {
  switch (display_) {
    case Display::Url: out.assign(Url.view()); return;
    case Display::HttpAndUrl: out.assign(kHttp).append(Url.view()); return;
    case Display::Own: out.assign(*ownDisplay_); return;
  }
}

bool TResultEntry::DisplayUrlIs(std::string_view text) const {
  switch (display_) {
    case Display::Url: return text == Url.view();
    case Display::HttpAndUrl: return IsHttpAndUrl(text);
    case Display::Own: break;
  }
  return text == *ownDisplay_;
}

void TResultEntry::SetDisplayUrl(std::string_view text) {
  if (text == Url.view()) {
    display_ = Display::Url;
  } else if (IsHttpAndUrl(text)) {
    display_ = Display::HttpAndUrl;
  } else {
    if (ownDisplay_) {
      ownDisplay_->assign(text);
    } else {
      ownDisplay_ = std::make_unique<std::string>(text);
    }
    display_ = Display::Own;
  }
}
