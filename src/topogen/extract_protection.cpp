/*
 * Keeps a temporary copy of each file about to be changed, so that the set can be put back or the
 * copies dropped. Protegeix fills the shared list and has to run before the file it names is
 * touched; NomCopia and ObreCopia look names up in it meanwhile. Restaura and Descarta both end by
 * emptying the list, and the destructor does what Descarta does.
 */
#include "topogen/extract_protection.h"

#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/ini_cache.h"
#include "general/message_boxes.h"

#include <cstdlib>
#include <cstring>
#include <new>

COPIES_PROTECCIO::~COPIES_PROTECCIO()
{
    Descarta();
}

namespace
{
// Whether the file `nom` holds the bytes of the open copy `copia`.
bool IgualACopia(FILE *copia, const std::string &nom)
{
    FILE *f = ObreFitxer(nom.c_str(), "rb");
    if (!f) return false;
    // The copy's stream stays open between uses, so its position is unknown here and has to be set
    // to the start.
    bool iguals = fseek(copia, 0, SEEK_SET) == 0;
    char a[4096], b[4096];
    while (iguals)
    {
        const size_t na = fread(a, 1, sizeof a, copia), nb = fread(b, 1, sizeof b, f);
        iguals = na == nb && memcmp(a, b, na) == 0 && !ferror(copia) && !ferror(f);
        // A short block ends both files: at 5000 bytes the second read gives 904 and stops; at
        // exactly 4096 it gives 0 and 0, still equal.
        if (na < sizeof a) break;
    }
    fclose(f);
    return iguals;
}
} // namespace

bool COPIES_PROTECCIO::Protegeix(const std::string &nom)
{
    // A second copy would hold the file as already changed, so the first one stands.
    for (const COPIA &c : copies)
        if (c.nom == nom) return true;
    COPIA c{std::string(), nullptr, nullptr};
    try
    {
        c.nom = nom;
        // Room is reserved before the temporary is created, so the push_back below cannot run out
        // of memory and lose track of it.
        copies.reserve(copies.size() + 1);
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
        return false;
    }
    if (ComprovaAccesFitxer(nom.c_str(), 0) == 0 && !(c.f = ObreCopiaTemporal(&c.temporal, nom.c_str())))
    {
        MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, nom.c_str());
        return false;
    }
    copies.push_back(std::move(c));
    return true;
}

FILE *COPIES_PROTECCIO::ObreCopia(const std::string &nom, uint16_t missatge) const
{
    const char *copia = NomCopia(nom);
    FILE *f = copia ? ObreFitxer(copia, "rb") : nullptr;
    if (!f) MostraErrorMissatge(missatge, nom.c_str());
    return f;
}

const char *COPIES_PROTECCIO::NomCopia(const std::string &nom) const
{
    for (const COPIA &c : copies)
        if (c.nom == nom) return c.temporal;
    return nullptr;
}

bool COPIES_PROTECCIO::Restaura()
{
    bool ok = true;
    for (COPIA &c : copies)
    {
        // A model of the file with changes not yet written would later overwrite what comes back.
        OblidaFitxerINI(c.nom.c_str());
        bool fet;
        // Nothing was there at the start: done if the file is still absent, otherwise it has to be
        // deleted.
        if (!c.f)
            fet = ComprovaAccesFitxer(c.nom.c_str(), 0) != 0 || EsborraFitxer(c.nom.c_str()) == 0;
        else if (IgualACopia(c.f, c.nom))
            fet = DescartaCopiaTemporal(c.f, c.temporal) == 0;
        else
            fet = ConfirmaCopiaTemporal(c.f, c.temporal, c.nom.c_str()) == 0;
        if (!fet)
        {
            // The copy stays where it is, so that the user can still take it back by hand.
            MostraErrorMissatge(msg_general::No_puc_restaurar_copia_temporal_s, c.nom.c_str());
            ok = false;
        }
    }
    // Emptied after a failure too, so that the destructor does not delete a copy left for the
    // user.
    copies.clear();
    return ok;
}

bool COPIES_PROTECCIO::Descarta()
{
    bool ok = true;
    // Entries with no stream only note an absent file and have nothing to delete.
    for (COPIA &c : copies)
        if (c.f && DescartaCopiaTemporal(c.f, c.temporal) != 0)
        {
            MostraErrorMissatge(msg_general::No_puc_esborrar_copia_temporal_s, c.nom.c_str());
            ok = false;
        }
    copies.clear();
    return ok;
}
