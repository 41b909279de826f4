// Whole-file arrays kept from one edit to the next: on a large layer they pass what malloc keeps
// after a free, and taking them fresh at each edit page-faults and zeroes them again, which costs
// more than the edit's own work.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// Takes a kept array for an edit (its contents cleared, its room kept) and gives it back after.
template <typename T> class PRESTEC
{
  public:
    PRESTEC(std::vector<T> &desti, std::vector<T> &reserva) : desti_(desti), reserva_(reserva)
    {
        desti_ = std::move(reserva_);
        desti_.clear();
    }
    ~PRESTEC()
    {
        desti_.clear();
        reserva_ = std::move(desti_);
    }
    PRESTEC(const PRESTEC &) = delete;
    PRESTEC &operator=(const PRESTEC &) = delete;

  private:
    std::vector<T> &desti_, &reserva_;
};

// Room for n elements in a kept array, with an eighth more: a layer grows by a record at each
// append, and room taken to the exact count was taken fresh (and page-faulted in) every time.
template <typename T> void ReservaPerCreixer(std::vector<T> &v, size_t n)
{
    if (v.capacity() < n) v.reserve(n + n / 8);
}

// The kept arrays of one kind of edit (a record of vectors), one set for each thread.
template <typename R> R &ReservaDelFil()
{
    thread_local R r;
    return r;
}
