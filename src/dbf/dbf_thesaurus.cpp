/*
 * Gathers the distinct values of one table field and writes them, in ascending order and numbered
 * from 0, to a new two-field table. Both public collectors wrap their source in a small reader and
 * share one routine, which walks the records, sorts what it read and hands back a block that must
 * be released with the type letter it was collected with. The table builder opens the source,
 * collects, closes it, creates an empty table, reopens that to learn its layout, writes the
 * records and last of all the count.
 */
#include "dbf/dbf_thesaurus.h"

#include "dbf/dbf_format.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "general/file_operations.h"
#include "general/internal_error.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "win32/windows.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char MODUL[] = "tesaurus";

bool EsTipusSuportat(char tipus)
{
    return tipus == 'C' || tipus == 'D' || tipus == 'L' || tipus == 'N';
}

// The block comes back locked, and callers keep just the pointer, which is later given to
// AlliberaGlobal. A request for 0 bytes is raised to 1, because a movable block of size 0 is
// created discarded and cannot be locked.
void *AssignaGlobalBloquejat(size_t bytes)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes ? bytes : 1);
    if (!h) return nullptr;
    void *p = GlobalLock(h);
    if (!p) GlobalFree(h);
    return p;
}

// The two ways of reaching the data file, which differ only here.
struct LECTOR_CAMP
{
    FILE *f;
    FITXER_MEMORIA *fm;

    // An open stream takes precedence over the memory file. The memory file seeks with a signed
    // 64-bit offset, so a position above INT64_MAX is refused before the cast could turn it
    // negative.
    bool Posiciona(uint64_t posicio) const
    {
        if (f) return PosicionaStream(f, posicio);
        return posicio <= INT64_MAX && PosicionaFitxerMemoria(fm, static_cast<int64_t>(posicio), 0) == 0;
    }
    bool Avanca(uint32_t bytes) const
    {
        if (bytes == 0) return true;
        if (f) return fseeko(f, static_cast<off_t>(bytes), SEEK_CUR) == 0;
        return PosicionaFitxerMemoria(fm, bytes, 1) == 0;
    }
    // A short read counts as failure from either source: the stream must deliver all n bytes, and
    // the memory file is asked for one item of n bytes. A zero-width read succeeds without
    // touching the source.
    bool Llegeix(char *buffer, uint32_t n) const
    {
        if (n == 0) return true;
        if (f) return fread(buffer, 1, n, f) == n;
        return LlegeixFitxerMemoria(buffer, n, 1, fm) == 1;
    }
};

