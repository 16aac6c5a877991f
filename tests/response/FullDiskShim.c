// Loaded into the command-line tool with LD_PRELOAD: every write to a file in
// the folder named by ZV_FULL_DISK_DIR fails with ENOSPC, as on a full disk.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int OnTheFullDisk(int fd)
{
    const char* dir = getenv("ZV_FULL_DISK_DIR");
    if (!dir || !*dir || fd < 0)
        return 0;
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return 0;
    path[n] = '\0';
    const size_t len = strlen(dir);
    return strncmp(path, dir, len) == 0 && path[len] == '/';
}

__attribute__((visibility("default"))) ssize_t write(int fd, const void* buf, size_t count)
{
    static ssize_t (*real)(int, const void*, size_t);
    if (!real)
        real = (ssize_t (*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    if (count > 0 && OnTheFullDisk(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return real(fd, buf, count);
}
