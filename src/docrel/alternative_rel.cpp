/*
 * Completes an alternative metadata record of a layer with what the layer's own record holds,
 * marking what it takes as coming from there. The full merge first checks that the languages fit,
 * then goes through identification, overview, reference systems, extent, main table, date stamp
 * and responsible parties, stopping at the first failure with the earlier parts already merged.
 * Some elements are replaced, some are filled in when absent, and lists are extended. The two
 * records may keep a language in different slots, so multilingual texts are placed by language
 * rather than by slot number.
 */
#include "docrel/alternative_rel.h"

#include "dbf/dbf_descriptors.h"
#include "docrel/hierarchy_levels.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "img/metadata_table_origin.h"
#include "messages/general.h"
#include "rel/metadata_copy.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>

namespace
{
// Keyword lists grow by this many entries.
const uint32_t BLOC_PARAULES_CLAU = 7;
// The kind of keyword that a layer's alternative record takes from its own record.
const int32_t TIPUS_PARAULA_CLAU_PROPIA = 2;

// ---- languages

// The slot of each language of the suite (Catalan, Spanish, English, alternative), or 4.
struct SLOTS_IDIOMA
{
    uint32_t s[N_SLOTS_IDIOMA_MD];
};

// An index outside the range, such as -1, is turned into SLOT_IDIOMA_MD_CAP, so that EsSlot
// rejects it. Callers can then use a slot that passes EsSlot as an array index.
SLOTS_IDIOMA Slots(const IDIOMES_MD &idiomes)
{
    const int32_t s[N_SLOTS_IDIOMA_MD] = {idiomes.SlotCatala, idiomes.SlotCastella, idiomes.SlotAngles,
                                          idiomes.SlotAlternatiu};
    SLOTS_IDIOMA r;
    for (int i = 0; i < N_SLOTS_IDIOMA_MD; i++)
        r.s[i] = s[i] >= 0 && s[i] < N_SLOTS_IDIOMA_MD ? static_cast<uint32_t>(s[i]) : SLOT_IDIOMA_MD_CAP;
    return r;
}

bool EsSlot(uint32_t s)
{
    return s < N_SLOTS_IDIOMA_MD;
}

// Works on the normalised slots, so two records that mark a missing language with different
// invalid numbers still match.
bool MateixosSlots(const IDIOMES_MD &a, const IDIOMES_MD &b)
{
    SLOTS_IDIOMA sa = Slots(a), sb = Slots(b);
    return memcmp(sa.s, sb.s, sizeof sa.s) == 0;
}

// A four-language text of the own record placed by language in a cleared destination: the
// alternative's slot of each language it has receives a copy of the own text of that language.
// 0, or 1 after message 264 (the destination left empty).
int ReubicaCadena(CADENA_MULTIIDIOMA *desti, const CADENA_MULTIIDIOMA &font, const IDIOMES_MD &alt,
                  const IDIOMES_MD &propi)
{
    // Say the own record has Catalan in slot 0 and English in slot 1, and the alternative has
    // English in slot 0 alone. Slot 0 of the destination then gets font.text[1], and the Catalan
    // text is dropped because the alternative has no slot for it.
    SLOTS_IDIOMA sa = Slots(alt), sp = Slots(propi);
    *desti = {};
    for (int l = 0; l < N_SLOTS_IDIOMA_MD; l++)
    {
        if (!EsSlot(sa.s[l]) || !EsSlot(sp.s[l]) || !font.text[sp.s[l]]) continue;
        char *copia = strdup(font.text[sp.s[l]]);
        if (!copia)
        {
            AlliberaCadenaMultiidioma(desti);
            MostraSenseMemoria();
            return 1;
        }
        // If two languages of the alternative share a slot, the later one replaces the earlier
        // copy, which would leak without this.
        free(desti->text[sa.s[l]]);
        desti->text[sa.s[l]] = copia;
    }
    return 0;
}

template <size_t N>
void ReubicaTextsFixos(char (&desti)[N_SLOTS_IDIOMA_MD][N], const char (&font)[N_SLOTS_IDIOMA_MD][N],
                       const IDIOMES_MD &alt, const IDIOMES_MD &propi)
{
    // Same placement for texts stored inside the record. Every slot is emptied first, so a
    // language without a counterpart ends up as an empty string instead of keeping its old text.
    SLOTS_IDIOMA sa = Slots(alt), sp = Slots(propi);
    for (auto &t : desti)
        t[0] = '\0';
    for (int l = 0; l < N_SLOTS_IDIOMA_MD; l++)
        if (EsSlot(sa.s[l]) && EsSlot(sp.s[l])) CopiaCadenaLimitada(desti[sa.s[l]], font[sp.s[l]], N);
}

// A new array of n texts placed by language; 0, or 1 after message 264 (nothing left allocated).
int ReubicaCadenes(CADENA_MULTIIDIOMA **desti, uint32_t *n_desti, const CADENA_MULTIIDIOMA *font, uint32_t n,
                   const IDIOMES_MD &alt, const IDIOMES_MD &propi)
{
    *desti = nullptr;
    *n_desti = 0;
    if (n == 0 || !font) return 0;
    auto *nou = static_cast<CADENA_MULTIIDIOMA *>(calloc(n, sizeof(CADENA_MULTIIDIOMA)));
    if (!nou)
    {
        MostraSenseMemoria();
        return 1;
    }
    for (uint32_t i = 0; i < n; i++)
        if (ReubicaCadena(&nou[i], font[i], alt, propi) != 0)
        {
            for (uint32_t j = 0; j < i; j++)
                AlliberaCadenaMultiidioma(&nou[j]);
            free(nou);
            return 1;
        }
    *desti = nou;
    *n_desti = n;
    return 0;
}

// Grows or shrinks an array to n entries; the added room is zero-filled. Null for 0 entries.
template <typename T> bool RedimensionaArray(T **array, uint32_t n_actual, uint64_t n)
{
    if (n == 0)
    {
        free(*array);
        *array = nullptr;
        return true;
    }
    // On failure the old array and the caller's pointer stay as they were, so the caller's count
    // still matches. Entries are moved as raw bytes, and any other pointer into the array is stale
    // after a success.
    T *nou = static_cast<T *>(realloc(*array, static_cast<size_t>(n) * sizeof(T)));
    if (!nou)
    {
        MostraSenseMemoria();
        return false;
    }
    if (n > n_actual) memset(nou + n_actual, 0, static_cast<size_t>(n - n_actual) * sizeof(T));
    *array = nou;
    return true;
}

// ---- identification

int FusionaIdiomes(IDENTIFICACIO_MD &alt, const IDENTIFICACIO_MD &propi)
{
    if (propi.nLanguage == 0 || !propi.language) return 0;
    auto hi_es = [&](const IDIOMA_MD &idioma)
    {
        for (uint32_t j = 0; alt.language && j < alt.nLanguage; j++)
            if (strncmp(alt.language[j].codi, idioma.codi, MIDA_CODI_IDIOMA_MD) == 0) return true;
        return false;
    };
    // Two passes: the first counts the own languages the alternative lacks, the second appends
    // them after a single enlargement. With {ca, en} in the alternative and {en, es, fr} in the
    // own record, nous is 2 and the list grows to 4.
    uint32_t nous = 0;
    for (uint32_t i = 0; i < propi.nLanguage; i++)
        if (!alt.language || !hi_es(propi.language[i])) nous++;
    if (nous == 0) return 0;
    uint32_t n = alt.language ? alt.nLanguage : 0;
    bool sense_llista = !alt.language;
    if (!RedimensionaArray(&alt.language, n, static_cast<uint64_t>(n) + nous)) return 1;
    for (uint32_t i = 0; i < propi.nLanguage; i++)
    {
        // alt.nLanguage keeps its old value until the loop ends, so hi_es gives the same answers
        // as in the counting pass and the entries written match the room made. With no list at the
        // start, the first pass counted each own language, so none is skipped here.
        if (!sense_llista && hi_es(propi.language[i])) continue;
        alt.language[n] = propi.language[i];
        alt.language[n].origen = ORIGEN_MD_REL_PROPI;
        n++;
    }
    alt.nLanguage = n;
    return 0;
}

int FusionaParaulesClau(IDENTIFICACIO_MD &alt, const IDENTIFICACIO_MD &propi, const IDIOMES_MD &i_alt,
                        const IDIOMES_MD &i_propi)
{
    for (uint32_t i = 0; propi.ParaulesClau && i < propi.n_keywords; i++)
    {
        const PARAULA_CLAU &p = propi.ParaulesClau[i];
        if (p.keyword_type != TIPUS_PARAULA_CLAU_PROPIA) continue;
        // Room is added in blocks of 7, so a full list of 7 grows to 14. The reserved size is
        // updated after the enlargement succeeds, and a count left over from a record without a
        // list is reset, or the first keyword would land past the start.
        if (!alt.ParaulesClau || alt.n_keywords >= alt.nParaulesClauReservades)
        {
            uint32_t reservades = alt.ParaulesClau ? alt.nParaulesClauReservades : 0;
            if (!RedimensionaArray(&alt.ParaulesClau, reservades,
                                   static_cast<uint64_t>(reservades) + BLOC_PARAULES_CLAU))
                return 1;
            if (reservades == 0) alt.n_keywords = 0;
            alt.nParaulesClauReservades = reservades + BLOC_PARAULES_CLAU;
        }
        PARAULA_CLAU &q = alt.ParaulesClau[alt.n_keywords++];
        ReubicaTextsFixos(q.keyword, p.keyword, i_alt, i_propi);
        q.keyword_type = p.keyword_type;
        q.OrigenTesaure = p.OrigenTesaure;
        q.keyword_id = p.keyword_id;
        q.origen = ORIGEN_MD_REL_PROPI;
    }
    return 0;
}

// ---- overview

int AfegeixDatesActualitzacio(DESCRIPCIO_GENERAL_MD &alt, const DESCRIPCIO_GENERAL_MD &propi)
{
    if (propi.nActualizationDate == 0 || !propi.ActualizationDate) return 0;
    uint32_t n = alt.ActualizationDate ? alt.nActualizationDate : 0;
    if (!RedimensionaArray(&alt.ActualizationDate, n, static_cast<uint64_t>(n) + propi.nActualizationDate))
        return 1;
    for (uint32_t i = 0; i < propi.nActualizationDate; i++)
    {
        alt.ActualizationDate[n + i] = propi.ActualizationDate[i];
        alt.ActualizationDate[n + i].marca = ORIGEN_MD_REL_PROPI;
    }
    alt.nActualizationDate = n + propi.nActualizationDate;
    return 0;
}

// The own record re-slotted: its use limitations and, for legal constraints, the block of its
// codes with the other constraints. 0, or 1 (what was made released).
int CopiaRestriccioReubicada(RESTRICCIO_MD *desti, const RESTRICCIO_MD &font, const IDIOMES_MD &alt,
                             const IDIOMES_MD &propi)
{
    *desti = {};
    desti->tipus = font.tipus;
    desti->origen = font.origen;
    if (ReubicaCadenes(&desti->useLimitation, &desti->nUseLimitation, font.useLimitation, font.nUseLimitation,
                       alt, propi) != 0)
        return 1;
    if (font.tipus != 1 || !font.RestriccioLegal) return 0;
    auto *legal = static_cast<RESTRICCIO_LEGAL_MD *>(calloc(1, sizeof(RESTRICCIO_LEGAL_MD)));
    if (!legal)
    {
        MostraSenseMemoria();
        AlliberaRestriccioMD(desti);
        return 1;
    }
    // Attached before it is filled, so that AlliberaRestriccioMD also frees the block if the next
    // copy fails.
    desti->RestriccioLegal = legal;
    legal->accessConstraints = font.RestriccioLegal->accessConstraints;
    legal->useConstraints = font.RestriccioLegal->useConstraints;
    if (ReubicaCadenes(&legal->otherConstraints, &legal->nOtherConstraints,
                       font.RestriccioLegal->otherConstraints, font.RestriccioLegal->nOtherConstraints, alt,
                       propi) != 0)
    {
        AlliberaRestriccioMD(desti);
        return 1;
    }
    return 0;
}

int FusionaRestriccions(DESCRIPCIO_GENERAL_MD &alt, const DESCRIPCIO_GENERAL_MD &propi,
                        const IDIOMES_MD &i_alt, const IDIOMES_MD &i_propi)
{
    if (propi.nConstraints == 0 || !propi.Constraints) return 0;
    uint32_t n = alt.Constraints ? alt.nConstraints : 0;
    // The list is first enlarged as if no own constraint were already present;
    // AfegeixRestriccionsNoves then moves nConstraints forward by what it adds, and the surplus is
    // cut off at the end.
    if (!RedimensionaArray(&alt.Constraints, n, static_cast<uint64_t>(n) + propi.nConstraints)) return 1;
    alt.nConstraints = n;
    int resultat = 0;
    // With equal slots the own constraints can be handed over as they are. Otherwise each goes
    // through a re-slotted temporary, so that comparing and adding work on texts in the
    // alternative's slot order.
    if (MateixosSlots(i_alt, i_propi))
        resultat = AfegeixRestriccionsNoves(propi.nConstraints, propi.Constraints, alt.Constraints,
                                            ORIGEN_MD_REL_PROPI, &alt.nConstraints);
    else
        for (uint32_t i = 0; i < propi.nConstraints && resultat == 0; i++)
        {
            RESTRICCIO_MD copia;
            if (CopiaRestriccioReubicada(&copia, propi.Constraints[i], i_alt, i_propi) != 0)
            {
                resultat = 1;
                break;
            }
            resultat =
                AfegeixRestriccionsNoves(1, &copia, alt.Constraints, ORIGEN_MD_REL_PROPI, &alt.nConstraints);
            AlliberaRestriccioMD(&copia);
        }
    // The list is fitted to what it holds even after a failure, so that nothing is lost.
    if (!RedimensionaArray(&alt.Constraints, alt.nConstraints, alt.nConstraints)) return 1;
    return resultat;
}

bool DuplicaTextSiCal(char **desti, uint8_t *origen, const char *font)
{
    // A text the alternative already has wins and keeps its origin mark; the mark changes only
    // together with the text.
    if (*desti || !font) return true;
    *desti = strdup(font);
    if (!*desti)
    {
        MostraSenseMemoria();
        return false;
    }
    *origen = ORIGEN_MD_REL_PROPI;
    return true;
}

int FusionaAspectesTecnics(ASPECTES_TECNICS_MD &alt, const ASPECTES_TECNICS_MD &propi)
{
    // The structure type, the Ciclat list and ArcSource are replaced whatever the alternative had,
    // whereas the two texts are just filled in when null.
    alt.TipusEstructura = propi.TipusEstructura;
    alt.OrigenTipusEstructura = ORIGEN_MD_REL_PROPI;
    if (!DuplicaTextSiCal(&alt.UbicacioAlternativa, &alt.OrigenUbicacioAlternativa,
                          propi.UbicacioAlternativa) ||
        !DuplicaTextSiCal(&alt.BaseAlternativa, &alt.OrigenBaseAlternativa, propi.BaseAlternativa))
        return 1;
    // The old list is dropped and its count zeroed before the new one is requested, so an early
    // return leaves an empty list and not a count without entries.
    free(alt.Ciclat);
    alt.Ciclat = nullptr;
    alt.nCiclat = 0;
    if (propi.nCiclat && propi.Ciclat)
    {
        if (!RedimensionaArray(&alt.Ciclat, 0, propi.nCiclat)) return 1;
        memcpy(alt.Ciclat, propi.Ciclat, static_cast<size_t>(propi.nCiclat) * MIDA_CAMI);
        alt.nCiclat = propi.nCiclat;
    }
    alt.OrigenCiclat = ORIGEN_MD_REL_PROPI;
    memcpy(alt.ArcSource, propi.ArcSource, sizeof alt.ArcSource);
    alt.OrigenArcSource = ORIGEN_MD_REL_PROPI;
    return 0;
}

// ---- reference systems and extent

int FusionaSistemesReferencia(METADADES_CAPA *alt, const METADADES_CAPA *propi)
{
    // Both reference systems are replaced, not merged: what the alternative had is released before
    // the copy. The origin marks are set after the copy, so that they overwrite any marks it
    // brought along.
    SIST_REF_HORITZONTAL &h = alt->SistRefHoritzontal;
    AlliberaSistRefHoritzontalMD(&h);
    if (CopiaSistRefHoritzontalMD(&h, &propi->SistRefHoritzontal, 0) != 0) return 1;
    h.OrigenUnitats = h.OrigenResolution = h.OrigenEscala = h.OrigenQualitat = ORIGEN_MD_REL_PROPI;
    SIST_REF_VERTICAL &v = alt->SistRefVertical;
    AlliberaSistRefVerticalMD(&v);
    if (CopiaSistRefVerticalMD(&v, &propi->SistRefVertical) != 0) return 1;
    v.origen = v.OrigenQualitat = ORIGEN_MD_REL_PROPI;
    return 0;
}

int FusionaAmbit(METADADES_CAPA *alt, const METADADES_CAPA *propi)
{
    AMBIT &a = alt->Ambit;
    const AMBIT &p = propi->Ambit;
    AlliberaAmbit(&a);
    // The copy takes the extent as a whole, with its texts in the own record's slot order; the
    // identifier codes and the description are then placed again from p in the alternative's
    // order.
    if (CopiaAmbit(&a, &p) != 0) return 1;
    // The copy may leave out content dates it could not copy (reported there); so does the merge.
    if (a.nContentDate != p.nContentDate) return 1;
    const IDIOMES_MD &i_alt = alt->MetaMetaDades.MDIdiom, &i_propi = propi->MetaMetaDades.MDIdiom;
    ReubicaTextsFixos(a.GeographicIdentifierCode, p.GeographicIdentifierCode, i_alt, i_propi);
    // ReubicaCadena clears the destination without freeing it, so the texts brought by CopiaAmbit
    // must be released first.
    AlliberaCadenaMultiidioma(&a.description);
    if (ReubicaCadena(&a.description, p.description, i_alt, i_propi) != 0) return 1;
    a.NivellJerarquicEXTENT = a.NivellJerarquicToler = a.NivellJerarquicGeographicIdentifierCode =
        a.NivellJerarquicDescription = a.NivellJerarquicCentreEscena = a.NivellJerarquicPrincipalPoint =
            a.NivellJerarquicAmbitGlobal = ORIGEN_MD_REL_PROPI;
    return 0;
}

// ---- main table

bool DuplicaTextTaula(char **desti, const char *font)
{
    // Unlike DuplicaTextSiCal, this replaces the text in every case, also with null when the
    // source has none.
    free(*desti);
    *desti = nullptr;
    if (!font) return true;
    *desti = strdup(font);
    if (*desti) return true;
    MostraSenseMemoria();
    return false;
}

int PrenTaulaPropia(METADADES_CAPA *alt, METADADES_CAPA *propi)
{
    TAULA_BD &t = alt->TaulaBD;
    TAULA_BD &p = propi->TaulaBD;
    if (!p.taula) return 0;
    // The texts first, so that a shortage leaves the table where it was.
    if (!DuplicaTextTaula(&t.NomRel, p.NomRel) || !DuplicaTextTaula(&t.alies_join, p.alies_join) ||
        !DuplicaTextTaula(&t.alies, p.alies))
        return 1;
    // The table itself is moved, not copied: after this the alternative owns it and propi holds an
    // empty handle, even if the language adaptation at the end fails.
    t.tipus = p.tipus;
    t.taula = p.taula;
    t.opcions = p.opcions;
    // The own record gives the table up, so that releasing it leaves the table alone.
    p.taula = nullptr;
    p.tipus = TAULA_BD_BUIDA;
    return AdaptaTaulaBDIdiomesMD(&t, &alt->MetaMetaDades.MDIdiom, &propi->MetaMetaDades.MDIdiom);
}

int MostraIndexsDiferents(const char *camp)
{
    MostraErrorFormat("%s\n%s",
                      FormataMissatge(msg_general::Index_camp_s_taula_principal_REL_alternatiu, camp).c_str(),
                      DonaTextMissatge(msg_general::Definicio_erronia_taula_principal_REL).c_str());
    return 1;
}

// Requires the two main tables to describe the same fields in the same order, with names compared
// without regard to case. Despite its name it also writes: the last loop carries TipusCampGeoTopo
// and the units from the own fields to the alternative's.
int ComprovaTaulesDBF(METADADES_CAPA *alt, const METADADES_CAPA *propi)
{
    if (propi->TaulaBD.tipus != TAULA_BD_DBF || !propi->TaulaBD.taula)
    {
        MostraErrorMissatge(msg_general::Taula_principal_ha_de_ser_DBF);
        return 1;
    }
    auto *a = static_cast<BASE_DADES_XP *>(alt->TaulaBD.taula);
    auto *p = static_cast<BASE_DADES_XP *>(propi->TaulaBD.taula);
    auto definicio_erronia = []()
    {
        MostraErrorMissatge(msg_general::Definicio_erronia_taula_principal_REL);
        return 1;
    };
    // IdGrafic is checked against the field count in both tables before the two are compared, so
    // an index out of range gives the general message and not the one about differing indexes.
    if (!a || a->IdGrafic >= a->ncamps || p->IdGrafic >= p->ncamps) return definicio_erronia();
    if (a->IdGrafic != p->IdGrafic) return MostraIndexsDiferents("ID_GRAFIC");
    if (a->IdEntitat != p->IdEntitat) return MostraIndexsDiferents("ID_ENTITAT");
    if (a->ncamps != p->ncamps || !a->Camp || !p->Camp) return definicio_erronia();
    for (uint32_t i = 0; i < a->ncamps; i++)
        if (!KxIgualsSenseCas1252(a->Camp[i].NomCamp, p->Camp[i].NomCamp) ||
            a->Camp[i].TipusCamp != p->Camp[i].TipusCamp)
            return definicio_erronia();
    // Runs after the whole comparison, so a mismatch leaves the alternative's fields unchanged. A
    // zero TipusCampGeoTopo in the own field leaves the alternative's type and units alone.
    for (uint32_t i = 0; i < a->ncamps; i++)
        if (p->Camp[i].TipusCampGeoTopo)
        {
            a->Camp[i].TipusCampGeoTopo = p->Camp[i].TipusCampGeoTopo;
            memcpy(a->Camp[i].unitats, p->Camp[i].unitats, sizeof a->Camp[i].unitats);
        }
    return 0;
}

int FusionaTaulaPrincipal(METADADES_CAPA *alt, METADADES_CAPA *propi)
{
    // Three cases: an alternative without a table takes over the own one, a DBF is checked against
    // it, and another kind is kept without a comparison.
    if (!alt->TaulaBD.taula) return PrenTaulaPropia(alt, propi);
    if (alt->TaulaBD.tipus == TAULA_BD_DBF) return ComprovaTaulesDBF(alt, propi);
    return 0;
}

bool TeAny(const INTERVAL_DATES &d)
{
    return d.inici.any != 0 || d.fi.any != 0;
}

void MarcaResponsables(RESPONSABLE *r, uint32_t n)
{
    for (uint32_t i = 0; r && i < n; i++)
        r[i].heretat = ORIGEN_MD_REL_PROPI;
}
} // namespace

