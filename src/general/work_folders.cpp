/*
 * Creates uniquely named, dated work folders and later clears them out by age, deletes old files
 * and copies the files of one folder to another. The date that starts a folder's name is its only
 * record of age, so the clean-up reads the name and not the folder's times. The clean-up and copy
 * functions list a folder with a "*.*" search, build full paths through one joining helper and
 * close the search when they leave. Creation and both clean-ups take the current time from one
 * replaceable clock, and the random part of the names comes from a generator seeded at first use.
 */
#include "general/work_folders.h"

#include "general/charsets.h"
#include "general/file_dates.h"
#include "general/file_system.h"
#include "general/paths.h"
#include "general/strings.h"
#include "win32/files.h"
#include "win32/time.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace
{
const uint32_t ATRIBUT_DIRECTORI = 0x10;
// Hidden, system and folder: entries that are never deleted nor copied as files.
const uint32_t ATRIBUTS_PROTEGITS = 0x16;
const int INTENTS_CREACIO = 10;
const int CARACTERS_ATZAR = 30;

time_t (*rellotge)() = nullptr;

// The names' own generator: the process-wide one of the C library is left to its owners.
bool generador_sembrat = false;
std::mt19937 generador;

time_t Ara()
{
    return rellotge ? rellotge() : DonaTempsSistema();
}

// A failed conversion gives an all-zero date, which the age limit turns into 19000100, so folders
// with present-day dates are kept.
struct tm DataLocal(time_t t)
{
    struct tm tm;
    if (!KxDataLocal(t, &tm)) memset(&tm, 0, sizeof tm);
    return tm;
}

void SembraGenerador(time_t ara)
{
    if (generador_sembrat) return;
    // Time, address and a random value are mixed; random_device may throw, and the 0 given then
    // still leaves the other two.
    std::seed_seq llavor{static_cast<uint32_t>(ara), static_cast<uint32_t>(static_cast<uint64_t>(ara) >> 32),
                         static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&generador)),
                         []() -> uint32_t
                         {
                             try
                             {
                                 std::random_device rd;
                                 return rd();
                             }
                             catch (...)
                             {
                                 return 0;
                             }
                         }()};
    generador.seed(llavor);
    generador_sembrat = true;
}

bool EsPunts(const char *nom)
{
    return strcmp(nom, ".") == 0 || strcmp(nom, "..") == 0;
}

// `nom` joined to `carpeta` into `desti` (MIDA_CAMI bytes); false when it does not fit.
bool Uneix(char *desti, const char *carpeta, const char *nom)
{
    char buffer[MIDA_CAMI];
    if (!carpeta || strlen(nom) >= MIDA_CAMI) return false;
    strcpy(buffer, nom);
    const char *r = ResolCamiRelatiu(carpeta, buffer, false);
    if (!r) return false;
    memmove(desti, r, strlen(r) + 1);
    return true;
}

// The loop stops at the first non-digit, the closing NUL included, so a name shorter than 8
// characters is never read past its end.
bool EsNomDatat(const char *nom)
{
    for (int i = 0; i < 8; i++)
        if (!isdigit(static_cast<unsigned char>(nom[i]))) return false;
    return nom[8] == '-';
}

// Deletes the files of a folder; what cannot be deleted stays.
void EsborraFitxersCarpeta(const char *carpeta)
{
    // File attributes are not consulted here, so hidden and system files are tried too.
    char patro[MIDA_CAMI];
    if (!Uneix(patro, carpeta, "*.*")) return;
    DADES_CERCA_FITXER cerca;
    for (int r = TrobaPrimerFitxer(patro, &cerca); r == 0; r = TrobaSeguentFitxer(&cerca))
    {
        char nom[MIDA_CAMI];
        if (!EsPunts(cerca.nom) && Uneix(nom, carpeta, cerca.nom)) EsborraFitxer(nom);
    }
    TancaCercaFitxers(&cerca);
}

// The calendar seconds of the local last-write time of a search entry, converted back with the
// same offset that made it local; false when the entry has no time.
bool SegonsEscriptura(const SYSTEMTIME &local, time_t *segons)
{
    FILETIME ft_local, ft_utc;
    if (!SystemTimeToFileTime(&local, &ft_local) || !LocalFileTimeToFileTime(&ft_local, &ft_utc))
        return false;
    *segons = KxTimespecDeFileTime(ft_utc).tv_sec;
    return true;
}
} // namespace

