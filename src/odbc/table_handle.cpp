/*
 * Creates, copies, compares and frees handles that hold a DBF table, an ODBC source or a raster
 * band set, and answers questions about the table behind them. The kind switches go through
 * TipusTaulaBD, which turns a null handle or one without a table into the empty kind; ODBC answers
 * about fields and records come from query 0, found by TaulaConsultaBD. Band sets are reached only
 * through DonaOperacionsConjuntBandes. Fields of code 3 carry further handles, so the tree totals
 * and the group opening recurse through PerCadaTaulaAssociada, while closing has its own walk.
 */
#include "odbc/table_handle.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_open.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/band_set_operations.h"
#include "odbc/odbc_catalog.h"
#include "odbc/odbc_connections.h"
#include "odbc/odbc_copies.h"
#include "odbc/table_handle_internal.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char kAccesDirecte[] = "Direct file access not allowed for ODBC. Please contact technical support.";
// Size of the origin text of a table, with its terminator.
const size_t kMidaNomOrigen = 520;

// Always gives 1, so a comparison can return it directly; the text is shown only when the caller
// asked for it in the flags.
int Diferent(uint8_t flags, const char *text)
{
    if (flags & COMPARA_ODBC_INFORMA) MostraError(text);
    return 1;
}

// 0 equal, 1 different, both texts optional.
int ComparaText(const char *a, const char *b, uint8_t flags, const char *diferent, const char *nul)
{
    if (a && b) return strcmp(a, b) != 0 ? Diferent(flags, diferent) : 0;
    // Exactly one text is null here. A null text and an empty one therefore count as different.
    if (a || b) return Diferent(flags, nul);
    return 0;
}

// Calls `f` on every associated table of every field of code 3 of the handle.
template <typename F> void PerCadaTaulaAssociada(const TAULA_BD *taula, F f)
{
    // Visits only the direct children. A total over the whole tree comes from callers whose `f`
    // calls the same accessor again on the child.
    uint32_t n = DonaNCampsBD(taula);
    for (uint32_t i = 0; i < n; i++)
    {
        if (DonaVisibleCampBD(taula, i) != 3) continue;
        uint32_t nt = DonaNTaulesAssociadesCampBD(taula, i);
        for (uint32_t j = 0; j < nt; j++)
            if (TAULA_BD *a = DonaTaulaAssociadaCampBD(taula, i, j)) f(a);
    }
}

void TextBuit(char *desti, size_t mida)
{
    if (desti && mida > 0) desti[0] = '\0';
}
} // namespace

void InformaTipusTaulaBDNoServit(long linia)
{
    ErrorIntern(linia, "odbc_dbf");
}

uint8_t TipusTaulaBD(const TAULA_BD *taula)
{
    // A kind without a table reads as empty. The switches below rely on this: in a DBF, ODBC or
    // band case `taula->taula` can be dereferenced without another null check.
    return taula && taula->taula ? taula->tipus : TAULA_BD_BUIDA;
}

TAULA_ODBC *TaulaConsultaBD(const TAULA_BD *taula, uint32_t consulta)
{
    if (!taula || taula->tipus != TAULA_BD_ODBC || !taula->taula) return nullptr;
    auto *bd = static_cast<BD_ODBC *>(taula->taula);
    // The range test also covers a source with no queries: with NConsultesSQL 0, query 0 is
    // already outside and the answer is null.
    if (!bd->ConsultaSQL || consulta >= bd->NConsultesSQL) return nullptr;
    return bd->ConsultaSQL[consulta].taula_odbc;
}

// ---------------------------------------------------------------- lifecycle

void InicialitzaTaulaBD(TAULA_BD *taula, uint8_t tipus, void *objecte, uint8_t tipus_relacio)
{
    if (!taula) return;
    // Pointers are cleared without being freed, so a handle that owns something must go through
    // AlliberaTaulaBD first. The object is stored, not copied, and AlliberaTaulaBD later releases
    // it by kind.
    memset(taula, 0, sizeof *taula);
    taula->tipus = tipus;
    taula->taula = objecte;
    taula->TipusRelacio = tipus_relacio;
}

