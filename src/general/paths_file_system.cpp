// Paths that ask the file system:
//   unique and temporary names (the table of counters by base and extension, random names);
//   the configured temporary folder and the writable companion of a file;
//   long and short names, long-name support of a folder, network paths, three names of one
//   file, wildcard patterns, shortened paths for display and the long-path warning.
// The pure text operations on paths are in paths.cpp.
#include "general/paths.h"
#include "general/file_protection.h"
#include "general/paths_intern.h"

#include "general/charsets.h"
#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/random.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "general/windows_wrappers.h"
#include "messages/general.h"
#include "win32/codepages.h"
#include "win32/files.h"
#include "win32/find.h"
#include "win32/handles.h"
#include "win32/library_loading.h"
#include "win32/network.h"
#include "win32/shell_files.h"
#include "win32/ui.h"
#include "win32/gcc_diagnostics.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

size_t LONGITUD_DIRECTORI_TEMPORAL = 0;

using namespace kxpaths;

namespace
{
struct EntradaNomUnic
{
    char base[58];
    char extensio[126];
    int16_t comptador;
};
EntradaNomUnic g_noms_unics[40];

// Creates the file exclusively: true when this call made it. A temporary file (`temporal`) is named
// in the journals of an operation under way while it is still open, so that no moment lets it be
// made and not named.
bool CreaExclusiu(const char *nom, bool temporal)
{
    if (temporal)
    {
        PreparaDiariTemporals();
        AnotaTemporalPrevistDiaris(nom);
    }
    HANDLE h = CreateFile(nom, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    if (temporal) AnotaTemporalDiaris(nom);
    CloseHandle(h);
    return true;
}

// Whether no file of the folder but `propi` (a name of the folder, or null) has a name that begins
// with `tronc`: a made name stands for every file of its stem, as the files of a layer ("B.arc",
// "B.nod", "BA.dbf") take it. A folder that cannot be read holds it as taken. `*sense_memoria`
// when memory ran out (said).
bool TroncLliure(const std::string &tronc, const char *propi, bool *sense_memoria)
{
    WIN32_FIND_DATA d;
    HANDLE h = FindFirstFile((tronc + "*").c_str(), &d);
    if (h == INVALID_HANDLE_VALUE)
    {
        const DWORD error = GetLastError();
        if (error == ERROR_NOT_ENOUGH_MEMORY)
        {
            MostraSenseMemoria();
            *sense_memoria = true;
        }
        return error == ERROR_FILE_NOT_FOUND;
    }
    const char *nom_propi = propi ? DonaNomFitxerDeCami(propi) : nullptr;
    bool lliure = true;
    do
        lliure = nom_propi && KxIgualsSenseCas1252(d.cFileName, nom_propi);
    while (lliure && FindNextFile(h, &d));
    FindClose(h);
    return lliure;
}

char *CreaNomFitxerUnicIntern(const char *carpeta, const char *nom, const char *text_extensio,
                              int longitud_atzar, int mode, bool crea, bool temporal = false);
} // namespace

// ---- Unique and temporary names ----

void ReiniciaNomsUnics()
{
    memset(g_noms_unics, 0, sizeof g_noms_unics);
}

namespace
{
EntradaNomUnic &EntradaDe(const std::string &base, const std::string &ext)
{
    if (ext.empty()) return g_noms_unics[39];
    for (int i = 0; i < 39; ++i)
    {
        EntradaNomUnic &e = g_noms_unics[i];
        if (!e.base[0] && !e.extensio[0])
        {
            CopiaCadenaLimitada(e.base, base.c_str(), sizeof e.base);
            CopiaCadenaLimitada(e.extensio, ext.c_str(), sizeof e.extensio);
            return e;
        }
        if (IgualsSenseCasANSIN(e.base, base.c_str(), sizeof e.base - 1) &&
            IgualsSenseCasANSIN(e.extensio, ext.c_str(), sizeof e.extensio - 1))
            return e;
    }
    return g_noms_unics[39];
}

char *CreaNomFitxerUnicIntern(const char *carpeta, const char *nom, const char *text_extensio,
                              int longitud_atzar, int mode, bool crea, bool temporal)
{
    if (!nom) return nullptr;
    std::string n(nom);
    long punt = PuntExtensio(nom);
    std::string base = punt >= 0 ? n.substr(0, static_cast<size_t>(punt)) : n;
    std::string ext_nom = punt >= 0 ? n.substr(static_cast<size_t>(punt) + 1) : std::string();
    std::string cua;  // what follows the digits
    std::string clau; // extension of the table entry
    if (text_extensio)
    {
        // The base loses what the text adds beyond the name's own extension and its dot.
        long sobra = static_cast<long>(strlen(text_extensio)) - static_cast<long>(ext_nom.size()) - 1;
        if (punt >= 0 && sobra > 0 && static_cast<size_t>(sobra) <= base.size())
            base.resize(base.size() - static_cast<size_t>(sobra));
        cua = text_extensio;
        clau = text_extensio;
    }
    else
    {
        char ext[6];
        DonaExtensio(ext, sizeof ext, nom);
        if (*ext)
        {
            cua = std::string(".") + ext;
            clau = ext;
        }
        else
        {
            base = n;
            if (!base.empty() && base.back() == '.') base.pop_back();
        }
    }
    std::string cap;
    if (carpeta && *carpeta)
    {
        cap = carpeta;
        if (!EsSep(cap.back())) cap += DonaSeparadorCami(carpeta, '\\');
    }
    cap += base;
    bool sense_memoria = false;
    auto prova = [&](const std::string &candidat) -> char *
    {
        if (candidat.size() >= MIDA_CAMI) return nullptr;
        // The name is copied before the file is made: a file made and not named would stay. It is
        // freed if the look for the name throws.
        std::unique_ptr<char, decltype(&free)> r(strdup(candidat.c_str()), &free);
        if (!r)
        {
            MostraSenseMemoria();
            sense_memoria = true;
            return nullptr;
        }
        if (!crea) return Existeix(candidat.c_str()) ? nullptr : r.release();
        // A stem another file holds is passed over. Checked again once the name is made: of two
        // processes that make names of one stem at once, at least the later one sees the other's
        // and gives its own up, so that never both keep it.
        const std::string tronc = candidat.substr(0, candidat.size() - cua.size());
        if (!TroncLliure(tronc, nullptr, &sense_memoria)) return nullptr;
        if (!CreaExclusiu(candidat.c_str(), temporal))
        {
            // Not a name taken: no other name would fare better.
            if (GetLastError() == ERROR_NOT_ENOUGH_MEMORY)
            {
                MostraSenseMemoria();
                sense_memoria = true;
            }
            return nullptr;
        }
        if (!TroncLliure(tronc, candidat.c_str(), &sense_memoria))
        {
            EsborraFitxer(candidat.c_str());
            return nullptr;
        }
        return r.release();
    };
    if (mode & 1)
    {
        std::string atzar(static_cast<size_t>(longitud_atzar > 0 ? longitud_atzar : 0) + 1, '\0');
        for (int intent = 0; intent < 701; ++intent)
        {
            OmpleCadenaAtzar(atzar.data(), longitud_atzar);
            std::string candidat = cap + atzar.c_str() + cua;
            if (char *r = prova(candidat)) return r;
            if (sense_memoria) return nullptr;
        }
        return nullptr;
    }
    EntradaNomUnic &e = EntradaDe(base, clau);
    if (e.comptador > 9900) e.comptador = 0;
    while (e.comptador <= 9999)
    {
        char xifres[8];
        snprintf(xifres, sizeof xifres, "%0*hd", 4, e.comptador);
        ++e.comptador;
        std::string candidat = cap + xifres + cua;
        if (char *r = prova(candidat)) return r;
        if (sense_memoria) return nullptr;
    }
    char dir[MIDA_CAMI];
    CopiaDirectoriDeCami(dir, sizeof dir, (cap + "0000" + cua).c_str());
    MostraErrorMissatge(msg_general::Directori_tmp_s_no_va_Ple_Protegit, dir);
    return nullptr;
}
} // namespace

char *CreaNomFitxerUnic(const char *carpeta, const char *nom, const char *text_extensio, int longitud_atzar,
                        int mode)
{
    return CreaNomFitxerUnicIntern(carpeta, nom, text_extensio, longitud_atzar, mode, false);
}

char *DonaNomFitxerUnic(const char *carpeta, const char *nom)
{
    return CreaNomFitxerUnic(carpeta, nom, nullptr, 4, 0);
}

char *CreaNomFitxerUnicReservat(const char *carpeta, const char *nom, bool temporal)
{
    return CreaNomFitxerUnicIntern(carpeta, nom, nullptr, 4, 0, true, temporal);
}

char *CreaNomFitxerTemporalNum(const char *prefix, const char *text_extensio, int longitud_atzar, int mode)
{
    char carpeta[MIDA_CAMI];
    DonaDirectoriTemporalConfigurat(carpeta);
    if (ComprovaAccesFitxer(carpeta, 2) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, carpeta);
        return nullptr;
    }
    TreuSeparadorFinal(carpeta);
    std::string nom = std::string(prefix ? prefix : "TMP") + (text_extensio ? text_extensio : "");
    // A journal of an operation under way names it: a later run that plays it back deletes it.
    return CreaNomFitxerUnicIntern(carpeta, nom.c_str(), text_extensio ? text_extensio : "", longitud_atzar,
                                   mode, true, true);
}

