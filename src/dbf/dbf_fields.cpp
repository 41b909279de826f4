/*
 * Answers questions about the fields of a table descriptor and corrects their names and widths to
 * what a DBF can hold. The accessors find a field through CampsDe, Camp and CampText, where
 * MAX_TIPUS_NUMERADOR_CAMP_DBF as link means the table itself and another value the table
 * associated with that field. A field that cannot be reached gives zero, an empty text or a null
 * pointer. The name functions classify, correct and make unique, in that natural order, and the
 * lengths of the extended names enter the offset of the first record.
 */
#include "dbf/dbf_fields.h"

#include "dbf/dbf_io.h"
#include "dbf/dbf_settings.h"
#include "general/charsets.h"
#include "general/dialog_helpers.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "messages/general.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
const char MODUL[] = "CapcaDBF";

// The field array reached through (table, link field): the table's own, or the associated
// table's of a REL1 link field. Null when the link field is out of range.
const CAMP_BD_XP *CampsDe(const BASE_DADES_XP *bd, uint32_t link, uint32_t *n)
{
    *n = 0;
    if (!bd) return nullptr;
    if (link == MAX_TIPUS_NUMERADOR_CAMP_DBF)
    {
        *n = bd->Camp ? bd->ncamps : 0;
        return bd->Camp;
    }
    // `visible` is not examined here, so numeric accessors reach any associated table that has
    // fields; CampText and DonaIndexCampBDXP ask for a REL1 link first. The count is set on every
    // path, and is 0 when there is no array.
    if (link >= bd->ncamps || !bd->Camp) return nullptr;
    const TAULA_ASSOCIADA_REL1 &t = bd->Camp[link].TaulaAssociadaREL1;
    *n = t.Camp ? t.ncamps : 0;
    return t.Camp;
}

// The result points into the descriptor's array and is valid only while that array is.
const CAMP_BD_XP *Camp(const BASE_DADES_XP *bd, uint32_t link, uint32_t camp)
{
    uint32_t n;
    const CAMP_BD_XP *c = CampsDe(bd, link, &n);
    return c && camp < n ? c + camp : nullptr;
}

// The rule of the text accessors: the table's own field below ncamps, or a field of a link
// field that is a REL1 link.
const CAMP_BD_XP *CampText(const BASE_DADES_XP *bd, uint32_t link, uint32_t camp)
{
    // A null `bd` passes this test and is caught by CampsDe.
    if (bd && link != MAX_TIPUS_NUMERADOR_CAMP_DBF &&
        (link >= bd->ncamps || !bd->Camp || bd->Camp[link].visible != CAMP_DBF_LINK_REL1))
        return nullptr;
    return Camp(bd, link, camp);
}

// Works on a copy so that the conversion never touches the descriptor's text. It is made only when
// the caller asks for it and the conversion setting is OEM.
const char *TextOEM(char *buffer, size_t mida, const char *text, bool oem)
{
    CopiaCadenaLimitada(buffer, text, mida);
    if (oem && PaginaCodisConversions == PAGINA_CODIS_OEM) ConverteixOEMaANSI(buffer);
    return buffer;
}

