/*
 * Answers questions about an SDE layer through the function table of the client library, and keeps
 * part of what it learns in the CAPA_SDE descriptor for later calls. For a vector layer,
 * AsseguraInfoCapaSDE comes first: the envelope and the reference system are read from the
 * InfoCapa handle it obtains. The raster functions work from InfoColumnaRaster instead, which must
 * already be filled. Both reference-system paths replace the one CoordRef handle of the
 * descriptor, so a copy of the old pointer must not be kept across calls. Success is 1 in
 * AsseguraInfoCapaSDE and EsCapaRasterSDE, but 0 in the other functions that return an int.
 */
#include "sde/sde_layer_info.h"

#include "general/ini.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/number_texts.h"
#include "general/strings.h"
#include "messages/general.h"
#include "refsys/envelope.h"
#include "refsys/refsys_tables.h"
#include "rel/spatial_reference_sections.h"
#include "sde/sde_connection.h"
#include "sde/sde_layer_link.h"
#include "sde/sde_library.h"
#include "sde/sde_raster_records.h"
#include "settings/metric_settings.h"
#include "settings/parameter_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Each use of a coordinate reference makes a new one: the old handle goes first.
void AlliberaCoordRef(CAPA_SDE *capa)
{
    // The function pointer is tested too, because it is null while the library is not loaded. The
    // field is cleared in either case, so a freed handle cannot be freed again.
    if (capa->CoordRef && TaulaFuncionsSDE.pSE_coordref_free)
        TaulaFuncionsSDE.pSE_coordref_free(capa->CoordRef);
    capa->CoordRef = nullptr;
}

// The value goes through text and back to drop the noise of binary arithmetic: 0.30000000000000004
// is written with 15 digits as 0.3 and read back as 0.3.
double XifresSignificatives15(double v)
{
    char text[64];
    FormataDoubleXifresSignificatives(text, 15, v);
    TreuZerosFinalsNombre(text);
    return strtod(text, nullptr);
}

bool DoubleDefinit(double v)
{
    // Both signs are tested because an empty extent holds the positive number in its minima and
    // the negative one in its maxima.
    return std::isfinite(v) && v != VALOR_ENVOLUPANT_BUIT && v != -VALOR_ENVOLUPANT_BUIT;
}
} // namespace

int AsseguraInfoCapaSDE(CAPA_SDE *capa)
{
    if (!capa) return 0;
    // ObreCapaVectorSDE reports success as 0 and this function as 1, hence the inversion.
    if (!capa->Connexio.Connexio) return ObreCapaVectorSDE(capa) == 0 ? 1 : 0;
    if (capa->InfoCapa) return 1;
    if (LlegeixInfoCapaSDE(capa) != 0)
    {
        MostraErrorMissatge(msg_general::Capa_no_es_al_servidor_SDE);
        return 0;
    }
    return 1;
}

// TipusCapa serves as a cache: 0 not yet known, 1 raster column, 2 anything else. The result only
// says that the type is known, so callers must read TipusCapa to learn which it is.
int EsCapaRasterSDE(CAPA_SDE *capa)
{
    if (!capa) return 0;
    if (capa->TipusCapa) return 1;
    if (!capa->Connexio.Connexio && ObreCapaVectorSDE(capa) != 0) return 0;
    if (CarregaDLLSDE() != 0) return 0;
    int16_t n = 0;
    SE_COLUMN_DEF *columnes = nullptr;
    if (int32_t r = TaulaFuncionsSDE.pSE_table_describe(capa->Connexio.Connexio, capa->Taula, &n, &columnes);
        r != SE_SUCCESS)
    {
        // TipusCapa stays 0 on this path, so the next call asks the server again.
        MostraErrorSDE(r);
        if (columnes) TaulaFuncionsSDE.pSE_table_free_descriptions(columnes);
        return 0;
    }
    // The type is 2 unless the loop meets a raster column. Later calls return at the top, which is
    // why the message appears once.
    capa->TipusCapa = 2;
    for (int16_t i = 0; i < n; i++)
        if (columnes[i].sde_type == SE_RASTER_TYPE)
        {
            capa->TipusCapa = 1;
            MostraInformacioFormat("%s.", DonaTextMissatge(msg_general::Taula_es_columna_raster_SDE).c_str());
            break;
        }
    TaulaFuncionsSDE.pSE_table_free_descriptions(columnes);
    return 1;
}

