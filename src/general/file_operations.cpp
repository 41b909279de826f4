/*
 * Copies, compares, measures, reads and writes files by name or through open streams, carries
 * times between them, and estimates the length of formatted texts. Whole-file writes and stream
 * copies go to a temporary beside the destination that takes its place only after the data has
 * been flushed, so a failure before that leaves the old file as it was. A working copy is opened
 * by ObreCopiaTemporal and must end in ConfirmaCopiaTemporal or DescartaCopiaTemporal, which close
 * the stream and, on success, free the name. Failures come back as small integer codes, private to
 * each function, often after a message box that a `mostra` argument can silence.
 */
#include "general/file_operations.h"

#include "general/charsets.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "general/windows_wrappers.h"
#include "messages/general.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/handles.h"
#include "win32/network.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

namespace
{
// Upper bound of the copy buffer; a smaller file gets a buffer of just its own size.
const size_t kBlocCopia = 524288;

bool IgualsSenseCas(const char *a, const char *b)
{
    return ComparaANSI(a, b) == 0;
}

// Opens a file for its times alone. OPEN_EXISTING makes a missing file a failure instead of
// creating it. The caller tests for INVALID_HANDLE_VALUE and closes the handle.
HANDLE ObreTemps(const char *nom, bool escriu)
{
    NomAPI n(nom);
    return ObreFitxerWin32(n.c_str(), escriu ? GENERIC_WRITE : GENERIC_READ,
                           escriu ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Destination that exists but may not be replaced (read-only, or a folder).
bool DestiProtegit(const char *desti)
{
    // A destination that does not exist is free to be created. One that exists but whose
    // attributes cannot be read counts as protected, so that doubt never leads to an overwrite.
    if (ComprovaAccesFitxer(desti, 0) != 0) return false;
    DWORD a = DonaAtributsFitxer(desti);
    return a == INVALID_FILE_ATTRIBUTES || (a & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
}

// Local last-write time in calendar seconds, as the runtime's mktime gives it.
bool SegonsEscriptura(const char *nom, time_t &segons)
{
    // The search record is used because its time is already broken into fields. The search is
    // closed before its result is looked at, on failure too.
    DADES_CERCA_FITXER d;
    int r = TrobaPrimerFitxer(nom, &d);
    TancaCercaFitxers(&d);
    if (r != 0) return false;
    struct tm tm = {};
    // struct tm counts months from 0 and years from 1900: March 2024 goes in as month 2, year 124.
    tm.tm_mday = d.data_darrera_escriptura.wDay;
    tm.tm_mon = d.data_darrera_escriptura.wMonth - 1;
    tm.tm_year = d.data_darrera_escriptura.wYear - 1900;
    tm.tm_wday = d.data_darrera_escriptura.wDayOfWeek;
    tm.tm_hour = d.data_darrera_escriptura.wHour;
    tm.tm_min = d.data_darrera_escriptura.wMinute;
    tm.tm_sec = d.data_darrera_escriptura.wSecond;
    // Both files of a comparison are converted with the same daylight saving setting, so the flag
    // itself adds no difference between them.
    tm.tm_isdst = 0;
    segons = mktime(&tm);
    return true;
}
} // namespace

// ---- Temporary working copy ----

FILE *ObreCopiaTemporal(char **nom_temporal, const char *nom)
{
    // On success the caller owns both the open stream and the heap name, and hands them together
    // to ConfirmaCopiaTemporal or DescartaCopiaTemporal. On failure after this test the name is
    // null and the temporary file has been asked to be deleted.
    if (!nom_temporal) return nullptr;
    *nom_temporal = CreaNomFitxerTemporal("TMP", "");
    if (!*nom_temporal) return nullptr;
    // The temporary is opened first and the source only if that worked, so a null `origen` below
    // stands for either failure, and `desti` tells whether there is a stream to close.
    FILE *desti = ObreFitxer(*nom_temporal, "wb");
    FILE *origen = desti ? ObreFitxer(nom, "rb") : nullptr;
    if (!origen)
    {
        if (desti) fclose(desti);
        EsborraFitxer(*nom_temporal);
        free(*nom_temporal);
        *nom_temporal = nullptr;
        return nullptr;
    }
    // An int, not a char: the byte 0xFF must stay distinct from EOF, or a binary file would be cut
    // at its first one.
    int c;
    bool ok = true;
    while ((c = getc(origen)) != EOF)
        if (putc(c, desti) == EOF)
        {
            ok = false;
            break;
        }
    // getc gives EOF for a read error as well as for the end, so a truncated copy is told from a
    // whole one only here.
    if (ferror(origen)) ok = false;
    fclose(origen);
    // Buffered bytes may reach the disk only at the close, so a full disk can show up here for the
    // first time.
    if (fclose(desti) != 0) ok = false;
    // Reopened for reading and updating without truncation; "w+b" would empty the copy just made.
    FILE *copia = ok ? ObreFitxer(*nom_temporal, "r+b") : nullptr;
    if (!copia)
    {
        EsborraFitxer(*nom_temporal);
        free(*nom_temporal);
        *nom_temporal = nullptr;
    }
    return copia;
}

// Puts the working copy in the place of `nom`. With both a stream and a name given, 1 means the
// close failed, 2 that the destination is protected, 3 that the replacement could not be made or
// put in place. After these the name is still the caller's to free, and the working file is still
// there to be recovered.
int ConfirmaCopiaTemporal(FILE *fitxer, char *nom_temporal, const char *nom)
{
    if (!fitxer || !nom_temporal) return EsborraFitxer(nom) != 0 ? 9 : 0;
    // The close comes first because the copy below reads the file by name and must find all its
    // buffered bytes. fclose ends the stream even when it fails, so the caller must not use
    // `fitxer` again after any result from here on.
    if (fclose(fitxer) != 0) return 1;
    // The original stays until its replacement is in place. The working copy lies in the
    // temporary folder, maybe on another file system: it is copied beside the file first, and
    // kept, with its name, when a step fails.
    if (DestiProtegit(nom)) return 2;
    std::string germa = CreaFitxerTemporalGerma(nom);
    if (germa.empty()) return 3;
    NomAPI a(nom_temporal), g(germa.c_str());
    // FALSE lets the copy overwrite the sibling, which CreaFitxerTemporalGerma has already created
    // to reserve its name.
    if (!CopyFile(a.c_str(), g.c_str(), FALSE))
    {
        DescartaFitxerTemporal(germa.c_str());
        return 3;
    }
    if (!SubstitueixFitxerPerTemporal(germa.c_str(), nom)) return 3;
    // Only now, with the new contents in place, is the working copy expendable. A failure to
    // delete it does not undo the success.
    EsborraFitxer(nom_temporal);
    free(nom_temporal);
    return 0;
}

// Drops the working copy and leaves the original alone. The name is freed only on 0; after 1 or 3
// the caller still owns it, though the stream is already closed.
int DescartaCopiaTemporal(FILE *fitxer, char *nom_temporal)
{
    if (!fitxer || !nom_temporal) return 9;
    if (fclose(fitxer) != 0) return 1;
    if (EsborraFitxer(nom_temporal) != 0) return 3;
    free(nom_temporal);
    return 0;
}

// ---- Identity and size ----

uint8_t EsMateixFitxer(const char *a, const char *b, bool mostra, const char *text)
{
    // Tries the cheapest proof first: equal text, then absolute paths, then long names, then the
    // file system itself. Two nulls are the same file, one null is not. A name that begins with
    // '<' is compared only as text and never resolved as a path.
    uint8_t r = 0;
    if (!a && !b)
        r = 1;
    else if (!a || !b)
        return 0;
    else if (IgualsSenseCas(a, b))
        r = 1;
    else if (a[0] == '<' || b[0] == '<')
        return 0;
    else
    {
        char abs_a[MIDA_CAMI], abs_b[MIDA_CAMI];
        if (DonaCamiAbsolut(abs_a, a) && DonaCamiAbsolut(abs_b, b))
        {
            // Absolute paths can still differ by "." and ".." parts, so these are removed before
            // the comparison.
            NetejaPuntsCami(abs_a);
            NetejaPuntsCami(abs_b);
            if (IgualsSenseCas(abs_a, abs_b))
                r = 1;
            else if (strchr(abs_a, '~') || strchr(abs_b, '~'))
            {
                // Only a '~' can mark a short name such as "PROGRA~1", so the expansion to long
                // names is spared for other paths.
                DonaCamiLlarg(abs_a);
                DonaCamiLlarg(abs_b);
                if (IgualsSenseCas(abs_a, abs_b)) r = 1;
            }
        }
        // Two names of one file of the file system (another drive, a link) are the same file too:
        // a copy of a file onto itself would empty it.
        if (!r)
        {
            NomAPI na(a), nb(b);
            // Cleared first, so that an error left by an earlier call is not taken below for one
            // of this comparison.
            SetLastError(ERROR_SUCCESS);
            if (KxMateixFitxerFisic(na.c_str(), nb.c_str()))
                r = 1;
            // Files that could not be looked at are not different files.
            else if (GetLastError() == ERROR_NOT_ENOUGH_MEMORY)
                throw std::bad_alloc();
        }
    }
    if (r == 1 && mostra)
    {
        if (text)
            MostraError(text);
        else
        {
            MostraErrorMissatge(msg_general::Fitxers_s_i_s_iguals, a ? a : "null", b ? b : "null");
        }
    }
    return r;
}

// 1 when the last-write time, down to the millisecond, and the size both match, 0 when either
// differs, 2 when a file is not found. The contents are not compared. Callers must test for 1,
// since 2 is also nonzero.
int TenenMateixaDataIMida(const char *a, const char *b, bool mostra)
{
    DADES_CERCA_FITXER da, db;
    int ra = TrobaPrimerFitxer(a, &da);
    TancaCercaFitxers(&da);
    if (ra != 0)
    {
        if (mostra) MostraErrorMissatge(msg_general::No_puc_obrir_s, a);
        return 2;
    }
    int rb = TrobaPrimerFitxer(b, &db);
    TancaCercaFitxers(&db);
    if (rb != 0)
    {
        if (mostra) MostraErrorMissatge(msg_general::No_puc_obrir_s, b);
        return 2;
    }
    const SYSTEMTIME &x = da.data_darrera_escriptura, &y = db.data_darrera_escriptura;
    bool iguals = x.wYear == y.wYear && x.wMonth == y.wMonth && x.wDay == y.wDay && x.wHour == y.wHour &&
                  x.wMinute == y.wMinute && x.wSecond == y.wSecond && x.wMilliseconds == y.wMilliseconds;
    return iguals && da.mida == db.mida ? 1 : 0;
}

// Measures by seeking to the end and then back, so the caller's read position survives. The result
// is 32-bit: a file over 2147483647 bytes gives -1, the same as an error.
int32_t DonaMidaFitxerObert(FILE *fitxer)
{
    if (!fitxer) return -1;
    long actual = ftell(fitxer);
    if (actual < 0) return -1;
    if (fseek(fitxer, 0, SEEK_END) != 0)
    {
        fseek(fitxer, actual, SEEK_SET);
        return -1;
    }
    long fi = ftell(fitxer);
    if (fseek(fitxer, actual, SEEK_SET) != 0 || fi < 0 || fi > INT32_MAX) return -1;
    return static_cast<int32_t>(fi);
}

// The offset is checked against INT64_MAX before it becomes a signed off_t, where a larger value
// would turn negative. A short read is a failure, even if some bytes were placed in `desti`. With
// `n` 0 only the seek is tried.
bool LlegeixBlocFitxer(FILE *fitxer, uint64_t offset, void *desti, size_t n)
{
    return fitxer && offset <= INT64_MAX && fseeko(fitxer, static_cast<off_t>(offset), SEEK_SET) == 0 &&
           (n == 0 || fread(desti, 1, n, fitxer) == n);
}

bool EscriuBlocFitxer(FILE *fitxer, const void *dades, size_t n)
{
    return n == 0 || fwrite(dades, 1, n, fitxer) == n;
}

// -2 when the file cannot be opened, -1 when its size cannot be had or does not fit in 32 bits,
// each after its message. An empty file gives 0, so failure must be tested as a negative value.
int32_t DonaMidaFitxer(const char *nom)
{
    FILE *f = ObreFitxer(nom, "rb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom);
        return -2;
    }
    int32_t mida = DonaMidaFitxerObert(f);
    fclose(f);
    if (mida < 0)
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom);
        return -1;
    }
    return mida;
}

// ---- Whole files ----

char *LlegeixFitxerACadena(const char *nom, bool mostra)
{
    // The text comes from malloc and the caller frees it. Binary mode keeps line ends as they are
    // in the file, and makes the size found by ftell the number of bytes fread returns. An empty
    // file gives an empty text, not null. A NUL inside the file stays there, and string functions
    // will stop at it.
    FILE *f = ObreFitxer(nom, "rb");
    if (!f)
    {
        if (mostra) MostraErrorMissatge(msg_general::No_puc_obrir_s, nom);
        return nullptr;
    }
    if (fseek(f, 0, SEEK_END) != 0)
    {
        fclose(f);
        if (mostra) MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom);
        return nullptr;
    }
    long mida = ftell(f);
    if (mida < 0 || fseek(f, 0, SEEK_SET) != 0)
    {
        fclose(f);
        if (mostra) MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom);
        return nullptr;
    }
    // A file of exactly INT32_MAX bytes is refused too: with the closing NUL its length would no
    // longer fit in 32 bits.
    if (mida >= INT32_MAX)
    {
        fclose(f);
        if (mostra) MostraErrorFitxerMassaGran();
        return nullptr;
    }
    char *text = static_cast<char *>(malloc(static_cast<size_t>(mida) + 1));
    if (!text)
    {
        fclose(f);
        if (mostra) MostraSenseMemoria();
        return nullptr;
    }
    if (fread(text, 1, static_cast<size_t>(mida), f) != static_cast<size_t>(mida))
    {
        free(text);
        fclose(f);
        if (mostra) MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom);
        return nullptr;
    }
    text[mida] = '\0';
    fclose(f);
    return text;
}

