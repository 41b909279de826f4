/*
 * Handles paths that lead from a root table, through tables associated to its fields, to one
 * field. A path is an array of steps: each step but the last names a field and the index of one of
 * its associated tables, and the last carries ALIES_DARRER_PAS_BD4 and names the field wanted.
 * Paths are compared, copied, checked, read from and written to text, and built by searching the
 * tree for a field descriptor. ResolAccesACampBD4 walks a path down to its table and field, and
 * the accessors at the end go through it before asking the table functions.
 */
#include "odbc/field_path.h"

#include "dbf/dbf_descriptors.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "odbc/field_enumeration.h"
#include "odbc/table_handle.h"
#include "odbc/table_handle_internal.h"
#include "win32/codepages.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// The counts are compared first, so the loop never reads beyond the shorter array, and two paths
// with no steps are equal without their arrays being touched.
bool PassosIguals(const ACCES_A_CAMP_BD4 *a, const ACCES_A_CAMP_BD4 *b)
{
    if (a->n_passos != b->n_passos) return false;
    for (uint16_t i = 0; i < a->n_passos; i++)
    {
        if (a->passos[i].camp != b->passos[i].camp || a->passos[i].i_alies != b->passos[i].i_alies)
            return false;
    }
    return true;
}

// The field of the table with that name (as DonaNomCampBD gives it with the OEM conversion),
// without regard to case; -1 none.
int64_t CampPerNom(const TAULA_BD *taula, const std::string &nom)
{
    uint32_t n = DonaNCampsBD(taula);
    // Fields are tried in ascending order, so when two names differ only in case the lower index
    // wins.
    for (uint32_t i = 0; i < n; i++)
        if (KxIgualsSenseCas1252(DonaNomCampBD(taula, i, true), nom)) return i;
    return -1;
}

// The associated table of field `camp` named by `peca`: the first whose alias equals it without
// regard to case, else the one of that index. -1 none.
int64_t TaulaAssociadaPerAlies(const TAULA_BD *taula, uint32_t camp, const std::string &peca)
{
    uint32_t n = DonaNTaulesAssociadesCampBD(taula, camp);
    for (uint32_t k = 0; k < n; k++)
    {
        // Aliases are tried before numbers: if table 0 has the alias "2", the text "2" gives 0 and
        // not 2.
        const TAULA_BD *a = DonaTaulaAssociadaCampBD(taula, camp, k);
        if (a && a->alies && KxIgualsSenseCas1252(a->alies, peca)) return k;
    }
    // strtol sets errno on overflow but does not clear it on success, so an old error left there
    // would make a good number look out of range.
    errno = 0;
    char *fi = nullptr;
    long index = strtol(peca.c_str(), &fi, 10);
    // When no digits are read, fi stays at the start of the text, which rejects an empty or
    // non-numeric piece. With n = 3, "2" gives 2 while "3" and "-1" give -1.
    if (fi == peca.c_str() || errno != 0 || index < 0 || static_cast<unsigned long>(index) >= n) return -1;
    if (index > INT16_MAX) return -1; // an alias index is a 16-bit value
    return index;
}

