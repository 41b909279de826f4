/*
 * Builds deep copies of a metadata record and of its parts, and clears the marks that say where
 * its values came from. DuplicaMetaDades drives it: it creates an empty record, has the part
 * copiers fill it in turn and releases the whole copy if a required step fails. A part copier
 * typically assigns the whole struct, blanks the members that own memory and then duplicates those
 * one by one, so that a copy broken off halfway holds no pointer of the source. The int copiers
 * answer 0 for success, while the bool copy helpers answer true. Parent records are copied by
 * calling DuplicaMetaDades again with an option that stops the recursion after one level.
 */
#include "rel/metadata_copy.h"

#include "dbf/dbf_descriptors.h"
#include "general/arrays.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/random.h"
#include "general/strings.h"
#include "img/raster_bands.h"
#include "img/table_walk.h"
#include "odbc/odbc_types.h"
#include "refsys/refsys_object.h"
#include "rel/metadata_reader_support.h"
#include "rel/rel_names.h"
#include "relformat/rel_versions.h"
#include "rel/layer_descriptor_sde.h"
#include "rel/layer_descriptor_sdo.h"
#include "win32/codepages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// A new array holding the same bytes; false (message shown) when memory ran out.
template <typename T> bool CopiaPla(T **desti, uint32_t *n_desti, const T *font, uint32_t n)
{
    *desti = nullptr;
    *n_desti = 0;
    // An empty or null source counts as success and leaves the target null with count 0, so
    // callers need no test of their own.
    if (n == 0 || !font) return true;
    // The count is widened before the product, since 32-bit arithmetic would wrap: 200,000,000
    // elements of 32 bytes need 6,400,000,000 bytes, more than a uint32_t holds.
    T *nou = static_cast<T *>(malloc(static_cast<size_t>(n) * sizeof(T)));
    if (!nou)
    {
        MostraSenseMemoria();
        return false;
    }
    // A byte copy suits only element types that own no memory; an element with a pointer inside
    // would end up shared between source and copy. Such types go through CopiaElements.
    memcpy(nou, font, static_cast<size_t>(n) * sizeof(T));
    *desti = nou;
    *n_desti = n;
    return true;
}

// A new zero-filled array copied element by element; the element that fails is released and the
// count holds the complete copies.
template <typename T, typename COPIA, typename ALLIBERA>
bool CopiaElements(T **desti, uint32_t *n_desti, const T *font, uint32_t n, COPIA copia, ALLIBERA allibera)
{
    *desti = nullptr;
    *n_desti = 0;
    if (n == 0 || !font) return true;
    // Zero filling matters beyond tidiness: when an element's copier fails early, the release
    // function finds null pointers in the members it never reached.
    T *nou = static_cast<T *>(calloc(n, sizeof(T)));
    if (!nou)
    {
        MostraSenseMemoria();
        return false;
    }
    *desti = nou;
    // The array already belongs to the target here, so after a failure the owner releases it
    // together with the elements counted so far. With 5 elements of which the third fails, nou[2]
    // is released on the spot, the count stays at 2 and the answer is false.
    for (uint32_t i = 0; i < n; i++)
    {
        // The copier must answer 0 for success, the opposite sense of this function's own result.
        if (copia(&nou[i], &font[i]) != 0)
        {
            // The failed element lies beyond the count, so a later release that walks the counted
            // elements would not reach what it had already allocated.
            allibera(&nou[i]);
            return false;
        }
        *n_desti = i + 1;
    }
    return true;
}

// Gives DuplicaCadenaMultiidioma the shape CopiaElements expects, blanking the target text before
// it is filled.
int CopiaCadena(CADENA_MULTIIDIOMA *desti, const CADENA_MULTIIDIOMA *font)
{
    *desti = {};
    return DuplicaCadenaMultiidioma(desti, font);
}

void AlliberaRestriccio(RESTRICCIO_MD *r)
{
    AlliberaRestriccioMD(r);
}

// Swaps the arguments: CopiaResponsable takes the source first, whereas the copiers passed to
// CopiaElements take the target first.
int CopiaOrganisme(RESPONSABLE *desti, const RESPONSABLE *font)
{
    return CopiaResponsable(font, desti);
}

// A new layer of the kind in the copy's database slot, set up by `inicialitza`; null after
// message 264.
template <typename CAPA>
CAPA *NovaCapaBD(METADADES_CAPA *copia, decltype(CAPA_BD_MD::tipus) tipus, void (*inicialitza)(CAPA *))
{
    // The caller must already have allocated copia->CapaBD, because the new layer is hung on it
    // below.
    auto *capa = static_cast<CAPA *>(calloc(1, sizeof(CAPA)));
    if (!capa)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    // The layer is initialised before it is attached, and kind and pointer are set together, so
    // the slot never names a kind whose layer is missing. Attaching it before its contents are
    // duplicated leaves a half-filled layer in the hands of the copy.
    inicialitza(capa);
    copia->CapaBD->tipus = tipus;
    copia->CapaBD->capa = capa;
    return capa;
}

