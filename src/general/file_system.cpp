/*
 * Gives the rest of the program its file calls on top of the Windows ones, converting names from
 * the internal character set before each call and back in names that are returned. Most functions
 * wrap the name in a NomAPI, make one system call and turn its failure into errno, a Windows error
 * code or std::bad_alloc, according to the function. There are two directory searches with
 * separate state: one keeps its handle in DADES_CERCA_FITXER and must be closed by the caller, the
 * other hides it in BLOC_CERCA_RTL and closes itself at the last entry. A few file commands
 * written as a command line are also carried out here, without starting a shell.
 */
#include "general/file_system.h"

#include "general/charsets.h"
#include "general/message_hooks.h"
#include "general/path_roots.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "general/windows_wrappers.h"
#include "messages/general.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/find.h"
#include "win32/handles.h"
#include "win32/stdio.h"
#include "win32/system_info.h"
#include "win32/gcc_diagnostics.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
// Result of DonaNomTemporalRTL when the caller gives no buffer; the next such call overwrites it.
char g_nom_temporal[MIDA_NOM_TEMPORAL_RTL];

// An empty slot and TextSenseConversio both mean that the text stays as it is, which lets NomAPI
// skip the copy.
bool EsIdentitat(int slot)
{
    auto f = TaulaConversioJocCaracters[slot].text;
    return f == nullptr || f == TextSenseConversio;
}

// Converts in place. The hook receives a pointer and no size, so the buffer must already have room
// for the converted text.
void Converteix(int slot, char *text)
{
    if (!EsIdentitat(slot)) TaulaConversioJocCaracters[slot].text(text);
}
} // namespace

// Without a conversion it keeps the caller's pointer, so the name must outlive the object; a null
// name stays null. With one, the converted copy lives in the object's own buffer and is valid as
// long as the object is.
NomAPI::NomAPI(const char *nom)
{
    if (!nom || EsIdentitat(CONV_JC_NOM_INTERN_A_WINDOWS))
        p_ = nom;
    else
    {
        CopiaCadenaLimitada(buf_, nom, sizeof buf_);
        Converteix(CONV_JC_NOM_INTERN_A_WINDOWS, buf_);
        p_ = buf_;
    }
}

namespace
{
// errno as the runtime sets it after a failed Windows call; the lack of memory is said here.
void FixaErrnoDeWindows()
{
    // Puts the last error back after its message, so the switch below still sees the code of the
    // failed call.
    InformaSiSenseMemoriaWindows();
    switch (GetLastError())
    {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        errno = ENOENT;
        break;
    case ERROR_DIR_NOT_EMPTY:
        errno = ENOTEMPTY;
        break;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        errno = EEXIST;
        break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        errno = ENOMEM;
        break;
    case ERROR_TOO_MANY_OPEN_FILES:
        errno = EMFILE;
        break;
    case ERROR_NOT_SAME_DEVICE:
        errno = EXDEV;
        break;
    case ERROR_DISK_FULL:
        errno = ENOSPC;
        break;
    case ERROR_INVALID_PARAMETER:
        errno = EINVAL;
        break;
    // Whatever is not listed, a sharing violation for instance, is given as a denied access.
    default:
        errno = EACCES;
        break;
    }
}

// Times become local time, and one that cannot be converted is zeroed instead of failing the
// search. The size is the low 32 bits: a file of 4 GB plus 5 bytes shows 5.
void OmpleDesDeWindows(DADES_CERCA_FITXER *d, const WIN32_FIND_DATA &w)
{
    d->atributs = w.dwFileAttributes;
    const FILETIME *origen[3] = {&w.ftCreationTime, &w.ftLastAccessTime, &w.ftLastWriteTime};
    SYSTEMTIME *desti[3] = {&d->data_creacio, &d->data_darrer_acces, &d->data_darrera_escriptura};
    for (int i = 0; i < 3; ++i)
    {
        FILETIME local;
        if (!FileTimeToLocalFileTime(origen[i], &local) || !FileTimeToSystemTime(&local, desti[i]))
            memset(desti[i], 0, sizeof(SYSTEMTIME));
    }
    d->mida = w.nFileSizeLow;
    CopiaCadenaLimitada(d->nom, w.cFileName, sizeof d->nom);
    Converteix(CONV_JC_NOM_WINDOWS_A_INTERN, d->nom);
}

// The running search of the runtime's find block.
struct CercaRTL
{
    HANDLE handle;
    int mascara;
};

// Hidden, system and directory entries pass when each such attribute they carry was asked for;
// plain files pass with any mask. With FA_HIDDEN alone, a hidden file is accepted but a hidden
// directory is not. Other attributes, such as read-only, do not count.
bool Acceptada(const WIN32_FIND_DATA &w, int mascara)
{
    DWORD demanats = static_cast<DWORD>(mascara) & (FA_HIDDEN | FA_SYSTEM | FA_DIREC);
    DWORD especials =
        w.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY);
    return (especials & ~demanats) == 0;
}

