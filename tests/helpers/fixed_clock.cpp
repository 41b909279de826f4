/*
 * Stops the Windows layer's clock for the life of an object and pins the time zone in the same
 * manner. The living DataFixa objects form a chain through `anterior_`, headed by `g_data_fixa`,
 * so they must end in the reverse order of their making. The listener puts one such object around
 * each test.
 */
#include "helpers/fixed_clock.h"

#include "general/dates.h"
#include "win32/time.h"

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

namespace kxsuport
{
time_t RellotgeProva()
{
    return 1709647620; // 2024-03-05 14:07:00 UTC
}

int RellotgeProvaDataHora(DATA_HORA *ara)
{
    // The structure is initialised first because only the fields down to the minute are set here.
    InicialitzaData(ara);
    ara->any = 2024;
    ara->mes = 3;
    ara->dia = 5;
    ara->tipus = TIPUS_DH_LOCAL;
    ara->hora = 14;
    ara->minut = 7;
    return 0;
}

namespace
{
// The object that stopped the clock last, of those alive.
DataFixa *g_data_fixa = nullptr;

class DATA_FIXA_PROVES : public ::testing::EmptyTestEventListener
{
    // GoogleTest calls this before it builds the fixture, so constructors and SetUp already see
    // the stopped clock.
    void OnTestStart(const ::testing::TestInfo &) override { data_ = std::make_unique<DataFixa>(); }
    void OnTestEnd(const ::testing::TestInfo &) override { data_.reset(); }
    std::unique_ptr<DataFixa> data_;
};
} // namespace

DataFixa::DataFixa(time_t ara, long nanosegons) : ara_(ara), nanosegons_(nanosegons), anterior_(g_data_fixa)
{
    g_data_fixa = this;
    Torna();
}

DataFixa::~DataFixa()
{
    g_data_fixa = anterior_;
    if (anterior_)
        anterior_->Torna();
    else
        KxReiniciaRellotge();
}

void DataFixa::Torna() const
{
    struct timespec ts;
    ts.tv_sec = ara_;
    ts.tv_nsec = nanosegons_;
    KxFixaRellotge(KxFileTimeDeTimespec(ts));
}

// GoogleTest takes ownership of the appended listener, so nothing here deletes it.
bool DataFixaACadaProva()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new DATA_FIXA_PROVES);
    return true;
}

ZonaHoraria::ZonaHoraria(const char *tz)
{
    const char *abans = getenv("TZ");
    // Kept apart from the text, so that a TZ set to an empty string is not confused with one that
    // was unset.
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
