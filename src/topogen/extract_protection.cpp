#include "topogen/extract_protection.h"

#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/message_boxes.h"

#include <cstdlib>

COPIES_PROTECCIO::~COPIES_PROTECCIO()
{
    Descarta();
}

bool COPIES_PROTECCIO::Protegeix(const std::string &nom)
{
    if (NomCopia(nom) || ComprovaAccesFitxer(nom.c_str(), 0) != 0) return true;
    char *temporal = nullptr;
    FILE *f = ObreCopiaTemporal(&temporal, nom.c_str());
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, nom.c_str());
        return false;
    }
    copies.push_back({nom, temporal, f});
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
        if (ConfirmaCopiaTemporal(c.f, c.temporal, c.nom.c_str()) != 0)
        {
            // The copy stays where it is, so that the user can still take it back by hand.
            MostraErrorMissatge(msg_general::No_puc_restaurar_copia_temporal_s, c.nom.c_str());
            ok = false;
        }
    copies.clear();
    return ok;
}

bool COPIES_PROTECCIO::Descarta()
{
    bool ok = true;
    for (COPIA &c : copies)
        if (DescartaCopiaTemporal(c.f, c.temporal) != 0)
        {
            MostraErrorMissatge(msg_general::No_puc_esborrar_copia_temporal_s, c.nom.c_str());
            ok = false;
        }
    copies.clear();
    return ok;
}