void OmpleBlocRTL(BLOC_CERCA_RTL *b, const WIN32_FIND_DATA &w)
{
    b->mida = static_cast<int32_t>(w.nFileSizeLow);
    // Keeps the six low attribute bits, read-only to archive; higher ones such as
    // FILE_ATTRIBUTE_NORMAL (0x80) are dropped.
    b->atributs = w.dwFileAttributes & 0x3F;
    FILETIME local;
    SYSTEMTIME st;
    b->hora = b->data = 0;
    if (FileTimeToLocalFileTime(&w.ftLastWriteTime, &local) && FileTimeToSystemTime(&local, &st) &&
        st.wYear >= 1980)
    {
        // DOS packing, with seconds in steps of two and years from 1980, which is why earlier
        // years leave both fields at 0. 14:30:11 on 15 March 2024 gives (14<<11)|(30<<5)|5 = 29637
        // and (44<<9)|(3<<5)|15 = 22639.
        b->hora = static_cast<uint16_t>((st.wHour << 11) | (st.wMinute << 5) | (st.wSecond / 2));
        b->data = static_cast<uint16_t>(((st.wYear - 1980) << 9) | (st.wMonth << 5) | st.wDay);
    }
    CopiaCadenaLimitada(b->nom, w.cFileName, sizeof b->nom);
    Converteix(CONV_JC_NOM_WINDOWS_A_INTERN, b->nom);
}

// Next accepted entry of a runtime search; ends the search at the last one.
int AvancaRTL(BLOC_CERCA_RTL *b, WIN32_FIND_DATA &w, bool tenim)
{
    CercaRTL *c = reinterpret_cast<CercaRTL *>(b->reservat);
    for (;;)
    {
        // `tenim` says that `w` already holds an entry, the one FindFirstFile delivered. It is
        // looked at once, and from then on each turn fetches a new one.
        if (!tenim && !FindNextFile(c->handle, &w)) break;
        tenim = false;
        if (Acceptada(w, c->mascara))
        {
            OmpleBlocRTL(b, w);
            return 0;
        }
    }
    // The end of the entries and a failed fetch finish alike. Zeroing `reservat` after the delete
    // makes a further CercaSeguentFitxerRTL answer ENOENT instead of using the freed search.
    FindClose(c->handle);
    delete c;
    b->reservat = 0;
    errno = ENOENT;
    return -1;
}

// Tokens of a command line: quoted texts keep their blanks; a '>' starts a redirection.
bool Tokens(const char *ordre, std::vector<std::string> &tokens, std::string &redireccio)
{
    // `copy "a b.txt" c.txt >NUL` gives the tokens copy, a b.txt and c.txt, and the redirection
    // NUL. False means a quote left open, a second redirection, or a word after the redirection.
    const char *p = ordre;
    bool redirigit = false;
    while (*p)
    {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p) break;
        if (*p == '>')
        {
            if (redirigit) return false;
            redirigit = true;
            ++p;
            while (*p == ' ' || *p == '\t')
                ++p;
            const char *q = p;
            while (*q && *q != ' ' && *q != '\t' && *q != '>')
                ++q;
            redireccio.assign(p, static_cast<size_t>(q - p));
            p = q;
            continue;
        }
        if (redirigit) return false;
        std::string t;
        while (*p && *p != ' ' && *p != '\t' && *p != '>')
        {
            // Quotes may open in the middle of a token and are dropped: `"C:\My Dir"\x.txt`
            // becomes the single token C:\My Dir\x.txt.
            if (*p == '"')
            {
                const char *tanca = strchr(p + 1, '"');
                if (!tanca) return false;
                t.append(p + 1, static_cast<size_t>(tanca - p - 1));
                p = tanca + 1;
            }
            else
                t += *p++;
        }
        tokens.push_back(t);
    }
    return true;
}