int CopiaTaulaBD(TAULA_BD *desti, const TAULA_BD *font)
{
    // On failure the destination may hold part of the copy. The caller has to release it with
    // AlliberaTaulaBD, as CopiaTaulesAssociades does.
    if (!desti || !font) return 1;
    *desti = *font;
    // Nothing of the source is shared: what cannot be copied stays null.
    desti->taula = nullptr;
    // The struct assignment also copied the source's pointers. Were they left in place, releasing
    // a half-made copy would free texts that still belong to the source.
    desti->NomRel = desti->alies_join = desti->alies = nullptr;
    if (font->taula)
    {
        switch (font->tipus)
        {
        case TAULA_BD_DBF:
        {
            auto *bd = static_cast<BASE_DADES_XP *>(calloc(1, sizeof(BASE_DADES_XP)));
            if (!bd) return 1;
            // Attached before the contents are copied, so that a copy that fails midway can still
            // be reached and released through the handle.
            desti->taula = bd;
            if (CopiaBDXP(bd, static_cast<const BASE_DADES_XP *>(font->taula)) != 0) return 1;
            break;
        }
        case TAULA_BD_ODBC:
        {
            auto *bd = static_cast<BD_ODBC *>(calloc(1, sizeof(BD_ODBC)));
            if (!bd) return 1;
            desti->taula = bd;
            if (CopiaBDODBC(bd, static_cast<const BD_ODBC *>(font->taula)) != 0) return 1;
            break;
        }
        case TAULA_BD_BANDES:
        {
            CONJUNT_BANDES *conjunt = nullptr;
            int copia = DonaOperacionsConjuntBandes().Copia(&conjunt,
                                                            static_cast<const CONJUNT_BANDES *>(font->taula));
            // Stored even when the copy failed, for the same reason: whatever was made is released
            // with the handle.
            desti->taula = conjunt;
            if (copia != 0) return 1;
            break;
        }
        default:
            // The copy has no table at this point, so it is left as a plain empty handle instead
            // of keeping a kind that no switch serves.
            desti->tipus = TAULA_BD_BUIDA;
            InformaTipusTaulaBDNoServit(__LINE__);
            return 1;
        }
    }
    if (!DuplicaText(&desti->NomRel, font->NomRel) || !DuplicaText(&desti->alies_join, font->alies_join) ||
        !DuplicaText(&desti->alies, font->alies))
        return 1;
    return 0;
}

int CopiaTaulesAssociades(TAULA_BD **desti, uint32_t *n_desti, const TAULA_BD *font, uint32_t n)
{
    if (!desti || !n_desti) return 1;
    // A count without an array would send readers past the end of nothing.
    *n_desti = font ? n : 0;
    // Only the count is written in this case; `*desti` keeps the value the caller gave it.
    if (n == 0 || !font) return 0;
    auto *nou = static_cast<TAULA_BD *>(calloc(n, sizeof(TAULA_BD)));
    if (!nou)
    {
        *n_desti = 0;
        MostraSenseMemoria();
        return 1;
    }
    *desti = nou;
    // The array is handed over before it is filled, so the caller owns it even on failure. With n
    // = 5 and a failure at index 2, entry 2 is released, the count becomes 2 and entries 0 and 1
    // stay valid.
    for (uint32_t i = 0; i < n; i++)
        if (CopiaTaulaBD(&nou[i], &font[i]) != 0)
        {
            // The handle that failed is not counted: what it got is released here.
            AlliberaTaulaBD(&nou[i]);
            *n_desti = i;
            return 1;
        }
    return 0;
}

