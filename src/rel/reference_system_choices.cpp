/*
 * Gathers reference systems into lists that own their texts, and turns a layer's map point into
 * degrees. CreaLlistaSistRef opens the shared tables, sizes the list for the largest possible
 * result and fills it through OmpleEntradaSistRef, which reads one system's fields and refuses
 * unwanted output-only ones. The filling order matters because searches return the first match:
 * settings, then ".rel", user table and master table. LlistaSistRefEPSG fills its own array from
 * the alias table with the same entry function. Entries hold allocated descriptions, so a list
 * must go back to its matching release function.
 */
#include "rel/reference_system_choices.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_fields.h"
#include "general/growable_array.h"
#include "general/ini.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/distinct_values.h"
#include "refsys/refsys_object.h"
#include "refsys/refsys_tables.h"
#include "refsys/refsys_units.h"
#include "refsys/transformations.h"
#include "rel/metadata_record.h"
#include "rel/spatial_reference_sections.h"
#include "settings/metric_settings.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const double GRAUS_PER_RADIANT = 57.29577951308232;
const char *const FITXER_GEODES = "geodes.dbf";
const size_t MIDA_CAMP_LLEGIT = 1024;
const size_t MIDA_DESCRIPCIO_METRICA = 255;
const uint32_t PAS_ENTRADES_EPSG = 20;

bool IgualsSenseCas(const char *a, const char *b)
{
    return KxIgualsSenseCas1252(a ? a : "", b ? b : "");
}

// A field of the system's "geodes" row; null when no source holds it.
const char *LlegeixCampGeodes(char *desti, const char *camp, const char *id, const char *rel, uint32_t flags)
{
    // Only the two file bits of the caller's flags go on to the search; the metric and output-only
    // bits concern the list alone. `desti` must hold MIDA_CAMP_LLEGIT bytes, since that size less
    // one is passed whatever buffer is given.
    return LlegeixCampSistRef(desti, MIDA_CAMP_LLEGIT - 1, camp, id, OCURRENCIA_SR_UNICA, TAULA_SR_GEODES,
                              nullptr, rel, (flags & CERCA_SR_MESTRE_USUARI) | CERCA_SR_INSENSIBLE);
}

// The index of a character field, or MAX_TIPUS_NUMERADOR_CAMP_DBF.
uint32_t CampCaracters(const BASE_DADES_XP *bd, const char *nom)
{
    uint32_t i = DonaIndexCampBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, nom);
    if (i == MAX_TIPUS_NUMERADOR_CAMP_DBF || bd->Camp[i].TipusCamp != 'C')
        return MAX_TIPUS_NUMERADOR_CAMP_DBF;
    return i;
}

// Adds an entry for each distinct identifier of one "geodes" file, in their sorted order.
void AfegeixSistemesFitxer(LLISTA_SIST_REF *llista, uint32_t capacitat, BASE_DADES_XP *bd, uint32_t flags,
                           uint8_t origen)
{
    if (!bd || bd->nregistres == 0) return;
    uint32_t camp = CampCaracters(bd, "ID_GEODES");
    if (camp == MAX_TIPUS_NUMERADOR_CAMP_DBF) return;
    char **valors = nullptr;
    uint32_t n = 0;
    if (DonaValorsDiferentsCampDBF(&valors, nullptr, &n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, bd, -1, camp) != VALORS_DIFERENTS_TEXTOS)
        return;
    for (uint32_t i = 0; i < n && llista->n < capacitat; i++)
    {
        if (EsCadenaEnBlanc(valors[i])) continue;
        // The next free slot is filled in place and n grows only on success, so a refused system
        // leaves its slot to the next one. The origin is added with OR because the fill may
        // already have set the output-only bit: 16 and the user bit 2 give 18.
        if (OmpleEntradaSistRef(&llista->entrades[llista->n], valors[i], nullptr, flags) == 0)
            llista->entrades[llista->n++].origen |= origen;
    }
    AlliberaSeleccio(&valors, nullptr);
}

