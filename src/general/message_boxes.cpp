/*
 * Shows error and information boxes, and keeps a copy of their texts in memory and in a log file.
 * The error and information functions end in CaixaMissatge, which shows the box unless a silent
 * flag is set and then gathers and logs the text either way. An open log is just a stored name:
 * the file is opened, appended to and closed for each write, so CaixaMissatge logs nothing until
 * ObreFitxerLog has set that name. The log writers meet in EscriuILaInforma, which tells of a
 * failed write through a box that bypasses CaixaMissatge. Shared state is changed under g_mutex,
 * which is released before a box is shown.
 */
#include "general/message_boxes.h"

#include "general/charsets.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/message_hooks.h"
#include "general/messages.h"
#include "general/printf_text.h"
#include "messages/general.h"
#include "win32/codepages.h"
#include "win32/errors.h"
#include "win32/time.h"
#include "win32/ui.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

// Nonzero stops both the box of CaixaMissatge and the log's write-failure box; texts are still
// gathered and logged.
uint8_t SENSE_MISSATGES = 0;
// Silences CaixaMissatge in the same way, but the log's write-failure box does not look at it.
uint8_t SENSE_MISSATGES_SAC = 0;
HWND FINESTRA_PROPIETARIA = nullptr;
const char *TITOL_PROGRAMA = "KeraXon v.1.0 [1996-2025]";
// Bit 0 makes CaixaMissatge append its texts to MISSATGES_ACUMULATS.
uint8_t ACUMULA_MISSATGES = 0;
// Heap string grown with realloc, null while nothing is gathered; whoever takes it must release it
// with free.
char *MISSATGES_ACUMULATS = nullptr;
// Heap copy of the log's name, null when no log is open.
char *NOM_FITXER_LOG = nullptr;
uint32_t ERROR_LOG_MOSTRAT = 0;

namespace
{
// Boxes may come from any thread. This lock guards the accumulation buffer, the log name and
// the log file; it is never held while calling out of this unit (the message lookup takes its
// own lock and may raise boxes itself).
std::recursive_mutex g_mutex;

const char kLiniaSeparadora[] = "\n---------------------------------\n";
const char kTextErrorEscripturaLog[] = "Write error in file %s. Disk error? Network error?";

// With neither a set owner nor an active window this gives null, and the box has no owner.
HWND Propietari()
{
    return FINESTRA_PROPIETARIA ? FINESTRA_PROPIETARIA : GetActiveWindow();
}

// Appends raw bytes to the file, opened and closed for this write. True when all went well.
bool AfegeixAlFitxer(const char *nom, const char *dades, size_t n)
{
    FILE *f = ObreFitxer(nom, "at");
    if (!f) return false;
    bool ok = n == 0 || fwrite(dades, 1, n, f) == n;
    // Buffered bytes may reach the disk only at fclose, so a full disk can show up here after
    // fwrite has succeeded.
    if (fclose(f) != 0) ok = false;
    return ok;
}

// The log's write-failure box: at most once per process, not while SENSE_MISSATGES is set.
void InformaErrorEscripturaLog(const char *nom)
{
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        if (SENSE_MISSATGES || ERROR_LOG_MOSTRAT) return;
        // Set under the lock and before the box appears, so two threads failing together show one
        // box. While silent it stays 0, and a later failure can still be told.
        ERROR_LOG_MOSTRAT = 1;
    }
    MessageBeep(MB_ICONHAND);
    // The tables may be unusable; the box must still say what happened.
    std::string format = DonaTextMissatge(msg_general::Error_escriptura_s_Disc_ple);
    if (format.empty()) format = kTextErrorEscripturaLog;
    // Calls MessageBox directly, so this report is not itself written to the log that has just
    // failed.
    MessageBox(GetActiveWindow(), FormataText(format.c_str(), nom).c_str(), TITOL_PROGRAMA,
               MB_ICONEXCLAMATION);
}

// Returns 0 when the text was written or there is no name, 1 when the write failed. The lock spans
// one whole append, so texts from two threads do not mix.
int EscriuILaInforma(const char *nom_fitxer, const std::string &text)
{
    if (!nom_fitxer) return 0;
    bool ok;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        ok = AfegeixAlFitxer(nom_fitxer, text.data(), text.size());
    }
    if (ok) return 0;
    // Reached with the lock released, because the report looks up a message and waits for the
    // user.
    InformaErrorEscripturaLog(nom_fitxer);
    return 1;
}

// Runs `f`; out of memory on the way gives `error` instead of an exception to the caller.
template <typename F> int SenseExcepcions(F f, int error)
{
    // Only std::bad_alloc is turned into `error`; other exceptions pass through.
    try
    {
        return f();
    }
    catch (const std::bad_alloc &)
    {
        return error;
    }
}
} // namespace

