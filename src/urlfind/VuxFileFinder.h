#pragma once
// The scanning engine: walks folders, reads files in chunks, keeps the table of
// search patterns and counts what it scanned. What a hit means is decided by a
// subclass through the virtual operations.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "foundation/DateTime.h"
#include "urlfind/ConnectionBase.h"

// One entry of a folder listing.
struct DirectoryEntry {
  std::string name;  // without its folder
  bool isDirectory = false;
  uint64_t size = 0;
};

// One buffer for ScanBuffer, and where its bytes come from. The texts are
// referred to, not copied: they must outlive the call.
struct ScanRequest {
  const uint8_t* buffer = nullptr;
  int64_t length = 0;
  // The excerpt file or the scanned file, as the entries name it.
  const std::string& label;
  // Bytes of the same source before this buffer: entry offsets count from its start.
  int64_t doneBefore = 0;
  // The source's size, for the progress on the status line.
  int64_t total = 0;
  // No progress on the status line.
  bool quiet = false;
  TDateTime timestamp{0.0};
  // A file's chunk, or bytes that nothing follows; otherwise a packet buffer,
  // whose last URL may go on in the next packet.
  bool isFile = false;
  // Entry offsets count from the start of the buffer's excerpt file.
  bool adjustOffsets = false;
  // The remote address of a packet buffer, the name of a file.
  const std::string& peer;
  // A packet buffer of a connection's replies (Connection): where in it each
  // reply begins, in order. A request line in a server's bytes is page text.
  std::span<const int64_t> replyStarts{};
  // Where a reply's body ended or a reply begins, in order: a URL never runs
  // across one, and one that reaches it is whole.
  std::span<const int64_t> bodyEnds{};
  // Where a line that may be a chunk's size line follows, in a reply the
  // capture missed bytes of, in order: a URL that runs up to one may have
  // been cut there, and is not listed.
  std::span<const int64_t> possibleCuts{};
  bool serverBytes = false;
  // The buffer's first byte follows bytes the capture missed: a URL that
  // begins there may have lost its beginning.
  bool afterGap = false;
};

struct ScanResult {
  // Entries reported.
  int32_t count = 0;
  // Index of the first hit: the buffer's length when none, 0 for an empty buffer.
  int64_t firstHitStart = 0;
  // Just past the last hit; 0 when none.
  int64_t lastHitEnd = 0;
};

class VuxFileFinder {
 public:
  static constexpr int32_t kBufferSize = 100000;
  static constexpr int32_t kPatternSlots = 13;
  static constexpr int32_t kPatternBytes = 80;  // each entry: at most 79 characters and a zero
  static constexpr int32_t kBuiltinPatterns = 5;

  VuxFileFinder();
  virtual ~VuxFileFinder();
  VuxFileFinder(const VuxFileFinder&) = delete;
  VuxFileFinder& operator=(const VuxFileFinder&) = delete;

  // Set by the owner to stop a running walk; cleared by Reset.
  bool Aborted = false;
  double FilesScanned = 0;
  double BytesScanned = 0;
  // Folders a walk could not list (no right to read, too deep a path, too
  // many open files) since the last Reset; the first of them and its errno.
  int64_t SkippedFolders = 0;
  std::string FirstSkippedFolder;
  int FirstSkippedError = 0;
  int32_t BufferSize = kBufferSize;
  std::unique_ptr<uint8_t[]> Buffer;
  int32_t BuiltinPatternCount = 0;
  int32_t SubsequentPackets = 0;
  int32_t SubsequentRemaining = 0;
  bool AlsoFindHit = false;
  std::string LastPeer;
  std::array<std::array<char, kPatternBytes>, kPatternSlots> Patterns{};
  int32_t PatternCount = 0;
  // Files modified earlier are not accepted; -1 or less: off.
  TDateTime MinFileDate{0.0};
  // Larger files are not accepted; -1 or less: off.
  double MaxFileSize = 0;
  TDateTime LastSearchTime{0.0};
  // The connection the next packet buffer came from, set by the sniff loop
  // around each ScanBuffer; nullptr for files and pages. The finder joins
  // relative links to its host and folder when the buffer names no host, and
  // writes back the host and request folder the buffer shows.
  ConnectionBase* Connection = nullptr;
  // The address a scanned file was downloaded from (after redirects), "" for
  // files on disk: its relative links join to it where it names no base of
  // its own, and its host is the file's remote address.
  std::string PageUrl;
  // After a packet buffer's scan: where the first URL left out because it runs
  // to the buffer's end begins (it may go on in the next packet), so that the
  // kept tail holds it whole; -1 when none.
  int64_t CutUrlStart = -1;

  virtual void ProcessFile(const std::string& path, const DirectoryEntry& entry);
  virtual void EnterDirectory(const std::string& folder, const DirectoryEntry& entry);
  virtual bool AcceptFile(const std::string& path, const DirectoryEntry& entry);
  // Scans one buffer and reports its entries to the host.
  virtual ScanResult ScanBuffer(const ScanRequest& request);
  virtual void ApplySearchFilters();
  virtual void Reset();

  // Files of folder first, then its subfolders, depth first.
  void ScanDirectory(const std::string& folder, bool recurse);
  void ScanSingleFile(const std::string& path);
  int32_t ScanFileContents(const std::string& path);
  static int64_t FindBytes(const uint8_t* data, int64_t dataLength, const uint8_t* pattern,
                           int64_t patternLength, int64_t start);
  void AddFileToStatistics(const DirectoryEntry& entry);
  std::string ScannedBytesText() const;
  void SetSearchKeywords(const std::string& keywords);
  void SetSubsequentPackets(int32_t n);

  // The text of pattern table entry i ("" outside the used entries).
  std::string PatternText(int32_t i) const;

 protected:
  // Lets the window process its pending events, at most every 10 ms.
  void ProcessPendingMessages();
  // Cheaper form for tight loops: looks at the clock only every 16th call.
  void ProcessPendingMessagesSometimes() {
    if ((++pumpTicks_ & 15u) == 0) ProcessPendingMessages();
  }

 private:
  using DirectoryId = std::pair<uint64_t, uint64_t>;  // device, inode
  // How the entries of one walked folder are named; shared by its subfolders.
  struct FolderNames {
    std::string parent;  // as EnterDirectory names the folder
    std::string prefix;  // joined with an entry's name to its path
  };
  // A subfolder still to visit.
  struct PendingFolder {
    std::shared_ptr<const FolderNames> in;
    std::string name;
    DirectoryId id;
  };
  // Processes the files of one folder and lists its subfolders; false when
  // the folder is not walked (gone, seen before, unreadable, stopped).
  bool WalkFolder(const std::string& folder, std::set<DirectoryId>& seen,
                  std::vector<PendingFolder>& subfolders);
  void NoteSkippedFolder(const std::string& folder, int error);
  bool StorePattern(const std::string& text);

  std::chrono::steady_clock::time_point lastPump_{};
  bool pumpedOnce_ = false;
  uint32_t pumpTicks_ = 0;
};