// Appends to a bounded buffer; nothing is written past `mida` bytes (terminator included).
class TEXT_LIMITAT
{
  public:
    // Writes the first byte at once, so the buffer must hold at least one; AccesACampBD4_a_Cadena
    // returns early for size 0.
    TEXT_LIMITAT(char *buffer, size_t mida) : b(buffer), m(mida) { b[0] = '\0'; }
    // The length is measured from the text each time and not stored, so TallaA can shorten the
    // text just by writing a terminator.
    size_t Longitud() const { return strlen(b); }
    // Room for `n` more bytes, terminator included.
    bool Cap(size_t n) const { return Longitud() + n <= m; }
    // Appends the whole text when it fits; false otherwise.
    bool AfegeixSencer(const std::string &t)
    {
        // The extra byte is the terminator. A text that does not fit leaves the buffer as it was.
        if (!Cap(t.size() + 1)) return false;
        strcat(b, t.c_str());
        return true;
    }
    // Appends as much of the text as fits.
    void AfegeixTallat(const std::string &t)
    {
        size_t l = Longitud();
        // Tested before the subtraction below, which is unsigned and would wrap on a full buffer.
        // With m = 10 and l = 6, at most 3 characters are copied and the terminator lands on the
        // last byte, b[9].
        if (l + 1 >= m) return;
        size_t n = t.size() < m - l - 1 ? t.size() : m - l - 1;
        memcpy(b + l, t.data(), n);
        b[l + n] = '\0';
    }
    // At most `n` characters of the text.
    void AfegeixN(const std::string &t, size_t n) { AfegeixTallat(t.substr(0, n)); }
    // Only shortens: a text of n characters or fewer is left alone, and an n outside the buffer is
    // ignored.
    void TallaA(size_t n)
    {
        if (n < m && Longitud() > n) b[n] = '\0';
    }

  private:
    char *b;
    size_t m;
};

// The table part of the display styles 3 to 6, after the text so far.
void AfegeixPartTaula(TEXT_LIMITAT &t, const TAULA_BD *taula, size_t mida)
{
    // Ten free bytes guarantee that the unsigned subtraction below gives at least 8 and cannot
    // wrap.
    if (!t.Cap(10)) return;
    // The two bytes held back are for the closing bracket and the terminator. With mida = 40 and
    // 20 characters written, 18 remain for the name: it ends at 38, the bracket makes 39 and the
    // terminator takes the last byte.
    size_t resta = mida - t.Longitud() - 2; // characters of the shortened name
    if (TipusTaulaBD(taula) == TAULA_BD_DBF)
    {
        std::string cami = DonaNomTaulaBD(taula);
        if (t.AfegeixSencer(cami + ")")) return;
        char curt[MIDA_CAMI];
        CopiaCadenaLimitada(curt, cami.c_str(), sizeof curt);
        // The length asked for is the smaller of the room left in the output and what curt can
        // hold. AfegeixN then applies the limit of the output once more.
        EscurcaCami(curt, static_cast<int>(resta < sizeof curt - 1 ? resta : sizeof curt - 1));
        t.AfegeixN(curt, resta);
    }
    else
    {
        std::string nom = DonaNomTaulaBD(taula);
        std::string font = DonaNomFontDadesBD(taula);
        // The data source name is added only when the whole text fits; otherwise it is dropped and
        // the table name alone is cut to the room left.
        if (t.AfegeixSencer(nom + " #" + font + "#)")) return;
        t.AfegeixN(nom, resta);
    }
    t.TallaA(mida - 2);
    t.AfegeixSencer(")");
}

// The stored form (styles 7 and 8).
void EscriuFormaDesada(TEXT_LIMITAT &t, const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces, uint8_t estil)
{
    // Writes field and alias by turns, separated by backquotes, ending with a field. With style 8,
    // a step through field A to its table 1 followed by last field B gives "A`1`B". If an
    // associated table cannot be obtained, actual becomes null and the loop ends with the text so
    // far.
    const TAULA_BD *actual = taula;
    for (uint16_t i = 0; i < acces->n_passos && actual; i++)
    {
        const PAS_ACCES_A_CAMP_BD4 &pas = acces->passos[i];
        std::string nom = DonaNomCampBD(actual, pas.camp, true);
        // The end is recognised by the mark or by the position, so a path whose final step lacks
        // the mark still ends with a plain field name.
        if (pas.i_alies == ALIES_DARRER_PAS_BD4 || i + 1 == acces->n_passos)
        {
            t.AfegeixSencer(nom);
            return;
        }
        const TAULA_BD *seguent =
            DonaTaulaAssociadaCampBD(actual, pas.camp, static_cast<uint16_t>(pas.i_alies));
        std::string alies = estil == ESTIL_ACCES_ALIES ? (seguent && seguent->alies ? seguent->alies : "")
                                                       : std::to_string(pas.i_alies);
        std::string part = nom + SEPARADOR_ACCES_BD4 + alies + SEPARADOR_ACCES_BD4;
        // A step goes in whole or not at all, so a name or alias is never cut in the middle. The
        // dots that replace it also need their own room.
        if (!t.AfegeixSencer(part))
        {
            t.AfegeixSencer("...");
            return;
        }
        actual = seguent;
    }
}

