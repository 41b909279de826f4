/*
 * Writes, reads back and deletes the suite's key in the Uninstall list of HKEY_LOCAL_MACHINE. The
 * removal command also identifies an entry: CreaEntradaDesinstalacio stores it, and
 * LlegeixEntradaPropia builds it again from the caller's folder and setup name and compares the
 * two, so both sides must keep using DonaCamiProgramaDesinstalacio and DonaArgumentsDesinstalacio.
 * CreaEntradaDesinstalacio clears the recorded group, so DesaGrupEntradaDesinstalacio has to run
 * after it.
 */
#include "inst_kxr/uninstall_entry.h"

#include "win32/codepages.h"
#include "win32/registry.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
const char *const WEB_SUITE = "https://www.keraxon-bresk.example/reader/";
const char *const WEB_EDITOR = "https://www.keraxon-bresk.example/";
const char *const WEB_CONTACTE = "https://www.keraxon-bresk.example/contact/";
const char *const CORREU_CONTACTE = "support@keraxon-bresk.example";
const char *const EDITOR = "KeraXon-BRESK";

// A path with a blank is put between double quotes, so that a command line built from it runs
// this file and no other one that its first word might name.
std::string AmbCometesSiCal(const std::string &cami)
{
    // A path that already starts with a quote comes back unchanged, so a second pass adds nothing;
    // an empty one stays empty.
    if (cami.find(' ') == std::string::npos || (!cami.empty() && cami.front() == '"')) return cami;
    return "\"" + cami + "\"";
}

std::string AmbExtensioExe(const char *programa)
{
    std::string nom = programa;
    size_t barra = nom.find_last_of("\\/:");
    size_t punt = nom.rfind('.');
    // A dot before the last separator belongs to a folder: in "C:\v1.2\setup" the dot is at 5 and
    // the separator at 7, so ".exe" is still added.
    if (punt == std::string::npos || (barra != std::string::npos && punt < barra)) nom += ".exe";
    return nom;
}

// The folder without a final separator, unless it is a bare root such as "e:\".
std::string SenseSeparadorFinal(const char *dir)
{
    std::string r = dir;
    // The size test comes first: it keeps a lone "\" and makes the index size - 2 valid.
    // "C:\Suite\\" ends as "C:\Suite", "e:\\" as "e:\".
    while (r.size() > 1 && (r.back() == '\\' || r.back() == '/') && r[r.size() - 2] != ':')
        r.pop_back();
    return r;
}

std::string Uneix(const std::string &dir, const std::string &nom)
{
    // A bare root still carries its separator here, so "e:\" and "setup.exe" give "e:\setup.exe"
    // without doubling it.
    if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) return dir + nom;
    return dir + "\\" + nom;
}

// A text value; false when it is absent or not a text.
bool LlegeixValor(HKEY clau, const char *nom, std::string &valor)
{
    // This first query gets type and size alone. REG_EXPAND_SZ is refused too, and `valor` is left
    // untouched on failure.
    DWORD tipus = 0, mida = 0;
    if (RegQueryValueEx(clau, nom, nullptr, &tipus, nullptr, &mida) != ERROR_SUCCESS || tipus != REG_SZ)
        return false;
    // The registry does not guarantee that a stored text ends in a zero, so one more byte is kept
    // for it.
    std::string dades(mida + 1, '\0');
    if (RegQueryValueEx(clau, nom, nullptr, &tipus, reinterpret_cast<BYTE *>(dades.data()), &mida) !=
        ERROR_SUCCESS)
        return false;
    // Copying through c_str() stops at the first zero and drops the terminator that `mida` usually
    // counts.
    valor = dades.c_str();
    return true;
}

bool PosaValor(HKEY clau, const char *nom, const std::string &valor)
{
    // The size of a REG_SZ value includes its terminating zero, hence the + 1.
    return RegSetValueEx(clau, nom, 0, REG_SZ, reinterpret_cast<const BYTE *>(valor.c_str()),
                         static_cast<DWORD>(valor.size() + 1)) == ERROR_SUCCESS;
}