// Reads the field of each record in file order, then sorts and drops repeats. Numbers are compared
// as doubles, so "1.0" and "1.00" become one value, whereas the same field read as text keeps
// both. Both outputs are cleared before the first check, so a caller can release them after any
// failure.
uint32_t RecullValorsDiferents(const LECTOR_CAMP &lector, uint32_t offset_primer_registre,
                               uint32_t bytes_per_registre, uint32_t n_registres, char tipus,
                               uint32_t amplada, uint32_t offset_camp, void **valors, uint32_t *n,
                               uint8_t *avis)
{
    *valors = nullptr;
    *n = 0;
    if (avis) *avis = 0;
    if (!EsTipusSuportat(tipus))
    {
        MostraErrorMissatge(msg_general::Tipus_camp_no_suportat, tipus);
        return 0;
    }
    if (n_registres == 0) return 1;
    // The gap skipped between records is bytes_per_registre - amplada in unsigned arithmetic, so a
    // field wider than its record would wrap to a huge skip.
    if (amplada > bytes_per_registre)
    {
        ErrorIntern(__LINE__, MODUL);
        return 0;
    }

    HCURSOR anterior = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    const bool numeric = tipus == 'N';
    const size_t mida_entrada = static_cast<size_t>(amplada) + 1;
    std::vector<char> camp(mida_entrada, '\0');
    double *numeros = nullptr;
    char *textos = nullptr;
    const uint64_t bytes = numeric ? sizeof(double) * static_cast<uint64_t>(n_registres)
                                   : mida_entrada * static_cast<uint64_t>(n_registres);
    if (numeric)
        numeros = static_cast<double *>(AssignaGlobalBloquejat(bytes));
    else
        textos = static_cast<char *>(AssignaGlobalBloquejat(bytes));
    if (!numeros && !textos)
    {
        SetCursor(anterior);
        MostraErrorMissatge(msg_general::No_mem_I64u_bytes, bytes);
        return 0;
    }

    uint32_t comptats = 0;
    // The first read starts at the field itself, and the gap then leads from the end of one value
    // to the start of the next. With a first record at 97, a field offset of 12, a width of 5 and
    // records of 40 bytes, the reads start at 109, 149 and 189.
    bool ok = lector.Posiciona(static_cast<uint64_t>(offset_primer_registre) + offset_camp);
    for (uint32_t r = 0; ok && r < n_registres; r++)
    {
        if (r > 0 && !lector.Avanca(bytes_per_registre - amplada))
        {
            ok = false;
            break;
        }
        char *desti = numeric ? camp.data() : textos + static_cast<size_t>(comptats) * mida_entrada;
        if (!lector.Llegeix(desti, amplada))
        {
            ok = false;
            break;
        }
        desti[amplada] = '\0';
        if (numeric)
        {
            // sscanf accepts a leading number, so "12 x" yields 12; a blank field yields nothing
            // and is left out.
            double v;
            if (sscanf(desti, "%lf", &v) == 1)
                numeros[comptats++] = v;
            else if (avis)
                *avis = 1;
        }
        else
        {
            if (avis && EsCadenaEnBlanc(desti)) *avis = 1;
            comptats++;
        }
    }
    if (!ok)
    {
        SetCursor(anterior);
        AlliberaGlobal(numeros ? static_cast<void *>(numeros) : textos);
        MostraErrorMissatge(msg_general::Error_lectura_fitxer);
        return 0;
    }

    // Sorted, then each run of equal values kept once by moving the survivors down: no value is
    // ever taken for a removed one, whatever its bytes.
    uint32_t distints = 0;
    if (numeric)
    {
        std::sort(numeros, numeros + comptats);
        // The write index never passes the read index, so the block can be compacted in place.
        // Sorted 1 1 2 3 3 becomes 1 2 3 in the first three places, with distints at 3.
        for (uint32_t i = 0; i < comptats; i++)
            if (distints == 0 || numeros[i] != numeros[distints - 1]) numeros[distints++] = numeros[i];
        if (distints == 0)
        {
            AlliberaGlobal(numeros);
            SetCursor(anterior);
            return 1;
        }
        *valors = numeros;
    }
    else
    {
        // Indices are sorted instead of the entries, whose width is known just at run time.
        // Comparing with memcmp over amplada bytes orders by unsigned byte and does not stop at a
        // zero byte inside a value.
        std::vector<uint32_t> ordre(comptats);
        for (uint32_t i = 0; i < comptats; i++)
            ordre[i] = i;
        auto entrada = [&](uint32_t i) { return textos + static_cast<size_t>(i) * mida_entrada; };
        std::stable_sort(ordre.begin(), ordre.end(),
                         [&](uint32_t a, uint32_t b) { return memcmp(entrada(a), entrada(b), amplada) < 0; });
        std::vector<uint32_t> unics;
        for (uint32_t i : ordre)
            if (unics.empty() || memcmp(entrada(unics.back()), entrada(i), amplada) != 0) unics.push_back(i);
        distints = static_cast<uint32_t>(unics.size());
        // The survivors move to a block of their own size, and the large one is released.
        // punters[0] is the start of compacte, which AlliberaValorsDiferents relies on to free the
        // entries.
        char *compacte = static_cast<char *>(AssignaGlobalBloquejat(mida_entrada * distints));
        char **punters = static_cast<char **>(AssignaGlobalBloquejat(sizeof(char *) * distints));
        if (!compacte || !punters)
        {
            if (compacte) AlliberaGlobal(compacte);
            if (punters) AlliberaGlobal(punters);
            AlliberaGlobal(textos);
            SetCursor(anterior);
            MostraErrorMissatge(msg_general::No_mem_I64u_bytes,
                                mida_entrada * static_cast<uint64_t>(distints));
            return 0;
        }
        for (uint32_t k = 0; k < distints; k++)
        {
            punters[k] = compacte + static_cast<size_t>(k) * mida_entrada;
            memcpy(punters[k], entrada(unics[k]), mida_entrada);
        }
        AlliberaGlobal(textos);
        *valors = punters;
    }
    *n = distints;
    SetCursor(anterior);
    return 1;
}

// Used as the width of the code column. Codes run from 0 to n - 1, so the width of n itself is
// enough: for n = 100 it gives 3 while the largest code is 99.
uint32_t NombreXifres(uint32_t n)
{
    char text[16];
    return static_cast<uint32_t>(snprintf(text, sizeof text, "%ld", static_cast<long>(n)));
}