int ComparaTaulaBD(const TAULA_BD *a, const TAULA_BD *b, uint8_t flags)
{
    if (!a && !b) return 0;
    if (!a || !b) return Diferent(flags, "Null bd_# pointer");
    if (a->tipus != b->tipus) return Diferent(flags, "Different BD type");
    if ((a->taula == nullptr) != (b->taula == nullptr)) return Diferent(flags, "Null BD type pointer");
    // Two handles on the same object skip the deep comparison. Past the test above, both tables
    // are null or both are set, so `b->taula` needs no check of its own.
    if (a->taula && a->taula != b->taula)
    {
        switch (a->tipus)
        {
        case TAULA_BD_DBF:
            if (ComparaBDXP(static_cast<const BASE_DADES_XP *>(a->taula),
                            static_cast<const BASE_DADES_XP *>(b->taula), flags) != 0)
                return 1;
            break;
        case TAULA_BD_ODBC:
            if (ComparaBDODBC(static_cast<const BD_ODBC *>(a->taula), static_cast<const BD_ODBC *>(b->taula),
                              flags) != 0)
                return 1;
            break;
        case TAULA_BD_BANDES:
            if (DonaOperacionsConjuntBandes().Compara(static_cast<const CONJUNT_BANDES *>(a->taula),
                                                      static_cast<const CONJUNT_BANDES *>(b->taula),
                                                      flags) != 0)
                return 1;
            break;
        default:
            InformaTipusTaulaBDNoServit(__LINE__);
            return 1;
        }
    }
    // A structure comparison leaves out the REL name and the aliases, so two handles that differ
    // only in those are equal under either structure flag.
    if (!(flags & (COMPARA_ODBC_ESTRUCTURA | COMPARA_ODBC_ESTRUCTURA_LAXA)))
    {
        if (ComparaText(a->NomRel, b->NomRel, flags, "Different REL name", "Null REL name pointer") ||
            ComparaText(a->alies_join, b->alies_join, flags, "Different alies_join name",
                        "Null alies_join name pointer") ||
            ComparaText(a->alies, b->alies, flags, "Different alies name", "Null alies name pointer"))
            return 1;
    }
    // The relation type counts in every mode, structure comparisons included.
    return a->TipusRelacio != b->TipusRelacio ? 1 : 0;
}

void AlliberaTaulaBD(TAULA_BD *taula)
{
    // Frees what the handle holds but not the handle itself, which may be an element of an array.
    // Pointers are set to null as they go, so a second call on a released handle finds nothing to
    // free.
    if (!taula) return;
    free(taula->NomRel);
    free(taula->alies_join);
    free(taula->alies);
    taula->NomRel = taula->alies_join = taula->alies = nullptr;
    if (taula->taula)
    {
        switch (taula->tipus)
        {
        case TAULA_BD_DBF:
            DestrueixBDXP(static_cast<BASE_DADES_XP *>(taula->taula));
            taula->taula = nullptr;
            break;
        case TAULA_BD_ODBC:
            AlliberaBDODBC(static_cast<BD_ODBC *>(taula->taula));
            taula->taula = nullptr;
            break;
        case TAULA_BD_BANDES:
            DonaOperacionsConjuntBandes().Allibera(static_cast<CONJUNT_BANDES *>(taula->taula));
            taula->taula = nullptr;
            break;
        default:
            // An unknown kind is kept rather than freed the wrong way.
            InformaTipusTaulaBDNoServit(__LINE__);
            return;
        }
    }
    taula->tipus = TAULA_BD_BUIDA;
    taula->TipusRelacio = 0;
    taula->NoEscriureAlREL = 0;
}

// ---------------------------------------------------------------- table-level accessors

uint32_t DonaNCampsBD(const TAULA_BD *taula)
{
    switch (TipusTaulaBD(taula))
    {
    // An empty handle gives 0 without a message. The tree walks depend on it: their loops over
    // fields simply end there.
    case TAULA_BD_BUIDA:
        return 0;
    case TAULA_BD_DBF:
        return static_cast<const BASE_DADES_XP *>(taula->taula)->ncamps;
    case TAULA_BD_ODBC:
    {
        const TAULA_ODBC *t = TaulaConsultaBD(taula, 0);
        return t ? t->ncamps : 0;
    }
    case TAULA_BD_BANDES:
        return DonaOperacionsConjuntBandes().NBandes(static_cast<const CONJUNT_BANDES *>(taula->taula));
    default:
        InformaTipusTaulaBDNoServit(__LINE__);
        return 0;
    }
}