int DonaEnvolupantCapaSDE(CAPA_SDE *capa, SE_ENVELOPE *envolupant)
{
    if (!capa || !envolupant) return 1;
    CursorEsperaSDE espera;
    if (CarregaDLLSDE() != 0 || !AsseguraInfoCapaSDE(capa)) return 1;
    // The server fills a local envelope, so the caller's one is left untouched when the call
    // fails.
    SE_ENVELOPE e{};
    if (int32_t r = TaulaFuncionsSDE.pSE_layerinfo_get_envelope(capa->InfoCapa, &e); r != SE_SUCCESS)
    {
        MostraErrorSDE(r);
        return 1;
    }
    envolupant->minx = XifresSignificatives15(e.minx);
    envolupant->miny = XifresSignificatives15(e.miny);
    envolupant->maxx = XifresSignificatives15(e.maxx);
    envolupant->maxy = XifresSignificatives15(e.maxy);
    return 0;
}

void DonaAmbitCapaSDE(CAPA_SDE *capa, ENVOLUPANT *ambit)
{
    if (!ambit) return;
    SE_ENVELOPE e{};
    // Without the server's envelope the extent stays empty: no stale value reaches the caller.
    InicialitzaEnvolupantBuit(ambit);
    if (DonaEnvolupantCapaSDE(capa, &e) != 0) return;
    // A single undefined value discards all four, so the extent is either complete or empty.
    if (!DoubleDefinit(e.minx) || !DoubleDefinit(e.maxx) || !DoubleDefinit(e.miny) || !DoubleDefinit(e.maxy))
        return;
    ambit->MinX = e.minx;
    ambit->MaxX = e.maxx;
    ambit->MinY = e.miny;
    ambit->MaxY = e.maxy;
}

int DonaSRIDRasterSDE(CAPA_SDE *capa)
{
    if (!capa) return 1;
    // -1 means not asked yet and 0 means asked, with no reference system. A failure leaves -1, so
    // a later call tries again.
    if (capa->SRID != -1) return 0;
    if (!capa->InfoColumnaRaster || CarregaDLLSDE() != 0) return 1;
    const TAULA_FUNCIONS_SDE &f = TaulaFuncionsSDE;
    AlliberaCoordRef(capa);
    int32_t r = f.pSE_coordref_create(&capa->CoordRef);
    if (r == SE_SUCCESS)
        r = f.pSE_rascolinfo_get_coordref(capa->InfoColumnaRaster->InfoColumna, capa->CoordRef);
    // A column without a coordinate reference is a valid answer, not an error: it is stored as 0
    // and nothing is shown.
    if (r == SE_NO_COORDREF)
    {
        capa->SRID = 0;
        return 0;
    }
    int32_t srid = -1;
    if (r == SE_SUCCESS) r = f.pSE_coordref_get_id(capa->CoordRef, &srid);
    if (r != SE_SUCCESS)
    {
        MostraErrorSDE(r);
        return 1;
    }
    capa->SRID = srid;
    return 0;
}

char *DonaSistemaReferenciaRasterSDE(CAPA_SDE *capa, char *sist_ref)
{
    if (!sist_ref) return sist_ref;
    // The plane name is written first, so each early return below leaves a usable name in the
    // buffer.
    CopiaCadenaLimitada(sist_ref, NOM_SIST_REF_PLA, 41);
    if (!capa || !capa->Connexio.Connexio || DonaSRIDRasterSDE(capa) != 0) return sist_ref;
    if (capa->SRID > 0)
    {
        snprintf(sist_ref, 41, "EPSG:%d", capa->SRID);
        // Only an identifier the suite's tables know names the system.
        if (DonaIdGeodesOficial(sist_ref, 41, nullptr, 0) == 0)
            CopiaCadenaLimitada(sist_ref, NOM_SIST_REF_PLA, 41);
    }
    return sist_ref;
}

