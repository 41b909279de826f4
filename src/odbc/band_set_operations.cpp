#include "odbc/band_set_operations.h"

#include "general/message_boxes.h"
#include "messages/general.h"

#include <cstring>

namespace
{
const char MODUL[] = "ConjuntBandes";

void NoRegistrada(long linia)
{
    MostraErrorMissatge(msg_general::Error_incontrolat_linia_ld_modul_s, linia, MODUL);
}

int CopiaNoRegistrada(CONJUNT_BANDES **desti, const CONJUNT_BANDES *)
{
    NoRegistrada(__LINE__);
    *desti = nullptr;
    return 1;
}

int ComparaNoRegistrada(const CONJUNT_BANDES *, const CONJUNT_BANDES *, uint8_t)
{
    NoRegistrada(__LINE__);
    return 1;
}

void AlliberaNoRegistrada(CONJUNT_BANDES *)
{
    NoRegistrada(__LINE__);
}

uint32_t NBandesNoRegistrada(const CONJUNT_BANDES *)
{
    NoRegistrada(__LINE__);
    return 0;
}

const char *NomOrigenNoRegistrada(const CONJUNT_BANDES *)
{
    NoRegistrada(__LINE__);
    return "";
}

BANDA_RASTER *BandaNoRegistrada(const CONJUNT_BANDES *, uint32_t)
{
    NoRegistrada(__LINE__);
    return nullptr;
}

const char *NomCampNoRegistrada(const CONJUNT_BANDES *, uint32_t)
{
    NoRegistrada(__LINE__);
    return "";
}

const char *DescripcioCampNoRegistrada(const CONJUNT_BANDES *, uint32_t, uint32_t, bool)
{
    NoRegistrada(__LINE__);
    return "";
}

char TipusCampNoRegistrada(const CONJUNT_BANDES *, uint32_t)
{
    NoRegistrada(__LINE__);
    return 'C';
}

uint32_t AmpladaCampNoRegistrada(const CONJUNT_BANDES *, uint32_t)
{
    NoRegistrada(__LINE__);
    return 0;
}

bool VistaCampNoRegistrada(BANDA_RASTER *, VISTA_CAMP_BANDA *vista)
{
    NoRegistrada(__LINE__);
    memset(vista, 0, sizeof *vista);
    return false;
}

const OPERACIONS_CONJUNT_BANDES NO_REGISTRADES = {
    CopiaNoRegistrada,     ComparaNoRegistrada,     AlliberaNoRegistrada, NBandesNoRegistrada,
    NomOrigenNoRegistrada, BandaNoRegistrada,       NomCampNoRegistrada,  DescripcioCampNoRegistrada,
    TipusCampNoRegistrada, AmpladaCampNoRegistrada, VistaCampNoRegistrada};
OPERACIONS_CONJUNT_BANDES OPERACIONS = NO_REGISTRADES;

template <typename F> void Assigna(F &desti, F font, F defecte)
{
    desti = font ? font : defecte;
}
} // namespace

void RegistraOperacionsConjuntBandes(const OPERACIONS_CONJUNT_BANDES &operacions)
{
    Assigna(OPERACIONS.Copia, operacions.Copia, NO_REGISTRADES.Copia);
    Assigna(OPERACIONS.Compara, operacions.Compara, NO_REGISTRADES.Compara);
    Assigna(OPERACIONS.Allibera, operacions.Allibera, NO_REGISTRADES.Allibera);
    Assigna(OPERACIONS.NBandes, operacions.NBandes, NO_REGISTRADES.NBandes);
    Assigna(OPERACIONS.NomOrigen, operacions.NomOrigen, NO_REGISTRADES.NomOrigen);
    Assigna(OPERACIONS.Banda, operacions.Banda, NO_REGISTRADES.Banda);
    Assigna(OPERACIONS.NomCamp, operacions.NomCamp, NO_REGISTRADES.NomCamp);
    Assigna(OPERACIONS.DescripcioCamp, operacions.DescripcioCamp, NO_REGISTRADES.DescripcioCamp);
    Assigna(OPERACIONS.TipusCamp, operacions.TipusCamp, NO_REGISTRADES.TipusCamp);
    Assigna(OPERACIONS.AmpladaCamp, operacions.AmpladaCamp, NO_REGISTRADES.AmpladaCamp);
    Assigna(OPERACIONS.VistaCamp, operacions.VistaCamp, NO_REGISTRADES.VistaCamp);
}

const OPERACIONS_CONJUNT_BANDES &DonaOperacionsConjuntBandes()
{
    return OPERACIONS;
}
