// DOS directories as the hand-off files name them: the final "\", the drive and directory
// of a batch's CD lines, and whether a directory is there.
#pragma once

#include "platform/file_system.h"

#include <string>
#include <string_view>

namespace trevanti {

// dir with "\" appended when it is not empty and does not end in one.
std::string WithFinalBackslash(std::string_view dir);

struct DriveDirectory {
    char Drive = 0;        // upper case
    std::string Directory; // without drive and final "\"; the root stays "\"
};

// Splits a directory that ends in "\". Without a drive the current drive is taken.
// C:\DOORS\TREV\ gives C and \DOORS\TREV; C:\ gives C and \; \PCB\ gives the current drive
// and \PCB.
DriveDirectory SplitDriveDirectory(std::string_view dir_with_backslash, char current_drive);

// True when the directory (with its final "\") is there: some entry matches it followed by
// "*.*" (a directory lists "." and ".."), or it is an empty drive root. A file is not one.
bool DirectoryPresent(platform::FileSystem& fs, std::string_view dir_with_backslash);

} // namespace trevanti
