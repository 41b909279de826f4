#include "rel/layer_kind_operations.h"

#include "general/message_boxes.h"
#include "messages/general.h"

namespace
{
const char MODUL[] = "TipusCapaMD";
// DESA_MD_NO_ESCRIT of the writer, which stands above this unit.
constexpr uint32_t DOC_NO_ESCRITA = 0x004;
// The band writer's ESCRIU_BANDES_ERROR.
constexpr uint32_t BANDES_NO_ESCRITES = 0x100;

void NoRegistrada(long linia)
{
    MostraErrorMissatge(msg_general::Error_incontrolat_linia_ld_modul_s, linia, MODUL);
}

CONJUNT_BANDES *LlegeixConjuntBandesNoRegistrada(const char *, METADADES_CAPA *, uint32_t *, uint32_t)
{
    NoRegistrada(__LINE__);
    return nullptr;
}

uint32_t EscriuConjuntBandesNoRegistrada(CONJUNT_BANDES *, const char *, METADADES_CAPA *, uint32_t)
{
    NoRegistrada(__LINE__);
    return BANDES_NO_ESCRITES;
}

void *ConverteixADocNoRegistrada(const METADADES_CAPA *, const char *)
{
    NoRegistrada(__LINE__);
    return nullptr;
}

uint32_t NombreDocsNoRegistrada(const METADADES_CAPA *)
{
    NoRegistrada(__LINE__);
    return 0;
}

void AlliberaDocsNoRegistrada(void *, uint32_t, char)
{
    NoRegistrada(__LINE__);
}

uint32_t EscriuDocsRasterNoRegistrada(const METADADES_CAPA *, void *)
{
    NoRegistrada(__LINE__);
    return DOC_NO_ESCRITA;
}

uint32_t EscriuDocVectorNoRegistrada(const char *, void *)
{
    NoRegistrada(__LINE__);
    return DOC_NO_ESCRITA;
}

METADADES_CAPA *CreaMDRasterDesDeDocNoRegistrada(const DOC_RASTER *, const char (*)[MIDA_CAMI], uint32_t,
                                                 const char *, const char *, uint32_t)
{
    NoRegistrada(__LINE__);
    return nullptr;
}

METADADES_CAPA *CreaMDVectorDesDeDocNoRegistrada(const DOC_VECTOR *, char, const char *, const char *,
                                                 const char *, uint32_t)
{
    NoRegistrada(__LINE__);
    return nullptr;
}

void LlegeixCamiPareNoRegistrada(METADADES_CAPA *, const char *)
{
    NoRegistrada(__LINE__);
}

int LlegeixParesJerarquiaNoRegistrada(METADADES_CAPA **, const char *, uint32_t, uint32_t *)
{
    NoRegistrada(__LINE__);
    return PARES_MD_CONTINUA;
}

void AcabaParesJerarquiaNoRegistrada(METADADES_CAPA *, uint32_t)
{
    NoRegistrada(__LINE__);
}

int LlegeixSistRefTopologiaNoRegistrada(METADADES_CAPA *, const char *, uint32_t *)
{
    NoRegistrada(__LINE__);
    return 0;
}

const OPERACIONS_TIPUS_CAPA_MD NO_REGISTRADES = {
    LlegeixConjuntBandesNoRegistrada,   EscriuConjuntBandesNoRegistrada,
    ConverteixADocNoRegistrada,         NombreDocsNoRegistrada,
    AlliberaDocsNoRegistrada,           EscriuDocsRasterNoRegistrada,
    EscriuDocVectorNoRegistrada,        CreaMDRasterDesDeDocNoRegistrada,
    CreaMDVectorDesDeDocNoRegistrada,   LlegeixCamiPareNoRegistrada,
    LlegeixParesJerarquiaNoRegistrada,  AcabaParesJerarquiaNoRegistrada,
    LlegeixSistRefTopologiaNoRegistrada};
OPERACIONS_TIPUS_CAPA_MD OPERACIONS = NO_REGISTRADES;

template <typename F> void Assigna(F &desti, F font, F defecte)
{
    desti = font ? font : defecte;
}
} // namespace

void RegistraOperacionsTipusCapaMD(const OPERACIONS_TIPUS_CAPA_MD &operacions)
{
    Assigna(OPERACIONS.LlegeixConjuntBandes, operacions.LlegeixConjuntBandes,
            NO_REGISTRADES.LlegeixConjuntBandes);
    Assigna(OPERACIONS.EscriuConjuntBandes, operacions.EscriuConjuntBandes,
            NO_REGISTRADES.EscriuConjuntBandes);
    Assigna(OPERACIONS.ConverteixADoc, operacions.ConverteixADoc, NO_REGISTRADES.ConverteixADoc);
    Assigna(OPERACIONS.NombreDocs, operacions.NombreDocs, NO_REGISTRADES.NombreDocs);
    Assigna(OPERACIONS.AlliberaDocs, operacions.AlliberaDocs, NO_REGISTRADES.AlliberaDocs);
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

const OPERACIONS_TIPUS_CAPA_MD &DonaOperacionsTipusCapaMD()
{
    return OPERACIONS;
}