// Copies the database layer according to its kind. A record without a layer succeeds and keeps its
// slot as it was; a layer of a kind other than SDE or SDO yields a zero-filled slot with a null
// layer, also as success.
bool CopiaCapaBD(METADADES_CAPA *copia, METADADES_CAPA *md)
{
    if (!md->CapaBD || !md->CapaBD->capa) return true;
    copia->CapaBD = static_cast<CAPA_BD_MD *>(calloc(1, sizeof(CAPA_BD_MD)));
    if (!copia->CapaBD)
    {
        MostraSenseMemoria();
        return false;
    }
    if (md->CapaBD->tipus == CAPA_BD_MD_SDE)
    {
        CAPA_SDE *sde = NovaCapaBD(copia, CAPA_BD_MD_SDE, InicialitzaCapaSDE);
        if (!sde) return false;
        // The copy of an SDE layer is never connected; what it could not copy it reports.
        DuplicaCapaSDE(sde, static_cast<CAPA_SDE *>(md->CapaBD->capa), 0);
        return true;
    }
    if (md->CapaBD->tipus == CAPA_BD_MD_SDO)
    {
        CAPA_SDO *sdo = NovaCapaBD(copia, CAPA_BD_MD_SDO, InicialitzaCapaSDO);
        // Unlike the SDE branch, the result of the duplication counts here: a nonzero answer makes
        // DuplicaMetaDades give up the whole copy.
        return sdo && DuplicaCapaSDO(sdo, static_cast<CAPA_SDO *>(md->CapaBD->capa), 0) == 0;
    }
    return true;
}

// Zeroes the origin levels of an extent, the marks of its content dates and the origins inside its
// temporal quality tree. The values themselves stay. It serves both the record's own extent and
// that of each raster band visited.
void NetejaOrigensAmbit(AMBIT *a)
{
    a->NivellJerarquicEXTENT = a->NivellJerarquicToler = a->NivellJerarquicGeographicIdentifierCode = 0;
    a->NivellJerarquicDescription = a->NivellJerarquicCentreEscena = a->NivellJerarquicPrincipalPoint = 0;
    a->NivellJerarquicAmbitGlobal = a->NivellJerarquicContentDate = a->NivellJerarquicQualitatTemporal = 0;
    for (uint32_t i = 0; a->ContentDate && i < a->nContentDate; i++)
        a->ContentDate[i].marca = 0;
    NetejaOrigensQualitat(&a->QualitatTemporal);
}

// The whole tree of tables below the handle, bands and the tables joined to them included.
void NetejaOrigensTaulaBD(TAULA_BD *taula)
{
    // Starts out empty, so only the four kinds of node given a callback below are treated. The
    // callbacks capture nothing and work on the node they receive.
    VISITA_TAULA_BD visita{};
    visita.taula = [](TAULA_BD *t, void *)
    {
        t->NoEscriureAlREL = 0;
        return 0;
    };
    visita.camp_bdxp = [](CAMP_BD_XP *c, void *)
    {
        c->NivellJerarquic = 0;
        NetejaOrigensQualitat(&c->ParametresQualitat);
        return 0;
    };
    visita.camp_odbc = [](CAMP_ODBC *c, void *)
    {
        c->NivellJerarquic = 0;
        NetejaOrigensQualitat(&c->ParametresQualitat);
        return 0;
    };
    // A band carries its own horizontal quality tree and extent, so it needs the same clearing as
    // the record's own ones.
    visita.banda = [](BANDA_RASTER *b, void *)
    {
        NetejaOrigensQualitat(&b->QualitatHoritzontal);
        NetejaOrigensAmbit(&b->ambit);
        return 0;
    };
    if (taula) RecorreTaulaBD(taula, &visita);
}

// Clears one lineage level: its processes, the organisations of each process and its sources. Each
// array is tested for null before its count is trusted.
void NetejaOrigensNivell(NIVELL_LLINATGE *nivell)
{
    for (uint32_t i = 0; nivell->proces && i < nivell->nProcessos; i++)
    {
        PROCES_LLINATGE &p = nivell->proces[i];
        p.marca = 0;
        for (uint32_t j = 0; p.organisme && j < p.nOrganismes; j++)
            p.organisme[j].heretat = 0;
    }
    for (uint32_t i = 0; nivell->font && i < nivell->nFonts; i++)
        nivell->font[i].marca = 0;
}

void NetejaOrigensResponsables(RESPONSABLE *organismes, uint32_t n)
{
    for (uint32_t i = 0; organismes && i < n; i++)
        organismes[i].heretat = 0;
}

// HTML and XML exports hold the same two members under their own names.
template <typename E>
int CopiaExportacio(E *desti, const E *font, char *E::*plantilla, CADENA_MULTIIDIOMA E::*fitxer)
{
    // The two member pointers tell the template which members own memory. Both are blanked after
    // the struct assignment and before the first duplication, so a failure leaves either a new
    // copy or nothing in them, not the source's pointer.
    if (!desti || !font) return 1;
    *desti = *font;
    desti->*fitxer = {};
    desti->*plantilla = nullptr;
    return DuplicaCadenaMultiidioma(&(desti->*fitxer), &(font->*fitxer)) != 0 ||
                   !DuplicaText(&(desti->*plantilla), font->*plantilla)
               ? 1
               : 0;
}
} // namespace

// With nothing to copy it succeeds without touching the target, unlike CopiaPla, which blanks it.
// The caller must therefore have set pointer and count to empty beforehand, as
// CopiaIdentificacioMD does.
int CopiaAgregacionsMD(AGREGACIO_MD **desti, uint32_t *n_desti, const AGREGACIO_MD *font, uint32_t n)
{
    if (!desti || !n_desti) return 1;
    if (n == 0 || !font) return 0;
    return CopiaPla(desti, n_desti, font, n) ? 0 : 1;
}

