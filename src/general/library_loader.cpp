#include "general/library_loader.h"

#include "general/file_system.h"
#include "general/folders.h"
#include "general/internet_download.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/strings.h"
#include "general/windows_wrappers.h"
#include "messages/general.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/ui.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace
{
std::string g_carpeta;
std::string g_servidor;

// Digests of the files the download server offers, by Windows name. This build carries none:
// the owner of the server adds the digest of each file it publishes.
std::map<std::string, std::string> g_resums;

std::string TextErrorSistema()
{
    char text[512] = "";
    DonaTextDarrerErrorSistema(text, sizeof text);
    return text;
}

std::string SenseSeparadorFinal(std::string carpeta)
{
    while (carpeta.size() > 1 && (carpeta.back() == '\\' || carpeta.back() == '/') &&
           carpeta[carpeta.size() - 2] != ':')
        carpeta.pop_back();
    return carpeta;
}

std::string Dins(const std::string &carpeta, const std::string &nom)
{
    if (carpeta.empty()) return nom;
    const char darrer = carpeta.back();
    return carpeta + (darrer == '/' || darrer == '\\' || darrer == ':' ? "" : "\\") + nom;
}

// SHA-256 of a file in lowercase hexadecimal, empty when it cannot be read.
std::string ResumFitxer(const std::string &fitxer)
{
    FILE *f = ObreFitxer(fitxer.c_str(), "rb");
    if (!f) return "";
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    bool be = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1;
    unsigned char bloc[65536];
    size_t n;
    while (be && (n = fread(bloc, 1, sizeof bloc, f)) > 0)
        be = EVP_DigestUpdate(ctx, bloc, n) == 1;
    be = be && !ferror(f);
    unsigned char resum[EVP_MAX_MD_SIZE];
    unsigned int mida = 0;
    be = be && EVP_DigestFinal_ex(ctx, resum, &mida) == 1;
    EVP_MD_CTX_free(ctx);
    fclose(f);
    if (!be) return "";
    std::string hex;
    char xifres[3];
    for (unsigned int i = 0; i < mida; i++)
    {
        snprintf(xifres, sizeof xifres, "%02x", resum[i]);
        hex += xifres;
    }
    return hex;
}

// Why a library (or one it needs) may not be loaded: empty when nothing on its way to the real
// file can be changed by others, nor any folder above. A name missing there counts when others
// could put it in place. The library's own folder is named as the caller gave it; the steps
// behind a symbolic link and the folders above by their own paths.
std::string MotiuInsegur(const char *carpeta, const std::string &fitxer)
{
    bool es_carpeta = false, superior = false;
    int salt = 0;
    const std::string on = KxCamiEscrivibleAltresUsuaris(fitxer.c_str(), &es_carpeta, &salt, &superior);
    if (on.empty()) return "";
    const bool propia = carpeta && salt == 0 && !superior;
    if (es_carpeta)
        return FormataMissatge(msg_general::Carpeta_s_modificable_altres_usuaris,
                               propia ? carpeta : on.c_str());
    return FormataMissatge(msg_general::Fitxer_s_modificable_altres_usuaris,
                           carpeta && salt == 0 ? fitxer.c_str() : on.c_str());
}

// Follows the libraries that `fitxer` (known to the user as `objecte`) needs the way the
// system's loader will find them, and gives why one may not be loaded: a place it would be
// looked for at, or the file found, that others can change, or a file found that does not carry
// the name it is needed by as its soname. Those the process has already and
// those left to the system's own folders are the system's. The files found along the libraries'
// own search paths go into `ordre`, those they need first, each once: they are loaded by their
// paths before the library, so that the system takes the very files checked. Each is opened by
// the program itself, so the search for what it needs is its own and the program's.
std::string MotiuNecessaries(const std::string &objecte, const std::string &fitxer,
                             std::vector<std::string> *ordre, std::vector<std::string> *vistos)
{
    std::vector<KX_BIBLIOTECA_NECESSARIA> necessaries;
    if (!KxCercaBibliotequesNecessaries(fitxer.c_str(), &necessaries))
        return FormataMissatge(msg_general::Error_lectura_s_Corromput, fitxer.c_str());
    for (const KX_BIBLIOTECA_NECESSARIA &b : necessaries)
    {
        auto cercada_a = [&](const std::string &lloc)
        {
            return FormataMissatge(msg_general::Biblioteca_s_necessita_s_cercada_a_s, objecte.c_str(),
                                   b.nom.c_str(), lloc.c_str()) +
                   "\n";
        };
        if (!b.indeterminat.empty())
            return cercada_a(b.indeterminat) +
                   FormataMissatge(msg_general::Carpeta_s_cerca_indeterminada, b.indeterminat.c_str());
        for (const std::string &lloc : b.llocs)
        {
            const std::string motiu = MotiuInsegur(nullptr, lloc);
            if (!motiu.empty()) return cercada_a(lloc) + motiu;
        }
        if (b.fitxer.empty() || std::find(vistos->begin(), vistos->end(), b.fitxer) != vistos->end())
            continue;
        vistos->push_back(b.fitxer);
        const std::string motiu = MotiuNecessaries(b.nom, b.fitxer, ordre, vistos);
        if (!motiu.empty()) return motiu;
        // Loaded first by its path, it answers the name only as its soname; under another the
        // loader would search again, past the folders it found missing at start, and could map
        // a file never checked. Refused before anything is mapped (its constructors would run).
        if (b.cercada && b.soname != b.nom)
            return cercada_a(b.fitxer) +
                   FormataMissatge(msg_general::Fitxer_s_no_es_nomena_s, b.fitxer.c_str(), b.nom.c_str());
        ordre->push_back(b.fitxer);
    }
    return "";
}

bool EsHttps(const std::string &servidor)
{
    return servidor.size() > 8 && strncasecmp(servidor.c_str(), "https://", 8) == 0;
}
} // namespace

