#include "win32/system_calls.h"

#include "win32/system_info.h"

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

bool KxReescriuFitxerPosix(const std::string &posix, const std::string &contingut, mode_t mode)
{
    std::string temporal = posix + ".tmp" + std::to_string(GetCurrentProcessId());
    int fd = KxObreDescriptor(temporal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    size_t fet;
    bool ok = KxEscriuDescriptor(fd, contingut.data(), contingut.size(), fet) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok && rename(temporal.c_str(), posix.c_str()) == 0) return true;
    int e = errno;
    unlink(temporal.c_str());
    errno = e;
    return false;
}
