#pragma once
// The files the program keeps for the user: settings, the language choice,
// favourites, the downloaded page, exports. Any of them may have been
// replaced by a FIFO, a device, a link or a file without end, so they are
// opened without blocking and only when regular, read within a byte bound,
// and replaced in one step (temporary file beside it, fsync, rename).
//
// Links: a link to a regular file may be written through (a settings file
// kept in a dotfiles folder stays a link), but nothing that is not a regular
// file is ever replaced or written, and a link in a sticky, world-writable
// folder (/tmp) is followed only when the user or the folder's owner owns it,
// as the kernel does for the last name of its own path walks; here it holds
// for every link on the path, a link to a folder too.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

struct stat;

// Opens path for reading when it is a regular file; it never waits on a FIFO
// or a device. -1 with errno set (EINVAL for an entry that is not regular).
int OpenRegularForReading(const std::string& path, struct stat& st);

enum class FileRead { kRead, kMissing, kNotRegular, kTooLarge, kFailed };
// Reads a regular file of at most maxBytes into data. kTooLarge leaves the
// first maxBytes in data; kMissing is a missing file or folder. err gets the
// errno of kFailed.
FileRead ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& data,
                         int* err = nullptr);

// Whether the entry exists, a dangling link included.
bool EntryExists(const std::string& path);

// What a write does with a link in the file's place.
enum class LinkUse { kFollow, kRefuse };

// Replaces the file at path with text in one step. kFollow: a path reached
// through links is replaced at the end of the chain (a dangling link names the
// file to create); kRefuse: a link in its place is an error. An existing entry
// that is not a regular file is refused. privateMode: the file becomes 0600;
// otherwise an existing file keeps its permissions and a new one gets 0666
// less the umask. False with error set on any failure; the old file is then
// left as it was.
bool ReplaceFileText(const std::string& path, std::string_view text, bool privateMode,
                     std::string* error = nullptr, LinkUse links = LinkUse::kFollow);

// Adds text to the end of a regular file (created 0666 less the umask when
// missing), following links as ReplaceFileText does. A write that fails part
// way is cut back, so the file keeps what it held. False with error set.
bool AppendFileText(const std::string& path, std::string_view text, std::string* error = nullptr);

// Removes what killed saves of path (and of the file its links lead to) left
// behind: our own unlocked temporary files only.
void RemoveStaleSaves(const std::string& path);

// Writes all of data to fd, going on after short writes and interruptions.
// False with err set to the errno of the failed write.
bool WriteWholeText(int fd, std::string_view data, int& err);