void EstableixCarpetaBibliotequesExternes(const char *carpeta)
{
    g_carpeta = carpeta ? carpeta : "";
}

std::string DonaCarpetaBibliotequesExternes()
{
    if (!g_carpeta.empty()) return SenseSeparadorFinal(g_carpeta);
    return SenseSeparadorFinal(DIRECTORI_PROGRAMA ? DIRECTORI_PROGRAMA : "");
}

void EstableixServidorBibliotequesExternes(const char *servidor)
{
    g_servidor = servidor ? servidor : "";
    while (!g_servidor.empty() && g_servidor.back() == '/')
        g_servidor.pop_back();
}

const char *DonaServidorBibliotequesExternes()
{
    return g_servidor.c_str();
}

const char *DonaResumBibliotecaExterna(const char *nom_dll)
{
    if (!nom_dll) return nullptr;
    for (const auto &[nom, resum] : g_resums)
        if (strcasecmp(nom.c_str(), nom_dll) == 0) return resum.c_str();
    return nullptr;
}

std::string DonaCamiBibliotecaExterna(const char *carpeta, const char *nom_dll)
{
    return Dins(carpeta ? carpeta : "", KxFitxerBiblioteca(nom_dll));
}

int CarregaBibliotecaExterna(const char *carpeta, const char *nom_dll, HMODULE *modul, std::string *motiu)
{
    *modul = nullptr;
    motiu->clear();
    const std::string fitxer = DonaCamiBibliotecaExterna(carpeta, nom_dll);
    // Only an absolute path: never the current folder nor the system's search path.
    const bool absolut = carpeta && (EsCamiAbsolut(carpeta) || carpeta[0] == '/' || carpeta[0] == '\\');
    if (!absolut || ComprovaAccesFitxer(fitxer.c_str(), 0) != 0)
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        *motiu = TextErrorSistema();
        return BIBLIOTECA_ABSENT;
    }
    std::vector<std::string> companyes, vistos{fitxer};
    *motiu = MotiuInsegur(carpeta, fitxer);
    if (motiu->empty()) *motiu = MotiuNecessaries(KxFitxerBiblioteca(nom_dll), fitxer, &companyes, &vistos);
    if (!motiu->empty())
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return BIBLIOTECA_INSEGURA;
    }
    // The libraries it needs, then the library, each by the very path checked above, as it is
    // named (a companion "pe.dll" is that file, not the "libpe.so" the Windows name would give).
    // The library keeps them loaded once it is.
    std::vector<HMODULE> carregades;
    bool be = true;
    for (size_t i = 0; be && i < companyes.size(); i++)
    {
        HMODULE h = KxCarregaObjecteCompartit(companyes[i].c_str());
        if (h) carregades.push_back(h);
        be = h != nullptr;
    }
    if (be) *modul = KxCarregaObjecteCompartit(fitxer.c_str());
    if (!*modul) *motiu = TextErrorSistema();
    for (HMODULE h : carregades)
        FreeLibrary(h);
    return *modul ? 0 : BIBLIOTECA_ERRONIA;
}

void MostraBibliotecaNoCarregada(const char *nom_dll, const std::string &motiu)
{
    std::string text = FormataMissatge(msg_general::No_puc_obrir_s, nom_dll);
    if (!motiu.empty()) text += "\n" + motiu;
    MostraError(text.c_str());
}

