/*
 * Searches, reorders, names and extends the band array of a set. Bands are moved as plain
 * structures, so the texts they own travel with them and nothing is duplicated except when a band
 * is appended. Appending joins most of the pieces: it grows the array, copies a band into the
 * spare slot, gives it a unique name and identifier, and raises the count last. Unique names and
 * captions are answered in static buffers, which a caller must copy before asking again.
 */
#include "img/band_set_operations.h"

#include "general/file_operations.h"
#include "general/growable_array.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "win32/codepages.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char *const MODUL = "ZIVeroro";
const uint32_t PRIMER_SUFIX_UNIC = 2;
// Exclusive bound: 99999 is the last suffix tried.
const uint32_t FI_SUFIXOS_UNICS = 100000;

char NomCampUnic[MIDA_NOM_UNIC_BANDA];
char IndexBandaUnic[MIDA_NOM_UNIC_BANDA];
char TitolBanda[MIDA_TITOL_BANDA];

// The pointer to member lets one scan serve both names and identifiers. Bands without the text are
// passed over, and a null or empty set makes any text unique. CAP_BANDA_SALTADA skips nothing
// because an index below the count never reaches UINT32_MAX.
bool EsUnic(const CONJUNT_BANDES *conjunt, const char *text, uint32_t salta, char *BANDA_RASTER::*camp)
{
    for (uint32_t i = 0; conjunt && conjunt->bandes && i < conjunt->n_bandes; i++)
    {
        const char *t = conjunt->bandes[i].*camp;
        if (i != salta && t && strcmp(t, text) == 0) return false;
    }
    return true;
}

// qsort and bsearch hand over the addresses of the array elements, hence the double pointers. It
// is the same strcmp as in EsUnic, so both ways of searching agree on what is equal.
int ComparaTexts(const void *a, const void *b)
{
    return strcmp(*static_cast<const char *const *>(a), *static_cast<const char *const *>(b));
}

// The names a set holds, sorted, so that each of up to 99,998 suffixes is looked for by halving
// instead of through every band. Null (and the linear search then) when memory is short.
const char **NomsOrdenats(const CONJUNT_BANDES *conjunt, char *BANDA_RASTER::*camp, size_t *n)
{
    *n = 0;
    if (!conjunt || !conjunt->bandes || conjunt->n_bandes == 0) return nullptr;
    // Only this array is allocated and has to be freed by the caller; the texts in it still belong
    // to the bands, which must not change while it is in use.
    auto *noms = static_cast<const char **>(malloc(conjunt->n_bandes * sizeof(const char *)));
    if (!noms) return nullptr;
    for (uint32_t i = 0; i < conjunt->n_bandes; i++)
        if (const char *t = conjunt->bandes[i].*camp) noms[(*n)++] = t;
    qsort(noms, *n, sizeof *noms, ComparaTexts);
    return noms;
}

// Tries the wished text as it is, then with growing suffixes. With bands "3" and "3_2", wishing
// "3" finds both taken and answers "3_3".
const char *DonaUnic(const CONJUNT_BANDES *conjunt, const char *desitjat, char *buffer,
                     char *BANDA_RASTER::*camp)
{
    if (!desitjat) return nullptr;
    // The wished name may be this very buffer.
    const std::string base = desitjat;
    CopiaCadenaLimitada(buffer, base.c_str(), MIDA_NOM_UNIC_BANDA);
    // The sorted list is built only once the plain name is known to be taken, so the usual case
    // costs one pass and no allocation.
    if (EsUnic(conjunt, buffer, CAP_BANDA_SALTADA, camp)) return buffer;
    size_t n = 0;
    const char **noms = NomsOrdenats(conjunt, camp, &n);
    for (uint32_t k = PRIMER_SUFIX_UNIC; k < FI_SUFIXOS_UNICS; k++)
    {
        snprintf(buffer, MIDA_NOM_UNIC_BANDA, "%s_%" PRIu32, base.c_str(), k);
        // The comparison expects the address of a pointer, so the key is passed as &clau and not
        // as the buffer itself.
        const char *clau = buffer;
        bool unic = noms ? !bsearch(&clau, noms, n, sizeof *noms, ComparaTexts)
                         : EsUnic(conjunt, buffer, CAP_BANDA_SALTADA, camp);
        if (unic)
        {
            free(noms);
            return buffer;
        }
    }
    free(noms);
    buffer[0] = '\0';
    ErrorIntern(__LINE__, MODUL);
    return nullptr;
}

