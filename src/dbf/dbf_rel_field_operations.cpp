#include "dbf/dbf_rel_field_operations.h"

#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "messages/general.h"

namespace
{
const char MODUL[] = "RelCampsDBF";

int NoRegistrada(long linia)
{
    ErrorIntern(linia, MODUL);
    return 0;
}

int DescriuREL4NoRegistrada(const char *, const CAMP_BD_XP *, uint32_t, uint8_t)
{
    return NoRegistrada(__LINE__);
}

void DescriuREL1NoRegistrada(const char *, uint32_t, const CAMP_BD_XP *, uint32_t, uint8_t)
{
    NoRegistrada(__LINE__);
}

int EsborraNoRegistrada(const char *, const char *, uint16_t)
{
    return NoRegistrada(__LINE__);
}

int CanviaNomNoRegistrada(const char *, uint32_t, const char *)
{
    return NoRegistrada(__LINE__);
}

int CanviaDescriptorNoRegistrada(const char *, uint32_t, const char *)
{
    return NoRegistrada(__LINE__);
}

const OPERACIONS_REL_CAMPS_BDXP NO_REGISTRADES = {DescriuREL4NoRegistrada, DescriuREL1NoRegistrada,
                                                  EsborraNoRegistrada, CanviaNomNoRegistrada,
                                                  CanviaDescriptorNoRegistrada};
OPERACIONS_REL_CAMPS_BDXP OPERACIONS = NO_REGISTRADES;
} // namespace

void RegistraOperacionsRELCampsBDXP(const OPERACIONS_REL_CAMPS_BDXP &operacions)
{
    OPERACIONS.DescriuCampsNousREL4 = operacions.DescriuCampsNousREL4 ? operacions.DescriuCampsNousREL4
                                                                      : NO_REGISTRADES.DescriuCampsNousREL4;
    OPERACIONS.DescriuCampsNousREL1 = operacions.DescriuCampsNousREL1 ? operacions.DescriuCampsNousREL1
                                                                      : NO_REGISTRADES.DescriuCampsNousREL1;
    OPERACIONS.EsborraCampDeREL =
        operacions.EsborraCampDeREL ? operacions.EsborraCampDeREL : NO_REGISTRADES.EsborraCampDeREL;
    OPERACIONS.CanviaNomCampAREL =
        operacions.CanviaNomCampAREL ? operacions.CanviaNomCampAREL : NO_REGISTRADES.CanviaNomCampAREL;
    OPERACIONS.CanviaDescriptorCampAREL = operacions.CanviaDescriptorCampAREL
                                              ? operacions.CanviaDescriptorCampAREL
                                              : NO_REGISTRADES.CanviaDescriptorCampAREL;
}

const OPERACIONS_REL_CAMPS_BDXP &DonaOperacionsRELCampsBDXP()
{
    return OPERACIONS;
}