int DescarregaBibliotecaExterna(const char *carpeta, const char *nom_dll, const char *cami_servidor,
                                const char *pagina)
{
    const std::string desti = DonaCamiBibliotecaExterna(carpeta, nom_dll);
    const char *resum = DonaResumBibliotecaExterna(nom_dll);
    const std::string installeu = FormataMissatge(msg_general::Installeu_s_carpeta_s, nom_dll, carpeta);
    if (g_servidor.empty() || !resum)
    {
        // Nothing to fetch from, or nothing to check a fetched file against.
        MostraBibliotecaNoCarregada(nom_dll, installeu);
        return 1;
    }
    if (!EsHttps(g_servidor))
    {
        MostraBibliotecaNoCarregada(nom_dll,
                                    FormataMissatge(msg_general::Servidor_s_no_https, g_servidor.c_str()) +
                                        "\n" + installeu);
        return 1;
    }
    // A name of its own in the folder, created at once, so that no one else writes into it.
    char *temporal = CreaNomFitxerUnicReservat(carpeta, (KxFitxerBiblioteca(nom_dll) + ".part").c_str());
    if (!temporal)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, desti.c_str());
        return 1;
    }
    const std::string url = g_servidor + cami_servidor + nom_dll;
    const std::string mostrada = g_servidor + (pagina ? pagina : "");
    int r = DescarregaURLAFitxer(GetActiveWindow(), temporal, url.c_str(), mostrada.c_str(), nullptr,
                                 DESCARREGA_PREGUNTA);
    if (r == 0 && ResumFitxer(temporal) != resum)
    {
        MostraErrorMissatge(msg_general::Fitxer_s_no_coincideix_resum, nom_dll);
        r = 1;
    }
    if (r == 0 && !MoveFileEx(temporal, desti.c_str(), MOVEFILE_REPLACE_EXISTING))
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, desti.c_str());
        r = 1;
    }
    if (r != 0) EsborraFitxer(temporal);
    free(temporal);
    return r;
}

int CarregaODescarregaBibliotecaExterna(const std::string &carpeta, const char *nom_dll,
                                        const std::vector<const char *> &descarrega, const char *companya,
                                        const char *cami_servidor, HMODULE *modul)
{
    std::string motiu;
    int r = CarregaBibliotecaExterna(carpeta.c_str(), nom_dll, modul, &motiu);
    if (r == 0) return 0;
    if (r == BIBLIOTECA_INSEGURA)
    {
        // Nothing is written into a folder that others may change.
        MostraBibliotecaNoCarregada(nom_dll, motiu);
        return 1;
    }
    if (!ComprovaOCreaDirectori(carpeta.c_str(), false, true))
    {
        MostraErrorMissatge(msg_general::No_puc_crear_carpeta_s, carpeta.c_str());
        return 1;
    }
    const std::string pagina = DonaPaginaBibliotequesExternes(cami_servidor);
    // Every file again, even when it is there: one of them may be damaged.
    for (const char *nom : descarrega)
        if (DescarregaBibliotecaExterna(carpeta.c_str(), nom, cami_servidor, pagina.c_str()) != 0) return 1;
    r = CarregaBibliotecaExterna(carpeta.c_str(), nom_dll, modul, &motiu);
    if (companya && (r == BIBLIOTECA_ABSENT || r == BIBLIOTECA_ERRONIA))
    {
        if (DescarregaBibliotecaExterna(carpeta.c_str(), companya, cami_servidor, pagina.c_str()) != 0)
            return 1;
        r = CarregaBibliotecaExterna(carpeta.c_str(), nom_dll, modul, &motiu);
    }
    if (r == 0) return 0;
    MostraBibliotecaNoCarregada(nom_dll, motiu);
    return 1;
}

FARPROC BuscaFuncioBibliotecaExterna(HMODULE modul, const char *nom)
{
    FARPROC adreca = GetProcAddress(modul, nom);
    if (adreca) return adreca;
    const std::string text = TextErrorSistema();
    MostraErrorFormat("%s:\n%s", ("GetProcAddress(hLib, " + std::string(nom) + ")").c_str(), text.c_str());
    return nullptr;
}

std::string DonaPaginaBibliotequesExternes(const char *cami_servidor)
{
    const int idioma = DonaIdiomaStb();
    const char *codi = idioma == 0 ? "cat" : idioma == 2 ? "spa" : "eng";
    return std::string(cami_servidor ? cami_servidor : "") + codi + "/index.htm";
}

void KxReiniciaBibliotequesExternes(const std::vector<std::pair<std::string, std::string>> &resums)
{
    g_carpeta.clear();
    g_servidor.clear();
    g_resums.clear();
    for (const auto &[nom, resum] : resums)
        g_resums[nom] = resum;
}
