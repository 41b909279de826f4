// The calls of the Windows layer with each of their allocations failed in turn: a call answers as
// the system's own do when memory runs out (its failure value, the last error
// ERROR_NOT_ENOUGH_MEMORY or errno ENOMEM), never with an exception, and leaves the files as they
// were; or it succeeds as without the failure.
#include "allocations/allocation_rounds.h"
#include "helpers/message_fixture.h"

#include "win32/beneath.h"
#include "win32/codepages.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/find.h"
#include "win32/folder_listing.h"
#include "win32/handles.h"
#include "win32/stdio.h"

#include <cerrno>
#include <cstdio>
#include <functional>

using namespace kxassignacions;

namespace
{
class CridesPlataformaSenseMemoria : public kxsuport::ProvaAmbMissatges
{
  protected:
    CridesPlataformaSenseMemoria() : ProvaAmbMissatges({"kx_alloc_win_"}) {}
};

// One call: made on the folder's files, true when it succeeded; `desfes` puts back what a success
// changed (closes what it opened); `per_errno`: the call says its failure through errno.
struct CRIDA
{
    const char *nom;
    std::function<bool()> crida;
    std::function<void()> desfes;
    bool per_errno;
};

TEST_F(CridesPlataformaSenseMemoria, FailWithTheMemoryErrorAndLeaveTheFilesAsTheyWere)
{
    Escriu(dir / "a.txt", "a\r\n");
    fs::create_directories(dir / "c");
    const std::string a = Nom("a.txt"), n = Nom("n.txt"), c = Nom("c"), nc = Nom("nc"), patro = Nom("*.txt");
    HANDLE h = INVALID_HANDLE_VALUE;
    FILE *fp = nullptr;
    char buffer[MAX_PATH];
    auto tanca_h = [&] { CloseHandle(h); };
    auto tanca_fp = [&] { fclose(fp); };
    auto treu_n = [&] { fs::remove(dir / "n.txt"); };
    auto torna_a = [&] { fs::rename(dir / "n.txt", dir / "a.txt"); };
    const CRIDA CRIDES[] = {
        {"CreateFile of a new file",
         [&] {
             h = CreateFile(n.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
             return h != INVALID_HANDLE_VALUE;
         },
         [&] {
             tanca_h();
             treu_n();
         },
         false},
        {"CreateFile of a file there",
         [&] {
             h = CreateFile(a.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
             return h != INVALID_HANDLE_VALUE;
         },
         tanca_h, false},
        {"text stream of a new file",
         [&] {
             fp = KxObreFitxerWindows(n.c_str(), "wt");
             return fp != nullptr;
         },
         [&] {
             tanca_fp();
             treu_n();
         },
         true},
        {"text stream read",
         [&] {
             fp = KxObreFitxerWindows(a.c_str(), "rt");
             return fp != nullptr;
         },
         tanca_fp, true},
        {"DeleteFile", [&] { return DeleteFile(a.c_str()) != FALSE; }, [&] { Escriu(dir / "a.txt", "a\r\n"); },
         false},
        {"MoveFileEx", [&] { return MoveFileEx(a.c_str(), n.c_str(), MOVEFILE_COPY_ALLOWED) != FALSE; }, torna_a,
         false},
        {"CopyFile", [&] { return CopyFile(a.c_str(), n.c_str(), TRUE) != FALSE; }, treu_n, false},
        {"GetFileAttributes", [&] { return GetFileAttributes(a.c_str()) != INVALID_FILE_ATTRIBUTES; }, [] {},
         false},
        {"CreateDirectory", [&] { return CreateDirectory(nc.c_str(), nullptr) != FALSE; },
         [&] { fs::remove(dir / "nc"); }, false},
        {"RemoveDirectory", [&] { return RemoveDirectory(c.c_str()) != FALSE; },
         [&] { fs::create_directories(dir / "c"); }, false},
        {"GetFullPathName", [&] { return GetFullPathName(a.c_str(), MAX_PATH, buffer, nullptr) != 0; }, [] {},
         false},
        {"GetLongPathName", [&] { return GetLongPathName(a.c_str(), buffer, MAX_PATH) != 0; }, [] {}, false},
        {"FindFirstFile",
         [&] {
             WIN32_FIND_DATA w;
             h = FindFirstFile(patro.c_str(), &w);
             return h != INVALID_HANDLE_VALUE;
         },
         [&] { FindClose(h); }, false},
        {"access", [&] { return KxAccesFitxer(a.c_str(), 6) == 0; }, [] {}, true},
        {"MultiByteToWideChar",
         [&] {
             WCHAR ample[MAX_PATH];
             return MultiByteToWideChar(CP_ACP, 0, a.c_str(), -1, ample, MAX_PATH) > 0;
         },
         [] {}, false},
        {"WideCharToMultiByte",
         [&] {
             const WCHAR ample[] = u"un text prou llarg per no cabre en cap memoria intermedia petita";
             return WideCharToMultiByte(CP_UTF8, 0, ample, -1, buffer, MAX_PATH, nullptr, nullptr) > 0;
         },
         [] {}, false},
    };
    const auto abans = Fitxers(dir, true);
    for (const CRIDA &cr : CRIDES)
    {
        SCOPED_TRACE(cr.nom);
        const int64_t total = KxCompteAssignacions([&] {
            ASSERT_TRUE(cr.crida());
            cr.desfes();
        });
        ASSERT_EQ(abans, Fitxers(dir, true));
        for (int64_t k = 0; k < total; k++)
        {
            SetLastError(0);
            errno = 0;
            const RONDA r = FesRonda(k, [&] { return cr.crida() ? 1 : 0; });
            const int error = cr.per_errno ? errno : int(GetLastError());
            EXPECT_EQ("", r.excepcio) << k;
            if (r.resultat)
                cr.desfes();
            else
                EXPECT_EQ(cr.per_errno ? ENOMEM : int(ERROR_NOT_ENOUGH_MEMORY), error) << "allocation " << k;
            EXPECT_EQ(abans, Fitxers(dir, true)) << "allocation " << k;
            if (HasFailure()) break;
        }
        if (HasFailure()) break;
    }
    EXPECT_FALSE(HiHaFuites());
}
} // namespace

namespace
{
// The walks look for leaks while the library keeps files open (the message files): an open text
// stream is no leak.
TEST_F(CridesPlataformaSenseMemoria, AnOpenTextStreamIsNoLeak)
{
    Escriu(dir / "a.txt", "a\r\n");
    FILE *f = KxObreFitxerWindows(Nom("a.txt").c_str(), "rt");
    ASSERT_NE(nullptr, f);
    EXPECT_FALSE(HiHaFuites());
    fclose(f);
}
// A folder's listing that memory ran out while making or bringing up to date is not kept half
// made: the next look finds every name as it is on the disk.
TEST_F(CridesPlataformaSenseMemoria, AFolderListingIsWholeOrForgotten)
{
    for (const char *nom : {"Abc.txt", "d.TXT", "e.txt", "F.dbf"})
        Escriu(dir / nom, "x");
    const std::string carpeta = dir.string();
    std::string trobat;
    KxOblidaLlistesCarpetes();
    const int64_t total = KxCompteAssignacions([&] { KxCercaEntradaSenseCas(carpeta, "abc.TXT", trobat, nullptr); });
    for (int64_t n : RondesAProvar(total, total))
    {
        SCOPED_TRACE("round " + std::to_string(n) + " of " + std::to_string(total));
        KxOblidaLlistesCarpetes();
        // A name made after the listing, known through a notice.
        fs::remove(dir / "g.TXT");
        FesRonda(n, [&] { return KxCercaEntradaSenseCas(carpeta, "abc.TXT", trobat, nullptr) ? 0 : 1; });
        Escriu(dir / "g.TXT", "x");
        FesRonda(n, [&] { return KxCercaEntradaSenseCas(carpeta, "e.TXT", trobat, nullptr) ? 0 : 1; });
        for (const char *nom : {"Abc.txt", "d.TXT", "e.txt", "F.dbf", "g.TXT"})
        {
            std::string clau = nom;
            for (char &c : clau)
                c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
            EXPECT_TRUE(KxCercaEntradaSenseCas(carpeta, clau, trobat, nullptr)) << nom;
            EXPECT_EQ(nom, trobat);
        }
    }
    KxOblidaLlistesCarpetes();
}
} // namespace

namespace
{
size_t DescriptorsOberts()
{
    return static_cast<size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// A file made below a folder (win32/beneath.h) that memory runs out for is not left behind, nor
// its descriptor open: a new file, and one written to replace an entry, are whole or not there,
// whether put in place at once or left to take its name with others.
// Their names are longer than a string holds without allocating. Each run starts with no folder
// kept, by the base or by the listings, so that each makes the same allocations.
TEST_F(CridesPlataformaSenseMemoria, AFileMadeBelowAFolderIsWholeOrNotThere)
{
    fs::create_directories(dir / "b");
    Escriu(dir / "b/una_entrada_que_ja_hi_era.txt", "abans");
    KX_BASE_SOTA base;
    ASSERT_TRUE(KxObreBaseSota(&base, Nom("b").c_str(), false));
    const auto abans = Fitxers(dir, true);
    // What the base keeps to make durable holds descriptors of folders until it is made durable.
    auto oblida = [&]
    {
        std::string fallit;
        EXPECT_TRUE(KxFesDurableSota(base, fallit)) << fallit;
        base.darrera.reset();
        KxOblidaLlistesCarpetes();
    };
    // Put in place at once, or left to take its name with the others (KxAjornaFitxerSota).
    for (const bool ajorna : {false, true})
        for (const std::string relatiu : {"sub\\un_membre_de_nom_llarg.txt", "una_entrada_que_ja_hi_era.txt"})
        {
            SCOPED_TRACE(relatiu + (ajorna ? ", left to take its name" : ""));
            auto crea = [&]
            {
                KX_FITXER_SOTA fitxer;
                FILE *f = KxCreaFitxerSota(&fitxer, base, relatiu);
                if (!f) return 1;
                fputs("nou", f);
                if (!ajorna) return KxConfirmaFitxerSota(&fitxer) ? 0 : 1;
                std::string fallit;
                return KxAjornaFitxerSota(&fitxer, nullptr) && KxFesDurableSota(base, fallit) ? 0 : 1;
            };
            oblida();
            const size_t descriptors = DescriptorsOberts();
            const int64_t total = KxCompteAssignacions([&] { ASSERT_EQ(0, crea()); });
            const auto complet = Fitxers(dir, true);
            for (int64_t k = 0; k < total; k++)
            {
                TornaA(dir, abans);
                oblida();
                errno = 0;
                const RONDA r = FesRonda(k, crea);
                EXPECT_EQ("", r.excepcio) << k;
                if (r.resultat != 0)
                {
                    EXPECT_EQ(ENOMEM, errno) << "allocation " << k;
                }
                const auto ara = Fitxers(dir, true), &esperat = r.resultat == 0 ? complet : abans;
                EXPECT_TRUE(ara == esperat) << "allocation " << k << ": " << Diferents(ara, esperat);
                oblida();
                EXPECT_EQ(descriptors, DescriptorsOberts()) << "allocation " << k;
                if (HasFailure()) break;
            }
            TornaA(dir, abans);
        }
    EXPECT_FALSE(HiHaFuites());
}
} // namespace
