#include "rel/single_table.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_field_changes.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_record_blocks.h"
#include "dbf/dbf_structure.h"
#include "general/file_operations.h"
#include "general/file_replacement.h"
#include "general/file_state.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/metadata_versions.h"
#include "rel/database_table_export.h"
#include "relformat/rel_versions.h"
#include "relformat/table_rel_keys.h"
#include "rel/table_rel_write.h"
#include "win32/codepages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
const char TEXT_CAMP_UNIC[] =
    "Trying to join a table with a single field? If you really need such a singular case, "
    "please contact KeraXon technical support.";
const char TEXT_SENSE_ID_GRAFIC[] =
    "CampIdGrafic not detected in the resulting single table. Please contact technical support";
const char TEXT_SENSE_ID_ENTITAT[] =
    "CampIdEntitat not detected in the resulting single table. Please contact technical support";
const char TEXT_SENSE_RELACIONAL[] =
    "CampRelacional not detected in the resulting single table. Please contact technical support";

// Kind of a result whose record count differs from the main table's.
const uint8_t RELACIO_MULTIPLICADA[8] = {RELACIO_N_N_DICC, RELACIO_1_N, RELACIO_1_N_DICC, RELACIO_1_N,
                                         RELACIO_1_N_DICC, RELACIO_N_N, RELACIO_N_N,      RELACIO_N_N_DICC};

uint8_t ModeJoin(uint8_t tipus)
{
    switch (tipus)
    {
    case RELACIO_N_1_DICC:
    case RELACIO_1_1:
    case RELACIO_1_1_DICC:
    case RELACIO_N_1:
        return JOIN_DBF_PRIMERA_COINCIDENCIA;
    default:
        // A kind that may give many matches, or an unknown one: no match is lost.
        return JOIN_DBF_TOTES_COINCIDENCIES;
    }
}

// A chosen path with the caller's index.
struct TRAJECTE
{
    ACCES_A_CAMP_BD4 acces{};
    uint32_t original = 0;
};

// What the operation holds; whatever is still held when it ends is released, and every
// temporary table it made is removed.
struct TAULA_UNICA
{
    BASE_DADES_XP *bd = nullptr; // working descriptor, following the current table's layout
    std::string actual;          // current table: the main table's file or a temporary one
    std::vector<std::string> temporals;
    std::vector<TRAJECTE> trajectes;
    LLISTA_REGISTRES *llista = nullptr; // the list the joins follow, when one is used

    ~TAULA_UNICA()
    {
        for (const std::string &t : temporals)
            EsborraFitxer(t.c_str());
        for (TRAJECTE &t : trajectes)
            AlliberaAccesACampBD4(&t.acces);
        if (bd) DestrueixBDXP(bd);
    }

    void Esborra(const std::string &nom)
    {
        auto it = std::find(temporals.begin(), temporals.end(), nom);
        if (it == temporals.end()) return;
        EsborraFitxer(nom.c_str());
        temporals.erase(it);
    }

    // A new empty file of the temporary folder, made exclusively there and removed at the end.
    bool NouTemporal(const char *prefix, std::string *nom)
    {
        char *t = CreaNomFitxerTemporalNum(prefix, ".dbf", 4, 0);
        if (!t) return false;
        try
        {
            temporals.emplace_back(t);
        }
        catch (const std::bad_alloc &)
        {
            EsborraFitxer(t);
            free(t);
            MostraErrorMissatge(msg_general::No_mem);
            return false;
        }
        *nom = t;
        free(t);
        return true;
    }
};

// Every table of the tree below a handle, the handle included.
void AplegaTaules(const TAULA_BD *taula, std::vector<const TAULA_BD *> *taules)
{
    if (!taula) return;
    taules->push_back(taula);
    const uint32_t n = DonaNCampsBD(taula);
    if (taula->tipus != TAULA_BD_DBF && taula->tipus != TAULA_BD_ODBC) return;
    for (uint32_t i = 0; i < n; i++)
    {
        if (DonaVisibleCampBD(taula, i) != CAMP_DBF_LINK_REL4) continue;
        for (uint32_t k = 0; k < DonaNTaulesAssociadesCampBD(taula, i); k++)
            AplegaTaules(DonaTaulaAssociadaCampBD(taula, i, k), taules);
    }
}

// The ".rel" of a file name.
std::string NomRel(const char *nom)
{
    char rel[MIDA_CAMI];
    CopiaCadenaLimitada(rel, nom, sizeof rel - 5);
    CanviaExtensio(rel, ".rel");
    return rel;
}

