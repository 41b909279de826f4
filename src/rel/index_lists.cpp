/*
 * Loads a list of records that a REL file describes through an index key. The index holds
 * identifiers separated by commas; each identifier completes the name of a second key, whose value
 * is the element's name and also completes the name of the section given to the caller's reading
 * function. Accepted elements are packed at the front of one allocated array. For an SDE raster
 * column the index is made up from its band numbers instead of being read.
 */
#include "rel/index_lists.h"

#include "general/ini.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/metadata_record.h"
#include "rel/layer_descriptor_sde.h"
#include "win32/codepages.h"
#include "win32/gcc_diagnostics.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Works on a terminated copy because TreuBlancsExtrems edits a char buffer in place.
std::string Retalla(const std::string &text)
{
    std::vector<char> v(text.begin(), text.end());
    v.push_back('\0');
    TreuBlancsExtrems(v.data());
    return v.data();
}

// The whole value of a key, however long; `absent` when the key is not there.
std::string LlegeixValor(const char *seccio, const char *clau, const char *rel, bool *absent)
{
    // The marker passed as default tells a missing key from one that is present but empty.
    const std::string valor = LlegeixValorSencerINI(seccio, clau, VALOR_CLAU_ABSENT_INI, rel);
    *absent = valor == VALOR_CLAU_ABSENT_INI;
    return *absent ? std::string() : valor;
}

// Stores the pointer, not the characters, at a byte offset, since the element's type is unknown
// here; the element then holds the allocated text.
void DesaText(void *element, ptrdiff_t desplacament, char *text)
{
    memcpy(static_cast<char *>(element) + desplacament, &text, sizeof text);
}

char *DonaText(void *element, ptrdiff_t desplacament)
{
    char *text;
    memcpy(&text, static_cast<char *>(element) + desplacament, sizeof text);
    return text;
}
} // namespace

// Returns 1 only when the array cannot be allocated; elements that fail are skipped and the result
// is still 0. For example, index "1,2" with `prefix_clau` "camp" reads camp1 and camp2, and if
// camp2 holds "POP" the reader gets the section `prefix_seccio` + "POP".
int LlegeixIndexsNomsCampsREL(const char *seccio, const char *clau_index, const char *prefix_clau,
                              const char *rel, uint32_t *n, void **elements, size_t mida_element,
                              ptrdiff_t desplacament_id, ptrdiff_t desplacament_nom, void *propietari,
                              uint8_t tipus_propietari, METADADES_CAPA *md, uint32_t flags,
                              const char *prefix_seccio, FUNCIO_LLEGEIX_ELEMENT_REL llegeix)
{
    *n = 0;
    *elements = nullptr;
    bool absent;
    // The bands of an SDE raster column are its band numbers, each its own name: the file lists
    // none.
    const CAPA_SDE *sde = md && md->CapaBD && md->CapaBD->tipus == CAPA_BD_MD_SDE
                              ? static_cast<const CAPA_SDE *>(md->CapaBD->capa)
                              : nullptr;
    const bool bandes_sde =
        sde && KxIgualsSenseCas1252(seccio, "ATTRIBUTE_DATA") && DonaNBandesColumnaSDE(sde) > 0;
    std::string llista;
    if (bandes_sde)
    {
        BANDA_COLUMNA_SDE b{};
        KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
        for (int32_t i = 0; i < DonaNBandesColumnaSDE(sde); i++)
            if (DonaBandaColumnaSDE(sde, i, &b) == 0)
                llista += (llista.empty() ? "" : ",") + std::to_string(b.NumeroBanda);
        KX_FI_SENSE_AVIS_RESTRICT
    }
    else
        llista = LlegeixValor(seccio, clau_index, rel, &absent);
    // A missing index key and an empty one end alike: no elements and success.
    if (llista.empty()) return 0;
    std::vector<std::string> items;
    for (size_t inici = 0;;)
    {
        size_t coma = llista.find(',', inici);
        // Empty items are kept: "1, 2,,3" gives "1", "2", "" and "3", and the empty one looks up
        // the bare prefix as its key.
        items.push_back(
            Retalla(llista.substr(inici, coma == std::string::npos ? std::string::npos : coma - inici)));
        if (coma == std::string::npos) break;
        inici = coma + 1;
    }
    char *array = static_cast<char *>(calloc(items.size(), mida_element));
    if (!array)
    {
        MostraSenseMemoria();
        return 1;
    }
    uint32_t comptats = 0;
    for (const std::string &item : items)
    {
        // The slot follows the accepted count, not the item's position. If the second of three
        // items fails, the third is written to slot 1 and `n` ends as 2; clearing the slot removes
        // what the rejected element left.
        void *element = array + comptats * mida_element;
        memset(element, 0, mida_element);
        std::string clau = std::string(prefix_clau) + item;
        // Reset here because the band branch reads no key and so would not set it.
        absent = false;
        std::string valor = bandes_sde ? item : Retalla(LlegeixValor(seccio, clau.c_str(), rel, &absent));
        if (absent)
        {
            MostraErrorMissatge(msg_general::No_trobo_clau_s_seccio_s_fitxer_s, clau, seccio, rel);
            continue;
        }
        if (desplacament_id != SENSE_DESPLACAMENT_TEXT_REL)
        {
            char *id = strdup(item.c_str());
            if (!id)
            {
                MostraSenseMemoria();
                continue;
            }
            DesaText(element, desplacament_id, id);
        }
        if (desplacament_nom != SENSE_DESPLACAMENT_TEXT_REL)
        {
            char *nom = strdup(valor.c_str());
            if (!nom)
            {
                MostraSenseMemoria();
                // The identifier must be freed now, as the next item clears this slot and its
                // pointer would be lost.
                if (desplacament_id != SENSE_DESPLACAMENT_TEXT_REL) free(DonaText(element, desplacament_id));
                continue;
            }
            DesaText(element, desplacament_nom, nom);
        }
        std::string seccio_element = std::string(prefix_seccio) + valor;
        // Without a reading function each element is accepted as it is; with one, a nonzero result
        // keeps the element.
        if (!llegeix ||
            llegeix(seccio_element.c_str(), element, propietari, tipus_propietari, rel, md, flags))
        {
            comptats++;
            continue;
        }
        // Only these two texts are released on rejection, so the reading function must leave both
        // pointers fit for free() and release anything else it allocated.
        if (desplacament_id != SENSE_DESPLACAMENT_TEXT_REL) free(DonaText(element, desplacament_id));
        if (desplacament_nom != SENSE_DESPLACAMENT_TEXT_REL) free(DonaText(element, desplacament_nom));
    }
    if (comptats == 0)
    {
        // Freed so that a count of zero goes with a null array.
        free(array);
        return 0;
    }
    *elements = array;
    *n = comptats;
    return 0;
}