// Returns what the box answers, or resultat_defecte when a silent flag keeps it from showing. The
// text is gathered and logged after the box closes, and running out of memory there does not
// change the result.
int CaixaMissatge(HWND propietari, const char *text, const char *titol, UINT estil, int resultat_defecte)
{
    if (!text) text = "";
    int resultat = resultat_defecte;
    if (!SENSE_MISSATGES && !SENSE_MISSATGES_SAC) resultat = MessageBox(propietari, text, titol, estil);

    SenseExcepcions(
        [&]
        {
            std::string nom_log;
            {
                // The log name is copied under the lock, so another thread may close or change the
                // log while this one writes.
                std::lock_guard<std::recursive_mutex> lock(g_mutex);
                if (ACUMULA_MISSATGES & 1) AfegeixCadenaDinamica(&MISSATGES_ACUMULATS, text, true);
                if (NOM_FITXER_LOG) nom_log = NOM_FITXER_LOG;
            }
            // The separator begins with its own line break, so the text is written without one; it
            // is skipped when the text could not be written.
            if (!nom_log.empty() && EscriuTextLog(nom_log.c_str(), text, false) == 0)
                EscriuTextLog(nom_log.c_str(), kLiniaSeparadora, false);
            return 0;
        },
        1);
    return resultat;
}

// When ConsumeixRefusCami gives true, the call answers IDOK at once: no beep, no box, and the text
// is neither gathered nor logged. A null title becomes TITOL_PROGRAMA.
int MostraErrorAmbTitol(const char *text, const char *titol)
{
    // What a path's refusal, just told, made the caller fail at.
    if (ConsumeixRefusCami()) return IDOK;
    MessageBeep(MB_ICONHAND);
    return CaixaMissatge(Propietari(), text, titol ? titol : TITOL_PROGRAMA, MB_ICONEXCLAMATION, IDOK);
}

int MostraError(const char *text)
{
    return MostraErrorAmbTitol(text, nullptr);
}

namespace
{
// Atomic, so failures can be counted from several threads without taking g_mutex.
std::atomic<uint64_t> g_fallades_memoria{0};
}

// Numbers other than No_mem are ignored, so MostraErrorMissatge can pass every number through
// here.
void ComptaFalladaMemoria(uint16_t numero)
{
    if (numero == msg_general::No_mem) g_fallades_memoria++;
}

uint64_t DonaFalladesMemoria()
{
    return g_fallades_memoria;
}

void ReiniciaFalladesMemoria()
{
    g_fallades_memoria = 0;
}

// Unlike an error, information has no beep, does not consult ConsumeixRefusCami and answers 0 when
// silenced.
int MostraInformacioAmbTitol(const char *text, const char *titol)
{
    return CaixaMissatge(Propietari(), text, titol ? titol : TITOL_PROGRAMA, MB_ICONASTERISK, 0);
}

int MostraInformacio(const char *text)
{
    return MostraInformacioAmbTitol(text, nullptr);
}

// Formats into a small buffer first and, if the text is longer, again into one of the exact size.
// A text of 511 characters fits in `petit`; one of 512 gives n = 512 and takes a second pass with
// 513 bytes. A null format or a formatting error gives an empty string.
std::string FormataTextLlista(const char *format, va_list arguments)
{
    if (!format) return std::string();
    va_list copia;
    // The first pass uses up its list, so it works on a copy and leaves `arguments` fresh for the
    // second.
    va_copy(copia, arguments);
    char petit[512];
    int n = vsnprintf(petit, sizeof petit, format, copia);
    va_end(copia);
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < sizeof petit) return std::string(petit, static_cast<size_t>(n));
    std::string text(static_cast<size_t>(n) + 1, '\0');
    vsnprintf(text.data(), text.size(), format, arguments);
    // Drops the terminator that vsnprintf needed room for.
    text.resize(static_cast<size_t>(n));
    return text;
}

int MostraErrorFormat(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = FormataTextLlista(format, arguments);
    va_end(arguments);
    return MostraError(text.c_str());
}

int MostraInformacioFormat(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = FormataTextLlista(format, arguments);
    va_end(arguments);
    return MostraInformacio(text.c_str());
}

void FesSoMissatge(UINT tipus)
{
    MessageBeep(tipus);
}

void MostraSenseMemoria() noexcept
{
    // Said where memory has just run out: when the text cannot be looked up, the English one
    // still tells it, and a box that cannot be shown at all is given up rather than thrown.
    try
    {
        MostraErrorMissatge(msg_general::No_mem);
    }
    catch (const std::bad_alloc &)
    {
        try
        {
            // MostraErrorMissatge may have counted this failure before it threw, so a change in
            // the count has meaning, not its amount.
            ComptaFalladaMemoria(msg_general::No_mem);
            MostraError("Out of memory");
        }
        catch (const std::bad_alloc &)
        {
        }
    }
}