// True (reported) when the output, or its ".rel", is a file of a table of the tree: writing the
// result there would destroy what it is made from.
bool SortidaEsTaulaArbre(const TAULA_BD *principal, const char *sortida)
{
    std::vector<const TAULA_BD *> taules;
    AplegaTaules(principal, &taules);
    const std::string rel_sortida = NomRel(sortida);
    for (const TAULA_BD *t : taules)
    {
        std::vector<std::string> fitxers;
        if (t->tipus == TAULA_BD_DBF && t->taula)
        {
            const char *nom = static_cast<const BASE_DADES_XP *>(t->taula)->NomFitxer;
            fitxers.push_back(nom);
            fitxers.push_back(NomRel(nom));
        }
        else if (t->tipus == TAULA_BD_ODBC && t->taula)
        {
            const char *font = DonaNomFontDadesBD(t);
            if (font && *font) fitxers.push_back(font);
        }
        if (t->NomRel && *t->NomRel) fitxers.push_back(t->NomRel);
        for (const std::string &f : fitxers)
        {
            if (EsMateixFitxer(f.c_str(), sortida, false, nullptr) == 1)
            {
                MostraErrorMissatge(msg_general::Fitxers_s_i_s_iguals, sortida, f);
                return true;
            }
            if (EsMateixFitxer(f.c_str(), rel_sortida.c_str(), false, nullptr) == 1)
            {
                MostraErrorMissatge(msg_general::Fitxers_s_i_s_iguals, rel_sortida, f);
                return true;
            }
        }
    }
    return false;
}

// Appends " (type) (origin)" to a description, within its buffer.
void EtiquetaDescripcio(char *descripcio, char tipus, const char *origen)
{
    std::string d = descripcio;
    if (d.size() >= 353) return;
    d += " (";
    d += tipus;
    d += ")";
    if (d.size() < 350 && origen)
    {
        char o[MIDA_CAMI];
        CopiaCadenaLimitada(o, origen, sizeof o);
        const size_t total = d.size() + strlen(o) + 3;
        if (total > MIDA_DESCRIPCIO_CAMP_DBF - 1)
            EscurcaCami(o, static_cast<int>(MIDA_DESCRIPCIO_CAMP_DBF - 1 - d.size() - 3));
        d += " (";
        d += o;
        d += ")";
    }
    CopiaCadenaLimitada(descripcio, d.c_str(), MIDA_DESCRIPCIO_CAMP_DBF);
}

void EtiquetaCamp(CAMP_BD_XP *camp, const char *origen)
{
    for (int k = 0; k < N_IDIOMES_DESCRIPCIO_CAMP_DBF; k++)
        EtiquetaDescripcio(camp->descripcio[k], camp->TipusCamp, origen);
    CopiaCadenaLimitada(camp->TaulaOrigen, origen ? origen : "", sizeof camp->TaulaOrigen);
}

// The working descriptor made to follow a join that put `n_nous` fields of `st` (all, or all but
// its relational field) after field i, in the layout that the new table `nom` has.
bool SegueixJoin(TAULA_UNICA *e, uint32_t i, const BASE_DADES_XP *st, uint32_t rel, bool amb_relacional,
                 uint32_t n_nous, const char *nom, uint8_t flags, bool primer_join, const char *origen)
{
    BASE_DADES_XP *bd = e->bd;
    const uint32_t n = bd->ncamps + n_nous;
    CAMP_BD_XP *camps = static_cast<CAMP_BD_XP *>(calloc(n, sizeof(CAMP_BD_XP)));
    if (!camps)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    uint32_t k = i + 1;
    for (uint32_t m = 0; m < st->ncamps; m++)
    {
        if (m == rel && !amb_relacional) continue;
        if (CopiaCampBDXP(&camps[k], &st->Camp[m]) != 0)
        {
            for (uint32_t j = i + 1; j <= k; j++)
                AlliberaCampBDXP(&camps[j]);
            free(camps);
            return false;
        }
        k++;
    }
    // The descriptors own what they held: they move, nothing is copied.
    memcpy(camps, bd->Camp, (i + 1) * sizeof(CAMP_BD_XP));
    memcpy(camps + i + 1 + n_nous, bd->Camp + i + 1, (bd->ncamps - i - 1) * sizeof(CAMP_BD_XP));
    free(bd->Camp);
    bd->Camp = camps;
    const uint32_t abans = bd->ncamps;
    bd->ncamps = n;
    auto segueix = [&](uint32_t &index)
    {
        if (index > i && index < abans)
            index += n_nous;
        else if (index >= abans)
            index = n;
    };
    segueix(bd->IdGrafic);
    segueix(bd->IdEntitat);
    segueix(bd->CampRelacional);

    const uint8_t conserva = (flags & TAULA_UNICA_ETIQUETA_ORIGEN) ? 1 : 0;
    for (uint32_t a = 0; a < n; a++)
        for (uint32_t b = a + 1; b < n; b++)
            if (KxIgualsSenseCas1252(bd->Camp[a].NomCamp, bd->Camp[b].NomCamp) &&
                FesUnicNomCamp(&bd->Camp[b], bd, conserva, 0) == 2)
                return false;

    if (flags & TAULA_UNICA_ETIQUETA_ORIGEN)
    {
        if (primer_join)
            for (uint32_t c = 0; c < n; c++)
                if (c <= i || c > i + n_nous) EtiquetaCamp(&bd->Camp[c], bd->NomFitxer);
        for (uint32_t c = i + 1; c <= i + n_nous; c++)
            EtiquetaCamp(&bd->Camp[c], origen);
    }

    // The layout of the file as the join wrote it: names, offsets and lengths.
    BASE_DADES_XP *fitxer = ObreDBF(nom, OBRE_DBF_SENSE_REL);
    if (!fitxer) return false;
    bool ok = fitxer->ncamps == n;
    if (ok)
    {
        for (uint32_t c = 0; c < n; c++)
        {
            CopiaCadenaLimitada(bd->Camp[c].NomCamp, fitxer->Camp[c].NomCamp, sizeof bd->Camp[c].NomCamp);
            CopiaCadenaLimitada(bd->Camp[c].NomCampClassic, fitxer->Camp[c].NomCampClassic,
                                sizeof bd->Camp[c].NomCampClassic);
            bd->Camp[c].BytesAcumulats = fitxer->Camp[c].BytesAcumulats;
            memcpy(bd->Camp[c].reserved_2, fitxer->Camp[c].reserved_2, sizeof bd->Camp[c].reserved_2);
        }
        bd->OffsetPrimerRegistre = fitxer->OffsetPrimerRegistre;
        bd->BytesPerRegistre = fitxer->BytesPerRegistre;
        bd->nregistres = fitxer->nregistres;
        bd->versio = fitxer->versio;
        CopiaCadenaLimitada(bd->NomFitxer, nom, sizeof bd->NomFitxer);
    }
    else
        ErrorIntern(__LINE__, "dbf_single_table");
    DestrueixBDXP(fitxer);
    return ok;
}

