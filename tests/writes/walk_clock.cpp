// Every test of this program walks an operation and compares what its runs wrote at different
// moments: each runs with the Windows layer's clock stopped, so that the dates those runs write
// are one, whatever the hour.
#include "helpers/fixed_clock.h"

namespace
{
[[maybe_unused]] const bool g_data_fixa = kxsuport::DataFixaACadaProva();
}
