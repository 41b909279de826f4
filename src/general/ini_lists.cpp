/*
 * Lists, selects, counts, copies, renames and deletes the sections and keys of INI files, nearly
 * all of it through the INI layer's own read and write calls. Plain lists come from one helper
 * that cuts a block of names into pointers; selections by prefix or suffix start from such a list
 * but copy each name they keep, so the two kinds of list need different release functions. Work on
 * numbered families builds each name in a static buffer that the next name overwrites. Removing
 * the leading comments is the exception: it has cached changes written out first, then handles the
 * file as raw text.
 */
#include "general/ini_lists.h"

#include "general/file_lists.h"
#include "general/file_protection.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/ini_text.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/sorting.h"
#include "messages/general.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace
{
// Size of the first try at a list of names, not a limit: a longer list arrives in a block of its
// own.
const size_t MIDA_LLISTA = 512;
const size_t CREIXEMENT_LLISTA = 10;
// Numbered names and the values read while counting.
char nom_numerat[512];
// Kept apart from nom_numerat because the key being looked up still lies there while its value is
// read.
char valor_numerat[512];
// Names of sections and keys compare without regard to ASCII case.
bool IgualsSenseCas(const char *a, const char *b, size_t n)
{
    return ComparaInsensibleN(a, b, n) == 0;
}

// A list of names read with GPPS_QL (section null: sections; else the section's keys).
char **LlistaNoms(const char *fitxer, const char *seccio, size_t *n)
{
    // Set before anything can fail, so a caller that gets null also sees a count of 0.
    if (n) *n = 0;
    char *bloc = static_cast<char *>(malloc(MIDA_LLISTA));
    if (!bloc)
    {
        AvisaSenseMemoriaINI();
        return nullptr;
    }
    char *gran = nullptr;
    GPPS_QL(seccio, nullptr, "", bloc, MIDA_LLISTA, fitxer, &gran);
    // When the call hands back a block of its own, that block holds the list; it replaces the
    // first one and is owned, and later freed, in its place.
    if (gran)
    {
        free(bloc);
        bloc = gran;
    }
    size_t cap = CREIXEMENT_LLISTA, compta = 0;
    char **llista = static_cast<char **>(malloc(cap * sizeof(char *)));
    if (!llista)
    {
        free(bloc);
        AvisaSenseMemoriaINI();
        return nullptr;
    }
    // Filled even when there are no names, since AlliberaLlistaNoms reaches the block through slot
    // 0. The first name starts the block, so the loop stores the same pointer again.
    llista[0] = bloc;
    // The names follow one another, each with its terminator, and an empty text ends them. With
    // "A", "Bc" and the end mark the offsets visited are 0, 2 and 5; the text at 5 is empty, so
    // the count is 2.
    for (char *nom = bloc; *nom; nom += strlen(nom) + 1)
    {
        if (compta == cap)
        {
            // The slots point into bloc, not into the array, so moving the array leaves them
            // valid. If it cannot grow, the old array still exists and is freed along with the
            // block.
            char **nova = static_cast<char **>(realloc(llista, (cap + CREIXEMENT_LLISTA) * sizeof(char *)));
            if (!nova)
            {
                free(bloc);
                free(llista);
                AvisaSenseMemoriaINI();
                return nullptr;
            }
            llista = nova;
            cap += CREIXEMENT_LLISTA;
        }
        llista[compta++] = nom;
    }
    // Trims the spare slots, keeping at least one because slot 0 carries the block. If the call
    // fails, the larger array is still good and stays in use.
    char **justa = static_cast<char **>(realloc(llista, (compta ? compta : 1) * sizeof(char *)));
    if (justa) llista = justa;
    if (n) *n = compta;
    return llista;
}

void AlliberaLlistaNoms(char **llista)
{
    if (!llista) return;
    // The block goes first, as its address is held in the array freed next.
    free(llista[0]);
    free(llista);
}

// Selection of section names by prefix (or suffix); see the header.
char **SeleccionaSeccions(const char *fitxer, size_t *n, const char *tros, bool treu, bool sufix)
{
    if (n) *n = 0;
    size_t n_noms;
    char **noms = LlistaNoms(fitxer, nullptr, &n_noms);
    if (!noms) return nullptr;
    size_t lon_tros = tros ? strlen(tros) : 0;
    // At least one slot is asked for: calloc of zero elements may return null, which would be
    // taken for memory running out.
    char **triats = static_cast<char **>(calloc(n_noms ? n_noms : 1, sizeof(char *)));
    size_t compta = 0;
    bool ok = triats != nullptr;
    for (size_t i = 0; ok && i < n_noms; i++)
    {
        const char *nom = noms[i];
        size_t lon = strlen(nom);
        // Without this test a suffix longer than the name would make the pointer below start
        // before the name.
        if (lon < lon_tros) continue;
        const char *on = sufix ? nom + lon - lon_tros : nom;
        if (!IgualsSenseCas(on, tros ? tros : "", lon_tros)) continue;
        const char *inici = treu && !sufix ? nom + lon_tros : nom;
        // Only the length changes when a suffix is removed; the start moves only for a prefix. For
        // "Main_bak" and the suffix "_bak" the lengths are 8 and 4, so the comparison starts at
        // offset 4 and the copy is "Main". A name equal to the removed text gives an empty copy.
        size_t lon_copia = treu ? lon - lon_tros : lon;
        char *copia = static_cast<char *>(malloc(lon_copia + 1));
        if (!copia)
        {
            ok = false;
            break;
        }
        memcpy(copia, inici, lon_copia);
        copia[lon_copia] = '\0';
        triats[compta++] = copia;
    }
    AlliberaLlistaNoms(noms);
    if (!ok)
    {
        // Frees the copies made so far, and also copes with triats being null when the first
        // allocation failed.
        AlliberaVectorCadenes(triats, &compta);
        AvisaSenseMemoriaINI();
        return nullptr;
    }
    char **just = static_cast<char **>(realloc(triats, (compta ? compta : 1) * sizeof(char *)));
    if (just) triats = just;
    if (!compta) triats[0] = nullptr;
    if (n) *n = compta;
    return triats;
}

// The result lies in nom_numerat, so it is good only until the next call, and a name is cut at 511
// characters. The format must take a text and then an integer.
const char *NomNumerat(const char *prefix, const char *format, unsigned n)
{
    snprintf(nom_numerat, sizeof nom_numerat, format, prefix ? prefix : "", n);
    return nom_numerat;
}

bool ExisteixClauAmbValor(const char *seccio, const char *clau, const char *fitxer, bool buida_val)
{
    // The default marks absence: getting VALOR_CLAU_ABSENT_INI back means the key is missing,
    // which an empty default could not tell from a key with an empty value.
    LlegeixCadenaINI(seccio, clau, VALOR_CLAU_ABSENT_INI, valor_numerat, sizeof valor_numerat, fitxer);
    if (strcmp(valor_numerat, VALOR_CLAU_ABSENT_INI) == 0) return false;
    return buida_val || valor_numerat[0] != '\0';
}

bool EsLiniaBlanca(const char *linia)
{
    for (; *linia; linia++)
        if (*linia != ' ' && *linia != '\t') return false;
    return true;
}
} // namespace

