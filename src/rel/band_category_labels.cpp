#include "rel/band_category_labels.h"

#include "dbf/dbf_descriptors.h"
#include "docrel/category_lists.h"
#include "general/arrays.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "odbc/field_enumeration.h"
#include "odbc/join_values.h"
#include "odbc/table_handle.h"
#include "rel/metadata_record.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Bound of the text built for one row, terminator included.
constexpr size_t MIDA_TEXT_FILA = 512;

BANDA_RASTER *DonaBanda(const METADADES_CAPA *md, uint32_t i_banda)
{
    if (!md || md->TaulaBD.tipus != TAULA_BD_BANDES || !md->TaulaBD.taula) return nullptr;
    auto *conjunt = static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula);
    if (i_banda >= conjunt->n_bandes || !conjunt->bandes) return nullptr;
    return &conjunt->bandes[i_banda];
}

void MostraErrorTaula(uint16_t missatge, const TAULA_BD *taula)
{
    const char *font = DonaNomFontDadesBD(taula);
    MostraErrorFormat("%s (%s)", DonaTextMissatge(missatge).c_str(), font ? font : "");
}

// The relational field first, then the visible ones; with only one, the character fields shown
// in the table's list. Empty after message 379 when no descriptive field is left.
std::vector<uint32_t> TriaCampsLlegenda(const TAULA_BD *taula, uint32_t n_camps)
{
    std::vector<uint32_t> camps;
    uint32_t relacional = DonaCampRelacionalBD(taula);
    bool te_relacional = relacional < n_camps;
    if (te_relacional) camps.push_back(relacional);
    for (uint32_t i = 0; i < n_camps; i++)
        if ((!te_relacional || i != relacional) && EsCampVisibleBD(taula, i)) camps.push_back(i);
    if (camps.size() <= 1)
    {
        for (uint32_t i = 0; i < n_camps; i++)
        {
            if (!camps.empty() && i == camps[0]) continue;
            uint8_t visible = DonaVisibleCampBD(taula, i);
            if (DonaTipusCampBD(taula, 0, i) == 'C' && (visible == 1 || visible == 4)) camps.push_back(i);
        }
    }
    if (camps.size() <= 1)
    {
        MostraErrorTaula(msg_general::Taula_sense_camps_descriptius_llegenda, taula);
        camps.clear();
    }
    return camps;
}

// The value of a field without the blanks that right-align numbers.
const char *TextCamp(const char *valor)
{
    while (*valor == ' ')
        valor++;
    return valor;
}

void AfegeixLimitat(std::string &text, const char *afegit, size_t mida)
{
    if (!afegit || text.size() + 1 >= mida) return;
    size_t lloc = mida - 1 - text.size();
    size_t n = strlen(afegit);
    text.append(afegit, n < lloc ? n : lloc);
}

// Stores or appends one name; false after message 268.
bool GuardaNom(char **slot, const std::string &text, const char *separador, unsigned long categoria)
{
    size_t vell = *slot ? strlen(*slot) : 0;
    size_t sep = *slot && separador ? strlen(separador) : 0;
    char *nou = static_cast<char *>(realloc(*slot, vell + sep + text.size() + 1));
    if (!nou)
    {
        MostraErrorMissatge(msg_general::No_mem_categoria_llegenda_ld, static_cast<long>(categoria));
        return false;
    }
    if (sep) memcpy(nou + vell, separador, sep);
    memcpy(nou + vell + sep, text.c_str(), text.size() + 1);
    *slot = nou;
    return true;
}
} // namespace