// Copies the keyword list together with its spare room, so the copy can grow as the source could.
// Null means either an empty source or lack of memory; the caller has to tell the two apart from
// the source's count and pointer.
PARAULA_CLAU *CopiaLlistaIdentifGeografics(uint32_t *n_desti, uint32_t *capacitat_desti, uint32_t n,
                                           uint32_t capacitat, const PARAULA_CLAU *entrades)
{
    *n_desti = *capacitat_desti = 0;
    if (n == 0 || !entrades) return nullptr;
    // The larger of the two figures is reserved: 3 entries with a capacity of 10 give 10 places, 7
    // of them zero, while 3 entries with a capacity of 0 give 3. The reserve is thus never smaller
    // than the count.
    const uint32_t reserva = capacitat > n ? capacitat : n;
    auto *nou = static_cast<PARAULA_CLAU *>(calloc(reserva, sizeof(PARAULA_CLAU)));
    if (!nou)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    for (uint32_t i = 0; i < n; i++)
        nou[i] = entrades[i];
    *n_desti = n;
    *capacitat_desti = reserva;
    return nou;
}

// Copies the keywords and the loaded table of their types. The target's pointers are overwritten
// without being released, so it must own nothing in these members on entry.
int CopiaIdentifGeograficsMD(IDENTIFICACIO_MD *desti, const IDENTIFICACIO_MD *font)
{
    if (!desti || !font) return 1;
    desti->LongitudFilaTipusCarregada = font->LongitudFilaTipusCarregada;
    desti->IndexCampsTipus[0] = font->IndexCampsTipus[0];
    desti->IndexCampsTipus[1] = font->IndexCampsTipus[1];
    desti->TaulaTipusParaulesClau = nullptr;
    desti->ColumnesTipusCarregades = nullptr;
    desti->ParaulesClau =
        CopiaLlistaIdentifGeografics(&desti->n_keywords, &desti->nParaulesClauReservades, font->n_keywords,
                                     font->nParaulesClauReservades, font->ParaulesClau);
    // A null list is an error only when the source really had entries; otherwise it is the normal
    // result for an empty list.
    if (!desti->ParaulesClau && font->n_keywords > 0 && font->ParaulesClau) return 1;
    if (font->TaulaTipusParaulesClau)
    {
        auto *taula = static_cast<BASE_DADES_XP *>(calloc(1, sizeof(BASE_DADES_XP)));
        if (!taula)
        {
            MostraSenseMemoria();
            return 1;
        }
        // The table is attached before it is filled, so that a failure in CopiaBDXP leaves the
        // partial table with the target instead of losing it.
        desti->TaulaTipusParaulesClau = taula;
        if (CopiaBDXP(taula, font->TaulaTipusParaulesClau) != 0) return 1;
        // The loaded rows are rebuilt only when the copied table has records, whose number gives
        // the rows of the matrix. Otherwise ColumnesTipusCarregades stays null, although the row
        // length was copied above.
        if (font->ColumnesTipusCarregades && taula->nregistres > 0)
        {
            size_t files = taula->nregistres, mida = font->LongitudFilaTipusCarregada;
            auto **columnes = reinterpret_cast<char **>(AssignaMatriu2D(files, mida));
            if (!columnes) return 1;
            // A single copy from the first row moves the whole matrix, which relies on the rows
            // lying one after another in one block in both source and copy. With 4 rows of 50
            // bytes it moves 200 bytes; rows allocated separately would break it.
            memcpy(columnes[0], font->ColumnesTipusCarregades[0], files * mida);
            desti->ColumnesTipusCarregades = columnes;
        }
    }
    return 0;
}

int CopiaIdentificacioMD(IDENTIFICACIO_MD *desti, const IDENTIFICACIO_MD *font)
{
    if (!desti || !font) return 1;
    *desti = *font;
    // The assignment above also brought over the source's pointers. They are all blanked before
    // the first step that can fail, since releasing a half-made copy would otherwise free memory
    // that the source still uses.
    desti->AlternateTitle = nullptr;
    desti->nAlternateTitle = 0;
    desti->language = nullptr;
    desti->nLanguage = 0;
    desti->ParaulesClau = nullptr;
    desti->n_keywords = desti->nParaulesClauReservades = 0;
    desti->TaulaTipusParaulesClau = nullptr;
    desti->ColumnesTipusCarregades = nullptr;
    desti->Agregacions = nullptr;
    desti->nAgregacions = 0;
    if (CopiaTitolsAlternatiusMD(&desti->AlternateTitle, &desti->nAlternateTitle, font->AlternateTitle,
                                 font->nAlternateTitle) != 0 ||
        !CopiaPla(&desti->language, &desti->nLanguage, font->language, font->nLanguage))
        return 1;
    // This call resets the keyword members once more, because it also has to work when called
    // directly.
    if (CopiaIdentifGeograficsMD(desti, font) != 0) return 1;
    return CopiaAgregacionsMD(&desti->Agregacions, &desti->nAgregacions, font->Agregacions,
                              font->nAgregacions);
}

// Copies the code, the optional period and the text. A source without a period gives a null
// period, and the target's earlier period and text are overwritten without being released.
int CopiaMantenimentContingut(MANTENIMENT_CONTINGUT *desti, const MANTENIMENT_CONTINGUT *font)
{
    if (!desti || !font) return 1;
    desti->ContentMaintenanceCode = font->ContentMaintenanceCode;
    desti->ContentMaintenancePeriode = nullptr;
    desti->ContentMaintenance = {};
    if (font->ContentMaintenancePeriode)
    {
        desti->ContentMaintenancePeriode = static_cast<PERIODE_ISO8601 *>(malloc(sizeof(PERIODE_ISO8601)));
        if (!desti->ContentMaintenancePeriode)
        {
            MostraSenseMemoria();
            return 1;
        }
        *desti->ContentMaintenancePeriode = *font->ContentMaintenancePeriode;
    }
    return DuplicaCadenaMultiidioma(&desti->ContentMaintenance, &font->ContentMaintenance);
}