// Table t leaves the list of field i; a field left without tables stops being a link.
void TreuTaulaDeCamp(BASE_DADES_XP *bd, uint32_t i, uint8_t visible_relacional, bool triats)
{
    CAMP_BD_XP *c = &bd->Camp[i];
    const uint32_t t = c->NTaulesAssociades - 1;
    AlliberaTaulaBD(&c->TaulaAssociada[t]);
    c->NTaulesAssociades = t;
    if (t > 0) return;
    free(c->TaulaAssociada);
    c->TaulaAssociada = nullptr;
    if (triats)
        c->visible = CAMP_DBF_OCULT;
    else
        c->visible = visible_relacional == CAMP_DBF_OCULT ? CAMP_DBF_OCULT : CAMP_DBF_VISIBLE;
}

// Step count of the progress: the associated tables to visit, plus one.
uint32_t ComptePassosProgres(const TAULA_BD *principal, const std::vector<TRAJECTE> &trajectes)
{
    if (trajectes.empty())
    {
        const uint32_t n = DonaNTaulesArbreBD(principal);
        return (n > 0 ? n - 1 : 0) + 1;
    }
    // Distinct steps through an associated table, over the sorted paths.
    std::vector<std::vector<PAS_ACCES_A_CAMP_BD4>> vistos;
    for (const TRAJECTE &t : trajectes)
        for (uint16_t s = 0; s < t.acces.n_passos; s++)
        {
            if (t.acces.passos[s].i_alies == ALIES_DARRER_PAS_BD4) break;
            std::vector<PAS_ACCES_A_CAMP_BD4> prefix(t.acces.passos, t.acces.passos + s + 1);
            bool trobat = false;
            for (const auto &v : vistos)
            {
                if (v.size() != prefix.size()) continue;
                bool igual = true;
                for (size_t p = 0; p < v.size() && igual; p++)
                    igual = v[p].camp == prefix[p].camp && v[p].i_alies == prefix[p].i_alies;
                if (igual)
                {
                    trobat = true;
                    break;
                }
            }
            if (!trobat) vistos.push_back(std::move(prefix));
        }
    return static_cast<uint32_t>(vistos.size()) + 1;
}

// The fields that no path names leave the file and the descriptor; the positions receive the
// caller's index of each remaining field's path.
bool TreuCampsNoTriats(TAULA_UNICA *e, const char *nom, uint32_t *posicions)
{
    BASE_DADES_XP *bd = e->bd;
    std::vector<int64_t> origen(bd->ncamps, -1);
    for (const TRAJECTE &t : e->trajectes)
        if (t.acces.n_passos == 1 && t.acces.passos[0].camp < bd->ncamps &&
            origen[t.acces.passos[0].camp] < 0)
            origen[t.acces.passos[0].camp] = t.original;
    // Runs of unnamed fields, from the end backwards.
    uint32_t c = bd->ncamps;
    while (c > 0)
    {
        if (origen[c - 1] >= 0)
        {
            c--;
            continue;
        }
        const uint32_t darrer = c - 1;
        uint32_t primer = darrer;
        while (primer > 0 && origen[primer - 1] < 0)
            primer--;
        if (primer == 0 && darrer + 1 == bd->ncamps)
        {
            // No path names a field of the result: a table without fields cannot be written.
            MostraErrorMissatge(msg_general::No_camps_join);
            return false;
        }
        if (EsborraCampsDBF(nom, primer, darrer, 0, 0) != 1) return false;
        for (uint32_t k = darrer + 1; k-- > primer;)
            if (EsborraCampBDXP(bd, k) != 0) return false;
        origen.erase(origen.begin() + primer, origen.begin() + darrer + 1);
        c = primer;
    }
    if (posicions)
        for (uint32_t k = 0; k < origen.size(); k++)
            posicions[k] = static_cast<uint32_t>(origen[k]);
    return true;
}

