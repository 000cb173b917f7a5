#pragma once

#include <limits.h>

// The new file that a to-file is written into, beside it in its folder, and put in its place
// under its name only when the run completes. Used by the streams alone.
struct Replacement {
    int folder_fd = -1;  // the folder of the file replaced
    int target_fd = -1;  // the old file, open under its own name; -1 while nothing is replaced
    bool unnamed = false;
    char name[NAME_MAX + 1] = {};  // the old file's name in its folder
    int slot = -1;                 // its entry in the table of hidden names that signals remove
};

enum class ReplacementStart {
    made,      // *new_fd is the new file; the old one is now replacement.target_fd
    in_place,  // the file must be written in place (nothing was made)
    failed,    // the new file could not be made; errno says why
};

// Makes the new file for the regular file that fd holds open, opened by path, or says why it
// must be written in place: more than one name, a folder that allows no new file, a name that
// cannot be followed to the file.
ReplacementStart replacement_start(Replacement& replacement, const char* path, int fd, int* new_fd);

// Puts the new file fd (its last byte written) in the old one's place: the old file's
// permission bits (and owner and group where the process may set them), with sync the file
// and its folder on the disk, then one rename; fd is closed on every way out. 0, or -1 (errno
// says why) with the old file as it was, unless *put_in_place says the rename was done and
// only the folder's sync after it failed.
int replacement_finish(Replacement& replacement, int fd, bool sync, bool* put_in_place);

// Drops the new file fd: it is closed and its hidden name, if it has one, removed.
void replacement_drop(Replacement& replacement, int fd);