// The alternative's languages must be a subset of the own ones: Catalan and English against
// Catalan, Spanish and English pass, the reverse does not. An own language the alternative lacks
// is no obstacle, since its texts are simply left behind.
int ComprovaIdiomesMDAlternatiu(const METADADES_CAPA *alternatiu, const METADADES_CAPA *propi)
{
    if (!alternatiu || !propi) return 1;
    const IDIOMES_MD &a = alternatiu->MetaMetaDades.MDIdiom, &p = propi->MetaMetaDades.MDIdiom;
    SLOTS_IDIOMA sa = Slots(a), sp = Slots(p);
    bool compatible = true;
    for (int l = 0; l < N_SLOTS_IDIOMA_MD; l++)
        if (EsSlot(sa.s[l]) && !EsSlot(sp.s[l])) compatible = false;
    // Position 3 is the alternative language, which is not a fixed one, so having a slot in both
    // records is not enough and the codes must match too.
    const int alternatiu_l = 3;
    if (compatible && EsSlot(sa.s[alternatiu_l]) && EsSlot(sp.s[alternatiu_l]) &&
        strncmp(a.idioma[sa.s[alternatiu_l]].codi, p.idioma[sp.s[alternatiu_l]].codi, MIDA_CODI_IDIOMA_MD) !=
            0)
        compatible = false;
    if (compatible) return 0;
    MostraErrorMissatge(msg_general::Idiomes_REL_alternatiu_subconjunt_REL_propi);
    return 1;
}

