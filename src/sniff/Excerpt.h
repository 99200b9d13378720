#pragma once
// Excerpt files: the stretch of buffered traffic around the hits of one scan,
// written raw so the byte viewer can show where a URL was found.

#include <cstdint>
#include <string>

class Notifier;

inline constexpr int64_t kExcerptLeadBytes = 512;
inline constexpr int64_t kExcerptTailBytes = 2056;

inline int64_t ExcerptLeadBytes() { return kExcerptLeadBytes; }
inline int64_t ExcerptTailBytes() { return kExcerptTailBytes; }
// Buffer index at which the excerpt of a scan begins.
int64_t ExcerptStartOffset(int64_t firstHitStart);

// Working folder + "/PacketFile" + n + ".dat".
std::string ExcerptFileName(const std::string& workingDirectory, int32_t n);

// The hit window buffer[start, end) of a scan; false when it holds no byte.
bool ExcerptWindow(int64_t firstHitStart, int64_t lastHitEnd, int64_t length, int64_t& start,
                   int64_t& end);

// Writes buffer[start, end) of the hit window to path, created 0600. False
// when the file cannot be made or not every byte reached the disk; a window
// without bytes is shown through messages (when given) and is a failure too.
bool SavePacketExcerpt(const uint8_t* buffer, int64_t firstHitStart, int64_t lastHitEnd,
                       int64_t length, const std::string& path, Notifier* messages);

// Creates folder (and its parents) and makes it 0700. False with error on failure.
bool MakePrivateFolder(const std::string& folder, std::string& error);
// Removes every regular "*.dat" file of folder; returns how many went.
int64_t DeleteExcerptFiles(const std::string& folder);