char *CreaNomFitxerTemporal(const char *prefix, const char *text_extensio)
{
    return CreaNomFitxerTemporalNum(prefix, text_extensio, 4, 0);
}

FILE *ObreFitxerTemporal(char **nom)
{
    if (!nom) return nullptr;
    *nom = CreaNomFitxerTemporal(nullptr, "");
    if (!*nom) return nullptr;
    return ObreFitxer(*nom, "w+b");
}

int TancaIEsborraFitxerTemporal(FILE *fitxer, char *nom)
{
    int r = 0;
    if (fitxer && fclose(fitxer) != 0) r |= 1;
    if (nom && EsborraFitxer(nom) != 0) r |= 2;
    free(nom);
    return r;
}

// ---- The temporary folder ----

void OblidaDirectoriTemporal()
{
    free(DIRECTORI_TEMPORAL);
    DIRECTORI_TEMPORAL = nullptr;
    LONGITUD_DIRECTORI_TEMPORAL = 0;
}

int FixaDirectoriTemporal(const char *carpeta)
{
    OblidaDirectoriTemporal();
    char sistema[MIDA_CAMI];
    const char *font = carpeta ? carpeta : DonaDirectoriTemporalConfigurat(sistema);
    DIRECTORI_TEMPORAL = strdup(font);
    if (!DIRECTORI_TEMPORAL) return 1;
    LONGITUD_DIRECTORI_TEMPORAL = strlen(DIRECTORI_TEMPORAL);
    return 0;
}