int FusionaIdentificacioMDPropi(METADADES_CAPA *alternatiu, const METADADES_CAPA *propi)
{
    if (!alternatiu || !propi) return 1;
    if (FusionaIdiomes(alternatiu->Identificacio, propi->Identificacio) != 0) return 1;
    return FusionaParaulesClau(alternatiu->Identificacio, propi->Identificacio,
                               alternatiu->MetaMetaDades.MDIdiom, propi->MetaMetaDades.MDIdiom);
}

int FusionaOverviewMDPropi(METADADES_CAPA *alternatiu, const METADADES_CAPA *propi)
{
    if (!alternatiu || !propi) return 1;
    DESCRIPCIO_GENERAL_MD &a = alternatiu->DescripcioGeneral;
    const DESCRIPCIO_GENERAL_MD &p = propi->DescripcioGeneral;
    const IDIOMES_MD &i_alt = alternatiu->MetaMetaDades.MDIdiom, &i_propi = propi->MetaMetaDades.MDIdiom;
    // Objects and creation date are taken over outright, while the maintenance record below is
    // copied just when the alternative has none.
    a.objects = p.objects;
    a.OrigenObjects = ORIGEN_MD_REL_PROPI;
    a.CreationDate = p.CreationDate;
    a.CreationDate.marca = ORIGEN_MD_REL_PROPI;
    if (AfegeixDatesActualitzacio(a, p) != 0) return 1;
    if (!a.ContentMaintenance && p.ContentMaintenance)
    {
        a.ContentMaintenance = static_cast<MANTENIMENT_CONTINGUT *>(calloc(1, sizeof(MANTENIMENT_CONTINGUT)));
        if (!a.ContentMaintenance)
        {
            MostraSenseMemoria();
            return 1;
        }
        if (CopiaMantenimentContingut(a.ContentMaintenance, p.ContentMaintenance) != 0) return 1;
        a.OrigenContentMaintenance = ORIGEN_MD_REL_PROPI;
    }
    // This call takes the own languages before the alternative's, the opposite order to
    // FusionaRestriccions; swapped arguments have the same type and would compile.
    if (FusionaResponsablesMDPropi(p.nOrganismes, p.Organismes, &a.Organismes, &a.nOrganismes, &i_propi,
                                   &i_alt) != 0 ||
        FusionaRestriccions(a, p, i_alt, i_propi) != 0)
        return 1;
    return FusionaAspectesTecnics(a.AspectesTecnics, p.AspectesTecnics);
}

