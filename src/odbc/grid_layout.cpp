/*
 * Turns the pixel sizes in ESTAT_GRAELLA into the number of field columns and record rows a view
 * can show. Character counts become scaled pixels in DonaAmpladaColumnaGraella and are added up
 * until they pass the grid width; rows come from the client height less header and margin. The
 * view must fill the shared state before asking.
 */
#include "odbc/grid_layout.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "general/dialog_helpers.h"
#include "general/windows_wrappers.h"
#include "odbc/field_enumeration.h"
#include "odbc/odbc_types.h"
#include "odbc/table_handle.h"
#include "odbc/table_handle_internal.h"

#include <cmath>
#include <cstring>

ESTAT_GRAELLA_BD ESTAT_GRAELLA;

namespace
{
const int32_t kAlcadaFila = 24;
const int32_t kMargeVertical = 54;

// The systems before Vista draw the grid unscaled.
bool EsSistemaSenseEscala()
{
    uint32_t codi;
    DonaVersioWindows(nullptr, &codi);
    switch (codi)
    {
    case VERSIO_WIN95:
    case VERSIO_WIN98:
    case VERSIO_WINME:
    case VERSIO_WINNT4:
    case VERSIO_WIN2000:
    case VERSIO_WINXP:
    case VERSIO_WIN2003:
        return true;
    default:
        return false;
    }
}

// The display width in characters of a field ("AmpleVisualitzacio").
uint32_t AmpladaVisualitzacio(const TAULA_BD *taula, uint32_t camp)
{
    // The descriptor's layout follows the table type, so the second cast needs a DBF table;
    // DonaNColumnesGraellaBD turns other types away first.
    const void *c = DonaPunterCampBD(taula, camp);
    if (!c) return 0;
    if (TipusTaulaBD(taula) == TAULA_BD_ODBC) return static_cast<const CAMP_ODBC *>(c)->AmpladaDesitjada;
    return static_cast<const CAMP_BD_XP *>(c)->AmpladaDesitjada;
}
} // namespace

int32_t DonaAmpladaColumnaGraella(int32_t n)
{
    // 64 bits keep a huge n from overflowing before the cap: 3 characters give 38 pixels, 100 give
    // 1008, cut to 1000.
    int64_t px = 10 * (static_cast<int64_t>(n) - 1) + 18;
    if (px > 1000) px = 1000;
    if (EsSistemaSenseEscala()) return static_cast<int32_t>(px);
    return static_cast<int32_t>(std::lround(static_cast<double>(px) * DonaFactorEscalaPantalla(nullptr)));
}

uint32_t DonaNColumnesGraellaBD(const TAULA_BD *taula, uint32_t primer, int32_t extra)
{
    uint8_t tipus = TipusTaulaBD(taula);
    if (tipus != TAULA_BD_DBF && tipus != TAULA_BD_ODBC) return 0;
    int64_t numero = static_cast<int64_t>(ESTAT_GRAELLA.PrimerRegistre) + extra;
    uint32_t xifres = DonaNXifres64(static_cast<uint64_t>(numero < 0 ? -numero : numero));
    // The record number takes its share first, with room for at least 3 digits.
    uint16_t usada =
        static_cast<uint16_t>(DonaAmpladaColumnaGraella(static_cast<int32_t>(xifres > 3 ? xifres : 3)));
    uint32_t n = DonaNCampsBD(taula), columnes = 0;
    for (uint32_t i = primer; i < n && columnes < 256; i++)
    {
        if (!EsCampVisibleBD(taula, i)) continue;
        columnes++;
        usada = static_cast<uint16_t>(
            usada + DonaAmpladaColumnaGraella(static_cast<int32_t>(AmpladaVisualitzacio(taula, i))));
        // Unscaled, with width 100, 38 for the number and fields of 58 reach 96, then 154: the
        // result is 2.
        if (usada > ESTAT_GRAELLA.AmpladaGraella) break;
    }
    return columnes;
}

uint32_t DonaNFilesGraella(uint32_t n)
{
    if (n == 0xFFFFFFFFu) return 0;
    int32_t lliure =
        ESTAT_GRAELLA.AlcadaClient - kAlcadaFila * ESTAT_GRAELLA.NLiniesCapcalera - kMargeVertical;
    // A negative height would become a huge unsigned count. With 600 pixels and one header line,
    // 522 are left, so 21 rows.
    if (lliure < 0) lliure = 0;
    uint32_t files = static_cast<uint32_t>(lliure / kAlcadaFila);
    uint32_t cap = EsWindowsXPOPosterior() ? 90 : 30;
    uint32_t r = n < files ? n : files;
    return r < cap ? r : cap;
}

void ReiniciaEstatGraella()
{
    memset(&ESTAT_GRAELLA, 0, sizeof ESTAT_GRAELLA);
}