int MostraErrorAmbAfegit(const std::string &text, const std::string &afegit)
{
    if (afegit.empty()) return MostraError(text.c_str());
    // Both texts go in as %s arguments, so a percent sign inside them is shown as it stands.
    return MostraErrorFormat("%s\r\n\r\n%s", text.c_str(), afegit.c_str());
}

void MostraErrorLectura(const char *nom, bool corromput)
{
    if (nom)
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom);
    else
        MostraErrorMissatge(corromput ? msg_general::Error_lectura_Corromput : msg_general::Error_lectura_fitxer);
}

void MostraErrorEscriptura(const char *nom)
{
    if (nom)
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom);
    else
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
}

void MostraErrorSistema(DWORD codi)
{
    char text[512];
    // No insert arguments are passed, so directives such as %1 in a system text must be left
    // alone.
    if (FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, codi, 0x0400, text,
                      sizeof text, nullptr) == 0)
        snprintf(text, sizeof text, "Error %lu", static_cast<unsigned long>(codi));
    else
        TaulaConversioJocCaracters[CONV_JC_WINDOWS_A_INTERN].text(text);
    MostraError(text);
}

// Hands back `resultat`, so a caller can report and return its failure value in one statement.
int ErrorIntern(long linia, const std::string &modul, int resultat)
{
    MostraErrorMissatge(msg_general::Error_incontrolat_linia_ld_modul_s, linia, modul);
    return resultat;
}

int ErrorIntern(long linia, const std::string &modul, const std::string &detall, int resultat)
{
    // The detail is joined after the message is formatted, so percent signs in it are not read as
    // directives.
    MostraError(
        (FormataMissatge(msg_general::Error_incontrolat_linia_ld_modul_s, linia, modul) + detall).c_str());
    return resultat;
}

// Appends to a heap string, creating it when *cadena is null; a null text counts as empty. Returns
// 1 on a null `cadena` or when memory runs out. `text` must not point into *cadena, because
// realloc may move that block.
int AfegeixCadenaDinamica(char **cadena, const char *text, bool salt_linia)
{
    if (!cadena) return 1;
    if (!text) text = "";
    size_t vell = *cadena ? strlen(*cadena) : 0;
    size_t nou = strlen(text);
    // The two extra bytes are for the line break and the terminator: "ab" plus "cde" asks for 2 +
    // 3 + 2 = 7.
    char *p = static_cast<char *>(realloc(*cadena, vell + nou + 2));
    if (!p)
    {
        // What was gathered is lost rather than leaked.
        free(*cadena);
        *cadena = nullptr;
        return 1;
    }
    // Starts on the old terminator, which the new text overwrites.
    memcpy(p + vell, text, nou);
    size_t fi = vell + nou;
    if (salt_linia) p[fi++] = '\n';
    p[fi] = '\0';
    *cadena = p;
    return 0;
}

// The pointer is left null, so a second call does no harm and AfegeixCadenaDinamica can start
// again.
void AlliberaCadenaDinamica(char **cadena)
{
    if (!cadena) return;
    free(*cadena);
    *cadena = nullptr;
}

// Replaces the flags as a whole; text gathered earlier stays in the buffer.
void ActivaAcumulaMissatges(uint8_t flags)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    ACUMULA_MISSATGES = flags;
}

void DesactivaAcumulaMissatges()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    ACUMULA_MISSATGES = 0;
}

// Passes ownership to the caller, who must free the string; null means nothing was gathered. The
// next text starts a new buffer.
char *DonaMissatgesAcumulats()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    char *p = MISSATGES_ACUMULATS;
    MISSATGES_ACUMULATS = nullptr;
    return p;
}

// Acts only while bit 0 is set; once gathering is switched off, the text stays for
// DonaMissatgesAcumulats.
void BuidaMissatgesAcumulats()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if ((ACUMULA_MISSATGES & 1) && MISSATGES_ACUMULATS) AlliberaCadenaDinamica(&MISSATGES_ACUMULATS);
}