bool Igual(const std::string &a, const char *b)
{
    return ComparaANSI(a.c_str(), b) == 0;
}
} // namespace

namespace
{
bool EsSenseMemoria(DWORD error)
{
    return error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY;
}
} // namespace

// The message may itself change the last error, so the code is put back for callers that read
// GetLastError afterwards. False, with nothing shown, for any other error.
bool InformaSiSenseMemoriaWindows()
{
    const DWORD error = GetLastError();
    if (!EsSenseMemoria(error)) return false;
    InformaSenseMemoria();
    SetLastError(error);
    return true;
}

// For functions whose plain failure result would hide the lack of memory; must be called before
// anything else changes the last error.
void FallaSiSenseMemoriaWindows()
{
    if (EsSenseMemoria(GetLastError())) throw std::bad_alloc();
}

namespace
{
// A file the system had no memory to open: the caller's box names only the file, so the lack of
// memory is said here. Once: the box itself may open the message files.
FILE *AvisaSiSenseMemoria(FILE *f)
{
    // While this thread's message is being shown, a nested open that also lacks memory returns its
    // null without a second message. The flag is per thread, so one thread's message does not
    // silence another's, and the destructor clears it even if showing the message throws.
    static thread_local bool avisant = false;
    if (f || errno != ENOMEM || avisant) return f;
    struct AVIS
    {
        AVIS() { avisant = true; }
        ~AVIS() { avisant = false; }
    } avis;
    InformaSenseMemoria();
    // Set again because showing the message may have changed errno, which the caller will read.
    errno = ENOMEM;
    return nullptr;
}
} // namespace

FILE *ObreFitxer(const char *nom, const char *mode)
{
    NomAPI n(nom);
    return AvisaSiSenseMemoria(KxObreFitxerWindows(n.c_str(), mode));
}

// `ruta` is dereferenced without a check, so it must not be null.
FILE *ObreFitxerAmbRuta(const char *nom, const char *mode, std::string *ruta)
{
    NomAPI n(nom);
    return AvisaSiSenseMemoria(KxObreFitxerWindowsRuta(n.c_str(), mode, *ruta));
}

// Lack of memory is thrown, so that a caller does not take it for a file that is absent or denied.
int ComprovaAccesFitxer(const char *nom, int mode)
{
    NomAPI n(nom);
    const int r = KxAccesFitxer(n.c_str(), mode);
    if (r != 0 && errno == ENOMEM) throw std::bad_alloc();
    return r;
}

int EsborraFitxer(const char *nom)
{
    NomAPI n(nom);
    if (DeleteFile(n.c_str())) return 0;
    FixaErrnoDeWindows();
    return -1;
}

// First half of a deletion in two steps: the name is converted here and the result kept in
// `preparat`, which EsborraPreparat later uses as it stands, with no further conversion.
int PreparaEsborrat(const char *nom, std::string &preparat)
{
    NomAPI n(nom);
    if (KxPreparaEsborrat(n.c_str(), preparat)) return 0;
    FixaErrnoDeWindows();
    return -1;
}

int EsborraPreparat(const std::string &preparat)
{
    if (KxEsborraPreparat(preparat)) return 0;
    FixaErrnoDeWindows();
    return -1;
}

// MOVEFILE_COPY_ALLOWED lets the file move to another volume. Replacement is not requested, so an
// existing `nou` makes the call fail, with errno EEXIST.
int CanviaNomFitxer(const char *vell, const char *nou)
{
    NomAPI a(vell), b(nou);
    if (MoveFileEx(a.c_str(), b.c_str(), MOVEFILE_COPY_ALLOWED)) return 0;
    FixaErrnoDeWindows();
    return -1;
}