int LlegeixEtiquetesCategoriesBanda(char ***noms, int32_t *n_noms, char *capcalera, const char *separador,
                                    const METADADES_CAPA *md, uint32_t i_banda, uint32_t *primer_camp)
{
    if (!separador) separador = "";
    *noms = nullptr;
    *n_noms = 0;
    if (capcalera) capcalera[0] = '\0';
    const BANDA_RASTER *banda = DonaBanda(md, i_banda);
    if (!banda || banda->visible != BANDA_AMB_TAULES_JOIN || banda->NJoinTaules == 0 || !banda->JoinTaules)
        return 0;
    const TAULA_BD *taula = &banda->JoinTaules[0];

    uint32_t n_camps = DonaNCampsBD(taula);
    if (n_camps == 0)
    {
        MostraErrorTaula(msg_general::Taula_sense_camps, taula);
        return 1;
    }
    uint32_t n_registres = DonaNRegistresBD(taula);
    if (n_registres == 0) return 0;

    std::vector<uint32_t> camps = TriaCampsLlegenda(taula, n_camps);
    if (camps.empty()) return 1;

    char **files = nullptr;
    uint32_t *amplades = nullptr;
    if (!CarregaCampsBD(taula, static_cast<int32_t>(camps.size()), camps.data(), &files, 1, &amplades) ||
        !files || !amplades)
    {
        AlliberaMatriu2D(files);
        free(amplades);
        return 1;
    }
    std::vector<size_t> desplacament(camps.size(), 0);
    for (size_t f = 1; f < camps.size(); f++)
        desplacament[f] = desplacament[f - 1] + amplades[f - 1] + 1;

    int32_t capacitat = n_registres > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n_registres);
    char **llista = CreaLlistaCategories(&capacitat);
    int32_t n = 0;
    bool error = llista == nullptr;
    for (uint32_t r = 0; !error && r < n_registres; r++)
    {
        const char *fila = files[r];
        unsigned long c;
        if (sscanf(fila + desplacament[0], "%lu", &c) != 1 || c >= MAX_CATEGORIA_LLEGENDA_BANDA) continue;
        if (c >= static_cast<unsigned long>(capacitat))
        {
            int32_t nou = static_cast<int32_t>(c) + 10;
            if (!CanviaMidaLlistaCategories(&llista, &capacitat, &nou, nullptr, 0, 0))
            {
                // The list was released with its message.
                error = true;
                break;
            }
        }
        std::string text;
        AfegeixLimitat(text, TextCamp(fila + desplacament[1]), MIDA_TEXT_FILA);
        for (size_t f = 2; f < camps.size(); f++)
        {
            AfegeixLimitat(text, separador, MIDA_TEXT_FILA);
            AfegeixLimitat(text, TextCamp(fila + desplacament[f]), MIDA_TEXT_FILA);
        }
        if (!GuardaNom(&llista[c], text, separador, c))
        {
            error = true;
            break;
        }
        if (static_cast<int32_t>(c) + 1 > n) n = static_cast<int32_t>(c) + 1;
    }
    AlliberaMatriu2D(files);
    free(amplades);
    if (error)
    {
        if (llista) AlliberaLlistaCategories(&capacitat, &llista, nullptr);
        return 1;
    }
    if (n == 0)
    {
        // No row gave a category: no legend.
        AlliberaLlistaCategories(&capacitat, &llista, nullptr);
        return 0;
    }
    if (capcalera)
    {
        std::string text;
        AfegeixLimitat(text, DonaDescripcioCampBD(taula, MAX_TIPUS_NUMERADOR_CAMP_DBF, camps[1], false, 0),
                       MIDA_CAPCALERA_LLEGENDA_BANDA);
        for (size_t f = 2; f < camps.size(); f++)
        {
            AfegeixLimitat(text, separador, MIDA_CAPCALERA_LLEGENDA_BANDA);
            AfegeixLimitat(text,
                           DonaDescripcioCampBD(taula, MAX_TIPUS_NUMERADOR_CAMP_DBF, camps[f], false, 0),
                           MIDA_CAPCALERA_LLEGENDA_BANDA);
        }
        memcpy(capcalera, text.c_str(), text.size() + 1);
    }
    if (primer_camp) *primer_camp = camps[1];
    *noms = llista;
    *n_noms = n;
    return 0;
}

void AlliberaLlistaEtiquetes(char **noms, int32_t n_noms)
{
    if (!noms) return;
    AlliberaLlistaCategories(&n_noms, &noms, nullptr);
}