// Puts a finished file in place of `desti`: a copy beside it, renamed over it when complete.
bool PublicaFitxer(const char *origen, const char *desti)
{
    const std::string germa = CreaFitxerTemporalGerma(desti);
    if (germa.empty() || CopiaFitxer(origen, germa.c_str(), 1) != 0)
    {
        if (!germa.empty()) DescartaFitxerTemporal(germa.c_str());
        MostraErrorMissatge(msg_general::No_puc_crear_s, desti);
        return false;
    }
    if (!SubstitueixFitxerPerTemporal(germa.c_str(), desti))
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, desti);
        return false;
    }
    return true;
}

// Keeps only the listed records of a copy of the main table: the runs between listed numbers
// are deleted from the end backwards, then the run before the first listed number.
bool AplicaSeleccio(const char *nom, const LLISTA_REGISTRES *llista, uint32_t n_registres)
{
    std::vector<uint32_t> llistats;
    for (uint32_t k = 0; k < llista->n && llista->registres; k++)
        if (llista->registres[k] < n_registres) llistats.push_back(llista->registres[k]);
    std::sort(llistats.begin(), llistats.end());
    llistats.erase(std::unique(llistats.begin(), llistats.end()), llistats.end());
    uint64_t fi = n_registres; // one past the run to delete
    for (size_t k = llistats.size(); k-- > 0;)
    {
        if (llistats[k] + 1 < fi &&
            EsborraRegistresDBFObrintFitxer(nom, llistats[k] + 1, static_cast<uint32_t>(fi - 1), 0) != 1)
            return false;
        fi = llistats[k];
    }
    return fi == 0 || EsborraRegistresDBFObrintFitxer(nom, 0, static_cast<uint32_t>(fi - 1), 0) == 1;
}

// Index of the field of that name, ncamps when absent.
uint32_t CercaCamp(const BASE_DADES_XP *bd, const std::string &nom)
{
    for (uint32_t k = 0; k < bd->ncamps; k++)
        if (KxIgualsSenseCas1252(bd->Camp[k].NomCamp, nom)) return k;
    return bd->ncamps;
}

// Writes the ".rel" of the result into `rel`.
bool EscriuRelTaulaUnica(const char *rel, const BASE_DADES_XP *bd, const char *fitxer, const char *principal,
                         const std::string &id_grafic, const std::string &id_entitat, uint8_t flags,
                         const char *tipus_relacio)
{
    const VERSIO_REL v = {5, 0, 0};
    char nom[MIDA_CAMI];
    CopiaNomFitxerDeCami(nom, sizeof nom, fitxer);
    bool ok = EscriuVersSubVersVariant(rel, "VERSIO", "", &v) == 1 && EscriuVersMetaDades(rel) == 1 &&
              EscriuCadenaINI("TAULA_PRINCIPAL", "NomFitxer", nom, rel) == 1 &&
              EscriuCadenaINI("TAULA_PRINCIPAL", "TaulaPrincipal", principal, rel) == 1;
    if (ok && !id_grafic.empty())
        ok = EscriuCadenaINI("TAULA_PRINCIPAL", "IdGrafic", id_grafic.c_str(), rel) == 1;
    if (ok && !id_entitat.empty())
        ok = EscriuCadenaINI("TAULA_PRINCIPAL", "IdEntitat", id_entitat.c_str(), rel) == 1;
    if (ok && tipus_relacio) ok = EscriuCadenaINI("TAULA_PRINCIPAL", "TipusRelacio", tipus_relacio, rel) == 1;
    if (ok && (flags & TAULA_UNICA_ETIQUETA_ORIGEN))
        for (uint32_t k = 0; ok && k < bd->ncamps; k++)
        {
            const std::string seccio =
                std::string("TAULA_PRINCIPAL:") + DonaNomCampBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, k, true);
            ok = EscriuDescripcioCampsREL(seccio.c_str(), &bd->Camp[k], nullptr, rel, nullptr, 0) == 1;
        }
    if (!ok)
    {
        // The caller forgets and discards the file.
        MostraErrorMissatge(msg_general::No_puc_crear_s, rel);
        return false;
    }
    return DesaEscripturesIOblidaFitxerINI(rel) == 0;
}

// Publishes the ".rel": written beside its place and renamed over it when complete.
bool PublicaRel(const std::string &rel, const BASE_DADES_XP *bd, const char *fitxer, const char *principal,
                const std::string &id_grafic, const std::string &id_entitat, uint8_t flags,
                const char *tipus_relacio)
{
    const std::string germa = CreaFitxerTemporalGerma(rel.c_str());
    if (germa.empty())
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, rel);
        return false;
    }
    if (!EscriuRelTaulaUnica(germa.c_str(), bd, fitxer, principal, id_grafic, id_entitat, flags,
                             tipus_relacio))
    {
        OblidaFitxerINI(germa.c_str());
        DescartaFitxerTemporal(germa.c_str());
        return false;
    }
    OblidaFitxerINI(germa.c_str());
    // What the cache holds of an earlier file of that name is no longer true.
    OblidaFitxerINI(rel.c_str());
    if (!SubstitueixFitxerPerTemporal(germa.c_str(), rel.c_str()))
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, rel);
        return false;
    }
    return true;
}
} // namespace

