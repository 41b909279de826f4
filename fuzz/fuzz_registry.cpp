// The registry file as the Windows layer reads it: every key and value of the three roots listed
// and read, one value set (which rewrites the file), and the file read again: the value set comes
// back and everything listed before is listed again. The file is written in UTF-8; names and
// texts come back byte for byte, the five bytes that Windows-1252 leaves undefined included.
#include "fuzz_support.h"

#include "win32/codepages.h"
#include "win32/paths.h"
#include "win32/registry.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const int MAX_PROFUNDITAT = 6;
const DWORD MAX_FILLS = 64;

// A name or a text as it comes back from the file: as it was.
std::string ComEsDesa(const std::string &text, bool)
{
    return text;
}

// "path\n" for each key and "path\name=type:bytes\n" for each value, depth first; with
// `converteix`, names and texts as the file gives them back.
void Llista(HKEY clau, const std::string &cami, int profunditat, std::string &sortida, bool converteix)
{
    sortida += cami + "\n";
    for (DWORD i = 0; i < MAX_FILLS; i++)
    {
        char nom[16384];
        DWORD mida_nom = sizeof nom, tipus = 0, mida = 0;
        if (RegEnumValue(clau, i, nom, &mida_nom, nullptr, &tipus, nullptr, &mida) != ERROR_SUCCESS) break;
        std::vector<BYTE> dades(mida + 1);
        DWORD mida_dades = mida;
        mida_nom = sizeof nom;
        if (RegEnumValue(clau, i, nom, &mida_nom, nullptr, &tipus, dades.data(), &mida_dades) !=
            ERROR_SUCCESS)
            continue;
        BYTE una[4];
        DWORD mida_una = sizeof una;
        RegQueryValueEx(clau, nom, nullptr, nullptr, una, &mida_una);
        const std::string valor(reinterpret_cast<const char *>(dades.data()), mida_dades);
        sortida += cami + "\\" + ComEsDesa(nom, converteix) + "=" + std::to_string(tipus) + ":" +
                   ComEsDesa(valor, converteix && tipus == REG_SZ) + "\n";
    }
    if (profunditat >= MAX_PROFUNDITAT) return;
    for (DWORD i = 0; i < MAX_FILLS; i++)
    {
        char nom[256];
        DWORD mida_nom = sizeof nom;
        if (RegEnumKeyEx(clau, i, nom, &mida_nom, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY filla = nullptr;
        if (RegOpenKeyEx(clau, nom, 0, KEY_READ, &filla) != ERROR_SUCCESS) continue;
        Llista(filla, cami + "\\" + ComEsDesa(nom, converteix), profunditat + 1, sortida, converteix);
        RegCloseKey(filla);
    }
}

// The listing's lines in sorted order (a converted name may sort elsewhere among its sisters).
std::vector<std::string> LlistaTot(bool converteix)
{
    std::string s;
    Llista(HKEY_LOCAL_MACHINE, "HKLM", 0, s, converteix);
    Llista(HKEY_CURRENT_USER, "HKCU", 0, s, converteix);
    Llista(HKEY_USERS, "HKU", 0, s, converteix);
    std::vector<std::string> linies;
    for (size_t i = 0; i < s.size();)
    {
        size_t f = s.find('\n', i);
        linies.push_back(s.substr(i, f - i));
        i = f + 1;
    }
    std::sort(linies.begin(), linies.end());
    return linies;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    const std::string fitxer = kxfuzz::Carpeta() + "/registry.reg";
    if (!kxfuzz::EscriuFitxer(fitxer, dades, mida)) return 0;
    KxReiniciaRegistre();
    const std::vector<std::string> abans = LlistaTot(true);

    // A value under a key of its own, so that nothing listed before changes.
    HKEY clau = nullptr;
    const char valor[] = "C:\\KeraXon \"prova\"";
    if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\KxFuzz\\Prova", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                       &clau, nullptr) == ERROR_SUCCESS)
    {
        KX_FUZZ_COMPROVA(RegSetValueEx(clau, "Valor", 0, REG_SZ, reinterpret_cast<const BYTE *>(valor),
                                       sizeof valor) == ERROR_SUCCESS);
        RegCloseKey(clau);
        KxReiniciaRegistre();
        char llegit[64] = "";
        HKEY c = nullptr;
        KX_FUZZ_COMPROVA(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\KxFuzz\\Prova", 0, KEY_READ, &c) ==
                         ERROR_SUCCESS);
        DWORD tipus = 0, m = sizeof llegit;
        KX_FUZZ_COMPROVA(RegQueryValueEx(c, "Valor", nullptr, &tipus, reinterpret_cast<BYTE *>(llegit), &m) ==
                         ERROR_SUCCESS);
        KX_FUZZ_COMPROVA(tipus == REG_SZ && std::string(llegit) == valor);
        RegCloseKey(c);
        // Everything listed before is still there once the key added is taken away again.
        HKEY software = nullptr;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\KxFuzz", 0, KEY_ALL_ACCESS, &software) ==
            ERROR_SUCCESS)
        {
            RegDeleteKey(software, "Prova");
            RegCloseKey(software);
        }
        KxReiniciaRegistre();
        std::vector<std::string> despres = LlistaTot(false);
        // The keys made for the value are the only ones that may be new (under the case the file
        // gave an existing "Software").
        for (const char *nova : {"HKCU\\Software\\KxFuzz", "HKCU\\Software"})
        {
            auto es_nova = [nova](const std::string &l) { return KxIgualsSenseCas1252(l, nova); };
            if (std::none_of(abans.begin(), abans.end(), es_nova))
                despres.erase(std::remove_if(despres.begin(), despres.end(), es_nova), despres.end());
        }
        KX_FUZZ_COMPROVA(despres == abans);
    }
    KxReiniciaRegistre();
    return 0;
}