// Tells why a list has nothing to hold.
void MostraLlistaBuida(uint32_t flags)
{
    const TAULA_SIST_REF &t = TAULES_SIST_REF[TAULA_SR_GEODES];
    const bool mestre = t.TaulaMestre != nullptr, usuari = t.TaulaUsuari != nullptr;
    const std::string buida = DonaTextMissatge(msg_general::No_registres_mostrar);
    if ((flags & LLISTA_SR_MESTRE) && (flags & LLISTA_SR_USUARI) && mestre && usuari)
    {
        MostraErrorFormat("%s m_%s %s u_%s", buida.c_str(), FITXER_GEODES,
                          DonaTextMissatge(msg_general::conjuncio_i).c_str(), FITXER_GEODES);
        return;
    }
    if (flags & LLISTA_SR_MESTRE)
    {
        // A master file that could not be opened was already reported by the opening.
        if (mestre) MostraErrorFormat("%s m_%s", buida.c_str(), FITXER_GEODES);
        return;
    }
    if (flags & LLISTA_SR_USUARI)
    {
        if (!usuari)
            MostraErrorMissatge(msg_general::No_puc_obrir_s, std::string("u_") + FITXER_GEODES);
        else
            MostraErrorFormat("%s u_%s", buida.c_str(), FITXER_GEODES);
        return;
    }
    MostraErrorFormat("%s", buida.c_str());
}

void BuidaEPSG(ENTRADA_SIST_REF_EPSG **entrades, uint32_t *n)
{
    AlliberaLlistaSistRefEPSG(entrades, n);
}

// The rows of one "idofic" file whose alias begins with the prefix. 0, or 1 on failure.
int AfegeixAliesFitxer(ENTRADA_SIST_REF_EPSG **entrades, uint32_t *n, uint32_t *capacitat,
                       const BASE_DADES_XP *bd, char *const *registres, const char *cami, const char *prefix,
                       uint32_t flags)
{
    // An alias file that is not open, or that has no alias field, is no error and adds no rows. A
    // missing ID_GEODES beside an existing alias field is one.
    if (!bd || !registres) return 0;
    uint32_t camp_alies = DonaIndexCampBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, "PSIDGEODES");
    if (camp_alies == MAX_TIPUS_NUMERADOR_CAMP_DBF) return 0;
    uint32_t camp_id = DonaIndexCampBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, "ID_GEODES");
    if (camp_id == MAX_TIPUS_NUMERADOR_CAMP_DBF)
    {
        MostraErrorFormat("%s%s%s",
                          FormataMissatge(msg_general::Camp_s_no_trobat_receptor, "ID_GEODES").c_str(),
                          " -> ", cami ? cami : "");
        return 1;
    }
    uint32_t n_trobats = 0, *indexos = nullptr;
    if (CercaRegistresSistRefPerPrefix(bd, registres, camp_alies, prefix, &n_trobats, &indexos, true) != 0)
        return 1;
    for (uint32_t k = 0; k < n_trobats; k++)
    {
        // The array may move when it grows, so the reference `e` is taken only afterwards. On
        // failure the entries already added stay in the caller's array, which LlistaSistRefEPSG
        // then releases.
        if (!AmpliaVector(*entrades, *capacitat, static_cast<size_t>(*n) + 1, PAS_ENTRADES_EPSG))
        {
            free(indexos);
            return 1;
        }
        char id[MIDA_PSIDGEODES + 1], alies[MIDA_PSIDGEODES + 1];
        LlegeixCampRegistreSistRef(bd, registres, camp_id, indexos[k], id, MIDA_PSIDGEODES);
        LlegeixCampRegistreSistRef(bd, registres, camp_alies, indexos[k], alies, MIDA_PSIDGEODES);
        ENTRADA_SIST_REF_EPSG &e = (*entrades)[*n];
        memset(&e, 0, sizeof e);
        if (OmpleEntradaSistRef(&e.entrada, id, nullptr, flags) != 0) continue;
        CopiaCadenaLimitada(e.PSIDGEODES, alies, sizeof e.PSIDGEODES);
        (*n)++;
    }
    free(indexos);
    return 0;
}
} // namespace