uint32_t DonaNRegistresBD(const TAULA_BD *taula)
{
    switch (TipusTaulaBD(taula))
    {
    case TAULA_BD_BUIDA:
        return 0;
    case TAULA_BD_DBF:
        return static_cast<const BASE_DADES_XP *>(taula->taula)->nregistres;
    case TAULA_BD_ODBC:
    {
        const TAULA_ODBC *t = TaulaConsultaBD(taula, 0);
        return t ? t->nregistres : 0;
    }
    // Band sets have fields but no records, so they come here and get the message and 0.
    default:
        InformaTipusTaulaBDNoServit(__LINE__);
        return 0;
    }
}

uint32_t DonaLongitudRegistreBD(const TAULA_BD *taula)
{
    switch (TipusTaulaBD(taula))
    {
    case TAULA_BD_DBF:
        return static_cast<const BASE_DADES_XP *>(taula->taula)->BytesPerRegistre;
    case TAULA_BD_ODBC:
    {
        // The handle is const but the description behind it is not, which lets the sum be stored
        // in it. Once stored it is not refreshed, so a later change of field widths does not alter
        // it; a sum of 0 is worked out again on each call.
        TAULA_ODBC *t = TaulaConsultaBD(taula, 0);
        if (!t) return 0;
        // Worked out once and kept.
        if (t->BytesPerRegistre == 0) t->BytesPerRegistre = DonaSumaAmpladesCampsBD(taula);
        return t->BytesPerRegistre;
    }
    default:
        InformaTipusTaulaBDNoServit(__LINE__);
        return 0;
    }
}

uint32_t DonaLongitudRegistreTotalBD(const TAULA_BD *taula)
{
    // A record of 40 bytes whose code 3 field has one associated table of 25 bytes gives 65. A
    // table reached through two fields is added twice.
    uint32_t total = DonaLongitudRegistreBD(taula);
    PerCadaTaulaAssociada(taula, [&](const TAULA_BD *a) { total += DonaLongitudRegistreTotalBD(a); });
    return total;
}

uint32_t DonaSumaAmpladesCampsBD(const TAULA_BD *taula)
{
    uint32_t suma = 0, n = DonaNCampsBD(taula);
    for (uint32_t i = 0; i < n; i++)
        suma += DonaAmpladaCampBD(taula, i);
    return suma;
}

uint32_t DonaCampRelacionalBD(const TAULA_BD *taula)
{
    switch (TipusTaulaBD(taula))
    {
    case TAULA_BD_DBF:
        return static_cast<const BASE_DADES_XP *>(taula->taula)->CampRelacional;
    case TAULA_BD_ODBC:
    {
        const TAULA_ODBC *t = TaulaConsultaBD(taula, 0);
        return t ? t->CampRelacional : 0;
    }
    default:
        InformaTipusTaulaBDNoServit(__LINE__);
        return 0;
    }
}

uint32_t DonaCampIdGraficBD(const TAULA_BD *taula)
{
    switch (TipusTaulaBD(taula))
    {
    case TAULA_BD_DBF:
        return static_cast<const BASE_DADES_XP *>(taula->taula)->IdGrafic;
    case TAULA_BD_ODBC:
    {
        const TAULA_ODBC *t = TaulaConsultaBD(taula, 0);
        return t ? t->IdGrafic : 0;
    }
    default:
        InformaTipusTaulaBDNoServit(__LINE__);
        return 0;
    }
}

uint8_t DonaJocCaracBD(const TAULA_BD *taula)
{
    switch (TipusTaulaBD(taula))
    {
    case TAULA_BD_DBF:
        return static_cast<const BASE_DADES_XP *>(taula->taula)->JocCaracters;
    case TAULA_BD_ODBC:
        return 0x58;
    default:
        InformaTipusTaulaBDNoServit(__LINE__);
        return 0;
    }
}

FILE *DonaFitxerTaulaBD(const TAULA_BD *taula)
{
    if (TipusTaulaBD(taula) == TAULA_BD_DBF) return static_cast<const BASE_DADES_XP *>(taula->taula)->pf;
    MostraError(kAccesDirecte);
    return nullptr;
}