// Appends one step, growing the array 5 steps at a time. False when memory runs out.
bool AfegeixPas(ACCES_A_CAMP_BD4 *acces, uint16_t *capacitat, uint32_t camp, int16_t alies, uint8_t mostra)
{
    // The capacity lives with the caller and is passed by pointer, so all levels of the recursive
    // search share one array and one count of its room.
    if (acces->n_passos >= *capacitat)
    {
        // The guard keeps the 16-bit capacity from wrapping: 65530 may still grow to 65535, but
        // nothing above 65530 may.
        void *nou = *capacitat <= UINT16_MAX - 5
                        ? realloc(acces->passos, (*capacitat + 5u) * sizeof(PAS_ACCES_A_CAMP_BD4))
                        : nullptr;
        if (!nou)
        {
            // A failed realloc leaves the old block valid and still held by acces->passos, so the
            // caller must still release it. Only the steps are discarded.
            acces->n_passos = 0;
            if (mostra) MostraSenseMemoria();
            return false;
        }
        acces->passos = static_cast<PAS_ACCES_A_CAMP_BD4 *>(nou);
        *capacitat = static_cast<uint16_t>(*capacitat + 5);
    }
    acces->passos[acces->n_passos].camp = camp;
    acces->passos[acces->n_passos].i_alies = alies;
    acces->n_passos++;
    return true;
}

// 1 found, 0 not found, -1 out of memory.
int CercaRecursiva(const TAULA_BD *taula, const void *descriptor, ACCES_A_CAMP_BD4 *acces,
                   uint16_t *capacitat, uint8_t mostra)
{
    // Searches depth first, using the path as a stack: it always holds the steps from the root to
    // the table being examined. A field is compared before the tables under it, so the first match
    // in flat order wins.
    uint32_t n = DonaNCampsBD(taula);
    for (uint32_t j = 0; j < n; j++)
    {
        // Descriptors are matched by address, not by content, so the pointer must come from this
        // same tree.
        if (DonaPunterCampBD(taula, j) == descriptor)
            return AfegeixPas(acces, capacitat, j, ALIES_DARRER_PAS_BD4, mostra) ? 1 : -1;
        uint32_t nt = DonaNTaulesAssociadesCampBD(taula, j);
        // The step stores the alias index in a signed 16-bit value, so tables beyond INT16_MAX
        // cannot be expressed and are not visited.
        for (uint32_t k = 0; k < nt && k <= static_cast<uint32_t>(INT16_MAX); k++)
        {
            if (!AfegeixPas(acces, capacitat, j, static_cast<int16_t>(k), mostra)) return -1;
            int r =
                CercaRecursiva(DonaTaulaAssociadaCampBD(taula, j, k), descriptor, acces, capacitat, mostra);
            // Must come before the decrement. On success the steps have to stay, and after a
            // memory failure the count is already 0, so taking one off would wrap it to 65535.
            if (r != 0) return r;
            acces->n_passos--;
        }
    }
    return 0;
}
} // namespace

// Both pointers must be valid here; EsIgualAccesACampBD4 is the variant that accepts null.
int CoincideixAccesACampBD4(const ACCES_A_CAMP_BD4 *a, const ACCES_A_CAMP_BD4 *b)
{
    return PassosIguals(a, b) ? 1 : 0;
}

int EsIgualAccesACampBD4(const ACCES_A_CAMP_BD4 *a, const ACCES_A_CAMP_BD4 *b)
{
    // Two null paths are equal, and a null path differs from any real one, even one with no steps.
    if (!a || !b) return a == b ? 1 : 0;
    return PassosIguals(a, b) ? 1 : 0;
}