int DonaAmbitBandaRasterSDE(const CAPA_SDE *capa, int32_t banda, ENVOLUPANT *ambit)
{
    if (!ambit) return 1;
    InicialitzaEnvolupantBuit(ambit);
    if (!capa || !capa->InfoColumnaRaster) return 1;
    const RASTER_SDE &r = capa->InfoColumnaRaster->Raster;
    if (banda < 0 || banda >= r.NBandes || !r.Bandes) return 1;
    const BANDA_RASTER_SDE &b = r.Bandes[banda];
    // A band one cell wide or high has no cell size of its own on that axis: it takes the
    // other axis's, or none (the extent of the centres).
    double x = b.Columnes > 1 ? (b.Ambit.maxx - b.Ambit.minx) / (b.Columnes - 1) : NAN;
    double y = b.Files > 1 ? (b.Ambit.maxy - b.Ambit.miny) / (b.Files - 1) : NAN;
    // The order matters: x is settled first, so when both axes lack a cell size x becomes 0 and y
    // then copies it.
    if (std::isnan(x)) x = std::isnan(y) ? 0 : y;
    if (std::isnan(y)) y = x;
    // Four columns with centres from 10 to 40 give a cell of 30 / 3 = 10, so the extent runs from
    // 5 to 45.
    ambit->MinX = b.Ambit.minx - x / 2;
    ambit->MaxX = b.Ambit.maxx + x / 2;
    ambit->MinY = b.Ambit.miny - y / 2;
    ambit->MaxY = b.Ambit.maxy + y / 2;
    return 0;
}

int DonaSistemaReferenciaCapaSDE(CAPA_SDE *capa, char *sist_ref)
{
    if (!capa || !sist_ref || CarregaDLLSDE() != 0 || !AsseguraInfoCapaSDE(capa)) return 1;
    const TAULA_FUNCIONS_SDE &f = TaulaFuncionsSDE;
    // The coordinate reference is fetched before any identifier is looked for, so the descriptor
    // receives it even when the name comes from the link.
    AlliberaCoordRef(capa);
    if (int32_t r = f.pSE_coordref_create(&capa->CoordRef); r != SE_SUCCESS)
    {
        capa->CoordRef = nullptr;
        MostraErrorSDE(r);
        return 1;
    }
    if (int32_t r = f.pSE_layerinfo_get_coordref(capa->InfoCapa, capa->CoordRef); r != SE_SUCCESS)
    {
        AlliberaCoordRef(capa);
        MostraErrorSDE(r);
        return 1;
    }
    const char *const SECCIO = "SPATIAL_REFERENCE_SYSTEM:HORIZONTAL";
    if (!EsCadenaEnBlanc(capa->NomFitxer) && ExisteixSeccioINI(SECCIO, capa->NomFitxer))
    {
        char id[80];
        LlegeixCadenaINI(SECCIO, "HorizontalSystemIdentifier", "", id, sizeof id, capa->NomFitxer);
        if (!EsCadenaEnBlanc(id))
        {
            // The return value is not consulted: the identifier is used whatever the answer,
            // whereas the raster variant goes back to the plane name.
            DonaIdGeodesOficial(id, 41, nullptr, 1);
            CopiaCadenaLimitada(sist_ref, id, 80);
            return 0;
        }
    }
    int32_t srid = 0;
    if (int32_t r = f.pSE_coordref_get_id(capa->CoordRef, &srid); r != SE_SUCCESS)
    {
        MostraErrorSDE(r);
        return 1;
    }
    if (srid != 0)
    {
        char id[80];
        snprintf(id, sizeof id, "EPSG:%d", srid);
        DonaIdGeodesOficial(id, 41, nullptr, 1);
        CopiaCadenaLimitada(sist_ref, id, 80);
        return 0;
    }
    // Reached when the server gives identifier 0. A blank setting ends as the plane name, so
    // sist_ref is filled.
    PARAMETRES_GENERALS parametres{};
    LlegeixSistRefMetrica(AsseguraFitxerParametresMD(), &parametres);
    const char *defecte = parametres.RefSystem;
    CopiaCadenaLimitada(
        sist_ref,
        EsCadenaEnBlanc(defecte) || strcmp(defecte, NOM_SIST_REF_PLA) == 0 ? NOM_SIST_REF_PLA : defecte, 80);
    return 0;
}