char *CreaDirectoriDatatUnic(const char *pare, char *cami)
{
    if (!cami) return nullptr;
    time_t ara = Ara();
    struct tm avui = DataLocal(ara);
    SembraGenerador(ara);
    for (int intent = 0; intent < INTENTS_CREACIO; intent++)
    {
        // The name is rebuilt on each attempt because the previous one may have left a full path
        // in the buffer.
        int n =
            snprintf(cami, MIDA_CAMI, "%04d%02d%02d-", avui.tm_year + 1900, avui.tm_mon + 1, avui.tm_mday);
        for (int i = 0; i < CARACTERS_ATZAR; i++)
        {
            // Values 0 to 29 give each digit three times and 30 to 55 give A to Z once: 17 becomes
            // '7', 30 'A' and 55 'Z'.
            unsigned r = generador() % 56;
            cami[n++] = r < 30 ? static_cast<char>('0' + r % 10) : static_cast<char>('A' + (r - 30));
        }
        cami[n] = '\0';
        const char *resolt = ResolCamiRelatiu(pare ? pare : "", cami, true);
        if (!resolt) continue;
        if (resolt != cami) memmove(cami, resolt, strlen(resolt) + 1);
        // Any failure to create uses up one attempt and leads to a new random name.
        if (CreaDirectori(cami) == 0) return cami;
    }
    return nullptr;
}

int EsborraDirectorisDatatsAntics(const char *carpeta, int dies)
{
    struct tm limit_tm = DataLocal(Ara() - static_cast<time_t>(dies) * 86400);
    // Written as year, month, day, dates compare in order as plain numbers. On 10 March 2024 at
    // noon with 7 days the limit is 20240303: a folder of that day goes, one of 20240304 stays.
    long limit = (limit_tm.tm_year + 1900L) * 10000L + (limit_tm.tm_mon + 1) * 100L + limit_tm.tm_mday;
    char patro[MIDA_CAMI];
    if (!Uneix(patro, carpeta, "*.*")) return 0;
    DADES_CERCA_FITXER cerca;
    for (int r = TrobaPrimerFitxer(patro, &cerca); r == 0; r = TrobaSeguentFitxer(&cerca))
    {
        if (!(cerca.atributs & ATRIBUT_DIRECTORI) || EsPunts(cerca.nom) || !EsNomDatat(cerca.nom)) continue;
        char data[9];
        memcpy(data, cerca.nom, 8);
        data[8] = '\0';
        if (atol(data) > limit) continue;
        char sub[MIDA_CAMI];
        if (!Uneix(sub, carpeta, cerca.nom)) continue;
        // A link to a folder goes alone: the files it points at are not ours.
        if (!(cerca.atributs & FILE_ATTRIBUTE_REPARSE_POINT)) EsborraFitxersCarpeta(sub);
        EsborraDirectori(sub);
    }
    TancaCercaFitxers(&cerca);
    return 0;
}

int EsborraFitxersAntics(const char *carpeta, int minuts, int longitud_nom)
{
    if (!carpeta || EsCadenaEnBlanc(carpeta)) return 1;
    // Widened before multiplying: 40000000 minutes are 2400000000 seconds, too many for a 32-bit
    // int.
    int64_t limit = static_cast<int64_t>(minuts) * 60;
    time_t ara = Ara();
    char patro[MIDA_CAMI];
    if (!Uneix(patro, carpeta, "*.*")) return 0;
    DADES_CERCA_FITXER cerca;
    for (int r = TrobaPrimerFitxer(patro, &cerca); r == 0; r = TrobaSeguentFitxer(&cerca))
    {
        // The folder bit in the mask also skips "." and "..".
        if (cerca.atributs & ATRIBUTS_PROTEGITS) continue;
        if (longitud_nom != 0 && strlen(cerca.nom) != static_cast<size_t>(longitud_nom)) continue;
        time_t escriptura;
        if (!SegonsEscriptura(cerca.data_darrera_escriptura, &escriptura)) continue;
        // With 10 minutes the limit is 600: a file 599 seconds old stays and one of 600 goes.
        if (static_cast<int64_t>(ara) - static_cast<int64_t>(escriptura) < limit) continue;
        char nom[MIDA_CAMI];
        if (Uneix(nom, carpeta, cerca.nom)) EsborraFitxer(nom);
    }
    TancaCercaFitxers(&cerca);
    return 0;
}

int CopiaFitxersDirectori(const char *origen, const char *desti)
{
    if (!origen || !desti) return 1;
    char patro[MIDA_CAMI];
    if (!Uneix(patro, origen, "*.*")) return 1;
    DADES_CERCA_FITXER cerca;
    for (int r = TrobaPrimerFitxer(patro, &cerca); r == 0; r = TrobaSeguentFitxer(&cerca))
    {
        if (cerca.atributs & ATRIBUTS_PROTEGITS) continue;
        char font[MIDA_CAMI], nou[MIDA_CAMI];
        // The first failure ends the copy; files copied before it stay in the destination.
        if (!Uneix(font, origen, cerca.nom) || !Uneix(nou, desti, cerca.nom) ||
            !CopyFile(NomAPI(font).c_str(), NomAPI(nou).c_str(), FALSE))
        {
            TancaCercaFitxers(&cerca);
            return 1;
        }
    }
    TancaCercaFitxers(&cerca);
    return 0;
}

void FixaRellotgeDirectorisDatats(time_t (*nou_rellotge)())
{
    rellotge = nou_rellotge;
}

void ReiniciaDirectorisDatats()
{
    rellotge = nullptr;
    // Clearing the flag makes the next folder creation seed again, with the clock then in force.
    generador_sembrat = false;
}