// For "; a\r\n\n[S]\n" the start moves from 0 to 5 to 6, where "[S]" stops it. A ';' counts only
// in the first column, so " ; a" ends the search.
size_t IniciSenseComentarisINI(const std::string &text)
{
    size_t inici = 0;
    while (inici < text.size())
    {
        const size_t fi = text.find('\n', inici);
        std::string linia = text.substr(inici, fi == std::string::npos ? std::string::npos : fi - inici);
        while (!linia.empty() && linia.back() == '\r')
            linia.pop_back();
        if (!linia.empty() && linia[0] != ';' && !EsLiniaBlanca(linia.c_str())) break;
        inici = fi == std::string::npos ? text.size() : fi + 1;
    }
    return inici;
}

char **DonaSeccionsINI(const char *fitxer, size_t *n)
{
    return LlistaNoms(fitxer, nullptr, n);
}

void AlliberaSeccionsINI(char **llista)
{
    AlliberaLlistaNoms(llista);
}

char **DonaClausSeccioINI(const char *fitxer, const char *seccio, size_t *n)
{
    if (!seccio)
    {
        // Without a section there are no keys to list.
        if (n) *n = 0;
        // Passing the null on to LlistaNoms would list the sections instead. An empty text in a
        // single slot keeps the shape that AlliberaClausSeccioINI expects.
        return NovaLlistaBloc(1, static_cast<char *>(calloc(1, 1)), AvisaSenseMemoriaINI);
    }
    return LlistaNoms(fitxer, seccio, n);
}

