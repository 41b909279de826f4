// The registry's functions: handles, keys and values as the ANSI Reg* calls of Windows give
// them, over the registry held in memory (registry_tree.cpp) and its file (registry_file.cpp).
//
//   - handles and rights
//   - keys
//   - values
//   - enumeration
//   - support: the file in use and the reset of the tests

#include "win32/registry_tree.h"

#include <algorithm>
#include <cstring>

using namespace kx_registre;

namespace
{
// ================= handles and rights =================

// The key and rights behind a handle; the predefined handles open their root with every right
// (HKEY_LOCAL_MACHINE read-only under the switch).
bool Resol(HKEY h, std::shared_ptr<Clau> &clau, REGSAM &acces, LONG &err)
{
    // The first call that needs a handle loads the file here, before the roots below are read;
    // without this the root pointers would still be empty.
    CarregaSiCal();
    uintptr_t v = reinterpret_cast<uintptr_t>(h);
    acces = KEY_ALL_ACCESS;
    if (h == HKEY_LOCAL_MACHINE)
        clau = R().hklm;
    else if (h == HKEY_CURRENT_USER)
        clau = R().hkcu;
    else if (h == HKEY_USERS)
        clau = R().hku;
    else if (h == HKEY_CLASSES_ROOT)
    {
        // The second argument lets the section be created when it is missing. With
        // HKEY_LOCAL_MACHINE read-only nothing may be added, so a missing classes key ends in
        // ERROR_FILE_NOT_FOUND.
        Clau *c = ClauDeSeccio("HKEY_CLASSES_ROOT", !NomesLectura(R().hklm.get()));
        if (!c)
        {
            err = ERROR_FILE_NOT_FOUND;
            return false;
        }
        clau = CompartidaDe(c);
    }
    else
    {
        auto it = R().oberts.find(v);
        if (it == R().oberts.end())
        {
            err = ERROR_INVALID_HANDLE;
            return false;
        }
        clau = it->second.clau;
        acces = it->second.acces;
    }
    // A handle shares ownership of its key, so the object outlives its deletion from the tree.
    // This flag is what turns later calls on such a handle into ERROR_KEY_DELETED.
    if (clau->esborrada)
    {
        err = ERROR_KEY_DELETED;
        return false;
    }
    return true;
}

// A request holding even one of these bits counts as a request to write. KEY_ALL_ACCESS contains
// them, so RegOpenKeyEx with it is refused on a read-only key, while RegOpenKey succeeds there
// with KEY_READ.
const REGSAM kEscriptura = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | DELETE | KEY_CREATE_LINK;

// Rights a handle gets: those asked for, or null when a write right is asked for a key that
// may not be changed. With `maxim` (the older functions) every right the key allows.
bool AccesPermes(const Clau *c, REGSAM demanat, bool maxim, REGSAM &acces)
{
    bool nomes_lectura = NomesLectura(c);
    if (maxim)
        acces = nomes_lectura ? KEY_READ : KEY_ALL_ACCESS;
    else if (nomes_lectura && (demanat & kEscriptura))
        return false;
    else
        acces = demanat;
    return true;
}

// Handles are plain numbers that step by 4 and index the table of open keys. The two WOW64 bits
// choose a registry view and are no rights, so they are not stored with the handle.
HKEY NouHandle(const std::shared_ptr<Clau> &c, REGSAM acces)
{
    uintptr_t v = R().seguent;
    R().seguent += 4;
    R().oberts[v] = {c, acces & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY)};
    return reinterpret_cast<HKEY>(v);
}

// The read-only state is asked again at each write, besides the rights stored in the handle. All
// bits of `cal` must be present: KEY_READ (0x20019) & KEY_SET_VALUE (0x2) gives 0, so such a
// handle cannot set a value.
bool PotEscriure(const Clau *c, REGSAM acces, REGSAM cal)
{
    if (NomesLectura(c)) return false;
    return (acces & cal) == cal;
}

// The key behind a handle that holds the rights `cal` (to write: on a key that is not
// read-only); ERROR_SUCCESS or the error.
LONG ClauAmbDret(HKEY key, REGSAM cal, bool escriu, std::shared_ptr<Clau> &c)
{
    REGSAM acces;
    LONG err;
    if (!Resol(key, c, acces, err)) return err;
    // With `cal` 0 and `escriu` false this test passes for any handle that resolves; RegDeleteKey
    // and RegFlushKey use it that way, just to validate the handle.
    if (escriu ? !PotEscriure(c.get(), acces, cal) : (acces & cal) != cal) return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}
} // namespace

