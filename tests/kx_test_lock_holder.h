// Another program at work on a file: a child process that takes the writer's lock (or a reader's
// hold) of a name and keeps it until the object goes, or until it is let go.
#pragma once

#include "general/file_locks.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

class KX_PROCES_AMB_BLOQUEIG
{
  public:
    // Returns once the child holds the lock of `nom` (a Windows name), for writing when `escriptor`.
    KX_PROCES_AMB_BLOQUEIG(const std::string &nom, bool escriptor)
    {
        int llest[2];
        if (pipe(llest) != 0) return;
        fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0)
        {
            close(llest[0]);
            BLOQUEIG_ESCRIPTURA e;
            BLOQUEIG_LECTURA l;
            if (escriptor ? !e.Pren(nom.c_str()) : !l.Pren(nom.c_str())) _exit(10);
            char c = 1;
            if (write(llest[1], &c, 1) != 1) _exit(11);
            pause();
            _exit(0);
        }
        close(llest[1]);
        char c = 0;
        te_lock_ = pid_ > 0 && read(llest[0], &c, 1) == 1;
        close(llest[0]);
        EXPECT_TRUE(te_lock_) << "the child could not take the lock of " << nom;
    }
    KX_PROCES_AMB_BLOQUEIG(const KX_PROCES_AMB_BLOQUEIG &) = delete;
    KX_PROCES_AMB_BLOQUEIG &operator=(const KX_PROCES_AMB_BLOQUEIG &) = delete;
    ~KX_PROCES_AMB_BLOQUEIG() { Deixa(); }

    // The child ends, and its lock with it.
    void Deixa()
    {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    bool te_lock_ = false;
};
