#pragma once

// Closes a descriptor. When it is the last one of a big file that has no name left (the old
// to-file, once the new one took its place), the system frees the file's pages and blocks in
// that close, which takes a while for a big file: then a process of its own, at idle priority,
// takes the descriptor over and closes it, so that the run ends without waiting for it. Where
// that process cannot be made, the descriptor is closed here. Gives close's result.
int close_in_background(int fd);

// From this size on, a file without a name is closed in the background.
inline constexpr long long BACKGROUND_CLOSE_SIZE = 8LL * 1024 * 1024;