// Fills a slot from scratch: a description it already held would be overwritten without being
// freed, so the slot must be new or released. After a failure past the argument check the
// description is null and the slot can be used again.
int OmpleEntradaSistRef(ENTRADA_SIST_REF *entrada, const char *id, const char *rel, uint32_t flags)
{
    if (!entrada || !id) return 1;
    memset(entrada, 0, sizeof *entrada);
    char valor[MIDA_CAMP_LLEGIT];
    // A missing or blank NOMESORTID, or one normalised to 'F', puts no limit on the system. Any
    // other value makes it output-only: with flag 16 it is kept and gets origin bit 16, without
    // the flag the call returns 1 before a description is allocated.
    if (LlegeixCampGeodes(valor, "NOMESORTID", id, rel, flags) && !EsCadenaEnBlanc(valor) &&
        NormalitzaValorLogic(valor[0], 'T') != 'F')
    {
        if (!(flags & LLISTA_SR_NOMES_SORTIDA)) return 1;
        entrada->origen |= ORIGEN_SR_NOMES_SORTIDA;
    }
    if (LlegeixCampGeodes(valor, "DESCGEODES", id, rel, flags) && !EsCadenaEnBlanc(valor))
        entrada->descripcio = DonaDescripcioSTB(valor, nullptr);
    else
    {
        entrada->descripcio = strdup(id);
        if (!entrada->descripcio) MostraSenseMemoria();
    }
    if (!entrada->descripcio) return 1;
    DonaUnitatsSistRef(entrada->unitats, sizeof entrada->unitats, id, rel);
    CopiaCadenaLimitada(entrada->ID_GEODES, id, sizeof entrada->ID_GEODES);
    return 0;
}

void AlliberaEntradaSistRef(ENTRADA_SIST_REF *entrada)
{
    if (!entrada) return;
    free(entrada->descripcio);
    entrada->descripcio = nullptr;
}

LLISTA_SIST_REF *CreaLlistaSistRef(uint32_t flags, const char *rel)
{
    ObreTaulaSistRef(TAULA_SR_GEODES);
    ObreTaulaSistRef(TAULA_SR_PRJ);
    const TAULA_SIST_REF &t = TAULES_SIST_REF[TAULA_SR_GEODES];
    // Upper bound of the entries: one for the ".rel", one for the settings and one per table
    // record, as distinct identifiers cannot outnumber records. With both extras, 300 master
    // records and 12 user ones it is 314. The sum is 64 bits wide so that it can be compared with
    // UINT32_MAX before it is narrowed.
    uint64_t capacitat = 0;
    if (rel) capacitat++;
    if (flags & LLISTA_SR_METRICA) capacitat++;
    if ((flags & LLISTA_SR_MESTRE) && t.TaulaMestre) capacitat += t.TaulaMestre->nregistres;
    if ((flags & LLISTA_SR_USUARI) && t.TaulaUsuari) capacitat += t.TaulaUsuari->nregistres;
    // Zero capacity is the case explained to the user here. A list whose candidates were all
    // refused is still returned, with n at 0, so callers must look at n as well as at the pointer.
    if (capacitat == 0)
    {
        MostraLlistaBuida(flags);
        return nullptr;
    }
    auto *llista = static_cast<LLISTA_SIST_REF *>(calloc(1, sizeof(LLISTA_SIST_REF)));
    auto *entrades = llista && capacitat <= UINT32_MAX
                         ? static_cast<ENTRADA_SIST_REF *>(calloc(capacitat, sizeof(ENTRADA_SIST_REF)))
                         : nullptr;
    if (!entrades)
    {
        free(llista);
        MostraSenseMemoria();
        return nullptr;
    }
    llista->entrades = entrades;
    const uint32_t cap = static_cast<uint32_t>(capacitat);

    if ((flags & LLISTA_SR_METRICA) && FITXER_PARAMETRES && *FITXER_PARAMETRES)
    {
        char sistema[MIDA_SIST_REF_METRICA], unitats[MIDA_UNITATS_METRICA];
        DonaSistRefMetricaPerDefecte(sistema, unitats);
        if (!EsCadenaEnBlanc(sistema))
        {
            DonaIdGeodesOficial(sistema, sizeof sistema, nullptr, 0);
            ENTRADA_SIST_REF &e = llista->entrades[llista->n];
            if (OmpleEntradaSistRef(&e, sistema, nullptr, flags) == 0)
            {
                if (!EsCadenaEnBlanc(unitats)) CopiaCadenaLimitada(e.unitats, unitats, sizeof e.unitats);
                e.origen |= ORIGEN_SR_METRICA;
                std::string text =
                    FormataMissatge(msg_general::Parametre_s_metrica, "RefSystem") + ": " + sistema;
                if (text.size() > MIDA_DESCRIPCIO_METRICA) text.resize(MIDA_DESCRIPCIO_METRICA);
                // The new text is allocated before the old one is freed, so when memory runs out
                // the entry keeps its earlier description.
                char *descripcio = strdup(text.c_str());
                if (descripcio)
                {
                    free(e.descripcio);
                    e.descripcio = descripcio;
                }
                llista->n++;
            }
        }
    }
    if (rel)
    {
        char id[MIDA_PSIDGEODES + 1];
        LlegeixCadenaINI(SECCIO_SIST_REF_HORITZONTAL, "HorizontalSystemIdentifier", "", id, sizeof id, rel);
        if (!EsCadenaEnBlanc(id))
        {
            DonaIdGeodesOficial(id, sizeof id, nullptr, 0);
            // `rel` goes along here, unlike for the other entries, so the ".rel" itself can serve
            // as a source for the system it names.
            if (OmpleEntradaSistRef(&llista->entrades[llista->n], id, rel, flags) == 0)
                llista->entrades[llista->n++].origen |= ORIGEN_SR_REL;
        }
    }
    // Each pass clears the other file's bit, so texts come from the file that lists the
    // identifier: flags 3 become 2 for the user table and 1 for the master. An identifier in both
    // files gets two entries, and DonaIndexLlistaSistRef meets the user one before the master one.
    if (flags & LLISTA_SR_USUARI)
        AfegeixSistemesFitxer(llista, cap, t.TaulaUsuari, flags & ~LLISTA_SR_MESTRE, ORIGEN_SR_USUARI);
    if (flags & LLISTA_SR_MESTRE)
        AfegeixSistemesFitxer(llista, cap, t.TaulaMestre, flags & ~LLISTA_SR_USUARI, ORIGEN_SR_MESTRE);
    return llista;
}

