#include "helpers/fixed_clock.h"

#include "general/dates.h"

#include <cstdlib>

namespace kxsuport
{
time_t RellotgeProva()
{
    return 1709647620; // 2024-03-05 14:07:00 UTC
}

int RellotgeProvaDataHora(DATA_HORA *ara)
{
    InicialitzaData(ara);
    ara->any = 2024;
    ara->mes = 3;
    ara->dia = 5;
    ara->tipus = TIPUS_DH_LOCAL;
    ara->hora = 14;
    ara->minut = 7;
    return 0;
}

ZonaHoraria::ZonaHoraria(const char *tz)
{
    const char *abans = getenv("TZ");
    teniem_ = abans != nullptr;
    if (abans) abans_ = abans;
    setenv("TZ", tz, 1);
    tzset();
}

ZonaHoraria::~ZonaHoraria()
{
    if (teniem_)
        setenv("TZ", abans_.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
} // namespace kxsuport