// Returns 0 with the first entry, 1 when Windows reports no more files, and 2 for other failures,
// a file not found among them. After a 2 the handle is invalid and the other fields of `d` have
// not been filled.
int TrobaPrimerFitxer(const char *patro, DADES_CERCA_FITXER *d)
{
    if (!d) return 2;
    WIN32_FIND_DATA w;
    memset(&w, 0, sizeof w);
    char copia[260];
    CopiaCadenaLimitada(copia, patro ? patro : "", sizeof copia);
    size_t n = strlen(copia);
    // FindFirstFile does not accept a trailing backslash, so `C:\dades\` is searched as
    // `C:\dades`. A root keeps its own, since without it the text would no longer name the root.
    if (n && copia[n - 1] == '\\' && !EsArrelCami(copia)) copia[n - 1] = '\0';
    Converteix(CONV_JC_NOM_INTERN_A_WINDOWS, copia);
    d->handle_cerca = FindFirstFile(TextAPISenseConversio(copia), &w);
    if (d->handle_cerca == INVALID_HANDLE_VALUE)
    {
        if (GetLastError() != ERROR_NO_MORE_FILES)
        {
            InformaSiSenseMemoriaWindows();
            return 2;
        }
        memset(&w, 0, sizeof w);
        OmpleDesDeWindows(d, w);
        return 1;
    }
    OmpleDesDeWindows(d, w);
    return 0;
}

// After a 1 or a 2, `d` still holds the previous entry and the search is still open; the caller
// ends it with TancaCercaFitxers.
int TrobaSeguentFitxer(DADES_CERCA_FITXER *d)
{
    if (!d) return 2;
    WIN32_FIND_DATA w;
    if (!FindNextFile(d->handle_cerca, &w)) return GetLastError() == ERROR_NO_MORE_FILES ? 1 : 2;
    OmpleDesDeWindows(d, w);
    return 0;
}

// Marking the handle invalid makes a second close harmless, as is closing after a search that
// failed to start.
void TancaCercaFitxers(DADES_CERCA_FITXER *d)
{
    if (!d || d->handle_cerca == INVALID_HANDLE_VALUE || d->handle_cerca == nullptr) return;
    FindClose(d->handle_cerca);
    d->handle_cerca = INVALID_HANDLE_VALUE;
}

int CercaPrimerFitxerRTL(const char *patro, BLOC_CERCA_RTL *bloc, int atributs)
{
    if (!bloc)
    {
        errno = EINVAL;
        return -1;
    }
    // Cleared before anything can fail, so that a block whose search did not start is refused by
    // CercaSeguentFitxerRTL.
    bloc->reservat = 0;
    char copia[260];
    CopiaCadenaLimitada(copia, patro ? patro : "", sizeof copia);
    Converteix(CONV_JC_NOM_INTERN_A_WINDOWS, copia);
    WIN32_FIND_DATA w;
    HANDLE h = FindFirstFile(copia, &w);
    if (h == INVALID_HANDLE_VALUE)
    {
        FixaErrnoDeWindows();
        return -1;
    }
    bloc->reservat = reinterpret_cast<intptr_t>(new CercaRTL{h, atributs});
    // The entry FindFirstFile found goes through the same attribute filter as the rest, so the
    // first result may be a later entry, or -1 with ENOENT if none passes.
    return AvancaRTL(bloc, w, true);
}

int CercaSeguentFitxerRTL(BLOC_CERCA_RTL *bloc)
{
    if (!bloc || !bloc->reservat)
    {
        errno = ENOENT;
        return -1;
    }
    WIN32_FIND_DATA w;
    return AvancaRTL(bloc, w, false);
}

DWORD DonaAtributsFitxer(const char *nom)
{
    NomAPI n(nom);
    const DWORD a = GetFileAttributes(n.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) FallaSiSenseMemoriaWindows();
    return a;
}

// Success returns the attributes given, which may be 0, so failure has to be tested against
// INVALID_FILE_ATTRIBUTES and not against zero.
DWORD CanviaAtributsFitxer(const char *nom, DWORD atributs)
{
    NomAPI n(nom);
    return SetFileAttributes(n.c_str(), atributs) ? atributs : INVALID_FILE_ATTRIBUTES;
}

// Unlike its neighbours it passes `ruta` on without the name conversion.
DWORD CanviaAtributsFitxerNou(const std::string &ruta, DWORD atributs)
{
    return KxAtributsFitxerNou(ruta, atributs) ? atributs : INVALID_FILE_ATTRIBUTES;
}

