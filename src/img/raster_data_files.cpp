#include "img/raster_data_files.h"

#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/strings.h"
#include "rel/index_lists.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// The data file that the kind letter before ".rel" names.
std::string FitxerDeLletra(const char *rel)
{
    std::string sense = DonaCamiSenseExtensio(rel);
    if (sense.empty()) return sense;
    char lletra = static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(sense.back())));
    std::string arrel = sense.substr(0, sense.size() - 1);
    auto existeix = [](const std::string &f) { return ComprovaAccesFitxer(f.c_str(), 0) == 0; };
    switch (lletra)
    {
    case 'I':
        return arrel + ".img";
    case 'J':
        return existeix(arrel + ".jpg") ? arrel + ".jpg" : arrel + ".jpeg";
    case 'G':
        return arrel + ".png";
    case '2':
        return arrel + ".jp2";
    case 'C':
        return arrel + ".j2c";
    case 'S':
        return arrel + ".sid";
    case 'B':
        return arrel + ".bmp";
    case 'W':
        return arrel + ".ecw";
    case 'F':
        return existeix(arrel + ".tiff") ? arrel + ".tiff" : arrel + ".tif";
    default:
        return sense;
    }
}

int UnNom(char (**fitxers)[MIDA_CAMI], uint32_t *n, const std::string &nom)
{
    *fitxers = static_cast<char(*)[MIDA_CAMI]>(calloc(1, MIDA_CAMI));
    if (!*fitxers)
    {
        MostraSenseMemoria();
        return 2;
    }
    CopiaCadenaLimitada((*fitxers)[0], nom.c_str(), MIDA_CAMI);
    *n = 1;
    return 1;
}
} // namespace

int LlegeixFitxerBanda(const char *seccio, void *element, void *fitxer_defecte, uint8_t, const char *rel,
                       METADADES_CAPA *, uint32_t)
{
    char *slot = static_cast<char *>(element);
    const char *defecte = fitxer_defecte ? static_cast<const char *>(fitxer_defecte) : "";
    LlegeixCadenaINI(seccio, "NomFitxer", defecte, slot, MIDA_CAMI, rel);
    if (EsCadenaEnBlanc(slot))
    {
        slot[0] = '\0';
        return 0;
    }
    if (slot[0] == '*' || slot[0] == '?') return 1;
    std::string carpeta = DonaDirectoriDeCami(rel);
    char *resolt = ResolCamiRelatiu(carpeta.c_str(), slot, true);
    if (!resolt)
    {
        slot[0] = '\0';
        return 0;
    }
    if (resolt != slot) memmove(slot, resolt, strlen(resolt) + 1);
    return 1;
}

int DonaFitxersDadesREL(char (**fitxers)[MIDA_CAMI], uint32_t *n, const char *rel)
{
    *fitxers = nullptr;
    *n = 0;
    if (!rel) return 2;
    char nom[MIDA_CAMI], via[MIDA_CAMI];
    LlegeixCadenaINI("ATTRIBUTE_DATA", "NomFitxer", "", nom, sizeof nom, rel);
    LlegeixCadenaINI("ATTRIBUTE_DATA", "via", "", via, sizeof via, rel);
    if (!EsCadenaEnBlanc(via) && KxIgualsSenseCas1252(via, "SDE"))
        return UnNom(fitxers, n,
                     EsCadenaEnBlanc(nom) ? std::string(DonaCamiSenseExtensio(rel)) + ".sds" : nom);

    void *bandes = nullptr;
    uint32_t n_bandes = 0;
    if (LlegeixIndexsNomsCampsREL("ATTRIBUTE_DATA", "IndexsNomsCamps", "NomCamp_", rel, &n_bandes, &bandes,
                                  MIDA_CAMI, SENSE_DESPLACAMENT_TEXT_REL, SENSE_DESPLACAMENT_TEXT_REL, nom, 0,
                                  nullptr, 0, "ATTRIBUTE_DATA:", LlegeixFitxerBanda) != 0)
        return 2;
    if (n_bandes > 0)
    {
        *fitxers = static_cast<char(*)[MIDA_CAMI]>(bandes);
        *n = n_bandes;
        return 0;
    }
    free(bandes);
    return UnNom(fitxers, n, FitxerDeLletra(rel));
}

int EsFitxerDadesREL(const char *fitxer, const char *rel)
{
    char(*fitxers)[MIDA_CAMI] = nullptr;
    uint32_t n = 0;
    if (!fitxer || DonaFitxersDadesREL(&fitxers, &n, rel) == 2) return 0;
    int trobat = 0;
    for (uint32_t i = 0; i < n && !trobat; i++)
        trobat = EsMateixFitxer(fitxer, fitxers[i], false, nullptr) == 1;
    free(fitxers);
    return trobat;
}