// ================= keys =================

namespace
{
// The start of opening or creating a subkey: the handle's key and the subkey's names, or the
// error (`nom_erroni` for a subkey name that cannot be).
LONG IniciaCami(HKEY key, LPCSTR subkey, PHKEY result, LONG nom_erroni, std::shared_ptr<Clau> &c,
                REGSAM &acces, std::vector<std::string> &noms)
{
    // The result is cleared before anything else can fail, so a caller that ignores the error
    // holds a null handle, not a stale one.
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    LONG err;
    if (!Resol(key, c, acces, err)) return err;
    if (!Components(subkey, noms)) return nom_erroni;
    return ERROR_SUCCESS;
}

// A handle to a key opened or created, with the rights asked that the key grants.
LONG DonaHandle(Clau *p, REGSAM desired, bool maxim, PHKEY result)
{
    REGSAM donat;
    if (!AccesPermes(p, desired, maxim, donat)) return ERROR_ACCESS_DENIED;
    *result = NouHandle(CompartidaDe(p), donat);
    return ERROR_SUCCESS;
}

LONG ObreClau(HKEY key, LPCSTR subkey, REGSAM desired, bool maxim, PHKEY result)
{
    std::lock_guard<std::recursive_mutex> lock(R().mutex);
    std::shared_ptr<Clau> c;
    REGSAM acces;
    std::vector<std::string> noms;
    if (LONG err = IniciaCami(key, subkey, result, ERROR_FILE_NOT_FOUND, c, acces, noms)) return err;
    Clau *p = c.get();
    // An empty list of names leaves `p` at the handle's own key, and the caller gets a second,
    // independent handle to it. The new rights depend on `desired` and on the key found, not on
    // the rights of the handle it started from.
    for (const std::string &n : noms)
    {
        p = CercaFilla(p, n);
        if (!p) return ERROR_FILE_NOT_FOUND;
    }
    return DonaHandle(p, desired, maxim, result);
}
} // namespace

LONG RegOpenKeyEx(HKEY key, LPCSTR subkey, DWORD, REGSAM desired, PHKEY result)
{
    return ObreClau(key, subkey, desired, false, result);
}

// The older function opens with every right the caller has, as MAXIMUM_ALLOWED does.
LONG RegOpenKey(HKEY key, LPCSTR subkey, PHKEY result)
{
    return ObreClau(key, subkey, KEY_ALL_ACCESS, true, result);
}

