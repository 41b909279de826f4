/*
 * Works out which data files a ".rel" describes, and which name and number a band goes by, from
 * the text of the ".rel" and of the band record. Both passes over the band list hand a reader to
 * LlegeixIndexsNomsCampsREL; the two readers share LlegeixFitxerDeBanda and differ in whether a
 * band without a file is accepted. When the list yields no band, the file is derived from the last
 * letter of the ".rel" name. The membership test compares a path with the resulting list, so it
 * follows the same order of choices.
 */
#include "img/raster_data_files.h"

#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "img/raster_bands.h"
#include "odbc/table_handle.h"
#include "rel/index_lists.h"
#include "rel/metadata_record.h"
#include "rel/platform_instrument.h"
#include "win32/codepages.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// The data file that the kind letter before ".rel" names.
std::string FitxerDeLletra(const char *rel)
{
    // For "ortoI.rel" this is "ortoI": the last character gives the letter I, the rest gives
    // "orto", and the result is "orto.img". An empty stem is returned at once because back() needs
    // a character.
    std::string sense = DonaCamiSenseExtensio(rel);
    if (sense.empty()) return sense;
    char lletra = static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(sense.back())));
    std::string arrel = sense.substr(0, sense.size() - 1);
    auto existeix = [](const std::string &f) { return ComprovaAccesFitxer(f.c_str(), 0) == 0; };
    // The kind letters and their data files; two extensions where either may be in use.
    static const struct
    {
        char lletra;
        const char *extensio;
        const char *alternativa;
    } FITXERS[] = {{'I', ".img", nullptr}, {'J', ".jpg", ".jpeg"}, {'G', ".png", nullptr},
                   {'2', ".jp2", nullptr}, {'C', ".j2c", nullptr}, {'S', ".sid", nullptr},
                   {'B', ".bmp", nullptr}, {'W', ".ecw", nullptr}, {'F', ".tiff", ".tif"}};
    for (const auto &f : FITXERS)
    {
        if (f.lletra != lletra) continue;
        // The disk is consulted only for letters with two extensions. The second is returned
        // without a check, so "ortoJ.rel" gives "orto.jpeg" when neither file exists.
        if (!f.alternativa || existeix(arrel + f.extensio)) return arrel + f.extensio;
        return arrel + f.alternativa;
    }
    // An unlisted letter is taken as part of the name, so the whole stem is returned without an
    // extension.
    return sense;
}

// Builds the one-name array in the form of the band-list array, so that callers free both alike.
// On failure the array pointer is null and the count keeps the zero its caller set.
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

namespace
{
// Reads the band's "NomFitxer" into the slot and resolves it against the folder of the ".rel".
// 1 a file, 0 blank (slot emptied), -1 unresolvable (slot emptied).
int LlegeixFitxerDeBanda(const char *seccio, char *slot, const void *fitxer_defecte, const char *rel)
{
    const char *defecte = fitxer_defecte ? static_cast<const char *>(fitxer_defecte) : "";
    // The default takes the place of a missing entry, so a band without its own NomFitxer can
    // inherit the one of the whole layer.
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
        return -1;
    }
    // The resolved path may lie in another buffer or overlap the slot, hence memmove; the extra
    // byte carries the terminator.
    if (resolt != slot) memmove(slot, resolt, strlen(resolt) + 1);
    return 1;
}
} // namespace

int LlegeixFitxerBanda(const char *seccio, void *element, void *fitxer_defecte, uint8_t, const char *rel,
                       METADADES_CAPA *, uint32_t)
{
    // Blank and unresolvable names both give 0 here, so a list made only of such bands ends up
    // empty and DonaFitxersDadesREL turns to the kind letter.
    return LlegeixFitxerDeBanda(seccio, static_cast<char *>(element), fitxer_defecte, rel) == 1;
}

int LlegeixFitxerINomBanda(const char *seccio, void *element, void *fitxer_defecte, uint8_t, const char *rel,
                           METADADES_CAPA *, uint32_t)
{
    // The name itself is put in the element by the walker.
    auto *banda = static_cast<FITXER_I_NOM_BANDA *>(element);
    // A blank name is accepted and only an unresolvable one is refused; this is how bands with an
    // empty file reach DonaBandaDeFitxerREL.
    return LlegeixFitxerDeBanda(seccio, banda->fitxer, fitxer_defecte, rel) >= 0;
}

int DonaFitxersDadesREL(char (**fitxers)[MIDA_CAMI], uint32_t *n, const char *rel)
{
    *fitxers = nullptr;
    *n = 0;
    // A null path gives the same result as a lack of memory: code 2, null array, count 0.
    if (!rel) return 2;
    char nom[MIDA_CAMI], via[MIDA_CAMI];
    LlegeixCadenaINI("ATTRIBUTE_DATA", "NomFitxer", "", nom, sizeof nom, rel);
    LlegeixCadenaINI("ATTRIBUTE_DATA", "via", "", via, sizeof via, rel);
    // A database layer is settled before the band list is read. Its connection file is NomFitxer
    // as written or, when that is blank, the ".rel" path with ".sds": "ciutat.rel" gives
    // "ciutat.sds".
    if (!EsCadenaEnBlanc(via) && KxIgualsSenseCas1252(via, "SDE"))
        return UnNom(fitxers, n,
                     EsCadenaEnBlanc(nom) ? std::string(DonaCamiSenseExtensio(rel)) + ".sds" : nom);

    void *bandes = nullptr;
    uint32_t n_bandes = 0;
    // Each element is a bare path of MIDA_CAMI bytes, which lets the walker's array be handed to
    // the caller without copying. Neither text offset is used, so no heap strings hang from the
    // elements.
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
    // Codes 0 and 1 both bring an array to search and free; code 2 brings none, so leaving here
    // loses nothing.
    if (!fitxer || DonaFitxersDadesREL(&fitxers, &n, rel) == 2) return 0;
    int trobat = 0;
    for (uint32_t i = 0; i < n && !trobat; i++)
        trobat = EsMateixFitxer(fitxer, fitxers[i], false, nullptr) == 1;
    free(fitxers);
    return trobat;
}