FITXER_MEMORIA *DonaFitxerGranTaulaBD(const TAULA_BD *taula)
{
    if (TipusTaulaBD(taula) == TAULA_BD_DBF)
        return static_cast<const BASE_DADES_XP *>(taula->taula)->FitxerMemoria;
    MostraError(kAccesDirecte);
    return nullptr;
}

uint32_t DonaLongitudCapcaleraBD(const TAULA_BD *taula)
{
    if (TipusTaulaBD(taula) == TAULA_BD_DBF)
        return static_cast<const BASE_DADES_XP *>(taula->taula)->OffsetPrimerRegistre;
    MostraError(kAccesDirecte);
    return 0;
}

// The type behind the pointer depends on the kind, so the caller must check `tipus` before casting
// it. Unlike most accessors here, an unserved kind gives null without a message.
void *DonaBDXPDeTaulaBD(const TAULA_BD *taula)
{
    switch (TipusTaulaBD(taula))
    {
    case TAULA_BD_DBF:
        return taula->taula;
    case TAULA_BD_ODBC:
        return TaulaConsultaBD(taula, 0);
    default:
        return nullptr;
    }
}

int DonaBDXP_O_BDODBC(const TAULA_BD *taula, BASE_DADES_XP **bd, BD_ODBC **bd_odbc)
{
    // Both outs are cleared first, so after the call at most one of them is set and testing for
    // null tells the kind.
    if (bd) *bd = nullptr;
    if (bd_odbc) *bd_odbc = nullptr;
    switch (TipusTaulaBD(taula))
    {
    case TAULA_BD_DBF:
        if (bd) *bd = static_cast<BASE_DADES_XP *>(taula->taula);
        return 1;
    case TAULA_BD_ODBC:
        if (bd_odbc) *bd_odbc = static_cast<BD_ODBC *>(taula->taula);
        return 1;
    default:
        return 0;
    }
}

int DonaBDXP_O_TaulaODBC(const TAULA_BD *taula, BASE_DADES_XP **bd, TAULA_ODBC **taula_odbc)
{
    switch (TipusTaulaBD(taula))
    {
    case TAULA_BD_DBF:
        if (bd) *bd = static_cast<BASE_DADES_XP *>(taula->taula);
        return 1;
    case TAULA_BD_ODBC:
        // The answer is 1 because the kind is served, even when the source has no description for
        // query 0 and this out is null.
        if (taula_odbc) *taula_odbc = TaulaConsultaBD(taula, 0);
        return 1;
    default:
        if (bd) *bd = nullptr;
        if (taula_odbc) *taula_odbc = nullptr;
        return 0;
    }
}

const char *DonaNomFontDadesBD(const TAULA_BD *taula)
{
    switch (TipusTaulaBD(taula))
    {
    case TAULA_BD_DBF:
        return static_cast<const BASE_DADES_XP *>(taula->taula)->NomFitxer;
    case TAULA_BD_ODBC:
        return DonaNomBDODBC(static_cast<BD_ODBC *>(taula->taula));
    default:
        InformaTipusTaulaBDNoServit(__LINE__);
        return "";
    }
}

const char *DonaNomTaulaBD(const TAULA_BD *taula)
{
    switch (TipusTaulaBD(taula))
    {
    case TAULA_BD_DBF:
        return static_cast<const BASE_DADES_XP *>(taula->taula)->NomFitxer;
    case TAULA_BD_ODBC:
    {
        const char *nom = DonaNomTaulaODBC(static_cast<const BD_ODBC *>(taula->taula));
        // A null name becomes an empty text, so callers such as DonaTextTaulaBD can pass the
        // result straight to a "%s".
        return nom ? nom : "";
    }
    default:
        InformaTipusTaulaBDNoServit(__LINE__);
        return "";
    }
}