std::string CamiClau(const char *clau)
{
    return std::string(CLAU_DESINSTALACIO_PARE) + "\\" + clau;
}

// The text values of this computer's entry when it starts the removal of the program folder
// (the entry of this installation); false otherwise.
bool LlegeixEntradaPropia(const char *clau, const char *dir_programa, const char *programa_instalacio,
                          const char *nom, std::string &valor, bool &te_valor)
{
    te_valor = false;
    if (!clau || !dir_programa || !programa_instalacio) return false;
    HKEY h = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, CamiClau(clau).c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    std::string ordre;
    const bool te_ordre = LlegeixValor(h, "UninstallString", ordre);
    // Whether the value exists is told apart from whose entry it is. `valor` may be filled even
    // when the function then returns false, so callers must test the result first.
    te_valor = LlegeixValor(h, nom, valor);
    RegCloseKey(h);
    // The entry is about this folder when it starts the removal of this folder.
    const std::string propia =
        AmbCometesSiCal(DonaCamiProgramaDesinstalacio(dir_programa, programa_instalacio)) + " " +
        DonaArgumentsDesinstalacio(dir_programa);
    // Case is ignored, as Windows does in paths: an entry made for "C:\Suite\" is recognised from
    // "c:\suite".
    return te_ordre && KxIgualsSenseCas1252(ordre, propia);
}
} // namespace

int CreaEntradaDesinstalacio(const char *nom_visible, const char *clau, const char *dir_programa,
                             const char *programa_instalacio, const char *versio,
                             const char *dir_configuracio_client)
{
    if (!nom_visible || !clau || !dir_programa || !programa_instalacio || !versio) return 1;
    char cami_clau[1024];
    std::snprintf(cami_clau, sizeof cami_clau, "%s\\%s", CLAU_DESINSTALACIO_PARE, clau);

    HKEY h = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, cami_clau, 0, KEY_WRITE, &h) != ERROR_SUCCESS)
    {
        // The created key is closed and opened again, so that both routes go on with a handle
        // opened for KEY_WRITE.
        HKEY nova = nullptr;
        if (RegCreateKey(HKEY_LOCAL_MACHINE, cami_clau, &nova) != ERROR_SUCCESS) return 1;
        RegCloseKey(nova);
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, cami_clau, 0, KEY_WRITE, &h) != ERROR_SUCCESS) return 1;
    }

    std::string dir = SenseSeparadorFinal(dir_programa);
    std::string programa = DonaCamiProgramaDesinstalacio(dir_programa, programa_instalacio);
    // Every value is tried; one the registry refuses makes the entry incomplete.
    bool tots = true;
    // Both paths quoted when they hold a blank: "C:\My Suite" must be removed from there alone.
    tots &= PosaValor(h, "UninstallString",
                      AmbCometesSiCal(programa) + " " + DonaArgumentsDesinstalacio(dir_programa));
    // &= evaluates its right side even after a failure, where && would skip the remaining writes.
    tots &= PosaValor(h, "DisplayName", nom_visible);
    tots &= PosaValor(h, "ModifyPath", AmbCometesSiCal(Uneix(dir, programa_instalacio)));
    // An icon location is not a command line, so this path goes without quotes.
    tots &= PosaValor(h, "DisplayIcon", programa);
    tots &= PosaValor(h, "DisplayVersion", versio);
    tots &= PosaValor(h, "URLInfoAbout", WEB_SUITE);
    tots &= PosaValor(h, "URLUpdateInfo", WEB_EDITOR);
    tots &= PosaValor(h, "HelpLink", WEB_CONTACTE);
    tots &= PosaValor(h, "Contact", CORREU_CONTACTE);
    tots &= PosaValor(h, "Publisher", EDITOR);
    if (dir_configuracio_client)
        tots &= PosaValor(h, VALOR_CLIENT_LAN, dir_configuracio_client);
    else
        RegDeleteValue(h, VALOR_CLIENT_LAN);
    // Deleting fails when there is nothing to delete, as on a first installation, so the result
    // does not count in `tots`.
    RegDeleteValue(h, VALOR_GRUP_MENU_INICI);
    RegCloseKey(h);
    return tots ? 0 : 2;
}