char *DonaDirectoriTemporalConfigurat(char *buffer)
{
    if (DIRECTORI_TEMPORAL)
    {
        CopiaCadenaLimitada(buffer, DIRECTORI_TEMPORAL, MIDA_CAMI);
        return buffer;
    }
    DWORD n = DonaDirectoriTemporalSistema(MIDA_CAMI, buffer);
    if (n == 0 || n >= MIDA_CAMI)
    {
        // A folder with no Windows name of its own is named with a mark for what it lost.
        if (n == 0 && GetLastError() == ERROR_INVALID_NAME)
            MostraErrorMissatge(msg_general::Directori_temporal_s_sense_nom_Windows,
                                KxCarpetaTemporalPrevista());
        else
            MostraErrorMissatge(msg_general::Cas_no_previst_s, "TempPath error");
        strcpy(buffer, "C:\\");
        return buffer;
    }
    return DonaCamiLlarg(buffer);
}

bool EsDirectoriTemporal(const char *cami)
{
    if (!cami) return false;
    char temporal[MIDA_CAMI + 1], carpeta[MIDA_CAMI + 1];
    DonaDirectoriTemporalConfigurat(temporal);
    PosaSeparadorFinal(temporal);
    CopiaDirectoriDeCami(carpeta, MIDA_CAMI, cami);
    PosaSeparadorFinal(carpeta);
    return EsMateixFitxer(temporal, carpeta, false, nullptr) == 1;
}