namespace
{
// The origin of an ODBC source: the file part of its ".dsn" (or of its database) and, after
// ", ", the table or statement of its one query.
std::string NomOrigenBDODBC(const BD_ODBC *bd)
{
    std::string defecte = DonaTextMissatge(msg_general::Encara_no_implementat);
    // The text names a single connection and a single query. Any other source shows the message
    // and gets an empty origin.
    if (bd->Num_Connec != 1 || bd->NConsultesSQL != 1 || !bd->Connexio || !bd->ConsultaSQL)
    {
        MostraErrorFormat("%s --> [Num_Connec!=1 || NConsultesSQL!=1]", defecte.c_str());
        return "";
    }
    const CONNEXIO_ODBC *con = &bd->Connexio[0];
    std::string nom;
    // The ".dsn" file is preferred and the database name is used only when that is blank. With
    // neither, the message is shown and the text still goes on with ", " and the table.
    if (!EsCadenaEnBlanc(con->szNomFitxerDSN))
        nom = DonaNomFitxerDeCami(con->szNomFitxerDSN);
    else if (con->DB_Nom)
        nom = DonaNomFitxerDeCami(con->DB_Nom);
    else
        MostraErrorFormat("%s --> !DSN && [DB_Nom==NULL && szNomFitxerDSN==\"\"]", defecte.c_str());
    nom += ", ";
    const CONSULTA_SQL *consulta = &bd->ConsultaSQL[0];
    // The original description's table name wins over the remarks of the current one. With
    // neither, the text ends after the comma and blank.
    if (consulta->taula_odbc_ori && consulta->taula_odbc_ori->taula)
        nom += consulta->taula_odbc_ori->taula;
    else if (consulta->taula_odbc && consulta->taula_odbc->remarks)
        nom += consulta->taula_odbc->remarks;
    return nom;
}
} // namespace

const char *DonaNomOrigenTaulaBD(const TAULA_BD *taula)
{
    // Each call overwrites the previous answer, so a caller that needs two origins at once must
    // copy the first. Calls from several threads would share this buffer too.
    static char nom[kMidaNomOrigen];
    nom[0] = '\0';
    switch (TipusTaulaBD(taula))
    {
    case TAULA_BD_BUIDA:
        break;
    case TAULA_BD_DBF:
        CopiaCadenaLimitada(nom,
                            DonaNomFitxerDeCami(static_cast<const BASE_DADES_XP *>(taula->taula)->NomFitxer),
                            sizeof nom);
        break;
    case TAULA_BD_ODBC:
        // The temporary string lives until the end of this statement, so its characters are copied
        // before they go.
        CopiaCadenaLimitada(nom, NomOrigenBDODBC(static_cast<const BD_ODBC *>(taula->taula)).c_str(),
                            sizeof nom);
        break;
    case TAULA_BD_BANDES:
        CopiaCadenaLimitada(
            nom, DonaOperacionsConjuntBandes().NomOrigen(static_cast<const CONJUNT_BANDES *>(taula->taula)),
            sizeof nom);
        break;
    default:
        InformaTipusTaulaBDNoServit(__LINE__);
        break;
    }
    return nom;
}

char *DonaTextTaulaBD(const TAULA_BD *taula, char *desti, size_t mida)
{
    // Emptied before the switch, so a kind that is not served still leaves the caller a valid,
    // empty text.
    TextBuit(desti, mida);
    if (!desti || mida == 0) return desti;
    switch (TipusTaulaBD(taula))
    {
    case TAULA_BD_DBF:
        CopiaCadenaLimitada(desti, static_cast<const BASE_DADES_XP *>(taula->taula)->NomFitxer, mida);
        break;
    case TAULA_BD_ODBC:
        // REL name "Roads" and table "ROADS" give "Roads (ROADS)"; a null REL name gives "
        // (ROADS)". A text longer than the buffer is cut and stays terminated.
        snprintf(desti, mida, "%s (%s)", taula->NomRel ? taula->NomRel : "", DonaNomTaulaBD(taula));
        break;
    default:
        InformaTipusTaulaBDNoServit(__LINE__);
        break;
    }
    return desti;
}

uint32_t DonaNTaulesBD(const TAULA_BD *taula)
{
    // A handle with fields, one of them of code 3 with two associated tables that have fields,
    // gives 1 + 2 = 3. A table without fields adds nothing.
    uint32_t n = DonaNCampsBD(taula) > 0 ? 1 : 0;
    PerCadaTaulaAssociada(taula, [&](const TAULA_BD *a) { n += DonaNTaulesBD(a); });
    return n;
}