void AlliberaLlistaSistRef(LLISTA_SIST_REF *llista)
{
    if (!llista) return;
    for (uint32_t i = 0; i < llista->n; i++)
        AlliberaEntradaSistRef(&llista->entrades[i]);
    free(llista->entrades);
    free(llista);
}

int32_t DonaIndexLlistaSistRef(const LLISTA_SIST_REF *llista, const char *id)
{
    if (!llista || !id) return -1;
    // The INT32_MAX bound keeps the index within the signed result, where -1 means not found.
    for (uint32_t i = 0; i < llista->n && i <= INT32_MAX; i++)
        if (IgualsSenseCas(llista->entrades[i].ID_GEODES, id)) return static_cast<int32_t>(i);
    return -1;
}

const char *DonaDescripcioLlistaSistRef(const LLISTA_SIST_REF *llista, const char *id)
{
    int32_t i = DonaIndexLlistaSistRef(llista, id);
    if (i < 0 || !llista->entrades[i].descripcio) return "";
    return llista->entrades[i].descripcio;
}

int DeixaSistRefGeografics(LLISTA_SIST_REF *llista)
{
    if (!llista) return 1;
    uint32_t n = 0;
    for (uint32_t i = 0; i < llista->n; i++)
    {
        if (!IgualsSenseCas(llista->entrades[i].unitats, "deg")) continue;
        // Entries are swapped rather than overwritten so that each description keeps exactly one
        // owner. With units m, deg, m, deg the swaps at i = 1 and i = 3 give deg, deg, m, m and n
        // = 2; the last two are then released.
        if (i != n)
        {
            ENTRADA_SIST_REF t = llista->entrades[n];
            llista->entrades[n] = llista->entrades[i];
            llista->entrades[i] = t;
        }
        n++;
    }
    for (uint32_t i = n; i < llista->n; i++)
        AlliberaEntradaSistRef(&llista->entrades[i]);
    llista->n = n;
    return n == 0 ? 1 : 0;
}