namespace
{
LONG CreaClau(HKEY key, LPCSTR subkey, REGSAM desired, bool maxim, PHKEY result, LPDWORD disposition)
{
    std::lock_guard<std::recursive_mutex> lock(R().mutex);
    std::shared_ptr<Clau> c;
    REGSAM acces;
    std::vector<std::string> noms;
    if (LONG err = IniciaCami(key, subkey, result, ERROR_BADKEY, c, acces, noms)) return err;
    Clau *p = c.get();
    size_t i = 0;
    // Walks down as far as the path exists. For A\B\C with only A present it stops with i = 1 and
    // `p` at A; B and C are then added below.
    for (; i < noms.size(); ++i)
    {
        Clau *f = CercaFilla(p, noms[i]);
        if (!f) break;
        p = f;
    }
    if (i < noms.size())
    {
        // The right to create is needed only when a name is missing, and it is checked on the
        // rights of the caller's handle together with the deepest key that exists.
        if (!PotEscriure(p, acces, KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
        Clau *primera_nova = nullptr;
        Clau *pare_primera = p;
        for (; i < noms.size(); ++i)
        {
            p = AfegeixFilla(p, noms[i]);
            if (!primera_nova) primera_nova = p;
        }
        if (!Desa())
        {
            // Taking out the first new key takes its new descendants along: in the A\B\C case
            // removing B from A also drops C, and memory matches the unchanged file again.
            TreuFilla(pare_primera, primera_nova);
            return ERROR_CANTWRITE;
        }
        if (disposition) *disposition = REG_CREATED_NEW_KEY;
    }
    else if (disposition)
        *disposition = REG_OPENED_EXISTING_KEY;
    return DonaHandle(p, desired, maxim, result);
}
} // namespace

// The class, options and security arguments are accepted for the signature's sake and have no
// effect on the key.
LONG RegCreateKeyEx(HKEY key, LPCSTR subkey, DWORD, LPSTR, DWORD, REGSAM desired,
                    const struct _SECURITY_ATTRIBUTES *, PHKEY result, LPDWORD disposition)
{
    return CreaClau(key, subkey, desired, false, result, disposition);
}

LONG RegCreateKey(HKEY key, LPCSTR subkey, PHKEY result)
{
    return CreaClau(key, subkey, KEY_ALL_ACCESS, true, result, nullptr);
}

LONG RegCloseKey(HKEY key)
{
    std::lock_guard<std::recursive_mutex> lock(R().mutex);
    // Predefined handles are not in the table of open keys, so closing one succeeds and changes
    // nothing.
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER || key == HKEY_USERS ||
        key == HKEY_CLASSES_ROOT)
        return ERROR_SUCCESS;
    // This does not go through Resol, so a handle to a deleted key can still be closed. Closing
    // the same handle twice gives ERROR_INVALID_HANDLE the second time.
    return R().oberts.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegDeleteKey(HKEY key, LPCSTR subkey)
{
    std::lock_guard<std::recursive_mutex> lock(R().mutex);
    std::shared_ptr<Clau> c;
    if (LONG err = ClauAmbDret(key, 0, false, c)) return err;
    std::vector<std::string> noms;
    // An empty subkey is refused, so a handle's own key cannot be deleted by passing "".
    if (!subkey || !*subkey || !Components(subkey, noms)) return ERROR_INVALID_PARAMETER;
    Clau *p = c.get();
    for (const std::string &n : noms)
    {
        p = CercaFilla(p, n);
        if (!p) return ERROR_FILE_NOT_FOUND;
    }
    if (NomesLectura(p)) return ERROR_ACCESS_DENIED;
    if (!p->filles.empty()) return ERROR_ACCESS_DENIED;
    // This reference keeps the key alive once its parent lets go of it; both the restore and the
    // mark below need it.
    std::shared_ptr<Clau> guardada = CompartidaDe(p);
    Clau *pare = p->pare;
    TreuFilla(pare, p);
    if (!Desa())
    {
        // The key goes back to its sorted place, since the list of subkeys must stay in name order
        // for enumeration. No cached text has to be renewed: a key's text holds its own header and
        // values, not its subkeys.
        auto it = std::lower_bound(pare->filles.begin(), pare->filles.end(), guardada->nom,
                                   [](const std::shared_ptr<Clau> &f, const std::string &n)
                                   { return ComparaNoms(f->nom, n) < 0; });
        pare->filles.insert(it, guardada);
        return ERROR_CANTWRITE;
    }
    // Marked only once the file is written, so a failed deletion leaves other open handles to this
    // key working.
    guardada->esborrada = true;
    return ERROR_SUCCESS;
}

// ================= values =================

LONG RegSetValueEx(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE *data, DWORD size)
{
    std::lock_guard<std::recursive_mutex> lock(R().mutex);
    std::shared_ptr<Clau> c;
    if (LONG err = ClauAmbDret(key, KEY_SET_VALUE, true, c)) return err;
    if (!data && size) return ERROR_INVALID_PARAMETER; // Windows takes no data only with size 0
    Valor v;
    v.nom = name ? name : "";
    if (v.nom.size() > 16383) return ERROR_INVALID_PARAMETER;
    v.tipus = type;
    if (data) v.dades.assign(data, data + size);
    if (type == REG_SZ || type == REG_EXPAND_SZ)
    {
        // What follows the first NUL is not part of the text.
        auto nul = std::find(v.dades.begin(), v.dades.end(), 0);
        // Text is brought to one form before the comparison below: "ab" without a NUL, "ab\0" and
        // "ab\0cd\0" are all stored as the three bytes "ab\0". Empty data becomes a single NUL.
        v.dades.erase(nul, v.dades.end());
        v.dades.push_back(0);
    }
    else if (type == REG_MULTI_SZ)
        TancaLlista(v.dades);
    // The value that is there already: the file would come out the same.
    const Valor *ant = CercaValor(c.get(), v.nom);
    if (ant && ant->tipus == v.tipus && ant->dades == v.dades) return ERROR_SUCCESS;
    // A copy of all the values, so that a failed save can restore both contents and order.
    std::vector<Valor> abans = c->valors;
    PosaValor(c.get(), std::move(v));
    if (!Desa())
    {
        c->valors = std::move(abans);
        // Desa builds the file's text before it writes, so the key's cached text may already
        // contain the refused value. Without this reset the next successful save would write it
        // out.
        c->text_al_dia = false;
        return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size)
{
    std::lock_guard<std::recursive_mutex> lock(R().mutex);
    std::shared_ptr<Clau> c;
    if (LONG err = ClauAmbDret(key, KEY_QUERY_VALUE, false, c)) return err;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    const Valor *v = CercaValor(c.get(), name ? name : "");
    if (!v) return ERROR_FILE_NOT_FOUND;
    // The type is given before the size is checked, so a caller that gets ERROR_MORE_DATA already
    // knows it.
    if (type) *type = v->tipus;
    DWORD n = static_cast<DWORD>(v->dades.size());
    if (size)
    {
        // A 6-byte value asked into a 4-byte buffer copies nothing, sets *size to 6 and returns
        // ERROR_MORE_DATA. With `data` null the size alone is reported, as a success.
        if (data && *size < n)
        {
            *size = n;
            return ERROR_MORE_DATA;
        }
        if (data && n) memcpy(data, v->dades.data(), n);
        *size = n;
    }
    return ERROR_SUCCESS;
}

LONG RegQueryValue(HKEY key, LPCSTR subkey, LPSTR data, LONG *size)
{
    // The mutex is recursive, so the Reg* functions called below can lock it again. Holding it
    // throughout keeps the value from changing between the call that asks its size and the one
    // that reads it.
    std::lock_guard<std::recursive_mutex> lock(R().mutex);
    HKEY h = key;
    if (subkey && *subkey)
    {
        LONG r = RegOpenKeyEx(key, subkey, 0, KEY_QUERY_VALUE, &h);
        if (r != ERROR_SUCCESS) return r;
    }
    DWORD tipus = REG_SZ;
    std::vector<BYTE> buf;
    DWORD n = 0;
    LONG r = RegQueryValueEx(h, "", nullptr, &tipus, nullptr, &n);
    if (r == ERROR_FILE_NOT_FOUND)
    {
        // Every key has a default text for this older function: the empty one.
        tipus = REG_SZ;
        buf.assign(1, 0);
        r = ERROR_SUCCESS;
    }
    else if (r == ERROR_SUCCESS)
    {
        buf.resize(n);
        r = RegQueryValueEx(h, "", nullptr, &tipus, buf.data(), &n);
    }
    // Only a handle opened here is closed, and before the returns that follow, so no error path
    // leaves it in the table.
    if (h != key) RegCloseKey(h);
    if (r != ERROR_SUCCESS) return r;
    // REG_EXPAND_SZ is accepted too, but its variables are handed over unexpanded.
    if (tipus != REG_SZ && tipus != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
    LONG len = static_cast<LONG>(buf.size());
    if (!size) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    // Lengths here count the final NUL: the empty default text needs a buffer of 1.
    if (data && *size < len)
    {
        *size = len;
        return ERROR_MORE_DATA;
    }
    if (data) memcpy(data, buf.data(), buf.size());
    *size = len;
    return ERROR_SUCCESS;
}

LONG RegSetValue(HKEY key, LPCSTR subkey, DWORD type, LPCSTR data, DWORD)
{
    std::lock_guard<std::recursive_mutex> lock(R().mutex);
    if (type != REG_SZ || !data) return ERROR_INVALID_PARAMETER;
    HKEY h = key;
    if (subkey && *subkey)
    {
        LONG r = RegCreateKeyEx(key, subkey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr);
        if (r != ERROR_SUCCESS) return r;
    }
    // The caller's size is ignored; the length comes from the text itself, with its NUL.
    LONG r = RegSetValueEx(h, "", 0, REG_SZ, reinterpret_cast<const BYTE *>(data),
                           static_cast<DWORD>(strlen(data) + 1));
    if (h != key) RegCloseKey(h);
    return r;
}

LONG RegDeleteValue(HKEY key, LPCSTR name)
{
    std::lock_guard<std::recursive_mutex> lock(R().mutex);
    std::shared_ptr<Clau> c;
    if (LONG err = ClauAmbDret(key, KEY_SET_VALUE, true, c)) return err;
    std::string nom = name ? name : "";
    if (!CercaValor(c.get(), nom)) return ERROR_FILE_NOT_FOUND;
    std::vector<Valor> abans = c->valors;
    TreuValor(c.get(), nom);
    if (!Desa())
    {
        c->valors = std::move(abans);
        // As in RegSetValueEx, the cached text may already lack the value that has just been put
        // back.
        c->text_al_dia = false;
        return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
}

// ================= enumeration =================

LONG RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, LPDWORD name_size, LPDWORD, LPSTR class_name,
                  LPDWORD class_size, struct _FILETIME *)
{
    std::lock_guard<std::recursive_mutex> lock(R().mutex);
    std::shared_ptr<Clau> c;
    if (LONG err = ClauAmbDret(key, KEY_ENUMERATE_SUB_KEYS, false, c)) return err;
    if (!name || !name_size) return ERROR_INVALID_PARAMETER;
    // The index is a position in the list as it stands now, so a subkey created or deleted between
    // two calls shifts those after it.
    if (index >= c->filles.size()) return ERROR_NO_MORE_ITEMS;
    const std::string &nom = c->filles[index]->nom;
    // The size passed in must leave room for the NUL, while the one given back leaves it out: a
    // 3-letter name needs at least 4 and returns 3.
    if (*name_size <= nom.size()) return ERROR_MORE_DATA;
    memcpy(name, nom.c_str(), nom.size() + 1);
    *name_size = static_cast<DWORD>(nom.size());
    if (class_name && class_size && *class_size > 0) class_name[0] = '\0';
    if (class_size) *class_size = 0;
    return ERROR_SUCCESS;
}

LONG RegEnumValue(HKEY key, DWORD index, LPSTR name, LPDWORD name_size, LPDWORD, LPDWORD type, LPBYTE data,
                  LPDWORD size)
{
    std::lock_guard<std::recursive_mutex> lock(R().mutex);
    std::shared_ptr<Clau> c;
    if (LONG err = ClauAmbDret(key, KEY_QUERY_VALUE, false, c)) return err;
    if (!name || !name_size || (data && !size)) return ERROR_INVALID_PARAMETER;
    if (index >= c->valors.size()) return ERROR_NO_MORE_ITEMS;
    const Valor &v = c->valors[index];
    if (*name_size <= v.nom.size()) return ERROR_MORE_DATA;
    DWORD n = static_cast<DWORD>(v.dades.size());
    // Both buffers are checked before anything is copied, so a call that fails here has written
    // only the needed data size, not the name.
    if (data && *size < n)
    {
        *size = n;
        return ERROR_MORE_DATA;
    }
    memcpy(name, v.nom.c_str(), v.nom.size() + 1);
    *name_size = static_cast<DWORD>(v.nom.size());
    if (type) *type = v.tipus;
    if (data && n) memcpy(data, v.dades.data(), n);
    if (size) *size = n;
    return ERROR_SUCCESS;
}

// ================= support =================

LONG RegFlushKey(HKEY key)
{
    std::lock_guard<std::recursive_mutex> lock(R().mutex);
    std::shared_ptr<Clau> c;
    if (LONG err = ClauAmbDret(key, 0, false, c)) return err;
    return ERROR_SUCCESS; // every change is on disk already
}

std::string KxFitxerRegistre()
{
    std::lock_guard<std::recursive_mutex> lock(R().mutex);
    // The path is settled during loading; before that the field is empty.
    CarregaSiCal();
    return R().fitxer;
}

void KxReiniciaRegistre()
{
    std::lock_guard<std::recursive_mutex> lock(R().mutex);
    // The handle counter is not reset, so a handle kept from before is not confused with one given
    // out afterwards.
    R().oberts.clear();
    R().hklm.reset();
    R().hkcu.reset();
    R().hku.reset();
    // This flag is what makes CarregaSiCal read the file again at the next call.
    R().carregat = false;
    R().fitxer.clear();
    R().hklm_lectura = false;
    R().fitxer_lectura = false;
}
