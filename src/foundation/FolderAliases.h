#pragma once
// Folder aliases such as %MYDOCUMENTS%, %APPDATA% and %APPDIR% in configured
// paths. The folders come from the installed FolderProvider.

#include <string>

#include "foundation/FolderProvider.h"

// Replaces the aliases of the fixed table, in the table's order and
// case-sensitively. True when any step replaced (an alias whose folder is
// unknown still counts: it becomes empty).
bool QZ_ExpandFolderAliases(std::string& text);

// %NAME% references from the environment (names compared without regard to
// case; APPDIR, APPDRIVE and EXEDIR are never taken from it), then the alias
// table. A text without "%" comes back unchanged; a result longer than 4095
// characters comes back empty rather than cut short.
std::string QZ_LaunchFileReplaceEnvVars(const char* text);

// %APPDIR% (program folder without trailing "/") and %APPDRIVE% ("/"), taken
// from the left, at most 26 times; stops at the first other %...% token.
bool QZ_LaunchFileReplace_Specials(std::string& text);

// Replaces every alias ("%NAME%") by the variable NAME, or by "" when it is
// missing or longer than 2022 characters. False when the alias is absent.
bool QZ_ReplaceEnvAlias(std::string& text, const std::string& alias);

// Replaces every alias by the special folder's path, trying the fallback
// (-1 for none) when the first yields nothing. False when the alias is absent.
bool QZ_ReplaceSpecialFolderAlias(std::string& text, const std::string& alias, int csidl,
                                  int fallbackCsidl);

// The special folder's path, or "" when it has none.
std::string QZ_GetSpecialFolderPath(int csidl);
