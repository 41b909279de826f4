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
