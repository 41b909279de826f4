/*
 * Presents the bands of a set as the fields of a table. The accessors that take an index look
 * their band up through DonaBandaConjunt, where null sets and bad indices are stopped, and turn a
 * missing band into a neutral answer. DonaVistaCampBanda instead exposes a band's own members, so
 * that a caller can change them in place. The origin text lives in one static buffer that the next
 * request overwrites.
 */
#include "img/band_set_fields.h"

#include "general/message_format.h"
#include "general/strings.h"
#include "messages/general.h"

#include <cstdlib>
#include <cstring>

namespace
{
char NomOrigen[512];
}

BANDA_RASTER *DonaBandaConjunt(const CONJUNT_BANDES *conjunt, uint32_t i)
{
    // The index is unsigned, so a negative number passed by a caller arrives as a huge one and is
    // refused here too.
    if (!conjunt || !conjunt->bandes || i >= conjunt->n_bandes) return nullptr;
    return &conjunt->bandes[i];
}

const char *DonaNomCampBandes(const CONJUNT_BANDES *conjunt, uint32_t i)
{
    const BANDA_RASTER *b = DonaBandaConjunt(conjunt, i);
    return b && b->NomCamp ? b->NomCamp : "";
}

const char *DonaDescripcioCampBandes(const CONJUNT_BANDES *conjunt, uint32_t i, uint32_t idioma,
                                     bool estricta)
{
    const BANDA_RASTER *b = DonaBandaConjunt(conjunt, i);
    if (!b) return "";
    // A slot beyond the language table counts as a blank description, so the name answers for it
    // unless `estricta` is set.
    const char *descriptor = idioma < N_IDIOMES_CADENA_MULTIIDIOMA ? b->descriptor[idioma] : "";
    if (estricta || !EsCadenaEnBlanc(descriptor)) return descriptor;
    return b->NomCamp ? b->NomCamp : "";
}

char DonaTipusCampBandes(const CONJUNT_BANDES *conjunt, uint32_t i)
{
    const BANDA_RASTER *b = DonaBandaConjunt(conjunt, i);
    if (!b || (b->TipusCompressio && b->TipusCompressio->codi == CODI_TIPUS_RASTER_TEXT)) return 'C';
    return 'N';
}

uint32_t DonaAmpladaCampConsultaBandes(const CONJUNT_BANDES *conjunt, uint32_t i)
{
    return DonaAmpladaCampBanda(DonaBandaConjunt(conjunt, i));
}

const char *DonaNomOrigenConjuntBandes(const CONJUNT_BANDES *conjunt)
{
    // A null set, an empty one and one with a single band share the single-band message.
    uint16_t missatge =
        conjunt && conjunt->n_bandes >= 2 ? msg_general::Raster_multibanda : msg_general::Raster_una_banda;
    CopiaCadenaLimitada(NomOrigen, DonaTextMissatge(missatge).c_str(), sizeof NomOrigen);
    return NomOrigen;
}

uint32_t DonaNBandesConjunt(const CONJUNT_BANDES *conjunt)
{
    // The set must not be null here: the count is read without the check that the indexed
    // accessors make.
    return conjunt->n_bandes;
}

int CopiaTaulaConjuntBandes(CONJUNT_BANDES **desti, const CONJUNT_BANDES *font)
{
    *desti = static_cast<CONJUNT_BANDES *>(calloc(1, sizeof(CONJUNT_BANDES)));
    // From here on the caller owns *desti, whatever the copy below returns, and has to release it
    // after a failure too.
    if (!*desti) return 1;
    return CopiaConjuntBandes(*desti, font);
}

bool DonaVistaCampBanda(BANDA_RASTER *banda, VISTA_CAMP_BANDA *vista)
{
    // Cleared before the null test, so that a false return leaves no stale pointers in the view.
    memset(vista, 0, sizeof *vista);
    if (!banda) return false;
    vista->NomCamp = banda->NomCamp;
    vista->NomFitxer = banda->NomFitxer;
    for (int i = 0; i < N_IDIOMES_CADENA_MULTIIDIOMA; i++)
        vista->descriptor[i] = banda->descriptor[i];
    // From here most entries are addresses inside the band: writing through them changes the band,
    // and they stop being valid when the band array is moved or freed.
    vista->visible = &banda->visible;
    vista->NJoinTaules = &banda->NJoinTaules;
    vista->JoinTaules = &banda->JoinTaules;
    vista->TractamentVariable = &banda->TractamentVariable;
    vista->unitats = banda->unitats;
    vista->MostrarUnitats = &banda->MostrarUnitats;
    vista->Separa = &banda->Separa;
    vista->Qualitat = &banda->Qualitat;
    return true;
}

void ReiniciaCampsConjuntBandes()
{
    NomOrigen[0] = '\0';
}
