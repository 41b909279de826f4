// Messages that more than one image format unit shows.
#pragma once

#include "general/message_boxes.h"
#include "general/message_format.h"
#include "messages/general.h"

// The file named as a band is no band of the metadata: the conversion cannot go on.
inline void MostraBandaNoTrobada()
{
    MostraErrorFormat("%s\n%s", DonaTextMissatge(msg_general::Fitxer_no_es_banda_MD).c_str(),
                      DonaTextMissatge(msg_general::No_es_pot_continuar).c_str());
}