uint32_t DonaNCampsTotalsBD(const TAULA_BD *taula)
{
    uint32_t n = DonaNCampsBD(taula);
    PerCadaTaulaAssociada(taula, [&](const TAULA_BD *a) { n += DonaNCampsTotalsBD(a); });
    return n;
}

// ---------------------------------------------------------------- data files of a tree

void TancaFitxerTaulaBD(TAULA_BD *taula)
{
    if (TipusTaulaBD(taula) == TAULA_BD_DBF)
        TancaFitxerBDXP(static_cast<BASE_DADES_XP *>(taula->taula), MAX_TIPUS_NUMERADOR_CAMP_DBF);
}

void TancaFitxersTaulesBD(TAULA_BD *taula)
{
    TancaFitxerTaulaBD(taula);
    uint32_t n = DonaNCampsBD(taula);
    for (uint32_t i = 0; i < n; i++)
    {
        // Every field's list is walked here, whatever its code, while PerCadaTaulaAssociada visits
        // only code 3. A null entry needs no check: it reads as an empty handle with no fields,
        // and the recursion ends.
        uint32_t nt = DonaNTaulesAssociadesCampBD(taula, i);
        for (uint32_t j = 0; j < nt; j++)
            TancaFitxersTaulesBD(DonaTaulaAssociadaCampBD(taula, i, j));
    }
}

namespace
{
// Opening works on the table with this field at its neutral value. Any other value is reported and
// reset, and the opening then goes on.
void ReiniciaCampAmbFitxerObert(BASE_DADES_XP *bd)
{
    if (bd->CampQueTeFitxerObert != MAX_TIPUS_NUMERADOR_CAMP_DBF)
    {
        MostraError("CampQueTeFitxerObert!=MAX_TIPUS_NUMERADOR_CAMP_DBF not supported for REL4.");
        bd->CampQueTeFitxerObert = MAX_TIPUS_NUMERADOR_CAMP_DBF;
    }
}

int ObreFitxerDBF(BASE_DADES_XP *bd)
{
    ReiniciaCampAmbFitxerObert(bd);
    return ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0 ? 1 : 0;
}

int ObreFitxersArbre(TAULA_BD *taula, uint8_t interactiu)
{
    // A handle of another kind opens nothing itself, but the tables associated with its fields are
    // still visited. The table's own file is opened first, and a failure there ends the branch
    // before its children are tried.
    if (TipusTaulaBD(taula) == TAULA_BD_DBF)
    {
        auto *bd = static_cast<BASE_DADES_XP *>(taula->taula);
        ReiniciaCampAmbFitxerObert(bd);
        if (ObreFitxerBDXPInteractiu(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, interactiu) != 0) return 1;
    }
    int resultat = 0;
    PerCadaTaulaAssociada(taula,
                          [&](TAULA_BD *a)
                          {
                              // The walk cannot be stopped from inside, so after the first failure
                              // the remaining tables are passed over and that result is kept.
                              if (resultat == 0) resultat = ObreFitxersArbre(a, interactiu);
                          });
    return resultat;
}
} // namespace

int ObreFitxerTaulaBD(TAULA_BD *taula, uint8_t mostra)
{
    // Empty handles and band sets end here as well as ODBC sources: the answer is 1 for each, and
    // `mostra` only decides whether the message appears.
    if (TipusTaulaBD(taula) != TAULA_BD_DBF)
    {
        if (mostra)
            MostraErrorFormat("%s (ODBC a [PRINCIPAL])",
                              DonaTextMissatge(msg_general::Encara_no_implementat).c_str());
        return 1;
    }
    return ObreFitxerDBF(static_cast<BASE_DADES_XP *>(taula->taula));
}

int ObreFitxersTaulesBD(TAULA_BD *taula, uint8_t opcio)
{
    // The count is taken before any file is opened and includes tables of every kind, even those
    // with no file to open. A tree of 40 goes on; one of 41 gives 2.
    if (DonaNTaulesBD(taula) > MAX_TAULES_OBERTES_ARBRE_BD) return 2;
    return ObreFitxersArbre(taula, (opcio & OBRE_TAULES_BD_INTERACTIU) ? 1 : 0);
}
