// The copy that a translator is measured against: reads 64 KiB blocks, counts the lines of
// each, and writes it out again. No translation: one pass over every byte, as close to the
// machine's limit as a program that looks at its input gets.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: block_copy FROM TO\n");
        return 2;
    }
    int in = open(argv[1], O_RDONLY);
    int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0) return 1;
    static char block[64 * 1024];
    long lines = 0;
    for (ssize_t n; (n = read(in, block, sizeof block)) > 0;) {
        for (const char* p = block; (p = static_cast<const char*>(memchr(p, '\n', block + n - p)));
             ++p) {
            ++lines;
        }
        if (write(out, block, static_cast<size_t>(n)) != n) return 1;
    }
    printf("%ld lines\n", lines);
    return close(out) == 0 ? 0 : 1;
}
