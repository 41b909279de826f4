// The registry held in memory: the keys of each root, ordered by name without regard to case,
// and their values in the order they were created.
//
//   - the state
//   - keys and values
//   - sections of the file: "ROOT\a\b"

#include "win32/registry_tree.h"

#include "win32/codepages.h"

#include <algorithm>

// ================= the state =================

namespace
{
// The single instance is private to this source file; other files reach it through `R()`.
kx_registre::EstatRegistre g_estat;
} // namespace

namespace kx_registre
{
EstatRegistre &R()
{
    return g_estat;
}

// A null key is allowed: then the file-wide switch alone decides. `de_hklm` is copied from parent
// to child, so no walk up to the root is needed here.
bool NomesLectura(const Clau *c)
{
    return R().fitxer_lectura || (c && c->de_hklm && R().hklm_lectura);
}

// ================= keys and values =================

// Keys are kept in the order of their upper-cased bytes.
int ComparaNoms(const std::string &a, const std::string &b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
    {
        // The cast keeps bytes from 0x80 up from turning negative where `char` is signed.
        int x = KxMajuscula1252(static_cast<unsigned char>(a[i]));
        int y = KxMajuscula1252(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    // The shared bytes agree, so the shorter name goes first: "Soft" sorts before "SOFTWARE".
    return a.size() < b.size() ? -1 : 1;
}

bool IgualsNoms(const std::string &a, const std::string &b)
{
    return KxIgualsSenseCas1252(a, b);
}

// A binary search, so it relies on `filles` being sorted by `ComparaNoms`. `lower_bound` stops at
// the first name not below `nom`, which may be a different one, hence the equality test. The tree
// keeps ownership of the result.
Clau *CercaFilla(Clau *c, const std::string &nom)
{
    auto it = std::lower_bound(c->filles.begin(), c->filles.end(), nom,
                               [](const std::shared_ptr<Clau> &f, const std::string &n)
                               { return ComparaNoms(f->nom, n) < 0; });
    if (it != c->filles.end() && IgualsNoms((*it)->nom, nom)) return it->get();
    return nullptr;
}

// Finds the shared pointer that already owns the key; wrapping the raw pointer in a new one would
// create a second owner and a double delete. The result is null when the parent no longer lists
// the key.
std::shared_ptr<Clau> CompartidaDe(Clau *c)
{
    if (!c->pare)
    {
        if (c == R().hklm.get()) return R().hklm;
        if (c == R().hkcu.get()) return R().hkcu;
        return R().hku;
    }
    for (auto &f : c->pare->filles)
        if (f.get() == c) return f;
    return nullptr;
}

// Does not look for a duplicate: call `CercaFilla` first, as `ClauDeSeccio` does. The returned
// pointer survives later insertions, because the vector moves the shared pointers and not the
// keys.
Clau *AfegeixFilla(Clau *c, const std::string &nom)
{
    auto nova = std::make_shared<Clau>();
    nova->nom = nom;
    nova->pare = c;
    nova->de_hklm = c->de_hklm;
    auto it = std::lower_bound(c->filles.begin(), c->filles.end(), nom,
                               [](const std::shared_ptr<Clau> &f, const std::string &n)
                               { return ComparaNoms(f->nom, n) < 0; });
    return c->filles.insert(it, nova)->get();
}

// Matches by identity and drops the tree's reference; a key that an `Obert` still holds stays
// alive.
void TreuFilla(Clau *c, Clau *filla)
{
    for (auto it = c->filles.begin(); it != c->filles.end(); ++it)
        if (it->get() == filla)
        {
            c->filles.erase(it);
            return;
        }
}

// An `Obert` can hold a key at any depth, so the mark goes on the whole subtree and not just on
// its top.
void MarcaEsborrada(Clau *c)
{
    c->esborrada = true;
    for (auto &f : c->filles)
        MarcaEsborrada(f.get());
}

// The result points into `valors`, so adding or removing a value may invalidate it.
Valor *CercaValor(Clau *c, const std::string &nom)
{
    for (Valor &v : c->valors)
        if (IgualsNoms(v.nom, nom)) return &v;
    return nullptr;
}

// Splits "a\b\c" into its names; an empty name inside the path makes it invalid.
bool Components(const char *cami, std::vector<std::string> &noms)
{
    noms.clear();
    // No path names the starting key itself: zero names, and success.
    if (!cami || !*cami) return true;
    std::string s(cami);
    size_t ini = 0;
    for (;;)
    {
        size_t fi = s.find('\\', ini);
        std::string nom = s.substr(ini, fi == std::string::npos ? std::string::npos : fi - ini);
        if (nom.empty())
        {
            // A final separator is tolerated, as by Windows.
            if (fi == std::string::npos && !noms.empty()) return true;
            // Reached by "\a", "a\\b" and a lone "\"; `noms` may then hold the names read so far.
            return false;
        }
        if (nom.size() > 255) return false;
        noms.push_back(nom);
        if (fi == std::string::npos) return true;
        ini = fi + 1;
    }
}

// An existing value keeps its place and the spelling of its name; only its type and data are
// replaced.
void PosaValor(Clau *c, Valor v)
{
    c->text_al_dia = false;
    Valor *ant = CercaValor(c, v.nom);
    if (ant)
    {
        ant->tipus = v.tipus;
        ant->dades = std::move(v.dades);
    }
    else
        c->valors.push_back(std::move(v));
}

void TreuValor(Clau *c, const std::string &nom)
{
    c->text_al_dia = false;
    for (auto it = c->valors.begin(); it != c->valors.end(); ++it)
        if (IgualsNoms(it->nom, nom))
        {
            c->valors.erase(it);
            return;
        }
}

// A REG_MULTI_SZ is kept as its texts, each with its NUL, and one more NUL at the end.
void TancaLlista(std::vector<BYTE> &d)
{
    // Removing the final NULs first gives one result however the data was ended: "a", "a\0" and
    // "a\0\0" all become "a\0\0".
    while (!d.empty() && d.back() == 0)
        d.pop_back();
    if (!d.empty()) d.push_back(0);
    d.push_back(0);
    // An empty list gets two NULs as well.
    if (d.size() == 1) d.push_back(0);
}

bool EsTipusText(DWORD t)
{
    return t == REG_SZ || t == REG_EXPAND_SZ || t == REG_MULTI_SZ;
}

// ================= sections of the file =================

namespace
{
// The classes root has no tree of its own: it gives the HKLM root and a prefix for the caller to
// put before the rest of the path.
Clau *ArrelDeNom(const std::string &nom, std::string &resta_prefix)
{
    struct
    {
        const char *nom;
        int arrel;
        const char *prefix;
    } const arrels[] = {{"HKEY_LOCAL_MACHINE", 0, ""},
                        {"HKLM", 0, ""},
                        {"HKEY_CURRENT_USER", 1, ""},
                        {"HKCU", 1, ""},
                        {"HKEY_USERS", 2, ""},
                        {"HKU", 2, ""},
                        {"HKEY_CLASSES_ROOT", 0, "Software\\Classes"},
                        {"HKCR", 0, "Software\\Classes"}};
    for (const auto &a : arrels)
        if (IgualsNoms(nom, a.nom))
        {
            resta_prefix = a.prefix;
            return a.arrel == 0 ? R().hklm.get() : a.arrel == 1 ? R().hkcu.get() : R().hku.get();
        }
    return nullptr;
}

} // namespace

// Key of a section name "ROOT\a\b"; created when `crea`.
Clau *ClauDeSeccio(const std::string &seccio, bool crea)
{
    std::string arrel = seccio.substr(0, seccio.find('\\'));
    std::string prefix;
    Clau *c = ArrelDeNom(arrel, prefix);
    if (!c) return nullptr;
    std::string resta = seccio.size() > arrel.size() ? seccio.substr(arrel.size() + 1) : "";
    // "HKCR\.txt" becomes "Software\Classes\.txt" below HKLM.
    if (!prefix.empty()) resta = resta.empty() ? prefix : prefix + "\\" + resta;
    std::vector<std::string> noms;
    // The path is checked in full before the loop, so an invalid one creates no keys.
    if (!Components(resta.c_str(), noms)) return nullptr;
    for (const std::string &n : noms)
    {
        Clau *f = CercaFilla(c, n);
        if (!f)
        {
            if (!crea) return nullptr;
            f = AfegeixFilla(c, n);
        }
        c = f;
    }
    return c;
}
} // namespace kx_registre
