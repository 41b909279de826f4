/*
 * Hands functions of the upper units to four registries of the units below, all in one call. Where
 * a function does not have the signature its registry takes, a small local adapter stands between
 * them.
 */
#include "rel/library_registrations.h"

#include "dbf/dbf_rel_field_operations.h"
#include "docrel/responsible_parties_rel.h"
#include "general/message_hooks.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "img/band_set_compare.h"
#include "img/band_set_fields.h"
#include "odbc/band_set_operations.h"
#include "rel/table_rel_field_edits.h"
#include "settings/party_reader.h"

namespace
{
// Cuts the ten-argument reader down to the four that the registry passes, and its outcome to a
// bool: true for RESPONSABLE_REL_LLEGIT alone, so the caller cannot tell the other outcomes apart.
bool LlegeixResponsableParametres(RESPONSABLE *responsable, const char *seccio, const char *fitxer,
                                  uint8_t rol_defecte)
{
    return LlegeixResponsableREL(responsable, seccio, fitxer, rol_defecte, nullptr, 0, false, nullptr, 0,
                                 nullptr) == RESPONSABLE_REL_LLEGIT;
}

// MostraErrorMissatge can take values for its text; this adapter passes none.
int MostraErrorNumero(uint16_t numero)
{
    return MostraErrorMissatge(numero);
}

std::string DonaTextNumero(uint16_t numero)
{
    return DonaTextMissatge(numero);
}
} // namespace

void KxRegistraOperacionsBiblioteca()
{
    // These lists are filled by position, so their order must follow the members of each struct;
    // two functions of the same signature could be swapped without a compile error.
    RegistraOperacionsInformes({MostraError, MostraErrorNumero, DonaTextNumero, DonaIdiomaStb});
    RegistraOperacionsRELCampsBDXP({DescriuCampsNousREL4, DescriuCampsNousREL1, EsborraCampDeREL,
                                    CanviaNomCampAREL, CanviaDescriptorCampAREL});
    RegistraLectorResponsableREL(LlegeixResponsableParametres);
    RegistraOperacionsConjuntBandes({CopiaTaulaConjuntBandes, ComparaConjuntBandes, AlliberaConjuntBandes,
                                     DonaNBandesConjunt, DonaNomOrigenConjuntBandes, DonaBandaConjunt,
                                     DonaNomCampBandes, DonaDescripcioCampBandes, DonaTipusCampBandes,
                                     DonaAmpladaCampConsultaBandes, DonaVistaCampBanda});
}