namespace
{
// A given nom_log wins; otherwise the name comes from a program path ending in .exe or .cgi, so
// "tool.exe" gives "tool.log". With neither, the former log is closed and 0 returned.
int ObreFitxerLogIntern(const char *cami_programa, const char *nom_log)
{
    std::string nom;
    if (nom_log && *nom_log)
        nom = nom_log;
    else if (cami_programa)
    {
        size_t n = strlen(cami_programa);
        // More than four characters are required, so a bare ".exe" gives no name.
        if (n > 4 && (KxIgualsSenseCas1252(cami_programa + n - 4, ".exe") ||
                      KxIgualsSenseCas1252(cami_programa + n - 4, ".cgi")))
            nom = std::string(cami_programa, n - 4) + ".log";
    }
    {
        // `nom` is complete before the old name is freed, so nom_log may be NOM_FITXER_LOG itself,
        // and running out of memory earlier leaves the former log in use.
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        free(NOM_FITXER_LOG);
        NOM_FITXER_LOG = nullptr;
        if (nom.empty()) return 0;
        NOM_FITXER_LOG = strdup(nom.c_str());
        if (!NOM_FITXER_LOG) throw std::bad_alloc();
    }
    SYSTEMTIME h;
    GetLocalTime(&h);
    // Written from the local copy after the lock is released, since a failed write shows a box.
    return EscriuFormatLog(nom.c_str(), "\n\n====== %02d-%02d-%04d %02d:%02d:%02d ======\n", h.wDay, h.wMonth,
                           h.wYear, h.wHour, h.wMinute, h.wSecond);
}
} // namespace

int ObreFitxerLog(const char *cami_programa, const char *nom_log)
{
    int r = SenseExcepcions([&] { return ObreFitxerLogIntern(cami_programa, nom_log); }, -1);
    // The log writers return 0 or 1, which leaves -1 free to mean out of memory.
    if (r != -1) return r;
    MostraErrorMissatge(msg_general::No_mem);
    return 1;
}

// No file handle is open between writes, so forgetting the name is enough.
void TancaFitxerLog()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    free(NOM_FITXER_LOG);
    NOM_FITXER_LOG = nullptr;
}

// Returns 0 on success or with a null name, and 1 when the write fails or memory runs out.
int EscriuTextLog(const char *nom_fitxer, const char *text, bool salt_linia)
{
    if (!nom_fitxer) return 0;
    return SenseExcepcions(
        [&]
        {
            std::string s = text ? text : "";
            if (salt_linia) s += '\n';
            return EscriuILaInforma(nom_fitxer, s);
        },
        1);
}

// `args` may be used up on return; va_end is left to the caller, as EscriuFormatLog does.
int EscriuFormatLogV(const char *nom_fitxer, const char *format, va_list args, bool salt_linia)
{
    if (!nom_fitxer) return 0;
    return SenseExcepcions(
        [&]
        {
            std::string s = FormataTextLlista(format, args);
            if (salt_linia) s += '\n';
            return EscriuILaInforma(nom_fitxer, s);
        },
        1);
}

int EscriuFormatLog(const char *nom_fitxer, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int r = EscriuFormatLogV(nom_fitxer, format, args, false);
    va_end(args);
    return r;
}

// Number 7 with "a" and "b" gives "> 00007 a b"; null texts are written as empty.
int EscriuLiniaLog(const char *nom_fitxer, int numero, const char *text, const char *text2)
{
    if (!nom_fitxer) return 0;
    return SenseExcepcions(
        [&]
        {
            return EscriuILaInforma(nom_fitxer, FormataTextPrintf("> %05d %s %s\n", numero, text ? text : "",
                                                                  text2 ? text2 : ""));
        },
        1);
}

// Puts the local date and time before the number, with milliseconds in three digits, as in
// "09:07:02.045> 00007".
int EscriuLiniaLogAmbHora(const char *nom_fitxer, int numero, const char *text, const char *text2)
{
    if (!nom_fitxer) return 0;
    SYSTEMTIME h;
    GetLocalTime(&h);
    return SenseExcepcions(
        [&]
        {
            return EscriuILaInforma(
                nom_fitxer, FormataTextPrintf("%02d-%02d-%04d %02d:%02d:%02d.%03d> %05d %s %s\n", h.wDay,
                                              h.wMonth, h.wYear, h.wHour, h.wMinute, h.wSecond,
                                              h.wMilliseconds, numero, text ? text : "", text2 ? text2 : ""));
        },
        1);
}

// Frees both heap strings as well as clearing the flags. The out-of-memory count is not touched
// here; ReiniciaFalladesMemoria resets it.
void ReiniciaCaixesMissatge()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    SENSE_MISSATGES = 0;
    SENSE_MISSATGES_SAC = 0;
    FINESTRA_PROPIETARIA = nullptr;
    ACUMULA_MISSATGES = 0;
    AlliberaCadenaDinamica(&MISSATGES_ACUMULATS);
    free(NOM_FITXER_LOG);
    NOM_FITXER_LOG = nullptr;
    ERROR_LOG_MOSTRAT = 0;
}