int CopiaRestriccioMD(RESTRICCIO_MD *desti, const RESTRICCIO_MD *font)
{
    if (!desti || !font) return 1;
    *desti = *font;
    desti->useLimitation = nullptr;
    desti->nUseLimitation = 0;
    desti->RestriccioLegal = nullptr;
    if (!CopiaElements(&desti->useLimitation, &desti->nUseLimitation, font->useLimitation,
                       font->nUseLimitation, CopiaCadena, AlliberaCadenaMultiidioma))
        return 1;
    // Only kind 1 carries the legal part. For another kind the copy keeps a null pointer there
    // even if the source has one, and the result is still success.
    if (font->tipus != 1 || !font->RestriccioLegal) return 0;
    auto *legal = static_cast<RESTRICCIO_LEGAL_MD *>(calloc(1, sizeof(RESTRICCIO_LEGAL_MD)));
    if (!legal)
    {
        MostraSenseMemoria();
        return 1;
    }
    // Attached before its list is copied, so that if a text fails the legal part and the texts
    // already finished remain reachable from the target.
    desti->RestriccioLegal = legal;
    legal->accessConstraints = font->RestriccioLegal->accessConstraints;
    legal->useConstraints = font->RestriccioLegal->useConstraints;
    return CopiaElements(&legal->otherConstraints, &legal->nOtherConstraints,
                         font->RestriccioLegal->otherConstraints, font->RestriccioLegal->nOtherConstraints,
                         CopiaCadena, AlliberaCadenaMultiidioma)
               ? 0
               : 1;
}

int CopiaAspectesTecnicsMD(ASPECTES_TECNICS_MD *desti, const ASPECTES_TECNICS_MD *font)
{
    if (!desti || !font) return 1;
    *desti = *font;
    desti->DescMidaUsuari = {};
    desti->UbicacioAlternativa = desti->BaseAlternativa = nullptr;
    desti->Ciclat = nullptr;
    desti->nCiclat = 0;
    desti->comment = {};
    desti->PlataformaInstrument = nullptr;
    // The chain stops at the first failure; the members after it keep the blank values set above.
    // Note that DuplicaText answers true for success and DuplicaCadenaMultiidioma 0, hence the
    // mixed tests.
    if (DuplicaCadenaMultiidioma(&desti->DescMidaUsuari, &font->DescMidaUsuari) != 0 ||
        !DuplicaText(&desti->UbicacioAlternativa, font->UbicacioAlternativa) ||
        !DuplicaText(&desti->BaseAlternativa, font->BaseAlternativa) ||
        !CopiaPla(&desti->Ciclat, &desti->nCiclat, font->Ciclat, font->nCiclat) ||
        DuplicaCadenaMultiidioma(&desti->comment, &font->comment) != 0)
        return 1;
    return CopiaPlataformaInstrumentMD(&desti->PlataformaInstrument, &font->PlataformaInstrument);
}

// The target must be initialised, not raw memory: its old dates and constraints are released
// before being replaced. Source and target must be different objects, or the source's lists would
// be freed before they are read.
int CopiaDescripcioGeneralMD(DESCRIPCIO_GENERAL_MD *desti, const DESCRIPCIO_GENERAL_MD *font)
{
    if (!desti || !font) return 1;
    // The struct assignment below overwrites these pointers, so what the target held is freed
    // first.
    free(desti->ActualizationDate);
    for (uint32_t i = 0; desti->Constraints && i < desti->nConstraints; i++)
        AlliberaRestriccioMD(&desti->Constraints[i]);
    free(desti->Constraints);
    *desti = *font;
    desti->summary = desti->purpose = {};
    desti->ActualizationDate = nullptr;
    desti->nActualizationDate = 0;
    desti->DatesReservades = nullptr;
    desti->nDatesReservades = 0;
    desti->ContentMaintenance = nullptr;
    desti->Organismes = nullptr;
    desti->nOrganismes = 0;
    desti->Constraints = nullptr;
    desti->nConstraints = 0;
    // CopiaAspectesTecnicsMD blanks its own pointers, but it runs last. If an earlier step fails
    // it is never reached, and without this line the copy would keep the source's pointers inside
    // this nested struct.
    desti->AspectesTecnics = {};
    if (DuplicaCadenaMultiidioma(&desti->summary, &font->summary) != 0 ||
        DuplicaCadenaMultiidioma(&desti->purpose, &font->purpose) != 0 ||
        CopiaLlistaIntervalsMD(&desti->ActualizationDate, &desti->nActualizationDate, font->ActualizationDate,
                               font->nActualizationDate) != 0)
        return 1;
    if (font->ContentMaintenance)
    {
        desti->ContentMaintenance =
            static_cast<MANTENIMENT_CONTINGUT *>(calloc(1, sizeof(MANTENIMENT_CONTINGUT)));
        if (!desti->ContentMaintenance)
        {
            MostraSenseMemoria();
            return 1;
        }
        // The struct was attached zero-filled just above, so a failure here leaves the partly
        // copied maintenance with the target.
        if (CopiaMantenimentContingut(desti->ContentMaintenance, font->ContentMaintenance) != 0) return 1;
    }
    if (!CopiaElements(&desti->Organismes, &desti->nOrganismes, font->Organismes, font->nOrganismes,
                       CopiaOrganisme, AlliberaResponsable) ||
        !CopiaElements(&desti->Constraints, &desti->nConstraints, font->Constraints, font->nConstraints,
                       CopiaRestriccioMD, AlliberaRestriccio))
        return 1;
    return CopiaAspectesTecnicsMD(&desti->AspectesTecnics, &font->AspectesTecnics);
}