// The last dot counts when it comes after the last separator of either kind: "C:\dades.v2\taula"
// has no extension, "C:\dades.v2\taula.dbf" has one.
bool TeExtensio(const char *nom)
{
    const char *barra = strrchr(nom, '\\');
    const char *barra2 = strrchr(nom, '/');
    if (barra2 > barra) barra = barra2;
    const char *punt = strrchr(nom, '.');
    return punt && (!barra || punt > barra);
}
} // namespace

uint32_t DonaValorsDiferentsCampFitxer(FILE *f, uint32_t offset_primer_registre, uint32_t bytes_per_registre,
                                       uint32_t n_registres, char tipus, uint32_t amplada,
                                       uint32_t offset_camp, void **valors, uint32_t *n, uint8_t *avis)
{
    LECTOR_CAMP lector{f, nullptr};
    return RecullValorsDiferents(lector, offset_primer_registre, bytes_per_registre, n_registres, tipus,
                                 amplada, offset_camp, valors, n, avis);
}

uint32_t DonaValorsDiferentsCampMemoria(FITXER_MEMORIA *f, uint32_t offset_primer_registre,
                                        uint32_t bytes_per_registre, uint32_t n_registres, char tipus,
                                        uint32_t amplada, uint32_t offset_camp, void **valors, uint32_t *n,
                                        uint8_t *avis)
{
    LECTOR_CAMP lector{nullptr, f};
    return RecullValorsDiferents(lector, offset_primer_registre, bytes_per_registre, n_registres, tipus,
                                 amplada, offset_camp, valors, n, avis);
}

// tipus must be the type the values were collected with. For a numeric field collected as text
// that is 'C'; passing 'N' would free the pointer array and lose the entries' block.
void AlliberaValorsDiferents(void **valors, char tipus)
{
    if (!valors || !*valors) return;
    if (tipus != 'N')
    {
        char **punters = static_cast<char **>(*valors);
        AlliberaGlobal(punters[0]);
    }
    AlliberaGlobal(*valors);
    *valors = nullptr;
}

