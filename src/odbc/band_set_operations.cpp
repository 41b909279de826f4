/*
 * Keeps one table of function pointers through which table handles work on band sets whose layout
 * is unknown here. The table starts as a copy of the fallbacks, and registration overwrites it
 * member by member, so callers can call through it without testing for null.
 */
#include "odbc/band_set_operations.h"

#include "general/internal_error.h"

#include <cstring>

namespace
{
const char MODUL[] = "ConjuntBandes";

int CopiaNoRegistrada(CONJUNT_BANDES **desti, const CONJUNT_BANDES *)
{
    // Each fallback passes its own line number, so the report tells which operation was called
    // unregistered.
    ErrorIntern(__LINE__, MODUL);
    *desti = nullptr;
    // Failure with a null *desti tells the caller that there is no set to release.
    return 1;
}

int ComparaNoRegistrada(const CONJUNT_BANDES *, const CONJUNT_BANDES *, uint8_t)
{
    ErrorIntern(__LINE__, MODUL);
    // Answers "different", so two sets that were not compared don't pass as equal.
    return 1;
}

void AlliberaNoRegistrada(CONJUNT_BANDES *)
{
    ErrorIntern(__LINE__, MODUL);
}

uint32_t NBandesNoRegistrada(const CONJUNT_BANDES *)
{
    ErrorIntern(__LINE__, MODUL);
    // With 0 bands, a loop over the fields of the set does not run.
    return 0;
}

const char *NomOrigenNoRegistrada(const CONJUNT_BANDES *)
{
    ErrorIntern(__LINE__, MODUL);
    return "";
}

BANDA_RASTER *BandaNoRegistrada(const CONJUNT_BANDES *, uint32_t)
{
    ErrorIntern(__LINE__, MODUL);
    return nullptr;
}

const char *NomCampNoRegistrada(const CONJUNT_BANDES *, uint32_t)
{
    ErrorIntern(__LINE__, MODUL);
    return "";
}

const char *DescripcioCampNoRegistrada(const CONJUNT_BANDES *, uint32_t, uint32_t, bool)
{
    ErrorIntern(__LINE__, MODUL);
    return "";
}

char TipusCampNoRegistrada(const CONJUNT_BANDES *, uint32_t)
{
    ErrorIntern(__LINE__, MODUL);
    return 'C';
}

uint32_t AmpladaCampNoRegistrada(const CONJUNT_BANDES *, uint32_t)
{
    ErrorIntern(__LINE__, MODUL);
    return 0;
}

bool VistaCampNoRegistrada(BANDA_RASTER *, VISTA_CAMP_BANDA *vista)
{
    ErrorIntern(__LINE__, MODUL);
    // Every pointer of the view becomes null, so the result must be tested before any member is
    // dereferenced.
    memset(vista, 0, sizeof *vista);
    return false;
}

const OPERACIONS_CONJUNT_BANDES NO_REGISTRADES = {
    .Copia = CopiaNoRegistrada,
    .Compara = ComparaNoRegistrada,
    .Allibera = AlliberaNoRegistrada,
    .NBandes = NBandesNoRegistrada,
    .NomOrigen = NomOrigenNoRegistrada,
    .Banda = BandaNoRegistrada,
    .NomCamp = NomCampNoRegistrada,
    .DescripcioCamp = DescripcioCampNoRegistrada,
    .TipusCamp = TipusCampNoRegistrada,
    .AmpladaCamp = AmpladaCampNoRegistrada,
    .VistaCamp = VistaCampNoRegistrada,
};
// Must stay below NO_REGISTRADES, which it copies at initialisation.
OPERACIONS_CONJUNT_BANDES OPERACIONS = NO_REGISTRADES;

template <typename F> void Assigna(F &desti, F font, F defecte)
{
    desti = font ? font : defecte;
}
} // namespace

// Replaces the whole table: after a full registration, a second one giving only NBandes puts Copia
// back to CopiaNoRegistrada. A new operation needs a line here and a fallback above.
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
    // A reference to the live table, so later registrations show through one already held.
    return OPERACIONS;
}