// Replaces an owned text by a copy of another; false after message 264 (the old text stays).
bool SubstitueixText(char **text, const char *nou)
{
    // Copied before the old text is freed, so a failure changes nothing and `nou` may even point
    // into the text being replaced.
    char *copia = strdup(nou);
    if (!copia)
    {
        MostraSenseMemoria();
        return false;
    }
    free(*text);
    *text = copia;
    return true;
}

// The first path must already be absolute, as the caller works it out once for all bands; the
// band's path is used as written when it can't be made absolute.
bool MateixFitxerTalQual(const char *absolut, const char *fitxer_banda)
{
    char abs_banda[MIDA_CAMI];
    const char *b = DonaCamiAbsolut(abs_banda, fitxer_banda) ? abs_banda : fitxer_banda;
    return KxIgualsSenseCas1252(absolut, b);
}
} // namespace

int32_t CercaBandaPerFitxer(const CONJUNT_BANDES *conjunt, const char *fitxer, int32_t canal)
{
    // A negative channel has to be refused before the cast below, which would turn it into a large
    // valid-looking number.
    if (!conjunt || !conjunt->bandes || !fitxer || canal < 0) return -1;
    char absolut[MIDA_CAMI];
    const char *nom = DonaCamiAbsolut(absolut, fitxer) ? absolut : fitxer;
    const auto canal_u = static_cast<uint32_t>(canal);
    for (uint32_t i = 0; i < conjunt->n_bandes; i++)
    {
        const BANDA_RASTER &b = conjunt->bandes[i];
        if (b.NomFitxer && b.canal == canal_u && MateixFitxerTalQual(nom, b.NomFitxer))
            return static_cast<int32_t>(i);
    }
    // A second pass and not a second test in the first loop: a band whose path matches by name
    // wins over an earlier band that is the same file only for the file system. The costlier test
    // also runs only when no name matched.
    for (uint32_t i = 0; i < conjunt->n_bandes; i++)
    {
        const BANDA_RASTER &b = conjunt->bandes[i];
        if (b.NomFitxer && b.canal == canal_u && EsMateixFitxer(fitxer, b.NomFitxer, false, nullptr) == 1)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// Lifts the band out, closes the gap and puts it down at its new place. With bands A B C D, moving
// 1 to 3 gives A C D B, and moving 3 to 1 gives A D B C. Pointers to bands between both places
// then see other bands.
int MouBanda(CONJUNT_BANDES *conjunt, uint32_t des_de, uint32_t fins_a)
{
    if (!conjunt || !conjunt->bandes || des_de >= conjunt->n_bandes || fins_a >= conjunt->n_bandes) return 1;
    if (des_de == fins_a) return 0;
    BANDA_RASTER apartada = conjunt->bandes[des_de];
    if (des_de < fins_a)
        memmove(&conjunt->bandes[des_de], &conjunt->bandes[des_de + 1],
                (fins_a - des_de) * sizeof(BANDA_RASTER));
    else
        memmove(&conjunt->bandes[fins_a + 1], &conjunt->bandes[fins_a],
                (des_de - fins_a) * sizeof(BANDA_RASTER));
    conjunt->bandes[fins_a] = apartada;
    return 0;
}

int IntercanviaBandes(CONJUNT_BANDES *conjunt, uint32_t i, uint32_t j)
{
    if (!conjunt || !conjunt->bandes || i >= conjunt->n_bandes || j >= conjunt->n_bandes) return 1;
    // Whole structures change places, owned pointers included, so each text still has one owner;
    // equal indices leave the set as it was.
    BANDA_RASTER b = conjunt->bandes[i];
    conjunt->bandes[i] = conjunt->bandes[j];
    conjunt->bandes[j] = b;
    return 0;
}

int EsNomCampUnic(const CONJUNT_BANDES *conjunt, const char *nom, uint32_t salta)
{
    return nom && EsUnic(conjunt, nom, salta, &BANDA_RASTER::NomCamp) ? 1 : 0;
}

int EsIndexBandaUnic(const CONJUNT_BANDES *conjunt, const char *index, uint32_t salta)
{
    return index && EsUnic(conjunt, index, salta, &BANDA_RASTER::index) ? 1 : 0;
}

const char *DonaNomCampUnic(const CONJUNT_BANDES *conjunt, const char *desitjat)
{
    return DonaUnic(conjunt, desitjat, NomCampUnic, &BANDA_RASTER::NomCamp);
}

// Its buffer is separate from the one for names, so an answer of DonaNomCampUnic survives this
// call.
const char *DonaIndexBandaUnic(const CONJUNT_BANDES *conjunt, const char *desitjat)
{
    return DonaUnic(conjunt, desitjat, IndexBandaUnic, &BANDA_RASTER::index);
}

int AfegeixCopiaBanda(CONJUNT_BANDES *conjunt, const char *nom, const char *fitxer, uint32_t font)
{
    if (!conjunt || !fitxer || !conjunt->bandes || font >= conjunt->n_bandes) return 1;
    // Refused before anything is allocated, so there is nothing to undo.
    if (nom && !EsNomCampUnic(conjunt, nom, CAP_BANDA_SALTADA)) return 1;
    const uint32_t n = conjunt->n_bandes;
    uint32_t capacitat = n;
    // Growing may move the array, so pointers to its bands are taken only afterwards; `font` being
    // an index stays good.
    if (!AmpliaVector(conjunt->bandes, capacitat, static_cast<size_t>(n) + 1, 1)) return 1;
    BANDA_RASTER *bandes = conjunt->bandes;
    BANDA_RASTER *nova = &bandes[n];
    if (CopiaBanda(nova, &bandes[font]) != 0) return 1;

    // The new band is counted only once complete, so the names are made unique among the others.
    char numero[16];
    snprintf(numero, sizeof numero, "%" PRIu32, n + 1);
    // In a set of three bands the wished name is "4", and "4_2" if some band already has that
    // name.
    const char *nom_nou = nom ? nom : DonaNomCampUnic(conjunt, numero);
    bool ok =
        nom_nou && SubstitueixText(&nova->NomCamp, nom_nou) && SubstitueixText(&nova->NomFitxer, fitxer);
    // An earlier failure becomes a null identifier, so that all failures after the copy share one
    // exit.
    const char *index_nou = ok ? DonaIndexBandaUnic(conjunt, numero) : nullptr;
    if (!index_nou || !SubstitueixText(&nova->index, index_nou))
    {
        // Only the contents of the spare slot are released. The count was never raised, so the set
        // shows its old bands, though its array stays one place longer.
        AlliberaBanda(nova);
        return 1;
    }
    conjunt->n_bandes = n + 1;
    return 0;
}

const char *DonaTitolBanda(const BANDA_RASTER *banda, uint32_t idioma)
{
    TitolBanda[0] = '\0';
    if (!banda) return TitolBanda;
    std::string nom;
    if (banda->NomCamp && banda->NomCamp[0])
        nom = banda->NomCamp;
    else if (banda->NomFitxer)
        nom = DonaNomFitxerDeCami(banda->NomFitxer);
    const std::string text_banda = DonaTextMissatge(msg_general::Banda);
    const char *descriptor = idioma < N_IDIOMES_CADENA_MULTIIDIOMA ? banda->descriptor[idioma] : "";
    const size_t n_descriptor = strnlen(descriptor, MIDA_DESCRIPTOR_BANDA);

    // Signed arithmetic, so that long texts give a negative room instead of wrapping. Room above 0
    // means that the three texts add up to at most 506 characters; the space, the ": " and two
    // quotes make 511, which leaves the terminator its place in the 512 bytes.
    const long lloc = static_cast<long>(MIDA_TITOL_BANDA) - 1 - static_cast<long>(text_banda.size()) -
                      static_cast<long>(nom.size()) - 4 - static_cast<long>(n_descriptor);
    // Room for the name and two quotes.
    char nom_cometes[MIDA_TITOL_BANDA + 2];
    if (n_descriptor > 0 && lloc > 0)
    {
        CopiaCadenaLimitada(nom_cometes, nom.c_str(), sizeof nom_cometes - 2);
        snprintf(TitolBanda, sizeof TitolBanda, "%s %s: %.*s", text_banda.c_str(),
                 PosaCometesSiCal(nom_cometes), static_cast<int>(n_descriptor), descriptor);
    }
    else
    {
        // The 4 covers the space, two quotes and the terminator: with a 4-character message the
        // name may take 504 characters, and 4 + 1 + 504 + 2 + 1 fills the 512 bytes exactly.
        long cabuda = static_cast<long>(MIDA_TITOL_BANDA) - 4 - static_cast<long>(text_banda.size());
        // A negative value would become an enormous size in the cast below; with 0 the name is
        // simply left out.
        if (cabuda < 0) cabuda = 0;
        CopiaCadenaLimitada(nom_cometes, nom.c_str(), static_cast<size_t>(cabuda) + 1);
        snprintf(TitolBanda, sizeof TitolBanda, "%s %s", text_banda.c_str(), PosaCometesSiCal(nom_cometes));
    }
    return TitolBanda;
}

void ReiniciaOperacionsConjuntBandes()
{
    NomCampUnic[0] = IndexBandaUnic[0] = TitolBanda[0] = '\0';
}
