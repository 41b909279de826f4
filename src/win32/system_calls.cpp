/*
 * Repeats each open, read, write and resize that a signal breaks off with EINTR, and carries short
 * reads and writes on from the byte reached. The whole-file read runs on the same open and read
 * loops and closes its own descriptor; elsewhere the descriptor stays the caller's.
 */
#include "win32/system_calls.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

int KxObreDescriptor(const char *posix, int flags, mode_t mode)
{
    int fd;
    do
        fd = open(posix, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool KxLlegeixDescriptor(int fd, void *dades, size_t n, size_t &fet)
{
    fet = 0;
    while (fet < n)
    {
        ssize_t r = read(fd, static_cast<char *>(dades) + fet, n - fet);
        if (r < 0)
        {
            if (errno == EINTR) continue;
            return false;
        }
        if (r == 0) break;
        fet += static_cast<size_t>(r);
    }
    return true;
}

bool KxLlegeixFitxerPosix(const char *posix, std::string &contingut)
{
    contingut.clear();
    int fd = KxObreDescriptor(posix, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[8192];
    size_t n;
    // A round that brings no bytes is the end: 10000 bytes come as 8192, then 1808, then 0.
    while (KxLlegeixDescriptor(fd, buf, sizeof buf, n) && n > 0)
        contingut.append(buf, n);
    close(fd);
    return true;
}

bool KxEscriuDescriptor(int fd, const void *dades, size_t n, size_t &fet)
{
    fet = 0;
    while (fet < n)
    {
        ssize_t r = write(fd, static_cast<const char *>(dades) + fet, n - fet);
        if (r < 0)
        {
            if (errno == EINTR) continue;
            return false;
        }
        // No progress and no errno here: without an error of its own the loop would spin forever.
        if (r == 0)
        {
            errno = ENOSPC;
            return false;
        }
        fet += static_cast<size_t>(r);
    }
    return true;
}

bool KxCanviaMidaDescriptor(int fd, off_t mida)
{
    int r;
    do
        r = ftruncate(fd, mida);
    while (r != 0 && errno == EINTR);
    return r == 0;
}