// Option 0x1 copies only the definition, identifier, units and distortion factor and leaves the
// target's other members as they are. Without it the whole struct is copied, and 0x2 then leaves
// the reference-system object null. When both are given, 0x1 decides.
int CopiaSistRefHoritzontalMD(SIST_REF_HORITZONTAL *desti, const SIST_REF_HORITZONTAL *font, uint32_t opcions)
{
    if (!desti || !font) return 1;
    if (opcions & 0x1)
    {
        desti->HorizontalSystemDefinition = font->HorizontalSystemDefinition;
        memcpy(desti->HorizontalSystemIdentifier, font->HorizontalSystemIdentifier,
               sizeof desti->HorizontalSystemIdentifier);
        memcpy(desti->unitats, font->unitats, sizeof desti->unitats);
        memcpy(desti->unitatsY, font->unitatsY, sizeof desti->unitatsY);
        desti->FactorDistorsio = font->FactorDistorsio;
        return 0;
    }
    *desti = *font;
    // Blanked whether or not the object is to be copied: with 0x2 the target would otherwise share
    // the source's object.
    desti->SistemaReferencia = nullptr;
    desti->qualitat = {};
    if (font->SistemaReferencia && !(opcions & 0x2))
    {
        desti->SistemaReferencia = static_cast<SISTEMA_REFERENCIA *>(calloc(1, sizeof(SISTEMA_REFERENCIA)));
        if (!desti->SistemaReferencia)
        {
            MostraSenseMemoria();
            return 1;
        }
        if (CopiaSistemaReferencia(desti->SistemaReferencia, font->SistemaReferencia) != 0)
        {
            // What was copied before memory ran out goes with it.
            AlliberaSistemaReferencia(desti->SistemaReferencia);
            desti->SistemaReferencia = nullptr;
            return 1;
        }
    }
    return AfegeixArbreQualitat(&desti->qualitat, &font->qualitat, nullptr);
}

// Works member by member, and the quality tree is blanked before it is filled, so a tree already
// in the target must have been released by the caller.
int CopiaSistRefVerticalMD(SIST_REF_VERTICAL *desti, const SIST_REF_VERTICAL *font)
{
    if (!desti || !font) return 1;
    memcpy(desti->unitats, font->unitats, sizeof desti->unitats);
    desti->origen = font->origen;
    desti->OrigenQualitat = font->OrigenQualitat;
    desti->qualitat = {};
    return AfegeixArbreQualitat(&desti->qualitat, &font->qualitat, nullptr);
}

int CopiaSuportMD(SUPORT_MD *desti, const SUPORT_MD *font)
{
    if (!desti || !font) return 1;
    *desti = *font;
    desti->mediumNote = {};
    return DuplicaCadenaMultiidioma(&desti->mediumNote, &font->mediumNote);
}

int CopiaDistribuidorMD(DISTRIBUIDOR_MD *desti, const DISTRIBUIDOR_MD *font)
{
    if (!desti || !font) return 1;
    // Empties the target without releasing anything, so it must be new or already released. The
    // zeros let AlliberaDistribuidorMD, which CopiaDistribuidorsMD names as the release for a
    // failed element, meet null pointers in the parts not reached.
    memset(desti, 0, sizeof *desti);
    desti->origen = font->origen;
    if (CopiaResponsable(&font->distribuidor, &desti->distribuidor) != 0) return 1;
    // The three lists below each get a copier and a matching release. The release has to cope with
    // an element copied only in part, because CopiaElements calls it exactly then.
    auto copia_proces = [](PROCES_COMANDA_MD *d, const PROCES_COMANDA_MD *f)
    {
        *d = *f;
        d->fees = d->orderingInstructions = d->turnaround = {};
        return DuplicaCadenaMultiidioma(&d->fees, &f->fees) ||
                       DuplicaCadenaMultiidioma(&d->orderingInstructions, &f->orderingInstructions) ||
                       DuplicaCadenaMultiidioma(&d->turnaround, &f->turnaround)
                   ? 1
                   : 0;
    };
    auto allibera_proces = [](PROCES_COMANDA_MD *p)
    {
        AlliberaCadenaMultiidioma(&p->fees);
        AlliberaCadenaMultiidioma(&p->orderingInstructions);
        AlliberaCadenaMultiidioma(&p->turnaround);
    };
    auto copia_opcio = [](OPCIO_TRANSFERENCIA_MD *d, const OPCIO_TRANSFERENCIA_MD *f)
    {
        *d = *f;
        // Every member that owns memory is blanked before the first duplication, since
        // allibera_opcio frees them all, whatever step failed.
        d->unitsOfDistribution = {};
        d->onlineResource = nullptr;
        d->nOnlineResource = 0;
        d->medium = nullptr;
        if (DuplicaCadenaMultiidioma(&d->unitsOfDistribution, &f->unitsOfDistribution) != 0) return 1;
        auto copia_recurs = [](RECURS_EN_LINIA *rd, const RECURS_EN_LINIA *rf)
        { return CopiaRecursEnLinia(rf, rd); };
        auto allibera_recurs = [](RECURS_EN_LINIA *r)
        {
            free(r->description);
            r->description = nullptr;
        };
        // Two levels of cleaning meet here. If the third of 4 resources fails, allibera_recurs
        // clears that one and the count stays at 2; the 1 returned then makes the outer
        // CopiaElements call allibera_opcio, which frees the two finished descriptions and the
        // array.
        if (!CopiaElements(&d->onlineResource, &d->nOnlineResource, f->onlineResource, f->nOnlineResource,
                           copia_recurs, allibera_recurs))
            return 1;
        if (!f->medium) return 0;
        d->medium = static_cast<SUPORT_MD *>(calloc(1, sizeof(SUPORT_MD)));
        if (!d->medium)
        {
            MostraSenseMemoria();
            return 1;
        }
        return CopiaSuportMD(d->medium, f->medium);
    };
    auto allibera_opcio = [](OPCIO_TRANSFERENCIA_MD *o)
    {
        AlliberaCadenaMultiidioma(&o->unitsOfDistribution);
        for (uint32_t j = 0; o->onlineResource && j < o->nOnlineResource; j++)
            free(o->onlineResource[j].description);
        free(o->onlineResource);
        o->onlineResource = nullptr;
        o->nOnlineResource = 0;
        // The medium may be missing, either in the source or because copying stopped before it, so
        // its note is released only when it exists.
        if (o->medium) AlliberaCadenaMultiidioma(&o->medium->mediumNote);
        free(o->medium);
        o->medium = nullptr;
    };
    auto copia_format = [](FORMAT_DISTRIBUCIO_MD *d, const FORMAT_DISTRIBUCIO_MD *f)
    {
        *d = *f;
        d->name = d->normaFormat = {};
        // These three texts are plain owned strings; allibera_format frees them, so they must not
        // still point to the source's texts when a duplication fails.
        d->version = d->amendmentNumber = d->fileDecompressionTechnique = nullptr;
        return DuplicaCadenaMultiidioma(&d->name, &f->name) ||
                       DuplicaCadenaMultiidioma(&d->normaFormat, &f->normaFormat) ||
                       !DuplicaText(&d->version, f->version) ||
                       !DuplicaText(&d->amendmentNumber, f->amendmentNumber) ||
                       !DuplicaText(&d->fileDecompressionTechnique, f->fileDecompressionTechnique)
                   ? 1
                   : 0;
    };
    auto allibera_format = [](FORMAT_DISTRIBUCIO_MD *f)
    {
        AlliberaCadenaMultiidioma(&f->name);
        AlliberaCadenaMultiidioma(&f->normaFormat);
        free(f->version);
        free(f->amendmentNumber);
        free(f->fileDecompressionTechnique);
        f->version = f->amendmentNumber = f->fileDecompressionTechnique = nullptr;
    };
    // The lists are copied in this order and the first failure skips the rest, which stay null
    // with count 0 from the memset above.
    return CopiaElements(&desti->OrderProcess, &desti->nOrderProcess, font->OrderProcess, font->nOrderProcess,
                         copia_proces, allibera_proces) &&
                   CopiaElements(&desti->TransferOptions, &desti->nTransferOptions, font->TransferOptions,
                                 font->nTransferOptions, copia_opcio, allibera_opcio) &&
                   CopiaElements(&desti->Formats, &desti->nFormats, font->Formats, font->nFormats,
                                 copia_format, allibera_format)
               ? 0
               : 1;
}

