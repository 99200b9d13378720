#pragma once
// Choice of the settings folder (steered by ConfigDir.ini or
// ConfigDir_Default.ini beside the program), the first-run copies into it, and
// the folder and file helpers these use.

#include <string>

// Chooses the settings folder (always with a trailing "/"): the key file's
// CONFIGDIR, else the documents folder plus subfolder (the program folder when
// portable), with fallbacks for a folder that cannot be created or written.
// True when the folder finally chosen is writable.
bool QZ_GetConfigDirectory(const std::string& programFolder, std::string& folder, bool create,
                           const std::string& productId, const std::string& subfolder,
                           bool& portable);

// Looks up one key (case-sensitive, first match wins) in a NAME=value text
// file. value is empty unless the key was found.
bool QZ_ReadKeyFromTextFile(const std::string& filePath, const std::string& key,
                            std::string& value);

// Always true here: the old-system branch never applies.
bool QZ_IsVistaOrLater();

// True for an existing folder; a Windows network path counts as missing.
bool QZ_FolderExists(const char* path);

// Creates every missing folder of the path (new folders 0700 before umask).
bool QZ_ForceDirectories(const std::string& path);

// Creates and removes a probe file in the folder. An existing entry of the
// probe's name is never followed or changed; the folder then counts as not
// writable.
bool QZ_IsDirectoryWritable(const std::string& folder);

// Copies a regular file through a temporary file in the target's folder that
// is renamed over the target, so a failed copy leaves the old target intact
// and a symlink at the target is replaced, not followed.
bool QZ_CopyFile(const std::string& source, const std::string& target);

// Removes the file (a symlink itself, never its target). True when removed.
bool QZ_DeleteFile(const std::string& path);

// Copies programFolder/fileName into the settings folder unless a file of that
// name is already there or the settings folder is the program folder.
bool QZ_CopyFileToConfigDir(const std::string& programFolder, const std::string& fileName,
                            const std::string& settingsFolder, bool create);

// Creates targetBase/name and, only when it was missing, fills it from
// sourceBase/name. False when the folder cannot be created.
bool QZ_CopyFolderTree(const std::string& name, const std::string& targetBase,
                       const std::string& sourceBase);

// Copies regular files and real folders that the target lacks; symbolic links
// and special files are passed over, so no link can lead into a loop. Always
// true.
bool QZ_CopyFolderContents(const std::string& sourceFolder, const std::string& targetFolder);

// There is no file virtualisation here: nothing to remove, always false.
bool QZ_RemoveVirtualStoreCopy(const std::string& path);
