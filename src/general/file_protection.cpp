#include "general/file_protection.h"

#include "general/file_operations.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/ini_cache.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "win32/files.h"

#include <new>

PROTECCIO_FITXERS::~PROTECCIO_FITXERS()
{
    if (!fitxers.empty()) Restaura();
}

const PROTECCIO_FITXERS::FITXER *PROTECCIO_FITXERS::Cerca(const std::string &nom) const
{
    for (const FITXER &f : fitxers)
        if (f.nom == nom) return &f;
    return nullptr;
}

bool PROTECCIO_FITXERS::Prepara(const std::string &nom, FITXER &f, bool &fet)
{
    fet = Cerca(nom) != nullptr;
    if (fet) return true;
    try
    {
        // Room for the entry first: once a file has moved, noting it needs no memory.
        fitxers.reserve(fitxers.size() + 1);
        f.nom = nom;
        NomAPI n(nom.c_str());
        if (!KxPreparaRuta(n.c_str(), f.posix_nom))
        {
            if (!InformaSiSenseMemoriaWindows()) MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, nom.c_str());
            return false;
        }
        if (ComprovaAccesFitxer(nom.c_str(), 0) != 0)
        {
            // Nothing to keep: what the operation puts under this name goes again on an undo.
            fitxers.push_back(std::move(f));
            fet = true;
        }
        return true;
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
        return false;
    }
}

bool PROTECCIO_FITXERS::Protegeix(const std::string &nom)
{
    FITXER f;
    bool fet;
    if (!Prepara(nom, f, fet)) return false;
    if (fet) return true;
    std::string copia = CreaFitxerTemporalGerma(nom.c_str());
    bool ok = !copia.empty();
    try
    {
        if (ok)
        {
            NomAPI a(nom.c_str()), b(copia.c_str());
            ok = CopyFile(a.c_str(), b.c_str(), FALSE) && KxPreparaRuta(b.c_str(), f.posix_copia);
        }
    }
    catch (const std::bad_alloc &)
    {
        ok = false;
    }
    if (!ok)
    {
        InformaSiSenseMemoriaWindows();
        if (!copia.empty()) DescartaFitxerTemporal(copia.c_str());
        MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, nom.c_str());
        return false;
    }
    f.copia = std::move(copia);
    fitxers.push_back(std::move(f));
    return true;
}

bool PROTECCIO_FITXERS::Aparta(const std::string &nom)
{
    FITXER f;
    bool fet;
    if (!Prepara(nom, f, fet)) return false;
    if (fet) return true;
    std::string apart, esborrat;
    if (!ApartaFitxer(nom.c_str(), apart, esborrat))
    {
        MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, nom.c_str());
        return false;
    }
    // The deletion made ready is the path where the file waits.
    f.copia = std::move(apart);
    f.posix_copia = std::move(esborrat);
    fitxers.push_back(std::move(f));
    return true;
}

const char *PROTECCIO_FITXERS::NomCopia(const std::string &nom) const
{
    const FITXER *f = Cerca(nom);
    return f && !f->copia.empty() ? f->copia.c_str() : nullptr;
}

FILE *PROTECCIO_FITXERS::ObreCopia(const std::string &nom, uint16_t missatge) const
{
    const char *copia = NomCopia(nom);
    FILE *f = copia ? ObreFitxer(copia, "rb") : nullptr;
    if (!f) MostraErrorMissatge(missatge, nom.c_str());
    return f;
}

bool PROTECCIO_FITXERS::Restaura()
{
    bool ok = true;
    for (auto it = fitxers.rbegin(); it != fitxers.rend(); ++it)
    {
        // A model of the file with changes not yet written would later overwrite what comes back.
        try
        {
            OblidaFitxerINI(it->nom.c_str());
        }
        catch (const std::bad_alloc &)
        {
        }
        if (it->copia.empty())
        {
            if (KxEsborraPreparat(it->posix_nom) || GetLastError() == ERROR_FILE_NOT_FOUND ||
                GetLastError() == ERROR_PATH_NOT_FOUND)
                continue;
            MostraErrorMissatge(msg_general::No_puc_restaurar_copia_temporal_s, it->nom.c_str());
            ok = false;
        }
        else if (!KxReanomenaPreparat(it->posix_copia, it->posix_nom))
        {
            // The earlier file stays where it waits, and the box says where.
            MostraErrorMissatge(msg_general::No_puc_restaurar_copia_s_conservada_s, it->nom.c_str(),
                                it->copia.c_str());
            ok = false;
        }
    }
    fitxers.clear();
    return ok;
}

bool PROTECCIO_FITXERS::Descarta()
{
    bool ok = true;
    for (const FITXER &f : fitxers)
        if (!f.copia.empty() && !KxEsborraPreparat(f.posix_copia))
        {
            MostraErrorMissatge(msg_general::No_puc_esborrar_copia_temporal_s, f.nom.c_str());
            ok = false;
        }
    fitxers.clear();
    return ok;
}