// 0 when written, 1 on any failure. The text goes out without its NUL and without line-end
// translation, and an empty text makes an empty file.
int EscriuCadenaAFitxer(const char *nom, const char *text, bool mostra)
{
    if (!nom || !text || DestiProtegit(nom))
    {
        if (mostra) MostraErrorMissatge(msg_general::No_puc_crear_s, nom);
        return 1;
    }
    SUBSTITUCIO_FITXER s;
    FILE *f = ObreSubstitucioFitxer(&s, nom, "wb");
    if (!f)
    {
        if (mostra) MostraErrorMissatge(msg_general::No_puc_crear_s, nom);
        return 1;
    }
    size_t n = strlen(text);
    // The flush forces the buffered bytes out while the old file is still in place, so a full disk
    // is found before the replacement and not after it.
    if (fwrite(text, 1, n, f) != n || fflush(f) != 0)
    {
        DescartaSubstitucioFitxer(&s);
        if (mostra) MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom);
        return 1;
    }
    if (!ConfirmaSubstitucioFitxer(&s))
    {
        if (mostra) MostraErrorMissatge(msg_general::No_puc_crear_s, nom);
        return 1;
    }
    return 0;
}

// Copies all of `origen`, whatever its current position, to the current position of `desti`. Both
// streams stay open and neither is flushed, so the caller must still check a flush or close before
// trusting a 0. Codes: 1 out of memory, 2 read error or a size beyond 32 bits, 3 write error.
int CopiaContingutFitxerObert(FILE *origen, FILE *desti, const char *nom_origen, const char *nom_desti,
                              bool mostra)
{
    int32_t mida = DonaMidaFitxerObert(origen);
    if (mida < 0 || fseek(origen, 0, SEEK_SET) != 0)
    {
        if (mostra) MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom_origen);
        return 2;
    }
    if (mida == 0) return 0;
    // A source of 1000 bytes gets a 1000-byte buffer. One of 1000000 gets 524288 and goes in two
    // turns, 524288 and then 475712 bytes.
    size_t bloc = static_cast<size_t>(mida) < kBlocCopia ? static_cast<size_t>(mida) : kBlocCopia;
    char *buffer = static_cast<char *>(malloc(bloc));
    if (!buffer)
    {
        if (mostra) MostraSenseMemoria();
        return 1;
    }
    size_t resta = static_cast<size_t>(mida);
    int r = 0;
    while (resta > 0)
    {
        size_t n = resta < bloc ? resta : bloc;
        // The size was fixed at the start, so a source that shrinks during the copy ends here as a
        // read error instead of giving a short copy.
        if (fread(buffer, 1, n, origen) != n)
        {
            if (mostra) MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom_origen);
            r = 2;
            break;
        }
        if (fwrite(buffer, 1, n, desti) != n)
        {
            if (mostra) MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom_desti);
            r = 3;
            break;
        }
        resta -= n;
    }
    free(buffer);
    return r;
}

