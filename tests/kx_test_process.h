// Runs a tool that a test uses as an independent check: an argument vector, no shell.
#pragma once

#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The command's standard output; its exit code in `codi` (-1 when it did not exit normally,
// 127 when it could not be started).
inline std::string KxExecutaOrdreProva(const std::vector<std::string> &args, int *codi = nullptr)
{
    int tub[2];
    if (args.empty() || pipe(tub) != 0) return "";
    pid_t pid = fork();
    if (pid == 0)
    {
        dup2(tub[1], 1);
        close(tub[0]);
        close(tub[1]);
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(tub[1]);
    std::string sortida;
    char buffer[4096];
    ssize_t n;
    while ((n = read(tub[0], buffer, sizeof buffer)) > 0)
        sortida.append(buffer, static_cast<size_t>(n));
    close(tub[0]);
    int estat = 0;
    waitpid(pid, &estat, 0);
    if (codi) *codi = WIFEXITED(estat) ? WEXITSTATUS(estat) : -1;
    return sortida;
}