int CopiaDistribuidorsMD(DISTRIBUIDOR_MD **desti, uint32_t *n_desti, const DISTRIBUIDOR_MD *font, uint32_t n)
{
    if (!desti || !n_desti) return 1;
    return CopiaElements(desti, n_desti, font, n, CopiaDistribuidorMD, AlliberaDistribuidorMD) ? 0 : 1;
}

int CopiaExportacioHTMMD(EXPORTACIO_HTM_MD *desti, const EXPORTACIO_HTM_MD *font)
{
    return CopiaExportacio(desti, font, &EXPORTACIO_HTM_MD::PlantillaHTM, &EXPORTACIO_HTM_MD::FitxerHTM);
}

int CopiaExportacioXMLMD(EXPORTACIO_XML_MD *desti, const EXPORTACIO_XML_MD *font)
{
    return CopiaExportacio(desti, font, &EXPORTACIO_XML_MD::PlantillaXML, &EXPORTACIO_XML_MD::FitxerXML);
}

// The target must be initialised, because its language list is freed before the assignment
// replaces the pointer. The export settings are carried over only with
// DUPLICA_MD_MANTE_IDENTIFICADOR; otherwise the copy has them blank.
int CopiaMetaMetaDadesMD(METAMETADADES_MD *desti, const METAMETADADES_MD *font, uint32_t opcions)
{
    if (!desti || !font) return 1;
    free(desti->language);
    *desti = *font;
    // Both export arrays came over with the source's pointers, so they are blanked even when they
    // are about to be copied: a failure at the second entry must not leave the later ones shared.
    for (EXPORTACIO_HTM_MD &e : desti->ExportacioHTM)
        e = {};
    for (EXPORTACIO_XML_MD &e : desti->ExportacioXML)
        e = {};
    desti->language = nullptr;
    desti->nLanguage = 0;
    desti->Organismes = nullptr;
    desti->nOrganismes = 0;
    if (opcions & DUPLICA_MD_MANTE_IDENTIFICADOR)
    {
        for (int i = 0; i < N_EXPORTACIONS_MD; i++)
            if (CopiaExportacioHTMMD(&desti->ExportacioHTM[i], &font->ExportacioHTM[i]) != 0 ||
                CopiaExportacioXMLMD(&desti->ExportacioXML[i], &font->ExportacioXML[i]) != 0)
                return 1;
    }
    if (!CopiaPla(&desti->language, &desti->nLanguage, font->language, font->nLanguage)) return 1;
    return CopiaElements(&desti->Organismes, &desti->nOrganismes, font->Organismes, font->nOrganismes,
                         CopiaOrganisme, AlliberaResponsable)
               ? 0
               : 1;
}