void OmpleControlLlistaSistRef(HWND finestra, UINT missatge, const LLISTA_SIST_REF *llista)
{
    if (!llista) return;
    for (uint32_t i = 0; i < llista->n; i++)
    {
        std::string text = llista->entrades[i].descripcio ? llista->entrades[i].descripcio : "";
        if (text.size() > MIDA_DESCRIPCIO_CONTROL_SR) text.resize(MIDA_DESCRIPCIO_CONTROL_SR);
        SendMessage(finestra, missatge, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
}

int LlistaSistRefEPSG(ENTRADA_SIST_REF_EPSG **entrades, uint32_t *n)
{
    if (!entrades || !n) return 1;
    *entrades = nullptr;
    *n = 0;
    ObreTaulaSistRef(TAULA_SR_IDOFIC);
    ObreTaulaSistRef(TAULA_SR_GEODES);
    ObreTaulaSistRef(TAULA_SR_PRJ);
    const TAULA_SIST_REF &t = TAULES_SIST_REF[TAULA_SR_IDOFIC];
    uint32_t capacitat = 0;
    // Pairs each file with its own search flag, so an alias from the master file is described from
    // the master "geodes" table and a user one from the user table.
    struct
    {
        const BASE_DADES_XP *bd;
        char *const *registres;
        const char *cami;
        uint32_t flags;
    } fitxers[2] = {{t.TaulaMestre, t.RegistresMestre, t.CamiMestre, CERCA_SR_MESTRE | CERCA_SR_INSENSIBLE},
                    {t.TaulaUsuari, t.RegistresUsuari, t.CamiUsuari, CERCA_SR_USUARI | CERCA_SR_INSENSIBLE}};
    // `capacitat` lives across the four passes because they all grow one array; a failure in any
    // of them discards what the earlier ones added.
    for (const auto &f : fitxers)
        for (const char *prefix : {"EPSG", "CRS"})
            if (AfegeixAliesFitxer(entrades, n, &capacitat, f.bd, f.registres, f.cami, prefix, f.flags) != 0)
            {
                BuidaEPSG(entrades, n);
                return 1;
            }
    return 0;
}

void AlliberaLlistaSistRefEPSG(ENTRADA_SIST_REF_EPSG **entrades, uint32_t *n)
{
    if (!entrades) return;
    if (*entrades && n)
        for (uint32_t i = 0; i < *n; i++)
            AlliberaEntradaSistRef(&(*entrades)[i].entrada);
    free(*entrades);
    *entrades = nullptr;
    if (n) *n = 0;
}

int DonaLatLongSistRefHoritzontal(PUNT_3D *punt, const SIST_REF_HORITZONTAL *sistema, PUNT_3D *desti,
                                  uint32_t flags)
{
    if (!punt || !sistema || sistema->HorizontalSystemDefinition != SIST_REF_CARTOGRAFIC) return 1;
    SISTEMA_REFERENCIA *temporal = nullptr;
    const SISTEMA_REFERENCIA *sr = sistema->SistemaReferencia;
    // A system already built in the block is borrowed; otherwise a temporary one is built from the
    // identifier. `temporal` stays null in the first case, so the block's own system is not
    // released at the end.
    if (!sr)
    {
        temporal = CreaSistemaReferencia(sistema->HorizontalSystemIdentifier, nullptr, nullptr, flags);
        if (!temporal) return 1;
        sr = temporal;
    }
    int r = 1;
    TRANSFORMACIO_SR *t =
        CreaTransformacioSistRef(sr, nullptr, TRANSF_SR_DIRECTA | TRANSF_SR_NOMES_GEOGRAFIQUES);
    if (t)
    {
        PUNT_3D *sortida = desti ? desti : punt;
        // The source is copied because the output may be the same point.
        PUNT_3D entrada = *punt;
        TransformaPuntSistRef(t, sortida, &entrada, TRANSF_PUNT_DIRECTA);
        // The transformation gives radians: 0.5 becomes about 28.648 degrees. The z value is not
        // scaled.
        sortida->x *= GRAUS_PER_RADIANT;
        sortida->y *= GRAUS_PER_RADIANT;
        AlliberaTransformacioSistRef(t);
        r = 0;
    }
    AlliberaSistemaReferencia(temporal);
    return r;
}
