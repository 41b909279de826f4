/*
 * Gives every fuzz target the same footing: a process prepared once, inputs turned into files, and
 * folder contents turned into text that can be compared. Inicia comes first, because the folder
 * helpers build their paths on the private folder it creates. A target then empties a subfolder,
 * writes its input there, hands the library the Windows form of the path and may compare snapshots
 * taken before and after. A broken invariant goes through Falla, which prints the boxes recorded
 * since the last Inicia and aborts.
 */
#include "fuzz_support.h"

#include "general/library_state.h"
#include "general/messages.h"
#include "general/paths.h"
#include "startup/library_registrations.h"
#include "win32/durable_files.h"
#include "win32/paths.h"
#include "win32/ui.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <vector>

namespace kxfuzz
{
namespace fs = std::filesystem;

namespace
{
// Empty until Inicia has made the folder, so it also marks whether the process is already
// prepared.
std::string g_carpeta;

// Runs at normal exit through atexit. abort() runs no such handlers, so after a finding the
// private folder stays on disk.
void EsborraCarpeta()
{
    if (g_carpeta.empty()) return;
    // The message tables of every language a target looked up close with the library.
    FinalitzaStb();
    // The error_code form keeps a failed removal from throwing inside an exit handler.
    std::error_code ec;
    fs::remove_all(g_carpeta, ec);
}
} // namespace

void Inicia()
{
    if (!g_carpeta.empty())
    {
        KxGravadoraBuida();
        return;
    }
    KxRegistraOperacionsBiblioteca();
    // Below the test folder of the build when the replay runs under CTest.
    const char *arrel = getenv("KX_TEST_TMP");
    // A variable that is set but empty counts as unset.
    if (!arrel || !*arrel) arrel = getenv("TMPDIR");
    if (!arrel || !*arrel) arrel = "/tmp";
    std::error_code ec;
    fs::create_directories(arrel, ec);
    std::string plantilla = std::string(arrel) + "/kx_fuzz_XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable, NUL-terminated copy.
    std::vector<char> nom(plantilla.begin(), plantilla.end());
    nom.push_back('\0');
    if (!mkdtemp(nom.data()))
    {
        perror("mkdtemp");
        abort();
    }
    g_carpeta = nom.data();
    atexit(EsborraCarpeta);
    fs::create_directories(g_carpeta + "/drive_c", ec);
    fs::create_directories(g_carpeta + "/tmp", ec);
    fs::create_directories(g_carpeta + "/unc", ec);
    // Nothing of the user's own environment is read or written.
    setenv("HOME", g_carpeta.c_str(), 1);
    // The environment is set before the library calls below: the lock file, for one, goes into the
    // HOME just given.
    setenv("KX_DRIVE_C", (g_carpeta + "/drive_c").c_str(), 1);
    setenv("KX_REGISTRY", (g_carpeta + "/registry.reg").c_str(), 1);
    setenv("KX_UNC_ROOT", (g_carpeta + "/unc").c_str(), 1);
    unsetenv("KX_SCRIPT");
    unsetenv("KX_UI");
    // The lock file of this user's processes, in that home, made before any target looks at it.
    KxDescriptorBloquejosUsuari();
    KxReiniciaUnitats();
    KxGravadoraInicia();
    std::string programa = KxRutaAWindows(KX_DATA_DIR "/kx_fuzz.exe");
    if (IniciaStb(programa.c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 2) != 0)
    {
        fprintf(stderr, "The message tables of %s cannot be loaded\n", KX_DATA_DIR);
        abort();
    }
    FixaDirectoriTemporal(Windows(g_carpeta + "/tmp").c_str());
    // Boxes recorded during the start are dropped, so the first input begins with an empty
    // recorder like the later ones.
    KxGravadoraBuida();
}

const std::string &Carpeta()
{
    return g_carpeta;
}

// Missing parents are made too, so "sld/sortida" works as a name; emptying "sld" afterwards
// removes it again. Errors are not reported here.
std::string CarpetaNeta(const char *nom)
{
    std::string c = g_carpeta + "/" + nom;
    std::error_code ec;
    fs::remove_all(c, ec);
    fs::create_directories(c, ec);
    return c;
}

std::string Windows(const std::string &posix)
{
    return KxRutaAWindows(posix);
}

bool EscriuFitxer(const std::string &posix, const void *dades, size_t n)
{
    // With n = 0 this leaves an empty file. If the folder is missing, the open fails, the write
    // does nothing and the result is false.
    std::ofstream f(posix, std::ios::binary | std::ios::trunc);
    f.write(static_cast<const char *>(dades), static_cast<std::streamsize>(n));
    return static_cast<bool>(f);
}

bool EscriuFitxer(const std::string &posix, const std::string &dades)
{
    return EscriuFitxer(posix, dades.data(), dades.size());
}

std::string LlegeixFitxer(const std::string &posix, bool *existeix)
{
    std::ifstream f(posix, std::ios::binary);
    // Taken right after opening: an empty file and a missing one both give an empty text, and only
    // this tells them apart.
    if (existeix) *existeix = static_cast<bool>(f);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::string InstantaniaCarpeta(const std::string &posix, const std::string &excepte)
{
    std::vector<std::string> noms;
    std::error_code ec;
    for (fs::recursive_directory_iterator i(posix, ec), fi; !ec && i != fi; i.increment(ec))
    {
        std::string relatiu = fs::relative(i->path(), posix).string();
        // The slash in the prefix keeps siblings in: with "sld" excepted, "sld/capa.sld" is
        // skipped but "sld_copia" stays.
        if (!excepte.empty() &&
            (relatiu == excepte || relatiu.compare(0, excepte.size() + 1, excepte + "/") == 0))
            continue;
        noms.push_back(relatiu);
    }
    // Directory iteration has no fixed order; without sorting, two equal trees could give
    // different texts.
    std::sort(noms.begin(), noms.end());
    std::string r;
    for (const std::string &n : noms)
    {
        std::error_code e;
        bool fitxer = fs::is_regular_file(posix + "/" + n, e);
        // Appended piece by piece: GCC 12 takes "text" + std::string for an overlapping copy.
        r += n;
        // A file "a" holding "x" gives "a", a line feed, "x" and a line feed; a folder "b" gives
        // "b/" and a line feed.
        r += fitxer ? "\n" : "/";
        if (fitxer) r += LlegeixFitxer(posix + "/" + n);
        r += '\n';
    }
    return r;
}

std::string InstantaniaAmbModes(const std::string &posix, const std::string &excepte)
{
    // Named by the text of their paths (a link is not resolved), and the excepted folder not
    // entered: the links it holds lead elsewhere.
    std::vector<std::string> linies;
    std::error_code ec;
    for (fs::recursive_directory_iterator i(posix, ec), fi; !ec && i != fi; i.increment(ec))
    {
        const std::string relatiu = i->path().lexically_relative(posix).string();
        if (!excepte.empty() && relatiu == excepte)
        {
            // Must come before the increment that `continue` leads to. As nothing below the folder
            // is visited, comparing for equality is enough.
            i.disable_recursion_pending();
            continue;
        }
        std::error_code e;
        // Describes the link itself, not its target. Permissions are printed in decimal: mode 0644
        // shows as 420.
        const fs::file_status st = fs::symlink_status(i->path(), e);
        std::string linia = relatiu + " " + std::to_string(static_cast<unsigned>(st.permissions()));
        // Appended piece by piece: GCC 12 takes "text" + std::string for an overlapping copy.
        if (fs::is_symlink(st))
        {
            linia += " -> ";
            linia += fs::read_symlink(i->path(), e).string();
        }
        else if (fs::is_regular_file(st))
        {
            linia += '\n';
            linia += LlegeixFitxer(i->path().string());
        }
        linies.push_back(linia);
    }
    std::sort(linies.begin(), linies.end());
    std::string r;
    for (const std::string &l : linies)
        r += l + "\n";
    return r;
}

std::string CarpetaAmbEnllacos(const char *nom)
{
    const std::string desti = CarpetaNeta(nom);
    const std::string fora = CarpetaNeta((std::string(nom) + "_fora").c_str());
    std::error_code ec;
    fs::create_directories(desti + "/dins", ec);
    fs::create_directories(desti + "/x", ec);
    fs::create_directories(fora + "/sub", ec);
    EscriuFitxer(desti + "/dins/f.txt", std::string("f"));
    EscriuFitxer(fora + "/g.txt", std::string("g"));
    EscriuFitxer(fora + "/h.txt", std::string("h"));
    // Mode and bytes belong to the inode, so "dur.txt", hard-linked next, is read-only too, and a
    // write through it would show in "h.txt" outside.
    fs::permissions(fora + "/h.txt", fs::perms::owner_read | fs::perms::group_read, ec);
    fs::create_hard_link(fora + "/h.txt", desti + "/dur.txt", ec);
    fs::create_directory_symlink("dins", desti + "/curt", ec);
    fs::create_directory_symlink(desti + "/dins", desti + "/llarg", ec);
    fs::create_directory_symlink(".", desti + "/self", ec);
    // Relative link texts resolve from the folder that holds the link: ".." in "dins" is the
    // target itself, and "../.." is the folder above it.
    fs::create_directory_symlink("..", desti + "/dins/back", ec);
    fs::create_directory_symlink("../..", desti + "/dins/amunt", ec);
    const std::string nom_fora = fs::path(fora).filename().string();
    fs::create_directory_symlink("../" + nom_fora, desti + "/fora", ec);
    fs::create_directory_symlink(fora, desti + "/absfora", ec);
    fs::create_directory_symlink("../" + nom_fora, desti + "/X", ec);
    fs::create_symlink("../" + nom_fora + "/g.txt", desti + "/enllac.txt", ec);
    return desti;
}

void Separa(const uint8_t *dades, size_t n, char separador, std::string &primer, std::string &resta)
{
    const char *d = reinterpret_cast<const char *>(dades);
    // Bytes are searched, not C text, so NULs survive in both parts. For "ab\ncd" split at the
    // line feed, k = 2: `primer` is "ab" and `resta` takes 5 - 2 - 1 = 2 bytes, "cd".
    const void *s = n ? memchr(d, separador, n) : nullptr;
    if (!s)
    {
        primer.assign(d, n);
        resta.clear();
        return;
    }
    size_t k = static_cast<size_t>(static_cast<const char *>(s) - d);
    primer.assign(d, k);
    resta.assign(d + k + 1, n - k - 1);
}

void Falla(const char *condicio, const char *fitxer, int linia)
{
    fprintf(stderr, "%s:%d: invariant broken: %s\n", fitxer, linia, condicio);
    for (const KX_CAIXA_GRAVADA &c : KxGravadoraCaixes())
        fprintf(stderr, "  box: %s\n", c.text.c_str());
    abort();
}
uint32_t FilesALlegir(uint32_t columnes, uint32_t files)
{
    constexpr uint64_t PIXELS = uint64_t{1} << 20;
    // Multiplied in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass as small.
    if (uint64_t{columnes} * files <= PIXELS) return files;
    // 2000 columns by 10000 rows give 1048576 / 2000 = 524 rows. With 1000000 columns the quotient
    // 1 is raised to 4, and the minimum below cuts that to 3 if the image has only 3 rows.
    const uint64_t n = std::max<uint64_t>(4, PIXELS / std::max<uint32_t>(columnes, 1));
    return static_cast<uint32_t>(std::min<uint64_t>(n, files));
}

int CanviaCarpetaEnAcabarMembre(const char *text, uint32_t, uint32_t, void *dades)
{
    CANVI_CARPETA *c = static_cast<CANVI_CARPETA *>(dades);
    // Only the text "*" triggers the swap, and `fet` limits it to one attempt per record, even if
    // that attempt fails.
    if (c->fet || !text || strcmp(text, "*") != 0) return 0;
    c->fet = true;
    std::error_code ec;
    // The folder has to move away first, since a link cannot be created under a name still in use.
    std::filesystem::rename(c->carpeta, c->carpeta + ".apartada", ec);
    std::filesystem::create_directory_symlink(c->cap_a, c->carpeta, ec);
    return 0;
}
} // namespace kxfuzz
