/*
 * Keeps one table of function pointers for the whole program, through which the ".rel" code
 * reaches units it does not include. The table starts as a copy of a constant set of fallbacks,
 * which report an internal error and answer as if nothing had been read or written. Registration
 * then overwrites it entry by entry, so callers may call through an entry without testing it for
 * null. The table has no lock, so registration has to finish before another thread reads it.
 */
#include "rel/layer_kind_operations.h"

#include "general/internal_error.h"

namespace
{
const char MODUL[] = "TipusCapaMD";
// DESA_MD_NO_ESCRIT of the writer, which stands above this unit.
constexpr uint32_t DOC_NO_ESCRITA = 0x004;
// The band writer's ESCRIU_BANDES_ERROR.
constexpr uint32_t BANDES_NO_ESCRITES = 0x100;

// Leaves `resultat` unwritten, so a caller that reads it after a null answer must have set it
// first.
CONJUNT_BANDES *LlegeixConjuntBandesNoRegistrada(const char *, METADADES_CAPA *, uint32_t *, uint32_t)
{
    ErrorIntern(__LINE__, MODUL);
    return nullptr;
}

uint32_t EscriuConjuntBandesNoRegistrada(CONJUNT_BANDES *, const char *, METADADES_CAPA *, uint32_t)
{
    ErrorIntern(__LINE__, MODUL);
    // Not 0, or a band set that was never written would pass for a written one.
    return BANDES_NO_ESCRITES;
}

DOC_RASTER *CreaDocsRasterNoRegistrada(const METADADES_CAPA *, const char *)
{
    ErrorIntern(__LINE__, MODUL);
    return nullptr;
}

DOC_VECTOR *CreaDocVectorNoRegistrada(const METADADES_CAPA *, const char *)
{
    ErrorIntern(__LINE__, MODUL);
    return nullptr;
}

uint32_t NombreDocsNoRegistrada(const METADADES_CAPA *)
{
    ErrorIntern(__LINE__, MODUL);
    // Agrees with the null array of CreaDocsRasterNoRegistrada: a loop over 0 records never
    // touches it.
    return 0;
}

// Releases nothing. No memory is lost while the creator is missing too, since that one gives null;
// register the two together, or the arrays of a real creator stay allocated.
void AlliberaDocsRasterNoRegistrada(DOC_RASTER *, uint32_t)
{
    ErrorIntern(__LINE__, MODUL);
}

uint32_t EscriuDocsRasterNoRegistrada(const METADADES_CAPA *, DOC_RASTER *)
{
    ErrorIntern(__LINE__, MODUL);
    // The bit is repeated in this unit as a number, so it must change together with the writer's
    // DESA_MD_NO_ESCRIT.
    return DOC_NO_ESCRITA;
}

uint32_t EscriuDocVectorNoRegistrada(const char *, DOC_VECTOR *)
{
    ErrorIntern(__LINE__, MODUL);
    return DOC_NO_ESCRITA;
}

METADADES_CAPA *CreaMDRasterDesDeDocNoRegistrada(const DOC_RASTER *, const char (*)[MIDA_CAMI], uint32_t,
                                                 const char *, const char *, uint32_t)
{
    ErrorIntern(__LINE__, MODUL);
    return nullptr;
}

METADADES_CAPA *CreaMDVectorDesDeDocNoRegistrada(const DOC_VECTOR *, char, const char *, const char *,
                                                 const char *, uint32_t)
{
    ErrorIntern(__LINE__, MODUL);
    return nullptr;
}

void LlegeixCamiPareNoRegistrada(METADADES_CAPA *, const char *)
{
    ErrorIntern(__LINE__, MODUL);
}

int LlegeixParesJerarquiaNoRegistrada(METADADES_CAPA **, const char *, uint32_t, uint32_t *)
{
    ErrorIntern(__LINE__, MODUL);
    // *mascara is left alone, which fits this outcome: only the two others end the reading with
    // it.
    return PARES_MD_CONTINUA;
}

void AcabaParesJerarquiaNoRegistrada(METADADES_CAPA *, uint32_t)
{
    ErrorIntern(__LINE__, MODUL);
}

int LlegeixSistRefTopologiaNoRegistrada(METADADES_CAPA *, const char *, uint32_t *)
{
    ErrorIntern(__LINE__, MODUL);
    return 0;
}

// An operation added to the struct needs an entry here: left out, it would be null, and Assigna
// would have only null to fall back on.
const OPERACIONS_TIPUS_CAPA_MD NO_REGISTRADES = {
    .LlegeixConjuntBandes = LlegeixConjuntBandesNoRegistrada,
    .EscriuConjuntBandes = EscriuConjuntBandesNoRegistrada,
    .CreaDocsRaster = CreaDocsRasterNoRegistrada,
    .CreaDocVector = CreaDocVectorNoRegistrada,
    .NombreDocs = NombreDocsNoRegistrada,
    .AlliberaDocsRaster = AlliberaDocsRasterNoRegistrada,
    .EscriuDocsRaster = EscriuDocsRasterNoRegistrada,
    .EscriuDocVector = EscriuDocVectorNoRegistrada,
    .CreaMDRasterDesDeDoc = CreaMDRasterDesDeDocNoRegistrada,
    .CreaMDVectorDesDeDoc = CreaMDVectorDesDeDocNoRegistrada,
    .LlegeixCamiPare = LlegeixCamiPareNoRegistrada,
    .LlegeixParesJerarquia = LlegeixParesJerarquiaNoRegistrada,
    .AcabaParesJerarquia = AcabaParesJerarquiaNoRegistrada,
    .LlegeixSistRefTopologia = LlegeixSistRefTopologiaNoRegistrada,
};
OPERACIONS_TIPUS_CAPA_MD OPERACIONS = NO_REGISTRADES;

template <typename F> void Assigna(F &desti, F font, F defecte)
{
    desti = font ? font : defecte;
}
} // namespace