// Makes a deep copy with its own array, which the caller must release. The former array of desti
// is overwritten without being freed, so desti must not own one on entry. If memory runs out,
// desti is left as an empty path.
int CopiaAccesACampBD4(ACCES_A_CAMP_BD4 *desti, const ACCES_A_CAMP_BD4 *font)
{
    desti->n_passos = font->n_passos;
    if (font->n_passos == 0 || !font->passos)
    {
        desti->n_passos = 0;
        desti->passos = nullptr;
        return 1;
    }
    size_t mida = font->n_passos * sizeof(PAS_ACCES_A_CAMP_BD4);
    desti->passos = static_cast<PAS_ACCES_A_CAMP_BD4 *>(malloc(mida));
    if (!desti->passos)
    {
        desti->n_passos = 0;
        MostraSenseMemoria();
        return 0;
    }
    memcpy(desti->passos, font->passos, mida);
    return 1;
}

// Frees the array but not the structure, which belongs to the caller. The fields are reset, so a
// second call on the same path does no harm.
void AlliberaAccesACampBD4(ACCES_A_CAMP_BD4 *acces)
{
    if (!acces) return;
    free(acces->passos);
    acces->passos = nullptr;
    acces->n_passos = 0;
}

TAULA_BD *ResolAccesACampBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces, uint32_t *camp)
{
    // Set before any check, so the caller reads 0 and not an uninitialised value when the path
    // does not resolve.
    if (camp) *camp = 0;
    if (!acces || acces->n_passos == 0 || !acces->passos) return nullptr;
    const TAULA_BD *actual = taula;
    for (uint16_t i = 0; i < acces->n_passos && actual; i++)
    {
        const PAS_ACCES_A_CAMP_BD4 &pas = acces->passos[i];
        // Only the mark ends the walk with success. For the steps {field 2, table 0} and {field 5,
        // mark}, the result is table 0 of field 2, with *camp = 5. A path that runs out of steps
        // without the mark gives null.
        if (pas.i_alies == ALIES_DARRER_PAS_BD4)
        {
            if (camp) *camp = pas.camp;
            return const_cast<TAULA_BD *>(actual);
        }
        actual = DonaTaulaAssociadaCampBD(actual, pas.camp, static_cast<uint16_t>(pas.i_alies));
    }
    return nullptr;
}

int ValidaAccesACampBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces)
{
    if (!acces) return ACCES_BD4_NUL;
    if (acces->n_passos == 0 || !acces->passos) return ACCES_BD4_SENSE_PASSOS;
    const TAULA_BD *actual = taula;
    for (uint16_t i = 0; i < acces->n_passos; i++)
    {
        const PAS_ACCES_A_CAMP_BD4 &pas = acces->passos[i];
        if (pas.i_alies == ALIES_DARRER_PAS_BD4) break;
        // The order matters: the field number is checked against the table before its visibility
        // and associated tables are asked for, and a negative alias is refused before the cast to
        // unsigned.
        if (!actual || pas.camp >= DonaNCampsBD(actual) || DonaVisibleCampBD(actual, pas.camp) != 3 ||
            pas.i_alies < 0 ||
            static_cast<uint32_t>(pas.i_alies) >= DonaNTaulesAssociadesCampBD(actual, pas.camp))
            return ACCES_BD4_INVALID;
        actual = DonaTaulaAssociadaCampBD(actual, pas.camp, static_cast<uint16_t>(pas.i_alies));
        if (!actual) return ACCES_BD4_INVALID;
    }
    return ACCES_BD4_VALID;
}