int DesaGrupEntradaDesinstalacio(const char *clau, const char *dir_grup)
{
    // An empty folder is refused because DonaGrupEntradaDesinstalacio uses "" for "none recorded".
    // The key is opened below but never created.
    if (!clau || !dir_grup || !*dir_grup) return 1;
    HKEY h = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, CamiClau(clau).c_str(), 0, KEY_WRITE, &h) != ERROR_SUCCESS) return 1;
    const bool fet = PosaValor(h, VALOR_GRUP_MENU_INICI, dir_grup);
    RegCloseKey(h);
    return fet ? 0 : 1;
}

std::string DonaGrupEntradaDesinstalacio(const char *clau, const char *dir_programa,
                                         const char *programa_instalacio)
{
    std::string grup;
    bool te_grup = false;
    // `grup` may already hold the group of another folder's entry, so a new empty string is
    // returned in its place.
    if (!LlegeixEntradaPropia(clau, dir_programa, programa_instalacio, VALOR_GRUP_MENU_INICI, grup, te_grup) ||
        !te_grup)
        return std::string();
    return grup;
}

int LlegeixClientLANEntrada(const char *clau, const char *dir_programa, const char *programa_instalacio,
                            std::string &dir_configuracio)
{
    dir_configuracio.clear();
    // Read into a local first, so that a value from another folder's entry never reaches the
    // caller along with -1.
    std::string client;
    bool es_client = false;
    if (!LlegeixEntradaPropia(clau, dir_programa, programa_instalacio, VALOR_CLIENT_LAN, client, es_client))
        return -1;
    if (!es_client) return 0;
    dir_configuracio = client;
    return 1;
}

std::string DonaCamiProgramaDesinstalacio(const char *dir_programa, const char *programa_instalacio)
{
    return Uneix(SenseSeparadorFinal(dir_programa ? dir_programa : ""),
                 AmbExtensioExe(programa_instalacio ? programa_instalacio : ""));
}

std::string DonaArgumentsDesinstalacio(const char *dir_programa)
{
    // The separator goes before the quotes are added, since a backslash before a closing quote can
    // escape it: "C:\My Suite\" gives /DT="C:\My Suite" /UNINSTALL. Entries already written stop
    // matching if this text changes.
    return "/DT=" + AmbCometesSiCal(SenseSeparadorFinal(dir_programa ? dir_programa : "")) + " /UNINSTALL";
}

int EsborraEntradaDesinstalacio(const char *clau)
{
    // With an empty name the path would lead to the parent key, which lists the other programs
    // too.
    if (!clau || !*clau) return 0;
    char cami_clau[1024];
    std::snprintf(cami_clau, sizeof cami_clau, "%s\\%s", CLAU_DESINSTALACIO_PARE, clau);
    HKEY h = nullptr;
    // This read-only open just asks whether the entry exists; its failure counts as "no entry".
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, cami_clau, 0, KEY_READ, &h) != ERROR_SUCCESS) return 0;
    RegCloseKey(h);
    // An entry that exists but may not be changed is not gone: that is a failure, not "done".
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, cami_clau, 0, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS) return 1;
    static const char *const valors[] = {"UninstallString", "DisplayName",  "ModifyPath",
                                         "DisplayVersion",  "URLInfoAbout", "URLUpdateInfo",
                                         "HelpLink",        "Contact",      "Publisher"};
    for (const char *nom : valors)
    {
        RegDeleteValue(h, nom);
        // RegDeleteKey refuses a key that still has subkeys, so subkeys with these names go first.
        // Failures here are ignored: the deletion of the entry itself decides the result, and
        // takes the values not listed with it.
        RegDeleteKey(h, nom);
    }
    // Closed before the deletion, because a deleted key lingers until its last handle is closed.
    RegCloseKey(h);

    HKEY pare = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, CLAU_DESINSTALACIO_PARE, 0, KEY_ALL_ACCESS, &pare) != ERROR_SUCCESS)
        return 1;
    LONG r = RegDeleteKey(pare, clau);
    RegCloseKey(pare);
    return r == ERROR_SUCCESS ? 0 : 1;
}
