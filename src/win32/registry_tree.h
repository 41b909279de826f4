// The registry held in memory (private to the layer): its keys and values, the one record of
// its state, and the functions the Reg* calls (registry.cpp) and the .reg file
// (registry_file.cpp) share.
//
//   - the records: values, keys, open handles
//   - the state
//   - the tree: finding, adding and removing keys and values
//   - the file: loading it and writing it after every change
#pragma once

#include "win32/registry.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kx_registre
{
// ---- the records ----

struct Valor
{
    std::string nom; // Windows-1252; empty for the default value
    DWORD tipus = REG_NONE;
    std::vector<BYTE> dades;
};

struct Clau
{
    std::string nom;
    Clau *pare = nullptr;
    bool esborrada = false;
    std::vector<Valor> valors;
    std::vector<std::shared_ptr<Clau>> filles; // ordered by name without regard to case
    bool de_hklm = false;
    // The key's section of the file as last written; every change of its values clears
    // `text_al_dia` (its path never changes).
    mutable std::string text;
    mutable bool text_al_dia = false;
};

struct Obert
{
    std::shared_ptr<Clau> clau;
    REGSAM acces;
};

// ---- the state ----

struct EstatRegistre
{
    std::recursive_mutex mutex;
    bool carregat = false;
    bool hklm_lectura = false;   // HKEY_LOCAL_MACHINE may be read but not changed
    bool fitxer_lectura = false; // the file is read-only: nothing may be changed
    std::string fitxer;          // POSIX path of the file
    std::shared_ptr<Clau> hklm, hkcu, hku;
    std::map<uintptr_t, Obert> oberts;
    uintptr_t seguent = 0x1000; // the next handle
};

EstatRegistre &R();
// Whether the key may not be changed: HKEY_LOCAL_MACHINE under the read-only switch, any key of a
// read-only file.
bool NomesLectura(const Clau *c);

// ---- the tree (registry_tree.cpp) ----

// Keys are kept in the order of their upper-cased bytes.
int ComparaNoms(const std::string &a, const std::string &b);
bool IgualsNoms(const std::string &a, const std::string &b);
Clau *CercaFilla(Clau *c, const std::string &nom);
std::shared_ptr<Clau> CompartidaDe(Clau *c);
Clau *AfegeixFilla(Clau *c, const std::string &nom);
void TreuFilla(Clau *c, Clau *filla);
void MarcaEsborrada(Clau *c);
Valor *CercaValor(Clau *c, const std::string &nom);
void PosaValor(Clau *c, Valor v);
void TreuValor(Clau *c, const std::string &nom);
// Splits "a\b\c" into its names; an empty name inside the path makes it invalid.
bool Components(const char *cami, std::vector<std::string> &noms);
// Key of a section name "ROOT\a\b"; created when `crea`.
Clau *ClauDeSeccio(const std::string &seccio, bool crea);
// A REG_MULTI_SZ is kept as its texts, each with its NUL, and one more NUL at the end.
void TancaLlista(std::vector<BYTE> &d);
bool EsTipusText(DWORD t);

// ---- the file (registry_file.cpp) ----

// Reads the file at first use, taking KX_REGISTRY and the read-only switch.
void CarregaSiCal();
// Writes the whole registry: another program started afterwards sees the change.
bool Desa();
} // namespace kx_registre