// ---- Copies ----

namespace
{
// Copies `origen` over `desti` through a replacement written beside it. Codes of CopiaFitxer.
int CopiaPerFluxos(const char *origen, const char *desti, bool mostra)
{
    // The source is opened before anything is created, so a missing source leaves no trace beside
    // the destination.
    FILE *in = ObreFitxer(origen, "rb");
    if (!in)
    {
        if (mostra) MostraErrorMissatge(msg_general::No_puc_obrir_s, origen);
        return 2;
    }
    SUBSTITUCIO_FITXER s;
    FILE *out = DestiProtegit(desti) ? nullptr : ObreSubstitucioFitxer(&s, desti, "wb");
    if (!out)
    {
        fclose(in);
        if (mostra) MostraErrorMissatge(msg_general::No_puc_crear_s, desti);
        return 3;
    }
    // May give 1, 2 or 3, having shown its own message; the lines below add one only for the
    // flush.
    int r = CopiaContingutFitxerObert(in, out, origen, desti, mostra);
    fclose(in);
    if (r == 0 && fflush(out) != 0)
    {
        if (mostra) MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, desti);
        r = 3;
    }
    if (r != 0)
    {
        DescartaSubstitucioFitxer(&s);
        return r;
    }
    // Set on the temporary before it takes the final name, so the destination never appears
    // without its execution permission.
    KxCopiaPermisExecucio(origen, s.temporal.c_str());
    if (!ConfirmaSubstitucioFitxer(&s))
    {
        if (mostra) MostraErrorMissatge(msg_general::No_puc_crear_s, desti);
        return 3;
    }
    return 0;
}
} // namespace