bool EsLletraODigitASCII(char c)
{
    // Explicit ranges, because the answer of isalnum depends on the locale and could admit
    // accented letters.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// True when another field of the table (by identity) has the name, ignoring case.
bool AltreCampTeNom(const BASE_DADES_XP *bd, const CAMP_BD_XP *camp, const char *nom)
{
    // The field is skipped by address, not by name. A `camp` that is not an element of bd->Camp is
    // therefore compared with all of them, which allows testing a field before it is added.
    for (uint32_t i = 0; bd->Camp && i < bd->ncamps; i++)
        if (&bd->Camp[i] != camp && ComparaInsensible(bd->Camp[i].NomCamp, nom) == 0) return true;
    return false;
}

// Looks at the first description only, the one FesUnicNomCamp keeps unique.
bool AltreCampTeDescripcio(const BASE_DADES_XP *bd, const CAMP_BD_XP *camp, const char *descripcio)
{
    for (uint32_t i = 0; bd->Camp && i < bd->ncamps; i++)
        if (&bd->Camp[i] != camp && ComparaInsensible(bd->Camp[i].descripcio[0], descripcio) == 0)
            return true;
    return false;
}

// Tries the numbers [primer, darrer] in the last places of the name cut to `base` characters.
bool ProvaSufixosNumerics(CAMP_BD_XP *camp, const BASE_DADES_XP *bd, const char *original, size_t base,
                          unsigned primer, unsigned darrer, unsigned *numero)
{
    char prova[MIDA_NOM_CAMP_DBF + 8];
    for (unsigned k = primer; k <= darrer; k++)
    {
        // The caller must choose `base` so that the digits of `darrer` still fit in the name.
        // camp->NomCamp changes only when a free name is found.
        snprintf(prova, sizeof prova, "%.*s%u", static_cast<int>(base), original, k);
        if (!AltreCampTeNom(bd, camp, prova))
        {
            CopiaCadenaLimitada(camp->NomCamp, prova, sizeof camp->NomCamp);
            *numero = k;
            return true;
        }
    }
    return false;
}
} // namespace

CAMP_BD_XP *DonaPunterCampBDXP(const BASE_DADES_XP *bd, uint32_t link, uint32_t camp)
{
    // The const is dropped so that callers can change the field through the pointer; what they
    // write goes into the table's descriptor.
    return const_cast<CAMP_BD_XP *>(Camp(bd, link, camp));
}

uint32_t DonaAmpladaCampBDXP(const BASE_DADES_XP *bd, uint32_t link, uint32_t camp)
{
    const CAMP_BD_XP *c = Camp(bd, link, camp);
    // 0 means that there is no such field, as in the other numeric accessors; where 0 is also a
    // possible value the two cases cannot be told apart.
    return c ? c->BytesPerCamp : 0;
}

char DonaTipusCampBDXP(const BASE_DADES_XP *bd, uint32_t link, uint32_t camp)
{
    const CAMP_BD_XP *c = Camp(bd, link, camp);
    return c ? c->TipusCamp : '\0';
}

int8_t DonaDecimalsCampBDXP(const BASE_DADES_XP *bd, uint32_t link, uint32_t camp)
{
    const CAMP_BD_XP *c = Camp(bd, link, camp);
    return c ? static_cast<int8_t>(c->decimals) : 0;
}

uint8_t DonaNDecimalsCampBDXP(const BASE_DADES_XP *bd, uint32_t link, uint32_t camp)
{
    const CAMP_BD_XP *c = Camp(bd, link, camp);
    return c ? c->decimals : 0;
}

uint32_t DonaDesplacamentCampBDXP(const BASE_DADES_XP *bd, uint32_t link, uint32_t camp)
{
    const CAMP_BD_XP *c = Camp(bd, link, camp);
    return c ? c->BytesAcumulats : 0;
}

bool CampDinsRegistreBDXP(const BASE_DADES_XP *bd, uint32_t camp)
{
    if (!bd || !bd->Camp || camp >= bd->ncamps) return false;
    const CAMP_BD_XP &c = bd->Camp[camp];
    // The sum is made in 64 bits so that a damaged offset cannot wrap round and pass. In a record
    // of 50, a field of 4 at 48 ends at 52 and is refused.
    return static_cast<uint64_t>(c.BytesAcumulats) + c.BytesPerCamp <= bd->BytesPerRegistre;
}

uint32_t EsLinkCampBDXP(const BASE_DADES_XP *bd, uint32_t link, uint32_t camp)
{
    const CAMP_BD_XP *c = Camp(bd, link, camp);
    return c ? c->EsLink : 0;
}

