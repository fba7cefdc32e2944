// Record files as the storage holds them: reading the good lines of one,
// appending a line durably, cutting a torn tail, making folders durably.
// Every call goes through the platform seam; results are 0 or an errno
// value (ENOENT: no card, EROFS: write-protected, ENOSPC: full, ...).
#pragma once

#include "app/records/record_line.h"

#include <string>
#include <sys/types.h>
#include <vector>

struct RecordFileLines {
    std::vector<std::string> lines; // the good lines, in order, without their line feeds
    std::vector<LineCheck> checks;  // one per good line
    off_t good_length = 0;          // bytes up to the end of the last good line
    off_t length = 0;               // bytes in the file
    bool damaged = false;           // a line after the good ones failed its check
};

// The good lines from the first on: the lines up to the first one that is
// torn, fails its CRC or breaks the sequence. ENOENT when there is no file.
int ReadRecordFile(const std::string &path, RecordFileLines &file);

// Appends `text` (whole lines) with one write and fsyncs the file; a file
// made by this call has its folder fsynced too.
int AppendRecordFile(const std::string &path, const std::string &text);

// Cuts the file to `length` bytes and fsyncs it.
int TruncateRecordFile(const std::string &path, off_t length);

// Makes the folder `path` and those above it below `base` that are
// missing, each new one fsynced in its parent. `base` itself (a card's
// mount point) is never made: ENOENT when it is not there.
int MakeRecordFolders(const std::string &base, const std::string &path);

// Removes a file and fsyncs its folder.
int RemoveRecordFile(const std::string &path);

// The names in a folder (no "." or ".."); ENOENT when there is none.
int ListRecordFolder(const std::string &path, std::vector<std::string> &names);

std::string ParentFolder(const std::string &path);

// A small text file whole (settings, lists); false when it cannot be read.
bool ReadTextFile(const char *path, std::string &text);