int32_t ComparaAccesCampBD4(const ACCES_A_CAMP_BD4 *a, const ACCES_A_CAMP_BD4 *b)
{
    const uint16_t na = a ? a->n_passos : 0, nb = b ? b->n_passos : 0;
    for (uint16_t s = 0;; s++)
    {
        if (s >= na && s >= nb) return 0;
        if (s >= na) return 1;
        if (s >= nb) return -1;
        const PAS_ACCES_A_CAMP_BD4 &pa = a->passos[s], &pb = b->passos[s];
        if (pa.camp != pb.camp) return pa.camp < pb.camp ? -1 : 1;
        if (pa.i_alies != pb.i_alies)
            return static_cast<int32_t>(pa.i_alies) - static_cast<int32_t>(pb.i_alies);
    }
}

int ComparaPunterAccesCampBD4(const void *a, const void *b)
{
    return ComparaAccesCampBD4(static_cast<const ACCES_A_CAMP_BD4 *>(a),
                               static_cast<const ACCES_A_CAMP_BD4 *>(b));
}

uint32_t RestauraCursor(uint32_t resultat, HCURSOR cursor)
{
    SetCursor(cursor);
    return resultat;
}

uint8_t DonaTipusRelacioMultiplicada(uint8_t tipus)
{
    return tipus < 8 ? RELACIO_MULTIPLICADA[tipus] : tipus;
}

char *DonaTaulaOrigenTaulaUnicaREL(const char *taula)
{
    char *text = static_cast<char *>(calloc(MIDA_CAMI, 1));
    if (!text)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    if (taula && *taula)
        LlegeixCadenaINI("TAULA_PRINCIPAL", "TaulaPrincipal", "", text, MIDA_CAMI, NomRel(taula).c_str());
    return text;
}