int FusionaResponsablesMDPropi(uint32_t n_propi, const RESPONSABLE *propis, RESPONSABLE **alternatius,
                               uint32_t *n_alternatius, const IDIOMES_MD *idiomes_propi,
                               const IDIOMES_MD *idiomes_alternatiu)
{
    if (n_propi == 0 || !propis) return 0;
    if (!alternatius || !n_alternatius || !idiomes_propi || !idiomes_alternatiu) return 1;
    uint32_t n = *alternatius ? *n_alternatius : 0;
    if (!RedimensionaArray(alternatius, n, static_cast<uint64_t>(n) + n_propi)) return 1;
    RESPONSABLE *array = *alternatius;
    int resultat = 0;
    // With equal slots the own parties are added directly. Otherwise each is copied and its two
    // multilingual contact texts are placed again; they are read from propis[i], since the copy's
    // own were just freed.
    if (MateixosSlots(*idiomes_alternatiu, *idiomes_propi))
        resultat = AfegeixResponsablesNous(n_propi, propis, array, ORIGEN_MD_REL_PROPI, &n);
    else
        for (uint32_t i = 0; i < n_propi && resultat == 0; i++)
        {
            RESPONSABLE copia;
            if (CopiaResponsable(&propis[i], &copia) != 0)
            {
                AlliberaResponsable(&copia);
                resultat = 1;
                break;
            }
            CONTACTE_RESPONSABLE &c = copia.contacte;
            AlliberaCadenaMultiidioma(&c.hoursOfService);
            AlliberaCadenaMultiidioma(&c.contactInstructions);
            if (ReubicaCadena(&c.hoursOfService, propis[i].contacte.hoursOfService, *idiomes_alternatiu,
                              *idiomes_propi) != 0 ||
                ReubicaCadena(&c.contactInstructions, propis[i].contacte.contactInstructions,
                              *idiomes_alternatiu, *idiomes_propi) != 0)
                resultat = 1;
            else
                resultat = AfegeixResponsablesNous(1, &copia, array, ORIGEN_MD_REL_PROPI, &n);
            AlliberaResponsable(&copia);
        }
    // Fitted to what it holds, also after a failure, so that the parties counted stay reachable.
    *n_alternatius = n;
    if (!RedimensionaArray(alternatius, n, n)) return 1;
    // Sorted through *alternatius because the fitting above may have moved the block that array
    // points to.
    if (n > 1) qsort(*alternatius, n, sizeof(RESPONSABLE), OrdenaResponsables);
    return resultat;
}