// Method 1 copies through streams and refuses with 5 a copy of a file onto itself, after a
// message. Any other method runs the system's copy command, where 4 means that the command failed.
// In both, 2 is a source that cannot be read.
int CopiaFitxer(const char *origen, const char *desti, int metode)
{
    if (metode == 1)
    {
        uint8_t mateix = EsMateixFitxer(origen, desti, true, nullptr);
        if (mateix == 2) return 1;
        if (mateix == 1) return 5;
        return CopiaPerFluxos(origen, desti, true);
    }
    if (ComprovaAccesFitxer(origen, 4) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, origen);
        return 2;
    }
    char a[MIDA_CAMI + 2], b[MIDA_CAMI + 2];
    CopiaCadenaLimitada(a, origen, MIDA_CAMI);
    CopiaCadenaLimitada(b, desti ? desti : "", MIDA_CAMI);
    // A name with spaces would otherwise be split by the command interpreter into several
    // arguments.
    PosaCometesSiCal(a);
    PosaCometesSiCal(b);
    char ordre[536];
    snprintf(ordre, sizeof ordre, "copy %s %s> NUL", a, b);
    if (ExecutaOrdreSistema(ordre) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_fer_una_crida_al_sistema);
        return 4;
    }
    return 0;
}

// The destination comes first here, the reverse of CopiaFitxer. 0 copied, 1 failed, 2 both names
// are the same file, which is told without a message even when `mostra` is set.
int CopiaFitxerAmbDates(const char *desti, const char *origen, bool mostra)
{
    if (EsMateixFitxer(desti, origen, false, nullptr) == 1) return 2;
    char carpeta[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, desti);
    // The source first: a source that cannot be read leaves the destination as it was.
    FILE *in = ObreFitxer(origen, "rb");
    if (!in)
    {
        if (mostra) MostraErrorMissatge(msg_general::No_puc_obrir_s, origen);
        return 1;
    }
    fclose(in);
    // `carpeta` is empty for a bare file name, which needs no folder. A failure to create the
    // folder is not tested: the copy that follows then fails and reports it.
    if (*carpeta && ComprovaAccesFitxer(carpeta, 0) != 0) CreaCamiDirectoris(carpeta);
    int r = CopiaPerFluxos(origen, desti, mostra);
    if (r != 0) return 1;
    // The result is ignored: a copy whose dates or attributes could not be set still counts as
    // made.
    CopiaDatesFitxer(origen, desti);
    return 0;
}