namespace
{
// What the joins of one generation share.
struct GENERACIO_JOINS
{
    uint32_t limit;
    bool amb_triats, seleccio;
    uint8_t *flags;
    LLISTA_REGISTRES *llista;
    PROGRES_TAULA_UNICA progres;
    void *context;
    uint32_t n_passos, n_joins;
};

enum PAS_JOIN
{
    PAS_JOIN_FALLAT,
    PAS_JOIN_SEGUENT_CAMP, // the field is done with
    PAS_JOIN_MATEIX_CAMP   // the field at that index is looked at again
};

// Joins the last table of field i, when it is to be joined.
PAS_JOIN UneixTaulaCamp(TAULA_UNICA *e, GENERACIO_JOINS *g, uint32_t i)
{
    CAMP_BD_XP *c = &e->bd->Camp[i];
    if (c->visible != CAMP_DBF_LINK_REL4 || c->NTaulesAssociades == 0 || !c->TaulaAssociada)
        return PAS_JOIN_SEGUENT_CAMP;
    const uint32_t t = c->NTaulesAssociades - 1;
    TAULA_BD *ta = &c->TaulaAssociada[t];

    // Without a chosen path through this table it is dropped unjoined.
    bool passa = !g->amb_triats;
    for (TRAJECTE &tr : e->trajectes)
        if (tr.acces.n_passos > 1 && tr.acces.passos[0].camp == i &&
            tr.acces.passos[0].i_alies == static_cast<int16_t>(t))
            passa = true;
    if (!passa)
    {
        TreuTaulaDeCamp(e->bd, i, CAMP_DBF_VISIBLE, g->amb_triats);
        return PAS_JOIN_MATEIX_CAMP;
    }

    // An ODBC table is exported to a temporary DBF table.
    std::string origen, exportada;
    if (ta->tipus == TAULA_BD_ODBC)
    {
        const char *font = DonaNomFontDadesBD(ta);
        origen = font ? font : "";
        if (!e->NouTemporal("DBF", &exportada)) return PAS_JOIN_FALLAT;
        if (ConverteixTaulaODBCaDBF(exportada.c_str(), ta) != 0) return PAS_JOIN_FALLAT;
    }
    if (ta->tipus != TAULA_BD_DBF || !ta->taula)
    {
        // Nothing a physical join can read.
        return PAS_JOIN_SEGUENT_CAMP;
    }
    const BASE_DADES_XP *st = static_cast<const BASE_DADES_XP *>(ta->taula);
    if (origen.empty()) origen = st->NomFitxer;
    const uint32_t rel = st->CampRelacional;
    const bool amb_relacional = (*g->flags & TAULA_UNICA_CAMPS_TRIATS) != 0;
    const uint32_t n_nous = amb_relacional ? st->ncamps : st->ncamps - (rel < st->ncamps ? 1 : 0);

    // Tables that are not joined.
    if (st->ncamps == 1)
    {
        *g->flags |= TAULA_UNICA_INCOMPLETA;
        MostraErrorFormat("%s", TEXT_CAMP_UNIC);
        if (!exportada.empty()) e->Esborra(exportada);
        return PAS_JOIN_SEGUENT_CAMP;
    }
    if (static_cast<uint64_t>(e->bd->ncamps) + n_nous > g->limit)
    {
        *g->flags |= TAULA_UNICA_INCOMPLETA;
        if (!exportada.empty()) e->Esborra(exportada);
        return PAS_JOIN_SEGUENT_CAMP;
    }
    if (rel >= st->ncamps || st->ncamps == 0)
    {
        if (!exportada.empty()) e->Esborra(exportada);
        return PAS_JOIN_SEGUENT_CAMP;
    }

    // The join.
    std::vector<uint32_t> parells;
    try
    {
        parells.reserve(2 * (static_cast<size_t>(e->bd->ncamps) + n_nous));
        for (uint32_t k = 0; k < e->bd->ncamps; k++)
        {
            parells.push_back(k);
            parells.push_back(k <= i ? k : k + n_nous);
        }
        uint32_t posicio = i + 1;
        for (uint32_t m = 0; m < st->ncamps; m++)
        {
            if (m == rel && !amb_relacional) continue;
            parells.push_back(m);
            parells.push_back(posicio++);
        }
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return PAS_JOIN_FALLAT;
    }
    std::string nou;
    if (!e->NouTemporal("JOIN", &nou)) return PAS_JOIN_FALLAT;
    const uint32_t clau_principal = i, clau_segona = rel;
    const uint8_t nomes_llista = (g->seleccio && g->n_joins == 0) ? 1 : 0;
    if (JoinFisicDBFIRP(e->actual.c_str(), st->NomFitxer, nou.c_str(), 1, &clau_principal, &clau_segona,
                        e->bd->ncamps, n_nous, parells.data(), ModeJoin(ta->TipusRelacio),
                        (*g->flags & TAULA_UNICA_CONSERVA_SENSE_PARELLA) ? 1 : 0, 0, nomes_llista, g->llista,
                        (*g->flags & TAULA_UNICA_CONSERVA_BUIDA) ? 1 : 0) != 1)
        return PAS_JOIN_FALLAT;
    // An empty result that was not to be kept: the join removed it and there is no table.
    if (ComprovaAccesFitxer(nou.c_str(), 0) != 0) return PAS_JOIN_FALLAT;
    g->n_joins++;
    if (g->progres)
        g->progres(g->context,
                   std::min<uint32_t>(100, static_cast<uint32_t>(g->n_joins * 100ull / g->n_passos)));

    // The new table becomes the current one; the descriptor and the paths follow it.
    const uint8_t visible_relacional = st->Camp[rel].visible;
    if (!SegueixJoin(e, i, st, rel, amb_relacional, n_nous, nou.c_str(), *g->flags, g->n_joins == 1,
                     origen.c_str()))
        return PAS_JOIN_FALLAT;
    e->Esborra(e->actual);
    e->actual = nou;
    if (!exportada.empty()) e->Esborra(exportada);
    for (TRAJECTE &tr : e->trajectes)
    {
        if (tr.acces.n_passos == 0) continue;
        PAS_ACCES_A_CAMP_BD4 *p = tr.acces.passos;
        if (tr.acces.n_passos > 1 && p[0].camp == i && p[0].i_alies == static_cast<int16_t>(t))
        {
            memmove(p, p + 1, (tr.acces.n_passos - 1) * sizeof *p);
            tr.acces.n_passos--;
            p[0].camp += i + 1;
        }
        else if (p[0].camp > i)
            p[0].camp += n_nous;
    }

    // Table t leaves the field; index i is examined again, for the field's other tables and
    // then for the fields just brought in.
    TreuTaulaDeCamp(e->bd, i, visible_relacional, g->amb_triats);
    return PAS_JOIN_MATEIX_CAMP;
}

// The result's name: the output asked for, else "JOIN<main table>.dbf" in the temporary folder,
// or a numbered name reserved there when that one is taken.
bool DonaNomDestiTaulaUnica(const char *sortida, const BASE_DADES_XP *bd_principal, std::string *desti,
                            bool *nom_reservat)
{
    if (sortida)
        *desti = sortida;
    else
    {
        char carpeta[MIDA_CAMI], base[MIDA_CAMI];
        DonaDirectoriTemporalConfigurat(carpeta);
        CopiaNomFitxerDeCami(base, sizeof base, bd_principal->NomFitxer);
        CanviaExtensio(base, "");
        const std::string prefix = std::string("JOIN") + base;
        *desti = std::string(carpeta);
        if (!desti->empty() && desti->back() != '\\' && desti->back() != '/') *desti += '\\';
        *desti += prefix + ".dbf";
        if (ComprovaAccesFitxer(desti->c_str(), 0) == 0)
        {
            char *t = CreaNomFitxerTemporalNum(prefix.c_str(), ".dbf", 4, 0);
            if (!t) return false;
            *desti = t;
            free(t);
            *nom_reservat = true;
        }
    }
    return true;
}

// The record count and the special fields, found again by name.
bool RetrobaCampsEspecials(TAULA_UNICA *e, const std::string &nom_id_grafic,
                           const std::string &nom_id_entitat, const std::string &nom_relacional,
                           bool amb_triats)
{
    {
        BASE_DADES_XP *fitxer = ObreDBF(e->actual.c_str(), OBRE_DBF_SENSE_REL);
        if (!fitxer) return false;
        e->bd->nregistres = fitxer->nregistres;
        DestrueixBDXP(fitxer);
    }
    struct ESPECIAL
    {
        const std::string &nom;
        uint32_t *index;
        const char *text;
    } especials[] = {{nom_id_grafic, &e->bd->IdGrafic, TEXT_SENSE_ID_GRAFIC},
                     {nom_id_entitat, &e->bd->IdEntitat, TEXT_SENSE_ID_ENTITAT},
                     {nom_relacional, &e->bd->CampRelacional, TEXT_SENSE_RELACIONAL}};
    for (const ESPECIAL &s : especials)
    {
        if (s.nom.empty())
        {
            *s.index = e->bd->ncamps;
            continue;
        }
        *s.index = CercaCamp(e->bd, s.nom);
        // A field left out by the caller's choice is not missing.
        if (*s.index >= e->bd->ncamps && !amb_triats) MostraErrorFormat("%s", s.text);
    }
    return true;
}

uint32_t Genera(TAULA_BD *principal, const ACCES_A_CAMP_BD4 *triats, uint32_t n_triats, uint32_t *posicions,
                TAULA_BD *resultat, const char *sortida, LLISTA_REGISTRES *llista, uint8_t *flags,
                PROGRES_TAULA_UNICA progres, void *context)
{
    if (!principal || !flags || principal->tipus != TAULA_BD_DBF || !principal->taula ||
        (n_triats > 0 && !triats))
    {
        MostraErrorFormat("%s (%s).", DonaTextMissatge(msg_general::Punter_invalid).c_str(),
                          "GeneraTaulaUnica");
        return 1;
    }
    const BASE_DADES_XP *bd_principal = static_cast<const BASE_DADES_XP *>(principal->taula);
    // The output as it will be written: with its ".dbf" when it has no extension.
    char nom_sortida[MIDA_CAMI] = "";
    if (sortida && *sortida)
    {
        CopiaCadenaLimitada(nom_sortida, sortida, sizeof nom_sortida - 4);
        AfegeixExtensioSiCal(nom_sortida, "dbf");
        if (SortidaEsTaulaArbre(principal, nom_sortida)) return 1;
        sortida = nom_sortida;
    }
    else
        sortida = nullptr;

    // The field limit: the tree's field count, within what a join can make.
    uint32_t limit = MAX_CAMPS_JOIN_DBF;
    const uint32_t n_arbre = DonaNCampsArbreBD(principal);
    if (n_arbre > limit)
    {
        *flags |= TAULA_UNICA_INCOMPLETA;
        *flags &= static_cast<uint8_t>(~TAULA_UNICA_CAMPS_TRIATS);
        MostraErrorMissatge(msg_general::Taula_unica_incompleta);
    }
    else
    {
        limit = n_arbre;
        *flags &= static_cast<uint8_t>(~TAULA_UNICA_INCOMPLETA);
    }

    // The working descriptor and the chosen paths, sorted.
    TAULA_UNICA e;
    e.bd = CreaBDXPBuida(0);
    if (!e.bd) return 1;
    if (CopiaBDXP(e.bd, bd_principal) != 0) return 1;
    const bool amb_triats = triats && n_triats > 0;
    if (amb_triats)
    {
        *flags |= TAULA_UNICA_CAMPS_TRIATS;
        try
        {
            e.trajectes.resize(n_triats);
        }
        catch (const std::bad_alloc &)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return 1;
        }
        for (uint32_t k = 0; k < n_triats; k++)
        {
            if (CopiaAccesACampBD4(&e.trajectes[k].acces, &triats[k]) != 1) return 1;
            e.trajectes[k].original = k;
        }
        // Identical paths keep the caller's order.
        std::stable_sort(e.trajectes.begin(), e.trajectes.end(),
                         [](const TRAJECTE &a, const TRAJECTE &b)
                         { return ComparaAccesCampBD4(&a.acces, &b.acces) < 0; });
    }
    const uint32_t n_passos = progres ? ComptePassosProgres(principal, e.trajectes) : 1;
    if (progres) progres(context, 0);