char *DonaNomFitxerCompanyEscrivible(const char *fitxer, const char *nova, const char *vella)
{
    if (!fitxer || !nova) return nullptr;
    std::string tronc = DonaCamiSenseExtensio(fitxer);
    std::string company = tronc + nova;
    if (vella && Existeix((tronc + vella).c_str()))
    {
        // Only what the test itself created is deleted afterwards.
        bool existia = Existeix(company.c_str());
        if (FILE *f = ObreFitxer(company.c_str(), "a+b"))
        {
            fclose(f);
            if (!existia) EsborraFitxer(company.c_str());
            char *r = strdup(company.c_str());
            if (!r) MostraSenseMemoria();
            return r;
        }
    }
    std::string base = DonaNomFitxerDeCami(tronc.c_str());
    std::string prefix = base.substr(0, 4);
    char carpeta[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, fitxer);
    std::string nom = prefix + nova;
    if (char *unic = CreaNomFitxerUnic(carpeta, nom.c_str(), nova, 4, 0))
    {
        if (FILE *f = ObreFitxer(unic, "wb"))
        {
            fclose(f);
            EsborraFitxer(unic);
            return unic;
        }
        free(unic);
    }
    if (char *temporal = CreaNomFitxerTemporalNum(prefix.c_str(), nova, 4, 0)) return temporal;
    std::string mostra = prefix + "????" + nova;
    MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, mostra);
    return nullptr;
}

// ---- Questions to the file system ----

bool ComprovaNomLlargFitxer(const char *cami)
{
    if (!cami) return false;
    DADES_CERCA_FITXER d;
    bool r = false;
    if (TrobaPrimerFitxer(cami, &d) == 0) r = IgualsSenseCas(DonaNomFitxerDeCami(cami), d.nom);
    TancaCercaFitxers(&d);
    return r;
}

char *DonaCamiLlarg(char *cami)
{
    if (!cami || !strchr(cami, '~') || EsArrelCami(cami) || !Existeix(cami)) return cami;
    std::string carpeta(cami);
    std::string llarg;
    char sep = DonaSeparadorCami(cami, '\\');
    while (!carpeta.empty() && !EsArrelCami(carpeta.c_str()))
    {
        std::string comp = DonaNomFitxerDeCami(carpeta.c_str());
        if (comp == ".") break;
        WIN32_FIND_DATA d;
        std::string api(carpeta);
        HANDLE h = FindFirstFile(TextAPISenseConversio(api.c_str()), &d);
        if (h == INVALID_HANDLE_VALUE) break;
        FindClose(h);
        TaulaConversioJocCaracters[CONV_JC_NOM_WINDOWS_A_INTERN].text(d.cFileName);
        llarg = std::string(d.cFileName) + (llarg.empty() ? "" : std::string(1, sep) + llarg);
        std::string amunt = DonaDirectoriDeCami(carpeta.c_str());
        if (amunt == carpeta) break;
        carpeta = amunt;
    }
    std::string r = carpeta;
    if (!llarg.empty()) r = r.empty() ? llarg : (EsSep(r.back()) ? r + llarg : r + sep + llarg);
    PosaResultat(cami, r);
    return cami;
}

char *DonaCamiCurt(char *cami)
{
    if (!cami || !*cami || EsArrelCami(cami) || !Existeix(cami)) return cami;
    char curt[MIDA_CAMI];
    DWORD n = GetShortPathName(cami, curt, sizeof curt);
    if (n > 0 && n < MIDA_CAMI) strcpy(cami, curt);
    return cami;
}

bool AdmetNomsLlargs(const char *carpeta_donada)
{
    std::string carpeta = carpeta_donada && !EsCadenaEnBlanc(carpeta_donada) ? carpeta_donada : ".";
    if (!Existeix(carpeta.c_str()))
    {
        MostraErrorFormat("%s: %s", DonaTextMissatge(msg_general::Directori_incorrecte).c_str(),
                          carpeta.c_str());
        return false;
    }
    std::string cap = Unir(carpeta, "");
    std::string llarg = cap + "$%%$$%%$" + "$";
    std::string curt = cap + "$%%$$%%$";
    bool existia_curt = Existeix(curt.c_str());
    FILE *f = ObreFitxer(llarg.c_str(), "wt");
    if (!f) return false;
    fclose(f);
    bool r = existia_curt || !Existeix(curt.c_str());
    EsborraFitxer(llarg.c_str());
    if (!existia_curt) EsborraFitxer(curt.c_str());
    return r;
}