uint32_t EsEmbedCampBDXP(const BASE_DADES_XP *bd, uint32_t link, uint32_t camp)
{
    const CAMP_BD_XP *c = Camp(bd, link, camp);
    return c ? c->EsEmbed : 0;
}

uint32_t EsExpressioCampBDXP(const BASE_DADES_XP *bd, uint32_t link, uint32_t camp)
{
    const CAMP_BD_XP *c = Camp(bd, link, camp);
    return c ? c->EsExpressio : 0;
}

const char *DonaNomCampBDXP(const BASE_DADES_XP *bd, uint32_t link, uint32_t camp, bool oem)
{
    // Shared by all calls: a second call overwrites the text of the first, so two names needed at
    // once have to be copied. The other text accessors each have a buffer of their own with the
    // same limit.
    static char buffer[MIDA_NOM_CAMP_DBF];
    const CAMP_BD_XP *c = CampText(bd, link, camp);
    return TextOEM(buffer, sizeof buffer, c ? c->NomCamp : "", oem);
}

const char *DonaNomCampClassicBDXP(const BASE_DADES_XP *bd, uint32_t link, uint32_t camp, bool oem)
{
    static char buffer[MIDA_NOM_CAMP_DBF_CLASSIC];
    const CAMP_BD_XP *c = CampText(bd, link, camp);
    return TextOEM(buffer, sizeof buffer, c ? c->NomCampClassic : "", oem);
}

const char *DonaDescripcioIdiomaCampBDXP(const BASE_DADES_XP *bd, uint32_t link, uint32_t camp, bool oem,
                                         int idioma)
{
    static char buffer[MIDA_DESCRIPCIO_CAMP_DBF];
    const CAMP_BD_XP *c = CampText(bd, link, camp);
    // An unknown language or an empty description gives an empty text; DonaDescripcioCampBDXP is
    // the one that falls back on the name.
    bool ok = c && idioma >= 0 && idioma < N_IDIOMES_DESCRIPCIO_CAMP_DBF;
    return TextOEM(buffer, sizeof buffer, ok ? c->descripcio[idioma] : "", oem);
}

const char *DonaDescripcioCampBDXP(const BASE_DADES_XP *bd, uint32_t link, uint32_t camp, bool oem,
                                   int idioma)
{
    static char buffer[MIDA_DESCRIPCIO_CAMP_DBF];
    const CAMP_BD_XP *c = CampText(bd, link, camp);
    if (!c || idioma < 0 || idioma >= N_IDIOMES_DESCRIPCIO_CAMP_DBF)
        return TextOEM(buffer, sizeof buffer, "", oem);
    // A description missing in the language asked for is replaced by the field's name, so that
    // there is something to show.
    return TextOEM(buffer, sizeof buffer, *c->descripcio[idioma] ? c->descripcio[idioma] : c->NomCamp, oem);
}

// Gives the first match, ignoring case. The "not found" value is the same one that means "the
// table itself" as a link, so it must be tested before the result is used as one.
uint32_t DonaIndexCampBDXP(const BASE_DADES_XP *bd, uint32_t link, const char *nom)
{
    if (!bd || !nom) return MAX_TIPUS_NUMERADOR_CAMP_DBF;
    if (link != MAX_TIPUS_NUMERADOR_CAMP_DBF &&
        (link >= bd->ncamps || !bd->Camp || bd->Camp[link].visible != CAMP_DBF_LINK_REL1))
        return MAX_TIPUS_NUMERADOR_CAMP_DBF;
    uint32_t n;
    const CAMP_BD_XP *camps = CampsDe(bd, link, &n);
    for (uint32_t i = 0; camps && i < n; i++)
        if (ComparaInsensible(camps[i].NomCamp, nom) == 0) return i;
    return MAX_TIPUS_NUMERADOR_CAMP_DBF;
}