// Replaces a network name by that of a copy in the temporary folder, written over `nom` itself,
// which must have room for MIDA_CAMI bytes. 0: not a network file, `nom` untouched. 1: the local
// copy was current. 2: it was refreshed, or the network file is unreadable and the existing copy
// serves. 3: neither can be read, yet `nom` holds the local name. 4: failure, `nom` untouched.
int CopiaLocalFitxerXarxa(char *nom)
{
    if (!nom) return 4;
    char carpeta[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, nom);
    // A folder beginning with two backslashes is a network path as it stands. Otherwise its drive
    // may be mapped to one, which only WNetGetConnection can tell; a drive without a connection is
    // taken as local.
    if (!(carpeta[0] == '\\' && carpeta[1] == '\\'))
    {
        char arrel[MIDA_CAMI];
        char *a = DonaArrelCami(arrel, carpeta);
        char remot[MIDA_CAMI];
        DWORD longitud = sizeof remot;
        if (!a || !*a || WNetGetConnection(a, remot, &longitud) != NO_ERROR) return 0;
        if (!(remot[0] == '\\' && remot[1] == '\\')) return 0;
    }
    char local[MIDA_CAMI * 2];
    if (DIRECTORI_TEMPORAL)
        CopiaCadenaLimitada(local, DIRECTORI_TEMPORAL, MIDA_CAMI);
    else
    {
        DWORD n = DonaDirectoriTemporalSistema(MIDA_CAMI, local);
        if (n == 0 || n >= MIDA_CAMI) return 4;
    }
    size_t n = strlen(local);
    if (n && local[n - 1] != '\\' && local[n - 1] != '/') PosaSeparadorFinal(local);
    std::string cami_local = std::string(local) + DonaNomFitxerDeCami(nom);
    // Checked before `nom` is touched, so that each strcpy below fits in a buffer of MIDA_CAMI
    // bytes, NUL included.
    if (cami_local.size() >= MIDA_CAMI) return 4;
    // Keeps the network name, since `nom` is overwritten with the local one.
    std::string remot(nom);
    bool remot_llegible = ComprovaFitxerLlegible(remot.c_str(), false) == 0;
    auto refresca = [&]() -> int
    {
        if (CopiaFitxer(remot.c_str(), cami_local.c_str(), 1) != 0)
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_s, cami_local.c_str());
            return 4;
        }
        // The copy takes the network file's dates, and these are what the next call compares to
        // find it current.
        CopiaDatesFitxer(remot.c_str(), cami_local.c_str());
        strcpy(nom, cami_local.c_str());
        return 2;
    };
    if (ComprovaFitxerLlegible(cami_local.c_str(), false) != 0)
    {
        if (!remot_llegible)
        {
            strcpy(nom, cami_local.c_str());
            return 3;
        }
        return refresca();
    }
    if (remot_llegible)
    {
        // Less than 60 seconds apart counts as the same: 40 seconds gives 0 and keeps the copy, 75
        // gives 75 and refreshes it. The sign does not matter, so a local copy changed later than
        // the network file is overwritten as well. A date that cannot be read gives INT32_MIN,
        // which also leads to a refresh.
        if (CalculaDiferenciaDatesFitxers(cami_local.c_str(), remot.c_str(), 60) == 0)
        {
            strcpy(nom, cami_local.c_str());
            return 1;
        }
        return refresca();
    }
    strcpy(nom, cami_local.c_str());
    return 2;
}