int Cadena_a_AccesACampBD4(const TAULA_BD *taula, ACCES_A_CAMP_BD4 *acces, const char *text, uint8_t estil,
                           uint8_t mostra)
{
    // Emptied first so that every failure return leaves a path with no steps. An array already
    // held by acces is not freed here, so it must be released before the call.
    acces->passos = nullptr;
    acces->n_passos = 0;
    if (estil != ESTIL_ACCES_ALIES && estil != ESTIL_ACCES_INDEX_ALIES)
    {
        // Shown whatever the value of mostra, unlike the other messages of this function.
        MostraErrorFormat("Style %d not implemented in Cadena_a_AccesACampBD4(). Probably has no sense.",
                          estil);
        return 0;
    }
    if (!text) text = "";
    std::string resta = text;
    // Each step but the last brings two backquotes, one on each side of its alias. "A`1`B" has
    // two, so 2 / 2 + 1 = 2 steps, and a text without any is one step.
    size_t n = static_cast<size_t>(ComptaCaracter(text, SEPARADOR_ACCES_BD4)) / 2 + 1;
    if (n > UINT16_MAX)
    {
        // More steps than a path can hold: no tree is that deep.
        if (mostra) MostraErrorFormat("Wrong access to field (%s)", text);
        return 0;
    }
    acces->passos = static_cast<PAS_ACCES_A_CAMP_BD4 *>(malloc(n * sizeof(PAS_ACCES_A_CAMP_BD4)));
    if (!acces->passos)
    {
        if (mostra) MostraSenseMemoria();
        return 0;
    }
    // The next piece of the text, up to a backquote; false when none is left.
    size_t pos = 0;
    // A flag of its own, since an empty piece is legitimate: an empty text, or one ending in a
    // backquote, still yields one last empty piece before the function returns false.
    bool queden = true;
    auto SeguentPeca = [&](std::string &peca)
    {
        if (!queden) return false;
        size_t fi = resta.find(SEPARADOR_ACCES_BD4, pos);
        if (fi == std::string::npos)
        {
            peca = resta.substr(pos);
            queden = false;
        }
        else
        {
            peca = resta.substr(pos, fi - pos);
            pos = fi + 1;
        }
        return true;
    };
    const TAULA_BD *actual = taula;
    std::string peca, error;
    SeguentPeca(peca);
    // Each turn resolves one field name and, unless it is the last, the alias after it. For
    // "A`1`B", turn 0 finds A in the root, takes "1" and moves to that associated table; turn 1
    // finds B there, marks it as last and returns.
    for (size_t i = 0;; i++)
    {
        int64_t camp = actual ? CampPerNom(actual, peca) : -1;
        if (camp < 0)
        {
            // Keeps the piece that failed, so that the message names it and not the whole text.
            error = peca;
            break;
        }
        acces->passos[i].camp = static_cast<uint32_t>(camp);
        if (i == n - 1)
        {
            acces->passos[i].i_alies = ALIES_DARRER_PAS_BD4;
            acces->n_passos = static_cast<uint16_t>(n);
            return 1;
        }
        std::string alies;
        if (!SeguentPeca(alies))
        {
            error = text;
            break;
        }
        int64_t k = TaulaAssociadaPerAlies(actual, static_cast<uint32_t>(camp), alies);
        if (k < 0)
        {
            error = alies;
            break;
        }
        // The cast loses nothing, as TaulaAssociadaPerAlies refuses a typed index above INT16_MAX.
        acces->passos[i].i_alies = static_cast<int16_t>(k);
        actual = DonaTaulaAssociadaCampBD(actual, static_cast<uint32_t>(camp), static_cast<uint32_t>(k));
        if (!SeguentPeca(peca)) peca.clear();
    }
    // Shared exit of every failure inside the loop: the count was still 0 there, and the partly
    // filled array is freed.
    if (mostra) MostraErrorFormat("Wrong access to field (%s)", error.c_str());
    free(acces->passos);
    acces->passos = nullptr;
    acces->n_passos = 0;
    return 0;
}