// A null source is a success that leaves *desti untouched, so the caller must have it null
// already. The struct is copied flat, with no duplication of members.
int CopiaDonantMD(DONANT_MD **desti, const DONANT_MD *font)
{
    if (!desti) return 1;
    if (!font) return 0;
    *desti = static_cast<DONANT_MD *>(malloc(sizeof(DONANT_MD)));
    if (!*desti)
    {
        MostraSenseMemoria();
        return 1;
    }
    **desti = *font;
    return 0;
}

// Copies the parent records into the same slots they have in the source. A source without parents
// is a success and reserves nothing; failing to reserve the slots is an error, but failing to copy
// one parent is not.
int CopiaMetaDadesPares(METADADES_CAPA *desti, METADADES_CAPA *font)
{
    if (!desti || !font || !font->MetaDadesPares || !font->NomsRelPares) return 0;
    if (ReservaMetaDadesPares(desti) != 0) return 1;
    for (int i = 0; i < N_PARES_MD; i++)
    {
        if (!font->NomsRelPares[i][0]) continue;
        // DUPLICA_MD_SENSE_PARES keeps the parent from copying its own parents in turn, which ends
        // the recursion between this function and DuplicaMetaDades after one level.
        METADADES_CAPA *copia = DuplicaMetaDades(&font->MetaDadesPares[i], DUPLICA_MD_SENSE_PARES);
        if (!copia) continue; // the slot stays empty
        memcpy(desti->NomsRelPares[i], font->NomsRelPares[i], MIDA_CAMI);
        // The record is moved by plain assignment, so the slot now owns everything the copy
        // pointed to. Only the outer block is freed; releasing it with AlliberaMetaDades would
        // destroy the contents just moved.
        desti->MetaDadesPares[i] = *copia;
        free(copia);
    }
    return 0;
}

// Walks parameters, their indicators and the measures of each, and zeroes both origin marks of
// every measure. A null tree or a null array at any level is simply passed over.
void NetejaOrigensQualitat(ARBRE_QUALITAT *arbre)
{
    for (uint32_t i = 0; arbre && arbre->parametre && i < arbre->nParametres; i++)
    {
        PARAMETRE_QUALITAT &p = arbre->parametre[i];
        for (uint32_t j = 0; p.indicador && j < p.nIndicadors; j++)
            for (uint32_t k = 0; p.indicador[j].mesura && k < p.indicador[j].nMesures; k++)
                p.indicador[j].mesura[k].origen = p.indicador[j].mesura[k].OrigenValor = 0;
    }
}

// Makes the record stand on its own: it blanks the references to the parent and zeroes the origin
// marks, leaving the values in place. It works on the record given, so DuplicaMetaDades calls it
// on the copy and not on the source. The records in MetaDadesPares are not visited.
void NetejaOrigensMetaDades(METADADES_CAPA *md)
{
    if (!md) return;
    md->parentIdentifierFile[0] = md->parentFileIdentifier[0] = md->parentCode[0] = md->parentCodeSpace[0] =
        '\0';
    md->ReservatPares = 0;

    IDENTIFICACIO_MD &id = md->Identificacio;
    id.codi.origen = 0;
    for (uint32_t i = 0; id.AlternateTitle && i < id.nAlternateTitle; i++)
        id.AlternateTitle[i].origen = 0;
    for (uint32_t i = 0; id.language && i < id.nLanguage; i++)
        id.language[i].origen = 0;
    memset(id.topicCategory.origen, 0, sizeof id.topicCategory.origen);
    for (uint32_t i = 0; id.ParaulesClau && i < id.n_keywords; i++)
        id.ParaulesClau[i].origen = 0;
    // The mark that ties an aggregation to a series is cleared along with its origin.
    for (uint32_t i = 0; id.Agregacions && i < id.nAgregacions; i++)
        id.Agregacions[i].origen = id.Agregacions[i].EsRelDeSerie = 0;

    DESCRIPCIO_GENERAL_MD &dg = md->DescripcioGeneral;
    dg.OrigenObjects = dg.OrigenSummary = dg.OrigenPurpose = 0;
    dg.CreationDate.marca = 0;
    for (uint32_t i = 0; dg.ActualizationDate && i < dg.nActualizationDate; i++)
        dg.ActualizationDate[i].marca = 0;
    for (uint32_t i = 0; dg.DatesReservades && i < dg.nDatesReservades; i++)
        dg.DatesReservades[i].marca = 0;
    dg.OrigenContentMaintenance = 0;
    NetejaOrigensResponsables(dg.Organismes, dg.nOrganismes);
    for (uint32_t i = 0; dg.Constraints && i < dg.nConstraints; i++)
        dg.Constraints[i].origen = 0;
    ASPECTES_TECNICS_MD &at = dg.AspectesTecnics;
    at.OrigenTipusEstructura = at.OrigenUbicacioAlternativa = at.OrigenBaseAlternativa = 0;
    at.OrigenCiclat = at.OrigenArcSource = 0;

    SIST_REF_HORITZONTAL &srh = md->SistRefHoritzontal;
    srh.OrigenUnitats = srh.OrigenResolution = srh.OrigenEscala = srh.OrigenQualitat = 0;
    NetejaOrigensQualitat(&srh.qualitat);
    md->SistRefVertical.origen = md->SistRefVertical.OrigenQualitat = 0;
    NetejaOrigensQualitat(&md->SistRefVertical.qualitat);

    NetejaOrigensAmbit(&md->Ambit);

    NetejaOrigensTaulaBD(&md->TaulaBD);

    LLINATGE &ll = md->Qualitat.llinatge;
    ll.OrigenLineageStatement = ll.OrigenDescripcioFonts = 0;
    NetejaOrigensNivell(&ll.nivell);

    METAMETADADES_MD &mm = md->MetaMetaDades;
    for (uint32_t i = 0; mm.language && i < mm.nLanguage; i++)
        mm.language[i].origen = 0;
    mm.MDIdiom.origen = 0;
    mm.dateStamp.marca = 0;
    NetejaOrigensResponsables(mm.Organismes, mm.nOrganismes);

    for (uint32_t i = 0; md->Distribuidors && i < md->nDistribuidors; i++)
        md->Distribuidors[i].origen = 0;
}