// `desti` needs room for MIDA_CAMI bytes. It is emptied first, so a link without an associated
// file leaves an empty text.
char *DonaNomFitxerTaulaBDXP(char *desti, const BASE_DADES_XP *bd, uint32_t link)
{
    if (!desti) return desti;
    *desti = '\0';
    if (!bd) return desti;
    if (link == MAX_TIPUS_NUMERADOR_CAMP_DBF)
        CopiaCadenaLimitada(desti, bd->NomFitxer, MIDA_CAMI);
    else if (link < bd->ncamps && bd->Camp && bd->Camp[link].TaulaAssociadaREL1.NomFitxer)
        CopiaCadenaLimitada(desti, bd->Camp[link].TaulaAssociadaREL1.NomFitxer, MIDA_CAMI);
    return desti;
}

uint32_t DonaAmpladaMaximaCampsBDXP(const BASE_DADES_XP *bd, uint32_t link)
{
    uint32_t n, maxim = 0;
    const CAMP_BD_XP *camps = CampsDe(bd, link, &n);
    for (uint32_t i = 0; camps && i < n; i++)
        if (camps[i].BytesPerCamp > maxim) maxim = camps[i].BytesPerCamp;
    return maxim;
}

int EsTipusCampDBFConegut(char tipus)
{
    return tipus == 'C' || tipus == 'N' || tipus == 'D' || tipus == 'L';
}

bool EsCaracterNomCampValid(char c)
{
    // Taken as unsigned because a plain char may be negative above 127, and every accented letter
    // would then fail the >= 32 test.
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 32 && u != 91 && u != 93 && u != 96 && u != 127 && u != 168;
}

int ClasseNomCampDBF(const char *nom)
{
    if (!nom) return NOM_CAMP_DBF_CLASSIC;
    size_t n = strlen(nom);
    // The sizes count the terminator, so a name as long as the size is already too long.
    if (n >= MIDA_NOM_CAMP_DBF) return NOM_CAMP_DBF_INVALID;
    for (size_t i = 0; i < n; i++)
        if (!EsCaracterNomCampValid(nom[i])) return NOM_CAMP_DBF_INVALID;
    if (n >= MIDA_NOM_CAMP_DBF_CLASSIC || !EsNomCampClassic(nom)) return NOM_CAMP_DBF_ESTES;
    // Lower case alone does not make a name extended: "Nom" is classic with lower case, while "NOM
    // CAMP" is extended because of its blank.
    return TeMinusculesNomCamp(nom) ? NOM_CAMP_DBF_CLASSIC_MINUSCULES : NOM_CAMP_DBF_CLASSIC;
}

// Judges the characters only, not the length, which ClasseNomCampDBF tests apart. An underscore is
// accepted anywhere but in first place.
int EsNomCampClassic(const char *nom)
{
    if (!nom) return 1;
    if (nom[0] == '_') return 0;
    for (const char *p = nom; *p; p++)
        if (!EsLletraODigitASCII(*p) && *p != '_') return 0;
    return 1;
}

int TeMinusculesNomCamp(const char *nom)
{
    for (const char *p = nom; p && *p; p++)
        if (*p >= 'a' && *p <= 'z') return 1;
    return 0;
}

int SubstitueixCaractersNomCamp(char *nom)
{
    int r = 0;
    // Replaces byte for byte, so the length of the name does not change and it can be corrected in
    // its own buffer.
    for (char *p = nom; p && *p; p++)
        if (!EsCaracterNomCampValid(*p))
        {
            *p = '_';
            r = CORRECCIO_NOM_CARACTERS;
        }
    return r;
}

int CorregeixNomCampDBF(char *nom)
{
    if (!nom) return 0;
    int r = 0;
    size_t n = strlen(nom);
    if (n == 0 || n >= MIDA_NOM_CAMP_DBF)
    {
        if (n >= MIDA_NOM_CAMP_DBF) nom[MIDA_NOM_CAMP_DBF - 1] = '\0';
        // An empty name is reported with the same flag as a cut one, but stays empty: the caller
        // has to supply a name.
        r |= CORRECCIO_NOM_TALLAT;
    }
    return r | SubstitueixCaractersNomCamp(nom);
}

