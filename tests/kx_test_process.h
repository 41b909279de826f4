// Runs a tool that a test uses as an independent check: an argument vector, no shell.
#pragma once

#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

// The command's standard output; its exit code in `codi` (-1 when it did not exit normally,
// 127 when it could not be started).
//
// Started by posix_spawnp, not fork: a test process under the sanitizers maps terabytes of
// shadow memory, and a fork copies its page tables for every tool the tests run.
inline std::string KxExecutaOrdreProva(const std::vector<std::string> &args, int *codi = nullptr)
{
    if (codi) *codi = 127;
    int tub[2];
    if (args.empty() || pipe(tub) != 0) return "";
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t accions;
    posix_spawn_file_actions_init(&accions);
    posix_spawn_file_actions_adddup2(&accions, tub[1], 1);
    posix_spawn_file_actions_addclose(&accions, tub[0]);
    posix_spawn_file_actions_addclose(&accions, tub[1]);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0], &accions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&accions);
    close(tub[1]);
    std::string sortida;
    if (error != 0)
    {
        close(tub[0]);
        return sortida;
    }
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