namespace
{
// True when the text ends in "_" and five digits, as CreaIdentificadorMD makes it.
bool TeSufixIdentificador(const char *id)
{
    // For "roads_01234" n is 11, the "_" is at index 5 and the digits run from 6 to 10, so the
    // answer is true. "roads_123" has 9 characters and a "o" at index 3...
    size_t n = strlen(id);
    // The length is tested first because n - 6 is unsigned and would wrap to a huge index for a
    // shorter text.
    if (n < 6 || id[n - 6] != '_') return false;
    for (size_t i = n - 5; i < n; i++)
        if (id[i] < '0' || id[i] > '9') return false;
    return true;
}
} // namespace

// Returns a new record that the caller releases with AlliberaMetaDades, or null for a null source
// or a failure. DUPLICA_MD_INDEPENDENT drops the parents and the origin marks,
// DUPLICA_MD_SENSE_PARES only the parent records, DUPLICA_MD_SENSE_TAULA the table, and
// DUPLICA_MD_MANTE_IDENTIFICADOR keeps the identifier and the export settings.
METADADES_CAPA *DuplicaMetaDades(METADADES_CAPA *md, uint32_t opcions)
{
    if (!md) return nullptr;
    METADADES_CAPA *copia = CreaMetaDades();
    if (!copia) return nullptr;
    // The single way out after a failure. It depends on the part copiers leaving no pointer of the
    // source in the copy, since everything reachable from it is released.
    auto falla = [&]() -> METADADES_CAPA *
    {
        AlliberaMetaDades(copia);
        return nullptr;
    };
    memcpy(copia->FileIdentifier, md->FileIdentifier, sizeof copia->FileIdentifier);
    if (!DuplicaText(&copia->BD_Documental, md->BD_Documental)) return falla();
    memcpy(copia->Id_BD_Documental, md->Id_BD_Documental, sizeof copia->Id_BD_Documental);
    if (!CopiaCapaBD(copia, md)) return falla();
    copia->hierarchyLevel = md->hierarchyLevel;
    copia->hierarchyLevelName = md->hierarchyLevelName;
    if (!(opcions & DUPLICA_MD_INDEPENDENT))
    {
        memcpy(copia->parentIdentifierFile, md->parentIdentifierFile, sizeof copia->parentIdentifierFile);
        memcpy(copia->parentFileIdentifier, md->parentFileIdentifier, sizeof copia->parentFileIdentifier);
        memcpy(copia->parentCode, md->parentCode, sizeof copia->parentCode);
        memcpy(copia->parentCodeSpace, md->parentCodeSpace, sizeof copia->parentCodeSpace);
        copia->ReservatPares = md->ReservatPares;
        if (CopiaDonantMD(&copia->DonaMetaDades, md->DonaMetaDades) != 0) return falla();
    }
    if (CopiaIdentificacioMD(&copia->Identificacio, &md->Identificacio) != 0 ||
        CopiaDescripcioGeneralMD(&copia->DescripcioGeneral, &md->DescripcioGeneral) != 0 ||
        CopiaSistRefHoritzontalMD(&copia->SistRefHoritzontal, &md->SistRefHoritzontal, 0) != 0 ||
        CopiaSistRefVerticalMD(&copia->SistRefVertical, &md->SistRefVertical) != 0 ||
        CopiaAmbit(&copia->Ambit, &md->Ambit) != 0)
        return falla();
    if (!(opcions & DUPLICA_MD_SENSE_TAULA) && CopiaTaulaBD(&copia->TaulaBD, &md->TaulaBD) != 0)
        return falla();
    if (CopiaQualitatMD(&copia->Qualitat, &md->Qualitat, opcions) != 0 ||
        CopiaDistribuidorsMD(&copia->Distribuidors, &copia->nDistribuidors, md->Distribuidors,
                             md->nDistribuidors) != 0 ||
        CopiaMetaMetaDadesMD(&copia->MetaMetaDades, &md->MetaMetaDades, opcions) != 0)
        return falla();
    if (!(opcions & DUPLICA_MD_MANTE_IDENTIFICADOR))
    {
        // The "_" and five digits that a made identifier ends with give way to new ones; an
        // identifier without that ending keeps all of its text.
        char base[MIDA_FILE_IDENTIFIER_MD];
        CopiaCadenaLimitada(base, md->FileIdentifier, sizeof base);
        // "roads_01234" is cut at index 5 and gives "roads" as the base for the new identifier. A
        // text made only of the ending, such as "_01234", leaves an empty base.
        if (TeSufixIdentificador(base)) base[strlen(base) - 6] = '\0';
        CopiaCadenaLimitada(copia->FileIdentifier, CreaIdentificadorMD(base), sizeof copia->FileIdentifier);
    }
    // This has to come after the parts are copied, because they bring the source's marks with
    // them. An independent copy also skips the parent records, even when DUPLICA_MD_SENSE_PARES is
    // not given.
    if (opcions & DUPLICA_MD_INDEPENDENT)
        NetejaOrigensMetaDades(copia);
    else if (!(opcions & DUPLICA_MD_SENSE_PARES) && CopiaMetaDadesPares(copia, md) != 0)
        return falla();
    memcpy(copia->FitxerRELPropi, md->FitxerRELPropi, sizeof copia->FitxerRELPropi);
    return copia;
}