// Returns null only when there is no buffer or its size is 0. Otherwise it returns the buffer with
// a terminated text, which is empty when the style is unknown or the path does not resolve.
char *AccesACampBD4_a_Cadena(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces, char *buffer, size_t mida,
                             uint8_t estil)
{
    if (!buffer || mida == 0) return nullptr;
    TEXT_LIMITAT t(buffer, mida);
    if (estil == ESTIL_ACCES_ALIES || estil == ESTIL_ACCES_INDEX_ALIES)
    {
        if (acces) EscriuFormaDesada(t, taula, acces, estil);
        return buffer;
    }
    switch (estil)
    {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 11:
        break;
    default:
        MostraErrorFormat("Style %d not implemented in AccesACampBD4_a_Cadena()", estil);
        return buffer;
    }
    uint32_t camp;
    const TAULA_BD *lloc = ResolAccesACampBD4(taula, acces, &camp);
    if (!lloc) return buffer;
    bool amb_nom = estil == ESTIL_ACCES_NOM_TAULA || estil == ESTIL_ACCES_NOM_TIPUS_TAULA;
    // The name or description may be cut to fit, whereas the units and the type letter added after
    // it go in whole or not at all.
    t.AfegeixTallat(amb_nom ? DonaNomCampBD(lloc, camp, true)
                            : DonaDescripcioCampBD(lloc, MAX_TIPUS_NUMERADOR_CAMP_DBF, camp, true, 0));
    char lletra = DonaTipusCampBD(lloc, 0, camp);
    switch (estil)
    {
    case ESTIL_ACCES_DESCRIPCIO_UNITATS:
    {
        const char *unitats = DonaUnitatsCampBD(lloc, camp);
        if (DonaMostrarUnitatsCampBD(lloc, camp) && unitats && unitats[0])
            t.AfegeixSencer(std::string(" (") + unitats + ")");
        break;
    }
    case ESTIL_ACCES_DESCRIPCIO_TIPUS:
        t.AfegeixSencer(std::string(" (") + lletra + ")");
        break;
    case ESTIL_ACCES_DESCRIPCIO_TAULA:
    case ESTIL_ACCES_NOM_TAULA:
        // Two characters and the terminator make 3 bytes. When they are missing, AfegeixPartTaula,
        // which needs 10, adds nothing either, so no closing bracket appears alone.
        if (t.Cap(3)) t.AfegeixSencer(" (");
        AfegeixPartTaula(t, lloc, mida);
        break;
    case ESTIL_ACCES_NOM_TIPUS_TAULA:
    case ESTIL_ACCES_DESCRIPCIO_TIPUS_TAULA:
        // The six characters of a text such as " (C) (" and the terminator make 7 bytes.
        if (t.Cap(7)) t.AfegeixSencer(std::string(" (") + lletra + ") (");
        AfegeixPartTaula(t, lloc, mida);
        break;
    default:
        break;
    }
    return buffer;
}

// Adds steps after those already in acces, so for a path from the root it must start with n_passos
// 0; a null array with capacity 0 is a valid start. Lack of memory also returns 0, just like not
// found. The array may have been allocated even then, and the caller must release it.
int CercaAccesACampBD4(const TAULA_BD *taula, const void *descriptor, ACCES_A_CAMP_BD4 *acces,
                       uint16_t *capacitat, uint8_t mostra)
{
    if (!acces || !capacitat) return 0;
    return CercaRecursiva(taula, descriptor, acces, capacitat, mostra) == 1 ? 1 : 0;
}

// ---------------------------------------------------------------- accessors by path

namespace
{
// A resolved path: the table that directly holds the field, and the field's number in it. An
// unresolved path gives a null table and field 0.
struct LLOC_CAMP
{
    TAULA_BD *taula;
    uint32_t camp;
};

LLOC_CAMP Lloc(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces)
{
    LLOC_CAMP l;
    l.taula = ResolAccesACampBD4(taula, acces, &l.camp);
    return l;
}
} // namespace

// For an unresolved path, DonaNomCampBD receives the null table and its answer is passed on; other
// accessors below test the table themselves and return a fixed value.
const char *DonaNomCampAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces, bool oem)
{
    LLOC_CAMP l = Lloc(taula, acces);
    return DonaNomCampBD(l.taula, l.camp, oem);
}

char DonaTipusCampAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces)
{
    LLOC_CAMP l = Lloc(taula, acces);
    return DonaTipusCampBD(l.taula, 0, l.camp);
}

uint32_t DonaAmpladaCampAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces)
{
    LLOC_CAMP l = Lloc(taula, acces);
    return DonaAmpladaCampConsultaBD(l.taula, 0, l.camp);
}

uint8_t DonaDecimalsCampAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces)
{
    LLOC_CAMP l = Lloc(taula, acces);
    // An unresolved path gives 0, which the caller cannot tell from a field without decimals.
    return l.taula ? DonaDecimalsCampBD(l.taula, l.camp) : 0;
}

const char *DonaDescripcioCampAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces, int idioma)
{
    LLOC_CAMP l = Lloc(taula, acces);
    // An unresolved path gives an empty string here, not null, so the result can be used as text
    // directly.
    return l.taula ? DonaDescripcioCampBD(l.taula, MAX_TIPUS_NUMERADOR_CAMP_DBF, l.camp, true, idioma) : "";
}

const char *DonaDescripcioEstrictaCampAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces, bool oem,
                                               int idioma)
{
    LLOC_CAMP l = Lloc(taula, acces);
    return DonaDescripcioEstrictaCampBD(l.taula, MAX_TIPUS_NUMERADOR_CAMP_DBF, l.camp, oem, idioma);
}

uint32_t DonaEsHipervincleCampAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces)
{
    LLOC_CAMP l = Lloc(taula, acces);
    return DonaEsHipervincleCampBD(l.taula, l.camp);
}

uint32_t DonaEsContingutIncrustatCampAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces)
{
    LLOC_CAMP l = Lloc(taula, acces);
    return DonaEsContingutIncrustatCampBD(l.taula, l.camp);
}

uint32_t DonaEsExpressioCampAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces)
{
    LLOC_CAMP l = Lloc(taula, acces);
    return DonaEsExpressioCampBD(l.taula, l.camp);
}

uint8_t DonaMostrarUnitatsCampAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces)
{
    LLOC_CAMP l = Lloc(taula, acces);
    return l.taula ? DonaMostrarUnitatsCampBD(l.taula, l.camp) : 0;
}

char *DonaUnitatsCampAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces)
{
    LLOC_CAMP l = Lloc(taula, acces);
    // Null is the answer for an unresolved path, so the caller must test it before reading the
    // text.
    return l.taula ? DonaUnitatsCampBD(l.taula, l.camp) : nullptr;
}

uint8_t DonaJocCaracCampAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces)
{
    LLOC_CAMP l = Lloc(taula, acces);
    // The character set is that of the table holding the field, which may differ from that of the
    // root table.
    return l.taula ? DonaJocCaracBD(l.taula) : 0;
}

void *DonaPunterCampAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces)
{
    LLOC_CAMP l = Lloc(taula, acces);
    // The reverse of CercaAccesACampBD4: this is the same address that the search compares, so
    // searching for it in the same tree leads to this field, by the first path that reaches it.
    return l.taula ? DonaPunterCampBD(l.taula, l.camp) : nullptr;
}

int EsCampODBCAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces)
{
    LLOC_CAMP l = Lloc(taula, acces);
    // The type tested is that of the table at the end of the path, so the answer can be 1 even
    // when the root is not an ODBC table.
    return TipusTaulaBD(l.taula) == TAULA_BD_ODBC ? 1 : 0;
}

int EsCampVisibleAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces)
{
    LLOC_CAMP l = Lloc(taula, acces);
    // Visibility is judged in the field's own table only; the fields crossed on the way to it are
    // not tested.
    return EsCampVisibleBD(l.taula, l.camp);
}

int EsCampSimbolitzableAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces)
{
    LLOC_CAMP l = Lloc(taula, acces);
    return EsCampSimbolitzableBD(l.taula, l.camp);
}
