// Runs part of a test in a child process whose permissions are checked: as root (whom no folder
// permission stops) the child takes the user "nobody" first. For what a user who may not enter a
// folder sees.
#pragma once

#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// The text that `prova` returns in the child; `ok` is false when the child could not drop its
// privileges or did not end normally.
inline std::string KxExecutaSensePrivilegis(const std::function<std::string()> &prova, bool &ok)
{
    ok = false;
    int tub[2];
    if (pipe(tub) != 0) return "";
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0)
    {
        close(tub[0]);
        const uid_t ningu = 65534;
        if (geteuid() == 0 && (setgid(ningu) != 0 || setuid(ningu) != 0)) _exit(3);
        const std::string s = prova();
        size_t fet = 0;
        while (fet < s.size())
        {
            ssize_t n = write(tub[1], s.data() + fet, s.size() - fet);
            if (n <= 0) _exit(4);
            fet += static_cast<size_t>(n);
        }
        close(tub[1]);
        // Nothing of the parent's state is torn down twice.
        _exit(0);
    }
    close(tub[1]);
    if (pid < 0)
    {
        close(tub[0]);
        return "";
    }
    std::string sortida;
    char buffer[4096];
    ssize_t n;
    while ((n = read(tub[0], buffer, sizeof buffer)) > 0)
        sortida.append(buffer, static_cast<size_t>(n));
    close(tub[0]);
    int estat = 0;
    waitpid(pid, &estat, 0);
    ok = WIFEXITED(estat) && WEXITSTATUS(estat) == 0;
    return sortida;
}