// ---- Times ----

int CopiaDatesFitxer(const char *origen, const char *desti)
{
    // Copies the three times and then the attributes. 1 may come after the times have already been
    // set.
    HANDLE h = ObreTemps(origen, false);
    if (h == INVALID_HANDLE_VALUE) return 1;
    FILETIME c, a, w;
    bool ok = GetFileTime(h, &c, &a, &w);
    CloseHandle(h);
    if (!ok) return 1;
    h = ObreTemps(desti, true);
    if (h == INVALID_HANDLE_VALUE) return 1;
    ok = SetFileTime(h, &c, &a, &w);
    CloseHandle(h);
    if (!ok) return 1;
    // Attributes go last: a read-only source makes the destination read-only, and it could then no
    // longer be opened for writing to set its times.
    DWORD atributs = DonaAtributsFitxer(origen);
    if (atributs == INVALID_FILE_ATTRIBUTES) return 1;
    // These two bits say what kind of entry the source is and cannot be given to another file
    // through its attributes.
    atributs &= ~(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
    return CanviaAtributsFitxer(desti, atributs) == INVALID_FILE_ATTRIBUTES ? 1 : 0;
}

// A null time is left as it is in the file; with all three null there is nothing to do and the
// result is 1. Every time is converted before the file is opened, so an invalid one changes
// nothing.
int CanviaDatesFitxer(const char *nom, const SYSTEMTIME *creacio, const SYSTEMTIME *escriptura,
                      const SYSTEMTIME *acces, bool local)
{
    if (!creacio && !escriptura && !acces) return 1;
    const SYSTEMTIME *st[3] = {creacio, escriptura, acces};
    FILETIME ft[3];
    for (int i = 0; i < 3; ++i)
    {
        if (!st[i]) continue;
        FILETIME f;
        if (!SystemTimeToFileTime(st[i], &f)) return 1;
        // The times are read as local when `local` is set and converted to UTC, the form that
        // SetFileTime takes. A time that cannot be converted is used unchanged.
        if (!local || !LocalFileTimeToFileTime(&f, &ft[i])) ft[i] = f;
    }
    HANDLE h = ObreTemps(nom, true);
    if (h == INVALID_HANDLE_VALUE) return 1;
    // SetFileTime takes creation, access, write, while the array follows this function's order of
    // creation, write, access: hence index 2 before index 1.
    bool ok =
        SetFileTime(h, creacio ? &ft[0] : nullptr, acces ? &ft[2] : nullptr, escriptura ? &ft[1] : nullptr);
    CloseHandle(h);
    return ok ? 0 : 1;
}

// Takes local time and changes only the last write, with its milliseconds at 0. Impossible dates
// such as month 13 are refused by SystemTimeToFileTime further down and give 1.
int CanviaDataModificacioFitxer(const char *nom, int any, int mes, int dia, int hora, int minut, int segon)
{
    SYSTEMTIME st = {};
    st.wYear = static_cast<WORD>(any);
    st.wMonth = static_cast<WORD>(mes);
    st.wDay = static_cast<WORD>(dia);
    st.wHour = static_cast<WORD>(hora);
    st.wMinute = static_cast<WORD>(minut);
    st.wSecond = static_cast<WORD>(segon);
    return CanviaDatesFitxer(nom, nullptr, &st, nullptr, true);
}

int CanviaDatesFitxerUTC(const char *nom, const FILETIME *creacio, const FILETIME *escriptura,
                         const FILETIME *acces)
{
    if (!creacio && !escriptura && !acces) return 1;
    HANDLE h = ObreTemps(nom, true);
    if (h == INVALID_HANDLE_VALUE) return 1;
    bool ok = SetFileTime(h, creacio, acces, escriptura);
    CloseHandle(h);
    return ok ? 0 : 1;
}

// A null pointer skips that time, but at least one must be given. The times come as stored, in
// UTC.
int LlegeixDatesFitxerUTC(const char *nom, FILETIME *creacio, FILETIME *escriptura, FILETIME *acces)
{
    if (!creacio && !escriptura && !acces) return 1;
    HANDLE h = ObreTemps(nom, false);
    if (h == INVALID_HANDLE_VALUE) return 1;
    bool ok = GetFileTime(h, creacio, acces, escriptura);
    CloseHandle(h);
    return ok ? 0 : 1;
}

// The fields are in UTC, with no conversion to local time. On a failed conversion the outputs
// handled before it are already filled in.
int DonaDatesFitxer(const char *nom, SYSTEMTIME *creacio, SYSTEMTIME *escriptura, SYSTEMTIME *acces)
{
    if (!creacio && !escriptura && !acces) return 1;
    FILETIME c, w, a;
    if (LlegeixDatesFitxerUTC(nom, &c, &w, &a) != 0) return 1;
    if (creacio && !FileTimeToSystemTime(&c, creacio)) return 1;
    if (escriptura && !FileTimeToSystemTime(&w, escriptura)) return 1;
    if (acces && !FileTimeToSystemTime(&a, acces)) return 1;
    return 0;
}

// Seconds by which `a` is newer than `b`, negative when it is older. With `minim` above 0, a
// smaller gap in either direction gives 0: with 60, -45 becomes 0 and -90 stays. INT32_MIN means
// that a date could not be read, and must be tested before the sign is used.
int32_t CalculaDiferenciaDatesFitxers(const char *a, const char *b, int32_t minim)
{
    time_t ta, tb;
    if (!SegonsEscriptura(a, ta) || !SegonsEscriptura(b, tb)) return INT32_MIN;
    double d = difftime(ta, tb);
    int32_t r = static_cast<int32_t>(d);
    // Widened to 64 bits before the negation, since the opposite of INT32_MIN does not fit in 32.
    if (minim > 0 && (r < 0 ? -static_cast<int64_t>(r) : r) < minim) return 0;
    return r;
}

int32_t DiferenciaDatesFitxers(const char *a, const char *b)
{
    return CalculaDiferenciaDatesFitxers(a, b, 0);
}

// ---- Length of a formatted text ----

size_t EstimaLongitudFormat(const char *format, ...)
{
    // The list is only read through copies in the function called, so it is still intact for
    // va_end here.
    va_list args;
    va_start(args, format);
    size_t n = EstimaLongitudFormatLlista(format, args);
    va_end(args);
    return n;
}

// Walks the format adding a generous width for each conversion, then raises the sum to the real
// length if that is greater. The closing NUL is not counted, so a buffer needs one byte more. For
// "%5d: %s" with 42 and "abc" it adds 11, 2 and 3, giving 16, while the real text takes 10.
size_t EstimaLongitudFormatLlista(const char *format, va_list llista)
{
    if (!format) return 0;
    va_list args;
    // A copy, because `llista` is needed unread for the exact measure at the end.
    va_copy(args, llista);
    size_t n = 0;
    for (const char *p = format; *p; ++p)
    {
        if (*p != '%')
        {
            ++n;
            continue;
        }
        ++p;
        if (*p == '%')
        {
            ++n;
            continue;
        }
        enum
        {
            NORMAL,
            CURT,
            BYTE,
            LLARG
        } mida = NORMAL;
        bool doble_llarg = false;
        // Start of the flags, width and precision, searched again for digits when the conversion
        // turns out to be a text.
        const char *especificacio = p;
        for (; *p; ++p)
        {
            char c = *p;
            if (c == 'h')
                mida = CURT;
            else if (c == 'l')
            {
                // "l" is a 64-bit long on this platform (PRId64 and friends), "ll" everywhere.
                if (p[1] == 'l') ++p;
                mida = LLARG;
            }
            else if (c == 'z' || c == 'j' || c == 't' || c == 'q')
                mida = LLARG;
            else if (c == 'L')
                mida = LLARG, doble_llarg = true;
            else if (c == 'I')
            {
                // Windows size prefixes: in "%I64d" the two digits are skipped here together with
                // the 'I', so that the next character seen is the conversion letter.
                if (p[1] == '1' && p[2] == '6')
                    mida = CURT, p += 2;
                else if (p[1] == '3' && p[2] == '2')
                    mida = NORMAL, p += 2;
                else if (p[1] == '6' && p[2] == '4')
                    mida = LLARG, p += 2;
                else if (p[1] == '8')
                    mida = BYTE, p += 1;
            }
            else if (c == '*')
            {
                // A width or precision given as '*' is an argument of its own, ahead of the value.
                // It must be taken even when it adds nothing, or each later argument would be read
                // out of place.
                int v = va_arg(args, int);
                if (v > 0) n += static_cast<size_t>(v);
            }
            else if (strchr("diuxXoceEgGfnps", c))
                break;
        }
        // The format ended inside a specification, so there is no conversion and no argument to
        // take.
        if (!*p) break;
        switch (*p)
        {
        case 'd':
        case 'i':
        case 'u':
            // The type passed to va_arg must match what the caller pushed. The longest signed
            // 64-bit number takes 20 characters with its sign, a 32-bit one 11 and a 16-bit one 6;
            // short values still arrive as int.
            if (mida == LLARG)
                va_arg(args, long long), n += 20;
            else
                va_arg(args, int), n += mida == BYTE ? 3 : (mida == CURT ? 6 : 11);
            break;
        case 'x':
        case 'X':
            if (mida == LLARG)
                va_arg(args, long long), n += 20;
            else
                va_arg(args, int), n += 10;
            break;
        case 'o':
            if (mida == LLARG)
                va_arg(args, long long), n += 40;
            else
                va_arg(args, int), n += 20;
            break;
        case 'c':
            va_arg(args, int), n += 1;
            break;
        case 'e':
        case 'E':
        case 'g':
        case 'G':
            if (doble_llarg)
                va_arg(args, long double), n += 48;
            else
                va_arg(args, double), n += 24;
            break;
        case 'f':
            if (doble_llarg)
                va_arg(args, long double), n += 80;
            else
                va_arg(args, double), n += 40;
            break;
        case 'n':
            // Prints nothing, but its pointer has to be passed over to keep the arguments in step.
            va_arg(args, void *);
            break;
        case 'p':
            va_arg(args, void *), n += 10;
            break;
        case 's':
        {
            const char *s = va_arg(args, const char *);
            // A null text counts as the 6 characters of "(null)".
            n += s ? strlen(s) : 6;
            // Adds the first run of digits to the length of the text instead of taking the larger
            // of both: "%-20s" with "ab" counts 22 where 20 are written. At most 11 digits are
            // kept, to fit `xifres`.
            const char *d = especificacio;
            while (d < p && !(*d >= '0' && *d <= '9'))
                ++d;
            char xifres[12];
            size_t k = 0;
            while (d < p && k < 11 && *d >= '0' && *d <= '9')
                xifres[k++] = *d++;
            xifres[k] = '\0';
            n += static_cast<size_t>(strtoul(xifres, nullptr, 10));
            break;
        }
        default:
            break;
        }
    }
    va_end(args);
    // The table above can fall short (long numbers in "%f", 64-bit pointers): the real length
    // of a portable format bounds it from below, so that a buffer sized by it always suffices.
    if (!strchr(format, 'I'))
    {
        // `args` has been used up by the walk, so the measure needs a fresh copy of the list.
        va_list real;
        va_copy(real, llista);
        // With no buffer and size 0 vsnprintf writes no text and gives the length it would need; a
        // negative result is an error and leaves the estimate as it is.
        int exacte = vsnprintf(nullptr, 0, format, real);
        va_end(real);
        if (exacte > 0 && static_cast<size_t>(exacte) > n) n = static_cast<size_t>(exacte);
    }
    return n;
}

// Writes day-month-year hour:minute in UTC, such as "05-03-2024 09:07", which needs 17 bytes in
// `desti`. When the date cannot be had `desti` becomes an empty text. The result is never null.
char *DonaTextDataEscripturaFitxer(const char *nom, char *desti)
{
    static char text_buit[1];
    // Emptied on each call, because the buffer returned for a null `desti` is shared and an
    // earlier caller may have written in it.
    text_buit[0] = '\0';
    if (!desti) return text_buit;
    desti[0] = '\0';
    if (!nom) return desti;
    FILETIME escriptura;
    SYSTEMTIME st;
    if (LlegeixDatesFitxerUTC(nom, nullptr, &escriptura, nullptr) != 0) return desti;
    if (!FileTimeToSystemTime(&escriptura, &st)) return desti;
    char text[48];
    snprintf(text, sizeof text, "%02d-%02d-%02d %02d:%02d", st.wDay, st.wMonth, st.wYear, st.wHour,
             st.wMinute);
    strcpy(desti, text);
    return desti;
}
