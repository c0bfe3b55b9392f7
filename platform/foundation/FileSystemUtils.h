// File-system and text helpers shared by the application, the engine service and the
// file-manager extension. None keeps state.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace sldcfoundation {

enum AccessMode { AccessExists = 0, AccessRead = 4, AccessWrite = 2 };

// 0 when the access test passes for the effective user, else its errno.
int accessErrorForPath(const std::string& path, AccessMode mode);

// A new unique path inside this process's private temporary folder (TemporaryFolder). The
// file itself is not created; create it with createExclusiveFile. Nothing when the folder
// cannot be made.
std::optional<std::string> temporaryFilePath();

// Creates the file exclusively (never through an existing name or link) with mode 0600;
// answers the open descriptor or -1 with errno set.
int createExclusiveFile(const std::string& path);

// Copies the permission bits, the owner and group where the caller may, and the access
// control list when the source has one. Answers whether the permission bits were set.
bool copyACL(const std::string& fromPath, const std::string& toPath);

// Whether the item at sourcePath fits in the free space of targetPath's file system (of
// its folder when nothing exists at targetPath yet).
bool hasSpaceToPlaceItem(const std::string& sourcePath, const std::string& targetPath);

// Calls the visitor for every item below the folder, subfolders included; nothing for a
// missing folder. Links are reported, not followed.
void enumerateFiles(const std::string& folder, const std::function<void(const std::string&)>& visit);

// Compares dotted versions part by part (a missing part is 0, a part is its leading digits):
// 1 when left is greater, -1 when smaller, 0 when equal.
int compareVersion(const std::string& left, const std::string& right);

// Removes the first two occurrences of the marker and gives where the text between them now
// starts and how long it is; the text unchanged when the marker occurs fewer than two times.
std::string removeMarkers(const std::string& text, const std::string& marker, size_t* location = nullptr,
                          size_t* length = nullptr);

// The text followed by a line break, a blank and the addition.
std::string appendFromNewLine(const std::string& text, const std::string& addition);

// The folder part of a path ("." for a bare name, "/" for the root).
std::string parentFolder(const std::string& path);

} // namespace sldcfoundation