int NormalitzaNomCampClassic(char *nom)
{
    if (!nom) return 0;
    int r = 0;
    for (char *p = nom; *p; p++)
    {
        // Turning to upper case is not reported as a correction; only replaced characters are.
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
        if (!((*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '_'))
        {
            *p = '_';
            r |= CORRECCIO_NOM_CARACTERS;
        }
    }
    // Comes after the loop so that it also catches an underscore just put there: " nom" becomes
    // "_NOM" and then "0NOM", with both flags set.
    if (nom[0] == '_')
    {
        nom[0] = '0';
        r |= CORRECCIO_NOM_PRIMER_CARACTER;
    }
    return r;
}

int CorregeixNomCampDBFClassic(char *nom)
{
    if (!nom) return 0;
    int r = 0;
    size_t n = strlen(nom);
    if (n == 0 || n >= MIDA_NOM_CAMP_DBF_CLASSIC)
    {
        // The cut leaves the longest classic name with its terminator. Two long names with the
        // same beginning can become equal here, which FesUnicNomCamp resolves.
        if (n >= MIDA_NOM_CAMP_DBF_CLASSIC) nom[MIDA_NOM_CAMP_DBF_CLASSIC - 1] = '\0';
        r |= CORRECCIO_NOM_TALLAT;
    }
    return r | NormalitzaNomCampClassic(nom);
}

// 0 nothing changed, 1 name or description changed, 2 no free number found (reported).
// `mida_maxima` counts the terminator; 0, or more than the field can hold, means the full size.
int FesUnicNomCamp(CAMP_BD_XP *camp, const BASE_DADES_XP *bd, uint8_t conserva_descripcio,
                   uint32_t mida_maxima)
{
    if (!camp || !bd) return 0;
    size_t m = mida_maxima ? mida_maxima : MIDA_NOM_CAMP_DBF;
    if (m > MIDA_NOM_CAMP_DBF) m = MIDA_NOM_CAMP_DBF;
    int resultat = 0;
    unsigned numero = 1;
    if (AltreCampTeNom(bd, camp, camp->NomCamp))
    {
        char original[MIDA_NOM_CAMP_DBF];
        CopiaCadenaLimitada(original, camp->NomCamp, sizeof original);
        size_t n = strlen(original);
        // Room for one, two and three digits inside the maximum size with the terminator.
        static const struct
        {
            size_t espai;
            unsigned primer, darrer;
        } rangs[] = {{2, 2, 9}, {3, 10, 99}, {4, 100, 255}};
        bool trobat = false;
        for (const auto &r : rangs)
        {
            // Sizes are unsigned: without this test m - r.espai would wrap for a very small
            // maximum.
            if (m < r.espai) continue;
            // With a maximum of 11, the 10 characters of "POBLACIONS" are cut to 9 and give
            // "POBLACION2"; a short "NOM" is kept whole and gives "NOM2". Numbers start at 2, the
            // field already there counting as the first.
            size_t base = n > m - r.espai ? m - r.espai : n;
            if (ProvaSufixosNumerics(camp, bd, original, base, r.primer, r.darrer, &numero))
            {
                trobat = true;
                break;
            }
        }
        if (!trobat)
        {
            CopiaCadenaLimitada(camp->NomCamp, original, sizeof camp->NomCamp);
            ErrorIntern(__LINE__, MODUL);
            return 2;
        }
        resultat = 1;
    }
    else
        numero = 1;

    // A blank description may be repeated, so it is never numbered.
    if (conserva_descripcio || EsCadenaEnBlanc(camp->descripcio[0])) return resultat;
    if (!AltreCampTeDescripcio(bd, camp, camp->descripcio[0])) return resultat;
    char base[MIDA_DESCRIPCIO_CAMP_DBF];
    CopiaCadenaLimitada(base, camp->descripcio[0], sizeof base);
    // Starts at the number the name received, so that "NOM3" goes with "Nom (3)" when that is
    // free, or at 2 when the name did not change.
    for (unsigned k = resultat ? numero : numero + 1; k <= 255; k++)
    {
        char sufix[16];
        int ls = snprintf(sufix, sizeof sufix, " (%u)", k);
        char prova[MIDA_DESCRIPCIO_CAMP_DBF];
        size_t lb = strlen(base);
        // The description gives way to the suffix: a long one is cut so that the closing
        // parenthesis and the terminator still fit.
        size_t cap = MIDA_DESCRIPCIO_CAMP_DBF - 1 - static_cast<size_t>(ls);
        snprintf(prova, sizeof prova, "%.*s%s", static_cast<int>(lb < cap ? lb : cap), base, sufix);
        if (!AltreCampTeDescripcio(bd, camp, prova))
        {
            CopiaCadenaLimitada(camp->descripcio[0], prova, sizeof camp->descripcio[0]);
            return 1;
        }
    }
    ErrorIntern(__LINE__, MODUL);
    // The name may already have its new number at this point; only the description is left
    // repeated.
    return 2;
}

int TeNomsLlargsBDXP(const BASE_DADES_XP *bd)
{
    // A length byte other than 0 is the mark of a long name, so the answer depends on
    // FixaLongitudNomLlargCamp having been called for the fields.
    for (uint32_t i = 0; bd && bd->Camp && i < bd->ncamps; i++)
        if (bd->Camp[i].reserved_2[RESERVAT2_LONGITUD_NOM_LLARG]) return 1;
    return 0;
}

uint32_t DonaOffsetNomLlargCamp(const CAMP_BD_XP *camp)
{
    // The offset lies in the reserved bytes in little-endian order, and is read with LlegeixU32LE
    // to be independent of alignment and of the machine's byte order.
    return camp ? LlegeixU32LE(camp->reserved_2 + RESERVAT2_OFFSET_NOM_LLARG) : 0;
}

void EsborraOffsetNomLlargCamp(BASE_DADES_XP *bd, uint32_t camp)
{
    if (bd && bd->Camp && camp < bd->ncamps)
        EscriuU32LE(bd->Camp[camp].reserved_2 + RESERVAT2_OFFSET_NOM_LLARG, 0);
}

void EsborraLongitudNomLlargCamp(BASE_DADES_XP *bd, uint32_t camp)
{
    if (bd && bd->Camp && camp < bd->ncamps) bd->Camp[camp].reserved_2[RESERVAT2_LONGITUD_NOM_LLARG] = 0;
}

uint8_t FixaLongitudNomLlargCamp(CAMP_BD_XP *camp)
{
    if (!camp) return 0;
    // The remainder brings the length into the single byte that holds it.
    uint8_t l = static_cast<uint8_t>(strlen(camp->NomCamp) % 256);
    camp->reserved_2[RESERVAT2_LONGITUD_NOM_LLARG] = l;
    return l;
}

// Besides adding, stores the length in each field with an extended name. The length bytes of the
// other fields are not cleared.
uint32_t CalculaLongitudNomsLlargsBDXP(BASE_DADES_XP *bd)
{
    uint32_t suma = 0;
    for (uint32_t i = 0; bd && bd->Camp && i < bd->ncamps; i++)
        if (ClasseNomCampDBF(bd->Camp[i].NomCamp) == NOM_CAMP_DBF_ESTES)
            suma += FixaLongitudNomLlargCamp(&bd->Camp[i]);
    return suma;
}

uint32_t CalculaOffsetPrimerRegistreBDXP(BASE_DADES_XP *bd)
{
    if (!bd) return 0;
    // A DBF has a header of 32 bytes, 32 for each field and one closing byte; the long names add
    // their characters without terminators. Three fields, one with a name of 15, give 96 + 33 + 15
    // = 144. The call also refreshes the stored name lengths.
    return 32 * bd->ncamps + 33 + CalculaLongitudNomsLlargsBDXP(bd);
}

uint32_t DonaNXifres(uint32_t n)
{
    return DonaNXifres64(n);
}

uint32_t DonaNXifres64(uint64_t n)
{
    // Starts at 1 so that 0 counts as one digit.
    uint32_t xifres = 1;
    while (n >= 10)
    {
        n /= 10;
        xifres++;
    }
    return xifres;
}

int32_t DonaNXifresEnteresRang(int32_t a, int32_t b)
{
    // Zero is set apart because its logarithm is minus infinity. Converting to double before fabs
    // keeps the most negative integer from overflowing.
    double la = a == 0 ? 0.0 : log10(fabs(static_cast<double>(a))) + (a < 0 ? 1 : 0);
    double lb = b == 0 ? 0.0 : log10(fabs(static_cast<double>(b)));
    return static_cast<int32_t>(la > lb ? la : lb);
}

// `decimals` goes in as the number wanted and comes out as the number that fits; null means none.
uint32_t CalculaAmpladaCampNumeric(double minim, double maxim, uint8_t *decimals)
{
    const double quasi_zero = 5.551115e-15;
    // A bound that is not finite (an overflowed measure) is written blank: it takes no width.
    if (!std::isfinite(minim)) minim = 0;
    if (!std::isfinite(maxim)) maxim = 0;
    // Values this close to zero would give a large negative logarithm, or minus infinity for 0
    // itself.
    double lmin = fabs(minim) > quasi_zero ? log10(fabs(minim)) : 0.0;
    double lmax = fabs(maxim) > quasi_zero ? log10(fabs(maxim)) : 0.0;
    double l = lmin > lmax ? lmin : lmax;
    int64_t enteres = static_cast<int64_t>(l);
    if (enteres < 1) enteres = 1;
    uint8_t d = decimals ? *decimals : 0;
    // The truncated logarithm is one less than the integer digits, and the last + 1 makes up for
    // it. From -12.5 to 1500 with 2 decimals: 1 for the sign, 3, 3 for point and decimals, and 1,
    // in all 8, enough for "-1500.00".
    int64_t amplada = (minim < 0 ? 1 : 0) + enteres + (d > 0 ? d + 1 : 0) + 1;
    if (amplada == 0) amplada = 1;
    if (amplada > 20)
    {
        // Above 20 the decimals give way before the integer digits. A width of 24 with 10 decimals
        // leaves 14 for the rest, so 6 decimals remain; when the rest alone fills 20, none do.
        if (amplada - d < 20)
            d = static_cast<uint8_t>(20 - (amplada - d));
        else
            d = 0;
        amplada = 20;
    }
    if (decimals) *decimals = d;
    return static_cast<uint32_t>(amplada);
}

uint32_t CalculaAmpladaVisualCamp(const CAMP_BD_XP *camp)
{
    if (!camp) return 0;
    size_t nom = strlen(camp->NomCamp), descripcio = strlen(camp->descripcio[0]);
    size_t amplada;
    if (camp->TipusCamp == 'D')
    {
        // Two more than stored, for the separators of the date as shown. Dates return before the
        // screen limit is applied.
        amplada = static_cast<size_t>(camp->BytesPerCamp) + 2;
        if (nom > amplada) amplada = nom;
        if (descripcio > amplada) amplada = descripcio;
        return static_cast<uint32_t>(amplada);
    }
    amplada = camp->BytesPerCamp;
    if (nom > amplada) amplada = nom;
    if (descripcio > amplada) amplada = descripcio;
    const int32_t h = PIXELS_PANTALLA_X;
    // In proportion to 80 characters for 800 pixels, less 6 %: 75 at 800 and 180 at 1920. A screen
    // width that is not known (0 or less) counts as 80 characters.
    size_t limit = h <= 0 ? 80 : static_cast<size_t>(h * 0.00125 * 80 * 0.94);
    return static_cast<uint32_t>(amplada < limit ? amplada : limit);
}