    // The names of the main table's special fields and the list the joins follow.
    const std::string nom_id_grafic = bd_principal->IdGrafic < bd_principal->ncamps
                                          ? bd_principal->Camp[bd_principal->IdGrafic].NomCamp
                                          : "";
    const std::string nom_id_entitat = bd_principal->IdEntitat < bd_principal->ncamps
                                           ? bd_principal->Camp[bd_principal->IdEntitat].NomCamp
                                           : "";
    const std::string nom_relacional = bd_principal->CampRelacional < bd_principal->ncamps
                                           ? bd_principal->Camp[bd_principal->CampRelacional].NomCamp
                                           : "";
    const bool seleccio = (*flags & TAULA_UNICA_SELECCIO) && llista;
    if (llista && !seleccio)
    {
        if (bd_principal->nregistres == 0 && (*flags & TAULA_UNICA_CONSERVA_BUIDA))
            llista = nullptr;
        else
        {
            llista->n = bd_principal->nregistres;
            if (bd_principal->nregistres > 0 && InicialitzaLlistaRegistres(llista) != 1) return 1;
        }
    }
    // Main records taken: all, or the valid listed ones.
    uint64_t n_presos = bd_principal->nregistres;
    if (seleccio)
    {
        std::vector<uint32_t> v;
        for (uint32_t k = 0; k < llista->n && llista->registres; k++)
            if (llista->registres[k] < bd_principal->nregistres) v.push_back(llista->registres[k]);
        std::sort(v.begin(), v.end());
        n_presos = static_cast<uint64_t>(std::unique(v.begin(), v.end()) - v.begin());
    }

