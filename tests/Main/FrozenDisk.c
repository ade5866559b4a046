/* A frozen file system for the application tests, preloaded into the real binary: while the marker file
 * $TK_FROZEN_MARKER exists, every write, positioned write and sync to a file under $TK_FROZEN_FOLDER waits
 * (as on a disk that stopped answering) until the marker is gone. Other files are written as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

static int frozenPath(int fd)
{
    const char* folder = getenv("TK_FROZEN_FOLDER");
    const char* marker = getenv("TK_FROZEN_MARKER");
    if (!folder || !marker || access(marker, F_OK) != 0)
        return 0;
    char link[64];
    char path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return 0;
    path[n] = '\0';
    return strncmp(path, folder, strlen(folder)) == 0;
}

static void waitWhileFrozen(int fd)
{
    const struct timespec pause = {0, 50 * 1000 * 1000};
    while (frozenPath(fd))
        nanosleep(&pause, NULL);
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

ssize_t write(int fd, const void* bytes, size_t count)
{
    waitWhileFrozen(fd);
    return NEXT(write)(fd, bytes, count);
}

ssize_t writev(int fd, const struct iovec* parts, int count)
{
    waitWhileFrozen(fd);
    return NEXT(writev)(fd, parts, count);
}

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset)
{
    waitWhileFrozen(fd);
    return NEXT(pwrite)(fd, bytes, count, offset);
}

ssize_t pwrite64(int fd, const void* bytes, size_t count, off64_t offset)
{
    waitWhileFrozen(fd);
    return NEXT(pwrite64)(fd, bytes, count, offset);
}

int fsync(int fd)
{
    waitWhileFrozen(fd);
    return NEXT(fsync)(fd);
}

int fdatasync(int fd)
{
    waitWhileFrozen(fd);
    return NEXT(fdatasync)(fd);
}