int FusionaMDPropiEnAlternatiu(METADADES_CAPA *alternatiu, METADADES_CAPA *propi)
{
    if (!alternatiu || !propi) return 1;
    // The language check comes first, before anything is changed, as the later steps place texts
    // by the slots it compared. A return of 1 from a later step leaves the alternative partly
    // merged, and the own table may already have moved.
    if (ComprovaIdiomesMDAlternatiu(alternatiu, propi) != 0 ||
        FusionaIdentificacioMDPropi(alternatiu, propi) != 0 ||
        FusionaOverviewMDPropi(alternatiu, propi) != 0 || FusionaSistemesReferencia(alternatiu, propi) != 0 ||
        FusionaAmbit(alternatiu, propi) != 0 || FusionaTaulaPrincipal(alternatiu, propi) != 0)
        return 1;
    METAMETADADES_MD &mm = alternatiu->MetaMetaDades;
    // The date stamp is filled in when the alternative's has no year and the own one does; a dated
    // alternative keeps its own.
    if (!TeAny(mm.dateStamp) && TeAny(propi->MetaMetaDades.dateStamp))
    {
        mm.dateStamp = propi->MetaMetaDades.dateStamp;
        mm.dateStamp.marca = ORIGEN_MD_REL_PROPI;
    }
    return FusionaResponsablesMDPropi(propi->MetaMetaDades.nOrganismes, propi->MetaMetaDades.Organismes,
                                      &mm.Organismes, &mm.nOrganismes, &propi->MetaMetaDades.MDIdiom,
                                      &mm.MDIdiom);
}