void AlliberaClausSeccioINI(char **llista)
{
    AlliberaLlistaNoms(llista);
}

// For lists whose slots each own their text. The names from LlistaNoms share one block, so freeing
// its slots one by one here would hand free pointers into the middle of that block.
void AlliberaVectorCadenes(char **vector, size_t *n)
{
    if (!vector)
    {
        if (n) *n = 0;
        return;
    }
    for (size_t i = 0; n && i < *n; i++)
        free(vector[i]);
    if (n) *n = 0;
    free(vector);
}

char **DonaSeccionsAmbPrefixINI(const char *fitxer, size_t *n, const char *prefix, bool treu)
{
    return SeleccionaSeccions(fitxer, n, prefix, treu, false);
}

char **DonaSeccionsAmbSufixINI(const char *fitxer, size_t *n, const char *sufix, bool treu)
{
    return SeleccionaSeccions(fitxer, n, sufix, treu, true);
}

char *DonaPrimeraSeccioAmbPrefixINI(const char *fitxer, const char *prefix, bool treu)
{
    size_t n;
    char **noms = LlistaNoms(fitxer, nullptr, &n);
    if (!noms) return nullptr;
    size_t lon_prefix = prefix ? strlen(prefix) : 0;
    char *resultat = nullptr;
    // Records that a text is due, so a null result at the end can be told apart: with trobat set
    // memory ran out and a message is shown, without it nothing matched.
    bool trobat = n == 0;
    if (n == 0) resultat = static_cast<char *>(calloc(1, 1));
    for (size_t i = 0; i < n && !trobat; i++)
    {
        if (strlen(noms[i]) < lon_prefix || !IgualsSenseCas(noms[i], prefix ? prefix : "", lon_prefix))
            continue;
        trobat = true;
        resultat = strdup(treu ? noms[i] + lon_prefix : noms[i]);
    }
    AlliberaLlistaNoms(noms);
    if (trobat && !resultat) AvisaSenseMemoriaINI();
    return resultat;
}

// Stops at the first gap: with p1, p2 and p4 present the result is 2.
int ComptaClausNumeradesINI(const char *seccio, const char *prefix, const char *fitxer, int flag)
{
    int n = 0;
    while (ExisteixClauAmbValor(seccio, NomNumerat(prefix, "%s%d", static_cast<unsigned>(n + 1)), fitxer,
                                flag == 1))
        n++;
    return n;
}

int ComptaSeccionsNumeradesINI(const char *prefix, const char *fitxer)
{
    int n = 0;
    while (ExisteixSeccioINI(NomNumerat(prefix, "%s%d", static_cast<unsigned>(n + 1)), fitxer))
        n++;
    return n;
}

// Numbering starts at 0, so with S0 and S1 present the result is 2 and the last number in use is
// 1.
int ComptaSeccionsNumeradesDesDeZeroINI(const char *prefix, const char *fitxer)
{
    int n = 0;
    while (ExisteixSeccioINI(NomNumerat(prefix, "%s%d", static_cast<unsigned>(n)), fitxer))
        n++;
    return n;
}

int EsborraClausNumeradesINI(const char *seccio, const char *prefix, const char *fitxer, unsigned primer,
                             unsigned darrer)
{
    if (primer > darrer) return 0;
    // The end is tested after the deletion, not in the loop header: with darrer at the largest
    // unsigned value, i <= darrer would always hold and i would wrap to 0.
    for (unsigned i = primer;; i++)
    {
        const char *clau = NomNumerat(prefix, "%s%u", i);
        // Keys with an empty value count as present here, so they are deleted and do not end the
        // run.
        if (!ExisteixClauAmbValor(seccio, clau, fitxer, true)) return 0;
        if (!EscriuCadenaINI(seccio, clau, nullptr, fitxer))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, fitxer);
            return 1;
        }
        if (i == darrer) return 0;
    }
}