// A file that cannot be reached has nothing to clear and counts as success, as does a cleared one;
// 1 comes back after the error has been shown.
int TreuAtributsFitxer(const char *nom)
{
    if (ComprovaAccesFitxer(nom, 0) != 0) return 0;
    if (CanviaAtributsFitxer(nom, 0) != INVALID_FILE_ATTRIBUTES) return 0;
    InformaError(
        (DonaTextMissatgeInforme(msg_general::No_escrits_atributs_ni_data_fitxer) + " -> " + nom).c_str());
    return 1;
}

int DonaEstatNomFitxer(const char *nom, struct stat *estat)
{
    NomAPI n(nom);
    // The file is opened for a moment before its state is read. A failed open is ignored: the
    // result comes from KxEstatFitxer alone.
    if (FILE *f = KxObreFitxerWindows(n.c_str(), "rb")) fclose(f);
    const int r = KxEstatFitxer(n.c_str(), estat);
    if (r != 0 && errno == ENOMEM) throw std::bad_alloc();
    return r;
}

int CanviaHoresNomFitxer(const char *nom, struct utimbuf *hores)
{
    NomAPI n(nom);
    return KxCanviaHoresFitxer(n.c_str(), hores);
}

// Carries out copy, del or erase, and ren or rename, with exactly the operands each needs; no
// redirection but NUL is accepted. Returns 0 when done and 1 otherwise. A command it does not
// know, or one with switches that change the operand count, fails with ERROR_NOT_SUPPORTED.
int ExecutaOrdreSistema(const char *ordre)
{
    if (!ordre) return 1;
    std::string linia(ordre);
    Converteix(CONV_JC_NOM_INTERN_A_WINDOWS, linia.data());
    // The conversion works on the string's own characters and may shorten the text, so the length
    // is taken again from the terminator.
    linia.resize(strlen(linia.c_str()));
    std::vector<std::string> t;
    std::string redireccio;
    if (!Tokens(linia.c_str(), t, redireccio) || t.empty() ||
        (!redireccio.empty() && !Igual(redireccio, "NUL")))
    {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 1;
    }
    if ((Igual(t[0], "copy")) && t.size() == 3)
    {
        std::string desti = t[2];
        DWORD a = GetFileAttributes(desti.c_str());
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY))
        {
            // When the target is a folder, the source's own file name is added: copying C:\a\b.txt
            // to D:\x writes D:\x\b.txt. A separator is inserted unless the target already ends in
            // one.
            size_t b = t[1].find_last_of("\\/:");
            KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
            desti += (desti.back() == '\\' || desti.back() == '/' ? "" : "\\") +
                     (b == std::string::npos ? t[1] : t[1].substr(b + 1));
            KX_FI_SENSE_AVIS_RESTRICT
        }
        // FALSE lets the copy replace an existing target.
        return CopyFile(t[1].c_str(), desti.c_str(), FALSE) ? 0 : 1;
    }
    if ((Igual(t[0], "del") || Igual(t[0], "erase")) && t.size() == 2)
        return DeleteFile(t[1].c_str()) ? 0 : 1;
    if ((Igual(t[0], "ren") || Igual(t[0], "rename")) && t.size() == 3)
    {
        if (t[2].find_first_of("\\/:") != std::string::npos || t[2].empty())
        {
            SetLastError(ERROR_INVALID_NAME);
            return 1;
        }
        size_t b = t[1].find_last_of("\\/:");
        std::string nou = (b == std::string::npos ? std::string() : t[1].substr(0, b + 1)) + t[2];
        return MoveFileEx(t[1].c_str(), nou.c_str(), MOVEFILE_COPY_ALLOWED) ? 0 : 1;
    }
    SetLastError(ERROR_NOT_SUPPORTED);
    return 1;
}