bool EsCamiXarxa(const char *cami)
{
    if (!cami) return false;
    if (EsSep(cami[0]) && EsSep(cami[1])) return true;
    char buffer[512];
    DWORD mida = sizeof buffer;
    DWORD r = WNetGetUniversalName(cami, UNIVERSAL_NAME_INFO_LEVEL, buffer, &mida);
    switch (r)
    {
    case NO_ERROR:
    case 50:
    case 1200:
    case 1201:
    case 1208:
    case 1222:
        return true;
    default:
        return false;
    }
}

int ComparaTresFitxers(const char *a, const char *b, const char *c)
{
    if (EsMateixFitxer(a, b, false, nullptr) == 1 || EsMateixFitxer(a, c, false, nullptr) == 1) return 0;
    return EsMateixFitxer(b, c, false, nullptr) == 1 ? 1 : -1;
}

int CoincideixPatro(const char *nom, const char *patro)
{
    static bool registrat = false;
    if (!registrat)
    {
        KxRegistraFuncionsShell();
        registrat = true;
    }
    char error[400];
    HMODULE h = LoadLibrary("Shlwapi.dll");
    if (!h)
    {
        if (DonaTextDarrerErrorSistema(error, sizeof error) != 0) error[0] = '\0';
        MostraErrorFormat("%s\n%s", FormataMissatge(msg_general::No_puc_obrir_s, "Shlwapi.dll").c_str(),
                          error);
        return 1;
    }
    typedef BOOL (*PATH_MATCH_SPEC)(LPCSTR, LPCSTR);
    PATH_MATCH_SPEC f = reinterpret_cast<PATH_MATCH_SPEC>(GetProcAddress(h, "PathMatchSpecA"));
    if (!f)
    {
        if (DonaTextDarrerErrorSistema(error, sizeof error) != 0) error[0] = '\0';
        MostraErrorFormat("%s:\n%s", "GetProcAddress(hLib, PathMatchSpec)", error);
        FreeLibrary(h);
        return 1;
    }
    int r = f(nom, patro);
    FreeLibrary(h);
    return r;
}

char *EscurcaCami(char *cami, int n)
{
    if (!cami || n == -1 || n < 0 || strlen(cami) <= static_cast<size_t>(n)) return cami;
    size_t un = static_cast<size_t>(n);
    char sep = DonaSeparadorCami(cami, '\\');
    std::string c(cami);
    std::string nom = std::string(1, sep) + DonaNomFitxerDeCami(cami);
    if (un <= nom.size() + 5)
    {
        std::string tot = "[...]" + nom;
        strcpy(cami, tot.substr(tot.size() - un).c_str());
        return cami;
    }
    std::string arrel;
    size_t unc = LongitudArrelUNC(cami);
    if (unc)
        arrel = c.substr(0, unc) + sep;
    else if (c.size() >= 2 && c[1] == ':')
        arrel = c.substr(0, EsSep(c[2]) ? 3 : 2);
    size_t fi_mig = c.size() - (nom.size() - 1);
    if (arrel.size() > fi_mig) arrel.resize(fi_mig);
    std::string mig = c.substr(arrel.size(), fi_mig - arrel.size());
    if (!mig.empty() && EsSep(mig.back())) mig.pop_back();
    if (arrel.size() + 5 + nom.size() > un) arrel.resize(un - 5 - nom.size());
    std::string cua = nom;
    while (!mig.empty())
    {
        long s = DarrerSeparador(mig.c_str(), false);
        KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
        std::string carpeta = std::string(1, sep) + mig.substr(static_cast<size_t>(s + 1));
        KX_FI_SENSE_AVIS_RESTRICT
        if (arrel.size() + 5 + carpeta.size() + cua.size() > un) break;
        cua = carpeta + cua;
        mig.resize(s < 0 ? 0 : static_cast<size_t>(s));
    }
    std::string r = arrel + "[...]" + cua;
    strcpy(cami, r.c_str());
    return cami;
}

char *AfegeixAvisCamiLlarg(const char *cami, char *missatge, size_t mida)
{
    if (!missatge || !cami || strlen(cami) < MIDA_CAMI) return missatge;
    AfegeixCadenaLimitada(missatge, "\n\n", mida);
    AfegeixCadenaLimitada(missatge, DonaTextMissatge(msg_general::Nom_o_ruta_massa_llarga).c_str(), mida);
    return missatge;
}