int EsborraSeccionsNumeradesINI(const char *prefix, const char *fitxer, unsigned primer, unsigned darrer)
{
    if (primer > darrer) return 0;
    for (unsigned i = primer;; i++)
    {
        const char *seccio = NomNumerat(prefix, "%s%u", i);
        char claus[512];
        // Only whether the key list is empty matters, so its full length is of no interest. A
        // section without keys ends the run just as a missing one does.
        LlegeixCadenaINI(seccio, nullptr, "", claus, sizeof claus, fitxer);
        if (!claus[0]) return 0;
        if (!EscriuCadenaINI(seccio, nullptr, nullptr, fitxer))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, fitxer);
            return 1;
        }
        if (i == darrer) return 0;
    }
}

void CopiaSeccioINI(const char *seccio, const char *fitxer_desti, const char *fitxer_font, bool esborra_font)
{
    if (!ExisteixSeccioINI(seccio, fitxer_font)) return;
    size_t n;
    char **claus = DonaClausSeccioINI(fitxer_font, seccio, &n);
    // Leaving here also keeps the source section, since its deletion comes last.
    if (!claus) return;
    for (size_t i = 0; i < n; i++)
    {
        char valor[260];
        char *gran = nullptr;
        GPPS_QL(seccio, claus[i], VALOR_CLAU_ABSENT_INI, valor, sizeof valor, fitxer_font, &gran);
        // The value is in gran when the call supplied a block, otherwise in the local buffer; gran
        // must therefore live until the write is done.
        const char *v = gran ? gran : valor;
        if (strcmp(v, VALOR_CLAU_ABSENT_INI) != 0)
        {
            // Quoted when the writer would otherwise trim it or take its quotes off.
            size_t lon = strlen(v);
            // Room for two quotes and the terminator: the value " x" has length 2 and takes 5
            // bytes once quoted.
            char *protegit = static_cast<char *>(malloc(lon + 3));
            if (!protegit)
                AvisaSenseMemoriaINI();
            else
            {
                if (ValorNecessitaCometesINI(v, lon))
                    snprintf(protegit, lon + 3, "\"%s\"", v);
                else
                    memcpy(protegit, v, lon + 1);
                EscriuCadenaINI(seccio, claus[i], protegit, fitxer_desti);
                free(protegit);
            }
        }
        free(gran);
    }
    AlliberaClausSeccioINI(claus);
    if (esborra_font) EscriuCadenaINI(seccio, nullptr, nullptr, fitxer_font);
}

namespace
{
// Section names as the layer compares them: blanks at the ends left out, ASCII case ignored.
bool MateixNomSeccio(const char *a, const char *b)
{
    // Blanks inside a name stay, and a null or all-blank name becomes empty. Thus " Main " and
    // "main" are the same section.
    auto retalla = [](const char *t)
    {
        std::string s = t ? t : "";
        size_t i = s.find_first_not_of(" \t"), f = s.find_last_not_of(" \t");
        return i == std::string::npos ? std::string() : s.substr(i, f - i + 1);
    };
    return ComparaNomsINI(retalla(a).c_str(), retalla(b).c_str()) == 0;
}
} // namespace

int CanviaNomSeccioINI(const char *nom_nou, const char *nom_vell, const char *fitxer)
{
    // The size needed is asked first: the file may not be on disk yet.
    // A read that ran out of memory gives nothing: a failure, not a missing section.
    const uint64_t fallades = DonaFalladesINI();
    // This first read only serves to learn the size, which comes back in necessari; the text
    // itself is read again below.
    char prova[2];
    size_t necessari = 0;
    LlegeixSeccioINI(nom_vell, prova, sizeof prova, fitxer, &necessari);
    if (DonaFalladesINI() != fallades) return 1;
    if (necessari < 2) return 0; // missing section, or no keys: nothing to do
    char *linies = static_cast<char *>(malloc(necessari));
    if (!linies)
    {
        AvisaSenseMemoriaINI();
        return 1;
    }
    LlegeixSeccioINI(nom_vell, linies, necessari, fitxer, nullptr);
    // The second read can run out of memory too, so the counter is checked again before anything
    // is written or deleted.
    int r = DonaFalladesINI() != fallades ? 1 : 0;
    // The keys are written under the new name before the old section goes, so that a failure
    // leaves the old section whole. A name that differs only in case names the same section.
    if (r == 0 && linies[0] && !MateixNomSeccio(nom_nou, nom_vell))
    {
        if (!EscriuSeccioINI(nom_nou, linies, fitxer))
            r = 1;
        else if (!EscriuCadenaINI(nom_vell, nullptr, nullptr, fitxer))
            r = 1;
    }
    free(linies);
    return r;
}