int DocumentaRELFitxer(const char *fitxer, const char *rel)
{
    return EsFitxerDadesREL(fitxer, rel);
}

std::string DonaBandaDeFitxerREL(uint32_t *n, const char *fitxer, const char *rel)
{
    if (n) *n = 0;
    std::string nom_banda;
    if (!rel) return nom_banda;
    char nom[MIDA_CAMI];
    LlegeixCadenaINI("ATTRIBUTE_DATA", "NomFitxer", "", nom, sizeof nom, rel);
    void *elements = nullptr;
    uint32_t n_bandes = 0;
    // Unlike the walk in DonaFitxersDadesREL, this one passes the offset of NomCamp, so each
    // element also receives a heap name that must be freed below.
    if (LlegeixIndexsNomsCampsREL("ATTRIBUTE_DATA", "IndexsNomsCamps", "NomCamp_", rel, &n_bandes, &elements,
                                  sizeof(FITXER_I_NOM_BANDA), SENSE_DESPLACAMENT_TEXT_REL,
                                  static_cast<ptrdiff_t>(offsetof(FITXER_I_NOM_BANDA, NomCamp)), nom, 0,
                                  nullptr, 0, "ATTRIBUTE_DATA:", LlegeixFitxerINomBanda) != 0)
        return nom_banda;
    auto *bandes = static_cast<FITXER_I_NOM_BANDA *>(elements);
    if (n) *n = n_bandes;
    bool trobada = false;
    for (uint32_t i = 0; i < n_bandes; i++)
    {
        // A band without a file matches whatever file is asked for, even a null one. The loop goes
        // on after the first match because the names of the remaining bands still have to be
        // freed.
        if (!trobada && (bandes[i].fitxer[0] == '\0' ||
                         (fitxer && EsMateixFitxer(fitxer, bandes[i].fitxer, false, nullptr) == 1)))
        {
            nom_banda = bandes[i].NomCamp ? bandes[i].NomCamp : "";
            trobada = true;
        }
        free(bandes[i].NomCamp);
    }
    free(bandes);
    return nom_banda;
}

uint32_t DonaNumeroBandaDeNom(const BANDA_RASTER *banda, uint32_t i_banda)
{
    // "12_nir.img" gives 12. "B04" has no leading digit, so at index 3 it gives 4, as does a band
    // without a name.
    if (!banda || !banda->NomCamp) return i_banda + 1;
    std::string nom = DonaCamiSenseExtensio(banda->NomCamp);
    size_t digits = 0;
    while (digits < nom.size() && nom[digits] >= '0' && nom[digits] <= '9')
        digits++;
    if (digits == 0) return i_banda + 1;
    // Many leading digits saturate instead of wrapping into a small, wrong number.
    uint64_t valor = 0;
    // The limit is tested before each multiplication, so the 64-bit value cannot overflow: it is
    // at most 4294967295 when multiplied by 10. "99999999999" stops after ten digits and
    // saturates.
    for (size_t i = 0; i < digits && valor <= UINT32_MAX; i++)
        valor = valor * 10 + static_cast<unsigned>(nom[i] - '0');
    return valor > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(valor);
}

uint32_t DonaNumeroBanda(const METADADES_CAPA *md, uint32_t i_banda)
{
    // The type tag must be checked before the cast, since the table pointer is untyped.
    if (!md || md->TaulaBD.tipus != TAULA_BD_BANDES || !md->TaulaBD.taula) return 0;
    const auto *conjunt = static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula);
    if (i_banda >= conjunt->n_bandes) return 0;
    const BANDA_RASTER *banda = &conjunt->bandes[i_banda];
    uint32_t numero = DonaNumeroBandaDeNom(banda, i_banda);
    const PLATAFORMA_INSTRUMENT *p = md->DescripcioGeneral.AspectesTecnics.PlataformaInstrument;
    // The digits of "8a" stop at 8, which would give it the same number as band 8. Only that
    // number needs the platform test; the others return here.
    if (numero != 8 || !p || !banda->NomCamp) return numero;
    // The parts are joined as name, colon, serial, underscore, instrument: "Sentinel", "2A" and
    // "MSI" give "Sentinel:2A_MSI". strnlen keeps each read inside its fixed field even when no
    // terminator is present.
    std::string plataforma =
        std::string(p->PlatformShortName, strnlen(p->PlatformShortName, sizeof p->PlatformShortName)) + ":" +
        std::string(p->PlatformSerialIdentifier,
                    strnlen(p->PlatformSerialIdentifier, sizeof p->PlatformSerialIdentifier)) +
        "_" +
        std::string(p->InstrumentShortName, strnlen(p->InstrumentShortName, sizeof p->InstrumentShortName));
    std::string nom = DonaCamiSenseExtensio(banda->NomCamp);
    // The search covers the whole name, so "08A" qualifies as well as "8a".
    if (KxIgualsSenseCas1252(plataforma.c_str(), "Sentinel:2A_MSI") &&
        CercaSubcadenaInsensible(nom.c_str(), "8a"))
        return 13;
    return numero;
}