// Marks a record as if its contents had come from a merge, without copying anything. Optional
// elements are marked when present, and keywords when they are of the type the merge takes.
void MarcaOrigenMDPropi(METADADES_CAPA *md, uint32_t flags)
{
    if (!md) return;
    const uint8_t o = ORIGEN_MD_REL_PROPI;
    DESCRIPCIO_GENERAL_MD &dg = md->DescripcioGeneral;
    ASPECTES_TECNICS_MD &at = dg.AspectesTecnics;
    dg.OrigenObjects = o;
    dg.CreationDate.marca = o;
    if (dg.ContentMaintenance) dg.OrigenContentMaintenance = o;
    at.OrigenTipusEstructura = o;
    if (at.UbicacioAlternativa) at.OrigenUbicacioAlternativa = o;
    if (at.BaseAlternativa) at.OrigenBaseAlternativa = o;
    at.OrigenCiclat = at.OrigenArcSource = o;
    SIST_REF_HORITZONTAL &h = md->SistRefHoritzontal;
    h.OrigenUnitats = h.OrigenResolution = h.OrigenEscala = h.OrigenQualitat = o;
    md->SistRefVertical.origen = md->SistRefVertical.OrigenQualitat = o;
    AMBIT &a = md->Ambit;
    a.NivellJerarquicEXTENT = a.NivellJerarquicToler = a.NivellJerarquicGeographicIdentifierCode =
        a.NivellJerarquicDescription = a.NivellJerarquicCentreEscena = a.NivellJerarquicPrincipalPoint =
            a.NivellJerarquicAmbitGlobal = o;
    IDENTIFICACIO_MD &id = md->Identificacio;
    for (uint32_t i = 0; id.ParaulesClau && i < id.n_keywords; i++)
        if (id.ParaulesClau[i].keyword_type == TIPUS_PARAULA_CLAU_PROPIA) id.ParaulesClau[i].origen = o;
    MarcaOrigenTaulaBD(&md->TaulaBD, o);
    // Without MARCA_MD_PROPI_LLISTES the languages, update dates, parties, constraints and
    // metadata date stamp keep the marks they have.
    if (!(flags & MARCA_MD_PROPI_LLISTES)) return;
    for (uint32_t i = 0; id.language && i < id.nLanguage; i++)
        id.language[i].origen = o;
    for (uint32_t i = 0; dg.ActualizationDate && i < dg.nActualizationDate; i++)
        dg.ActualizationDate[i].marca = o;
    MarcaResponsables(dg.Organismes, dg.nOrganismes);
    for (uint32_t i = 0; dg.Constraints && i < dg.nConstraints; i++)
        dg.Constraints[i].origen = o;
    md->MetaMetaDades.dateStamp.marca = o;
    MarcaResponsables(md->MetaMetaDades.Organismes, md->MetaMetaDades.nOrganismes);
}