void EsborraSeccionsBuidesINI(const char *fitxer)
{
    size_t n;
    char **noms = DonaSeccionsINI(fitxer, &n);
    if (!noms) return;
    // The names are the list's own copy, so deleting sections does not disturb the loop. A name
    // that is listed but that ExisteixSeccioINI denies is the one to delete.
    for (size_t i = 0; i < n; i++)
        if (!ExisteixSeccioINI(noms[i], fitxer)) EscriuCadenaINI(noms[i], nullptr, nullptr, fitxer);
    AlliberaSeccionsINI(noms);
}

int EsborraComentarisInicialsINI(const char *fitxer)
{
    // The replacements a process that dies leaves beside the file (of the write-back and of the
    // text) go with the next use of it: one journal of temporaries for both.
    AMBIT_TEMPORALS ambit;
    // The file is rewritten below as text: changes still cached would be lost.
    if (DesaEscripturesIOblidaFitxerINI(fitxer) != 0) return 1;
    // Opened for an update, so that a file that cannot be written is refused as before.
    FILE *fp = fitxer ? ObreFitxer(fitxer, "r+b") : nullptr;
    if (!fp)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, fitxer);
        return 1;
    }
    // Closed on every way out, memory running out while it is read included.
    std::unique_ptr<FILE, int (*)(FILE *)> lectura(fp, fclose);
    try
    {
        std::string text;
        char bloc[8192];
        size_t n;
        while ((n = fread(bloc, 1, sizeof bloc, fp)) > 0)
            text.append(bloc, n);
        // Asked before the stream is closed, because fread returns 0 both at the end of the file
        // and on an error. Going on after an error would replace the file with a shortened text.
        const bool llegit = !ferror(fp);
        // Closed before the replacement is put in place, since some platforms refuse to replace a
        // file that is open.
        lectura.reset();
        if (!llegit)
        {
            MostraErrorLectura(fitxer);
            return 1;
        }
        // A file of nothing else stays.
        const size_t inici = IniciSenseComentarisINI(text);
        // A start of 0 means there is nothing to remove, so the file is not rewritten.
        if (inici == 0 || inici >= text.size()) return 0;
        // The rest is written beside the file and takes its place whole.
        SUBSTITUCIO_FITXER s;
        // Binary mode, like the read above, keeps every remaining byte as it was, carriage returns
        // included.
        FILE *f = ObreSubstitucioFitxer(&s, fitxer, "wb");
        // The order matters: nothing is written without a stream, and the replacement is confirmed
        // only once the whole text has been accepted.
        if (!f || fwrite(text.data() + inici, 1, text.size() - inici, f) != text.size() - inici ||
            !ConfirmaSubstitucioFitxer(&s))
        {
            DescartaSubstitucioFitxer(&s);
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, fitxer);
            return 1;
        }
        return 0;
    }
    catch (const std::bad_alloc &)
    {
        AvisaSenseMemoriaINI();
        return 1;
    }
}

// For "key=5" and ample room, clau becomes "key" and the result is 3. A line that begins with '='
// gives 0 and an empty clau; a null argument or a zero mida also gives 0, but writes nothing.
uint32_t DonaClauDeLiniaINI(char *clau, const char *linia, uint32_t mida)
{
    if (!clau || !linia || mida == 0) return 0;
    uint32_t i = 0;
    for (; i + 1 < mida && linia[i] && linia[i] != '='; i++)
        clau[i] = linia[i];
    clau[i] = '\0';
    return linia[i] == '\0' ? 0xFFFFFFFFu : i;
}

// The value is taken as it stands, blanks and quotes included, and cut to mida - 1 characters:
// "k=abcd" with a mida of 3 stores "ab" and returns 1. With valor null or mida not positive, only
// the position is found.
int DonaValorDeLiniaINI(char *valor, const char *linia, int16_t mida)
{
    const char *igual = linia ? strchr(linia, '=') : nullptr;
    if (!igual) return -1;
    if (valor && mida > 0)
    {
        int i = 0;
        for (const char *p = igual + 1; i + 1 < mida && *p; p++, i++)
            valor[i] = *p;
        valor[i] = '\0';
    }
    return static_cast<int>(igual - linia);
}