    // The links, field by field.
    e.actual = bd_principal->NomFitxer;
    uint32_t i = 0;
    GENERACIO_JOINS g = {limit, amb_triats, seleccio, flags, llista, progres, context, n_passos, 0};
    while (i < e.bd->ncamps && i < limit)
    {
        const PAS_JOIN pas = UneixTaulaCamp(&e, &g, i);
        if (pas == PAS_JOIN_FALLAT) return 1;
        if (pas == PAS_JOIN_SEGUENT_CAMP) i++;
    }
    const uint32_t n_joins = g.n_joins;

    // The table to publish.
    const bool cal_taula = n_joins > 0 || seleccio || amb_triats || sortida;
    if (!cal_taula)
    {
        if (resultat)
        {
            InicialitzaTaulaBD(resultat, TAULA_BD_DBF, e.bd, principal->TipusRelacio);
            e.bd = nullptr;
        }
        if (progres) progres(context, 100);
        return 0;
    }
    if (n_joins == 0)
    {
        // The main table is copied to a working table of the temporary folder, where the
        // selection and the choice of fields are applied.
        std::string copia;
        if (!e.NouTemporal("JOIN", &copia)) return 1;
        if (CopiaFitxer(e.actual.c_str(), copia.c_str(), 1) != 0)
        {
            MostraErrorMissatge(msg_general::No_puc_crear_s, copia);
            return 1;
        }
        e.actual = copia;
        CopiaCadenaLimitada(e.bd->NomFitxer, copia.c_str(), sizeof e.bd->NomFitxer);
        if (seleccio)
        {
            if (!AplicaSeleccio(copia.c_str(), llista, bd_principal->nregistres)) return 1;
            // The list ends with one entry per record of the result.
            std::vector<uint32_t> v;
            for (uint32_t k = 0; k < llista->n && llista->registres; k++)
                if (llista->registres[k] < bd_principal->nregistres) v.push_back(llista->registres[k]);
            std::sort(v.begin(), v.end());
            v.erase(std::unique(v.begin(), v.end()), v.end());
            std::copy(v.begin(), v.end(), llista->registres);
            llista->n = static_cast<uint32_t>(v.size());
        }
    }

    // The fields no path names go before publishing, so that only the finished table takes the
    // output's place.
    if (amb_triats && !TreuCampsNoTriats(&e, e.actual.c_str(), posicions)) return 1;

    if (!RetrobaCampsEspecials(&e, nom_id_grafic, nom_id_entitat, nom_relacional, amb_triats)) return 1;

    // The relation kind of the result.
    const uint8_t tipus = e.bd->nregistres == n_presos
                              ? principal->TipusRelacio
                              : DonaTipusRelacioMultiplicada(principal->TipusRelacio);

    // Naming and publishing the result with its ".rel".
    std::string desti;
    bool nom_reservat = false; // an empty file made for the result, removed if it fails
    if (!DonaNomDestiTaulaUnica(sortida, bd_principal, &desti, &nom_reservat)) return 1;
    if (!PublicaFitxer(e.actual.c_str(), desti.c_str()))
    {
        if (nom_reservat) EsborraFitxer(desti.c_str());
        return 1;
    }
    if (!PublicaRel(NomRel(desti.c_str()), e.bd, desti.c_str(), bd_principal->NomFitxer, nom_id_grafic,
                    nom_id_entitat, *flags, resultat ? nullptr : DonaTextTipusRelacio(tipus)))
        return 1;
    CopiaCadenaLimitada(e.bd->NomFitxer, desti.c_str(), sizeof e.bd->NomFitxer);
    e.bd->EsTaulaTemporal = 0;
    DonaEstatFitxer(e.bd->NomFitxer, &e.bd->EstatFitxer, 1);

    if (resultat)
    {
        InicialitzaTaulaBD(resultat, TAULA_BD_DBF, e.bd, tipus);
        resultat->opcions |= OPCIO_TAULA_BD_CAMPS_AMB_ORIGEN;
        e.bd = nullptr;
    }
    if (progres) progres(context, 100);
    return 0;
}
} // namespace

uint32_t GeneraTaulaUnica(TAULA_BD *principal, const ACCES_A_CAMP_BD4 *triats, uint32_t n_triats,
                          uint32_t *posicions, TAULA_BD *resultat, const char *sortida,
                          LLISTA_REGISTRES *llista, uint8_t *flags, PROGRES_TAULA_UNICA progres,
                          void *context)
{
    HCURSOR anterior = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    return RestauraCursor(
        Genera(principal, triats, n_triats, posicions, resultat, sortida, llista, flags, progres, context),
        anterior);
}
