// A disk that fills up, for the tests of what a failed write leaves behind: while a
// `KxDiscPle` lives, no file of this process may grow past the size given (a write beyond it
// fails with EFBIG instead of ending the process); the limit it found is put back when it goes.
#pragma once

#include <csignal>
#include <sys/resource.h>

class KxDiscPle
{
  public:
    explicit KxDiscPle(rlim_t mida)
    {
        senyal_ = signal(SIGXFSZ, SIG_IGN);
        ok_ = getrlimit(RLIMIT_FSIZE, &abans_) == 0;
        if (!ok_) return;
        rlimit l = abans_;
        l.rlim_cur = mida;
        ok_ = setrlimit(RLIMIT_FSIZE, &l) == 0;
    }
    ~KxDiscPle() { Allibera(); }
    KxDiscPle(const KxDiscPle &) = delete;
    KxDiscPle &operator=(const KxDiscPle &) = delete;

    // False when the limit could not be set (the test should then fail, not pass unchecked).
    bool Actiu() const { return ok_; }

    // Puts the earlier limit back before the end of the scope.
    void Allibera()
    {
        if (ok_) setrlimit(RLIMIT_FSIZE, &abans_);
        ok_ = false;
        if (senyal_ != SIG_ERR) signal(SIGXFSZ, senyal_);
        senyal_ = SIG_ERR;
    }

    // For a child process about to run a program: its files may not grow past `mida`, for good.
    static void LimitaFillDefinitivament(rlim_t mida)
    {
        signal(SIGXFSZ, SIG_IGN);
        rlimit l;
        l.rlim_cur = l.rlim_max = mida;
        setrlimit(RLIMIT_FSIZE, &l);
    }

  private:
    rlimit abans_{};
    bool ok_ = false;
    void (*senyal_)(int) = SIG_ERR;
};
