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
    int lock_fd = -1;              // holds the new file's lock from its close to the rename
};

enum class ReplacementStart {
    made,        // *new_fd is the new file; the old one is now replacement.target_fd
    in_place,    // the file must be written in place (nothing was made)
    failed,      // the new file could not be made; errno says why
    name_moved,  // the name no longer leads to the file that was opened
};

// Makes the new file for the regular file that fd holds open, opened by path, or says why it
// must be written in place: more than one name, a folder that allows no new file, a folder
// with the sticky bit where neither the file nor the folder is the user's, a file that is a
// mount point. Every other reason that keeps the new file from being made is a failure. The
// folder is found by descriptors alone, and kept open: the new file is put there whatever
// happens to the names on the way to it later.
ReplacementStart replacement_start(Replacement& replacement, const char* path, int fd, int* new_fd);

// Puts the new file fd (its last byte written) in the old one's place: the old file's owner
// and group where the process may set them, its extended attributes and access ACL, its
// permission bits (never the old group's under another group), with sync the file and its
// folder on the disk, then one rename, once the name is seen to be the old file still; fd is
// closed on every way out. 0, or -1 (errno says why; *name_moved when the name no longer
// was the old file) with the old file as it was, unless *put_in_place says the rename was
// done and only the folder's sync after it failed.
int replacement_finish(Replacement& replacement, int fd, bool sync, bool* put_in_place,
                       bool* name_moved);

// Drops the new file fd: it is closed and its hidden name, if it has one, removed.
void replacement_drop(Replacement& replacement, int fd);
