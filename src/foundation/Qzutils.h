#pragma once
// Small string, number and path helpers shared by the folder aliases, the
// settings-folder choice, start-up and the update check. No shared state: safe
// from any thread. Paths join with "/"; where a helper names both separators,
// "\" counts as well.

#include <cstdint>
#include <string>

// Splits text at the first separator outside double quotes (quotes are kept).
// token gets the trimmed part before it, text the trimmed remainder. False only
// when text was empty.
bool QZ_SplitToken(std::string& text, std::string& token, char separator);

// Removes leading and trailing blanks, tabs, CR and LF.
void QZ_Trim(std::string& text);

// Replaces every case-sensitive occurrence of pattern; replaced text is never
// searched again. With skipEscaped, a pattern starting with "\" is left alone
// where a "\" precedes it. An empty pattern replaces nothing. Returns the count.
int64_t QZ_ReplaceAll(std::string& target, const std::string& pattern,
                      const std::string& replacement, bool skipEscaped);

// The leading decimal number (after white space and an optional sign), 0 when
// there is none; saturates at the 32-bit limits.
int32_t QZ_StrToLong(const char* text);

// Drops one trailing "/" or "\" from a text of at least two characters.
void QZ_StripTrailingSlash(std::string& text);

// Appends "/" unless the text is empty or already ends in "/" or "\".
void QZ_AddTrailingBackslash(std::string& text);

// The text up to its last "/" or "\" (a separator at the very end and one at
// position 0 do not count); unchanged when there is none.
std::string QZ_ParentPath(const std::string& text);

// The program's folder, optionally plus a subfolder, with a trailing "/";
// empty when the program's folder cannot be found.
std::string QZ_GetExeDirectory(const char* subfolder = nullptr);

// Makes QZ_GetExeDirectory(subfolder) the current folder; failures are ignored.
void QZ_SetCurrentDirToExeDir(const char* subfolder = nullptr);

// There is no registry on Linux: always empty.
std::string QZ_RegReadStringHKLM(const std::string& keyPath, const std::string& valueName);

// True when the path names an existing entry that is not a folder.
bool QZ_FileExists(const char* path);

// Always false on Linux: see the .cpp.
bool QZ_ShouldSkipFileCheck(const char* path);

// True when the path begins with two backslashes (a Windows network path).
bool QZ_IsUncPath(const char* path);