uint32_t CreaTesaureCamp(const char *nom_font, uint32_t camp, const char *nom_desti, uint8_t numeros_com_text)
{
    if (!nom_font || !nom_desti) return 0;
    uint8_t mateix = EsMateixFitxer(nom_font, nom_desti, false, nullptr);
    if (mateix == 2)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 0;
    }
    if (mateix == 1)
    {
        MostraErrorMissatge(msg_general::Taules_no_poden_ser_iguals, nom_font, nom_desti);
        return 0;
    }
    BASE_DADES_XP *font = ObreDBFAmbREL(nom_font);
    if (!font) return 0;
    if (camp >= font->ncamps)
    {
        ErrorIntern(__LINE__, MODUL);
        AlliberaBDXP(font);
        return 0;
    }
    // origen points into font, so font must outlive the last use of this pointer, the
    // CopiaCampBDXP call below.
    const CAMP_BD_XP *origen = &font->Camp[camp];
    if (!EsTipusSuportat(origen->TipusCamp))
    {
        MostraErrorMissatge(msg_general::Tipus_camp_no_suportat, origen->TipusCamp);
        AlliberaBDXP(font);
        return 0;
    }
    const char tipus = (numeros_com_text && origen->TipusCamp == 'N') ? 'C' : origen->TipusCamp;

    CopiaCadenaLimitada(font->ModeLectura, "rb", sizeof font->ModeLectura);
    font->ModeAcces = static_cast<uint32_t>(DonaGestioMemoriaTaules());
    if (ObreFitxerBDXP(font, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0)
    {
        AlliberaBDXP(font);
        return 0;
    }
    void *valors = nullptr;
    uint32_t n = 0;
    // The memory reader is used when the table was opened in mode 1 and a memory file is there;
    // otherwise the stream is. Both get null for avis, so numbers left out are not reported here.
    uint32_t ok =
        font->ModeAcces == 1 && font->FitxerMemoria
            ? DonaValorsDiferentsCampMemoria(
                  font->FitxerMemoria, font->OffsetPrimerRegistre, font->BytesPerRegistre, font->nregistres,
                  tipus, origen->BytesPerCamp, origen->BytesAcumulats, &valors, &n, nullptr)
            : DonaValorsDiferentsCampFitxer(font->pf, font->OffsetPrimerRegistre, font->BytesPerRegistre,
                                            font->nregistres, tipus, origen->BytesPerCamp,
                                            origen->BytesAcumulats, &valors, &n, nullptr);
    TancaFitxerBDXP(font, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    if (!ok)
    {
        AlliberaBDXP(font);
        return 0;
    }
    if (n == 0)
    {
        MostraInformacioMissatge(msg_general::Tesaure_sense_registres);
        AlliberaBDXP(font);
        return 1;
    }

    BASE_DADES_XP *desti = CreaBDXP(2);
    if (!desti)
    {
        AlliberaValorsDiferents(&valors, tipus);
        AlliberaBDXP(font);
        return 0;
    }
    const uint32_t amplada_codi = NombreXifres(n);
    AssignaCampBDXP(&desti->Camp[0], "CODI_N", nullptr, 'N', amplada_codi, 0, CAMP_DBF_VISIBLE);
    if (CopiaCampBDXP(&desti->Camp[1], origen) != 0)
    {
        MostraErrorMissatge(msg_general::No_mem);
        AlliberaValorsDiferents(&valors, tipus);
        AlliberaBDXP(desti);
        AlliberaBDXP(font);
        return 0;
    }
    desti->Camp[1].TipusCamp = tipus;
    // The value bytes are copied untranslated, so the new table must carry the source's character
    // set.
    desti->JocCaracters = font->JocCaracters;
    // The count is written once the records are there, so that the header never claims more
    // than the file holds.
    desti->nregistres = 0;
    char nom[MIDA_CAMI];
    CopiaCadenaLimitada(nom, nom_desti, sizeof nom);
    if (!TeExtensio(nom) && strlen(nom) + 4 < sizeof nom) strcat(nom, ".dbf");
    AlliberaBDXP(font);

    int escrita = CreaNouFitxerDBF(desti, nom, g_ModeInteraccio == 1 ? 1 : 0);
    const uint32_t amplada_valor = desti->Camp[1].BytesPerCamp;
    const uint8_t decimals = desti->Camp[1].decimals;
    AlliberaBDXP(desti);
    if (escrita != 1)
    {
        AlliberaValorsDiferents(&valors, tipus);
        return 0;
    }
    desti = ObreDBFAmbREL(nom);
    if (!desti)
    {
        AlliberaValorsDiferents(&valors, tipus);
        return 0;
    }
    CopiaCadenaLimitada(desti->ModeLectura, "r+b", sizeof desti->ModeLectura);
    if (ObreFitxerBDXP(desti, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0)
    {
        AlliberaValorsDiferents(&valors, tipus);
        AlliberaBDXP(desti);
        return 0;
    }

    const uint32_t longitud = desti->BytesPerRegistre;
    std::vector<char> registre(static_cast<size_t>(longitud) + 1, ' ');
    std::vector<char> numero(static_cast<size_t>(amplada_valor) + 400, '\0');
    bool ok_escriptura = true;
    for (uint32_t i = 0; ok_escriptura && i < n; i++)
    {
        // Refilling with spaces clears the previous record and leaves byte 0 as a space, the DBF
        // mark of a record that is not deleted.
        std::fill(registre.begin(), registre.end(), ' ');
        char codi[16];
        // Codes are right-aligned: with 120 values the width is 3 and the codes run from "  0" to
        // "119".
        snprintf(codi, sizeof codi, "%*ld", static_cast<int>(amplada_codi), static_cast<long>(i));
        memcpy(registre.data() + 1, codi, amplada_codi);
        char *valor = registre.data() + 1 + amplada_codi;
        if (tipus == 'N')
        {
            int k = snprintf(numero.data(), numero.size(), "%*.*f", static_cast<int>(amplada_valor),
                             static_cast<int>(decimals), static_cast<double *>(valors)[i]);
            // At most the field's width is copied, so a longer text cannot run past the record; a
            // formatting error copies nothing and leaves the value blank.
            size_t copiar = std::min<size_t>(static_cast<size_t>(k > 0 ? k : 0), amplada_valor);
            memcpy(valor, numero.data(), copiar);
        }
        else
            memcpy(valor, static_cast<char **>(valors)[i], amplada_valor);
        ok_escriptura =
            PosicionaFitxerBDXP(desti, desti->OffsetPrimerRegistre + static_cast<uint64_t>(i) * longitud) &&
            EscriuFitxerBDXP(desti, registre.data(), longitud);
    }
    AlliberaValorsDiferents(&valors, tipus);
    if (ok_escriptura)
    {
        desti->nregistres = n;
        ok_escriptura = EscriuNRegistresDBF(desti) == 1;
    }
    if (!ok_escriptura)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        TancaIAlliberaBDXP(desti, nullptr, 1);
        return 0;
    }
    const bool tancat = TancaTaulaEscritaBDXP(desti) == 1;
    AlliberaBDXP(desti);
    return tancat ? 1 : 0;
}
