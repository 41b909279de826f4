// The fixed clock of the tests whose files carry the time they were written, and a time zone
// pinned for the life of an object.
#pragma once

#include <ctime>
#include <string>

struct DATA_HORA;

namespace kxsuport
{
// 2024-03-05 14:07:00 UTC, for the clocks of the units that take a time_t.
time_t RellotgeProva();
// The same day and minute as a local date and time, for the clocks that fill a DATA_HORA.
int RellotgeProvaDataHora(DATA_HORA *ara);

// The Windows layer's clock, from which every date the library writes comes, stopped at `ara`
// (POSIX seconds and nanoseconds, UTC; the test's instant by default) for the life of the object:
// what is written at different moments carries the same dates. When it goes, the clock is as the
// object made before it and still alive left it, else the system's again.
class DataFixa
{
  public:
    explicit DataFixa(time_t ara = RellotgeProva(), long nanosegons = 0);
    ~DataFixa();
    DataFixa(const DataFixa &) = delete;
    DataFixa &operator=(const DataFixa &) = delete;
    // The clock stopped at the object's instant again, after whatever moved it since.
    void Torna() const;

  private:
    time_t ara_;
    long nanosegons_;
    DataFixa *anterior_;
};

// Every test of the program from now on runs with the clock stopped at the test's instant (a
// DataFixa for the life of each test). For the programs whose every test compares what runs made
// at different moments wrote; true, so that a file can call it as it starts.
bool DataFixaACadaProva();

// Pins the time zone of the C library (TZ) for the life of the object.
class ZonaHoraria
{
  public:
    explicit ZonaHoraria(const char *tz);
    ~ZonaHoraria();
    ZonaHoraria(const ZonaHoraria &) = delete;
    ZonaHoraria &operator=(const ZonaHoraria &) = delete;

  private:
    bool teniem_ = false;
    std::string abans_;
};
} // namespace kxsuport