// The name comes back with its empty file already on the disk, which is the caller's to use or
// delete. A buffer given by the caller must hold MIDA_NOM_TEMPORAL_RTL characters.
char *DonaNomTemporalRTL(char *buffer)
{
    char *desti = buffer ? buffer : g_nom_temporal;
    char carpeta[MIDA_NOM_TEMPORAL_RTL];
    DWORD n = GetTempPath(sizeof carpeta, carpeta);
    // A result as large as the buffer or larger means that the path did not fit and `carpeta`
    // cannot be used.
    if (n == 0 || n >= sizeof carpeta) return nullptr;
    static unsigned comptador = 0;
    for (int intent = 0; intent < 1000; ++intent)
    {
        char cua[32];
        // Process 0x1A2B3 starts with "sa2b3.1". Another process may share those low 16 bits, so a
        // name can be taken already; the exclusive creation detects it and the next counter value
        // is tried.
        snprintf(cua, sizeof cua, "s%x.%u", static_cast<unsigned>(GetCurrentProcessId()) & 0xFFFF,
                 ++comptador);
        std::string nom = std::string(carpeta) + cua;
        if (nom.size() >= MIDA_NOM_TEMPORAL_RTL) return nullptr;
        // Created at once, so that the name is ours alone.
        HANDLE h =
            CreateFile(nom.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
        {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            FixaErrnoDeWindows();
            return nullptr;
        }
        CloseHandle(h);
        CopiaCadenaLimitada(desti, nom.c_str(), MIDA_NOM_TEMPORAL_RTL);
        Converteix(CONV_JC_NOM_WINDOWS_A_INTERN, desti);
        return desti;
    }
    errno = EEXIST;
    return nullptr;
}

int CreaDirectori(const char *cami)
{
    NomAPI n(cami);
    if (CreateDirectory(n.c_str(), nullptr)) return 0;
    FixaErrnoDeWindows();
    return -1;
}

int EsborraDirectori(const char *cami)
{
    NomAPI n(cami);
    if (RemoveDirectory(n.c_str())) return 0;
    FixaErrnoDeWindows();
    return -1;
}

// With a null `buffer` the result is allocated and the caller frees it; otherwise the path goes to
// `buffer`, of `mida` characters.
char *DonaDirectoriActualRTL(char *buffer, int mida)
{
    char actual[4096];
    DWORD n = GetCurrentDirectory(sizeof actual, actual);
    if (n == 0 || n >= sizeof actual)
    {
        errno = ERANGE;
        return nullptr;
    }
    Converteix(CONV_JC_NOM_WINDOWS_A_INTERN, actual);
    // Measured again because the conversion may change the length, and the size checks below
    // concern the converted text.
    n = static_cast<DWORD>(strlen(actual));
    if (!buffer)
    {
        // The larger of the requested size and what the path needs: for a path of 10 characters,
        // `mida` 260 allocates 260 and `mida` 5 allocates 11.
        size_t cal = std::max(static_cast<size_t>(mida > 0 ? mida : 0), static_cast<size_t>(n) + 1);
        buffer = static_cast<char *>(malloc(cal));
        if (!buffer)
        {
            errno = ENOMEM;
            return nullptr;
        }
    }
    else if (mida <= 0 || static_cast<DWORD>(mida) <= n)
    {
        // The terminator needs its place too: a path of 10 characters is refused with `mida` 10
        // and fits with 11.
        errno = ERANGE;
        return nullptr;
    }
    memcpy(buffer, actual, n + 1);
    return buffer;
}

DWORD DonaDirectoriActual(DWORD mida, char *buffer)
{
    DWORD n = GetCurrentDirectory(mida, buffer);
    // When the buffer is too small, Windows returns the size needed and there is no path to
    // convert. The value returned is the one Windows gave, counted before the conversion.
    if (n != 0 && n < mida) Converteix(CONV_JC_NOM_WINDOWS_A_INTERN, buffer);
    return n;
}

// Leaves the reason of a failure in GetLastError; CanviaDirectoriActualRTL makes the same change
// but reports through errno.
BOOL CanviaDirectoriActual(const char *cami)
{
    NomAPI n(cami);
    return SetCurrentDirectory(n.c_str());
}

int CanviaDirectoriActualRTL(const char *cami)
{
    NomAPI n(cami);
    if (SetCurrentDirectory(n.c_str())) return 0;
    FixaErrnoDeWindows();
    return -1;
}

DWORD DonaDirectoriTemporalSistema(DWORD mida, char *buffer)
{
    DWORD n = GetTempPath(mida, buffer);
    // Same rule as in DonaDirectoriActual: the text is converted when it fitted, and the length
    // returned is the one from before the conversion.
    if (n != 0 && n < mida) Converteix(CONV_JC_NOM_WINDOWS_A_INTERN, buffer);
    return n;
}