// Replaces the whole table rather than adding to it: a second call with only NombreDocs set would
// put the other 13 operations back on their fallbacks. A new member needs its own line here, or it
// stays on its fallback whatever is registered.
void RegistraOperacionsTipusCapaMD(const OPERACIONS_TIPUS_CAPA_MD &operacions)
{
    Assigna(OPERACIONS.LlegeixConjuntBandes, operacions.LlegeixConjuntBandes,
            NO_REGISTRADES.LlegeixConjuntBandes);
    Assigna(OPERACIONS.EscriuConjuntBandes, operacions.EscriuConjuntBandes,
            NO_REGISTRADES.EscriuConjuntBandes);
    Assigna(OPERACIONS.CreaDocsRaster, operacions.CreaDocsRaster, NO_REGISTRADES.CreaDocsRaster);
    Assigna(OPERACIONS.CreaDocVector, operacions.CreaDocVector, NO_REGISTRADES.CreaDocVector);
    Assigna(OPERACIONS.NombreDocs, operacions.NombreDocs, NO_REGISTRADES.NombreDocs);
    Assigna(OPERACIONS.AlliberaDocsRaster, operacions.AlliberaDocsRaster, NO_REGISTRADES.AlliberaDocsRaster);
    Assigna(OPERACIONS.EscriuDocsRaster, operacions.EscriuDocsRaster, NO_REGISTRADES.EscriuDocsRaster);
    Assigna(OPERACIONS.EscriuDocVector, operacions.EscriuDocVector, NO_REGISTRADES.EscriuDocVector);
    Assigna(OPERACIONS.CreaMDRasterDesDeDoc, operacions.CreaMDRasterDesDeDoc,
            NO_REGISTRADES.CreaMDRasterDesDeDoc);
    Assigna(OPERACIONS.CreaMDVectorDesDeDoc, operacions.CreaMDVectorDesDeDoc,
            NO_REGISTRADES.CreaMDVectorDesDeDoc);
    Assigna(OPERACIONS.LlegeixCamiPare, operacions.LlegeixCamiPare, NO_REGISTRADES.LlegeixCamiPare);
    Assigna(OPERACIONS.LlegeixParesJerarquia, operacions.LlegeixParesJerarquia,
            NO_REGISTRADES.LlegeixParesJerarquia);
    Assigna(OPERACIONS.AcabaParesJerarquia, operacions.AcabaParesJerarquia,
            NO_REGISTRADES.AcabaParesJerarquia);
    Assigna(OPERACIONS.LlegeixSistRefTopologia, operacions.LlegeixSistRefTopologia,
            NO_REGISTRADES.LlegeixSistRefTopologia);
}

// Gives the live table by reference, so a reference kept from before the registration sees the
// functions registered later.
const OPERACIONS_TIPUS_CAPA_MD &DonaOperacionsTipusCapaMD()
{
    return OPERACIONS;
}
