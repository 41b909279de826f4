/*
 * Adapts the SDE and Oracle Spatial conversions to one set of five callbacks, so that a caller can
 * drive either kind of layer through a void pointer. The open callback allocates the descriptor
 * behind that pointer, the extension, conversion and error callbacks borrow it, and the close
 * callback frees it. A pointer must go back only to the set that opened it, since the callbacks
 * cast it without a check.
 */
#include "conversions/database_layer_packing.h"

#include "conversions/sde_conversion.h"
#include "conversions/sdo_conversion.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/layer_descriptor_sde.h"
#include "rel/layer_descriptor_sdo.h"
#include "sde/sde_layer_link.h"
#include "sdo/sdo_layer_link.h"

namespace
{
void *ObreSDE(const char *rel)
{
    CAPA_SDE *capa = new CAPA_SDE;
    InicialitzaCapaSDE(capa);
    // Zero means success. Otherwise the descriptor, already initialised, is closed and deleted
    // here, so a null return leaves the caller nothing to close.
    if (ObreCapaSDE(rel, nullptr, 0, capa) == 0) return capa;
    TancaCapaSDE(capa);
    delete capa;
    return nullptr;
}

const char *DonaExtensioSDE(void *capa)
{
    return DonaExtensioCapaSDE(static_cast<CAPA_SDE *>(capa));
}

int ConverteixSDE(void *capa, const char *arrel, const ENVOLUPANT *finestra)
{
    CAPA_SDE *c = static_cast<CAPA_SDE *>(capa);
    // The conversion call takes no output path as an argument: the name travels in the descriptor,
    // so this copy has to come first.
    CopiaCadenaLimitada(c->NomFitxerSortida, arrel, MIDA_CAMI);
    return ConverteixCapaSDEPerDefecte(c, finestra, 0, nullptr, nullptr, nullptr);
}

void MostraErrorConversioSDE(void *capa, const char *nom)
{
    const CAPA_SDE *c = static_cast<const CAPA_SDE *>(capa);
    MostraErrorFormat("%s:\n\"%s\"\n%s: %s; %s: %s\n", DonaTextMissatge(msg_general::Error_important).c_str(),
                      nom, DonaTextMissatge(msg_general::Servidor).c_str(), c->Connexio.Servidor,
                      DonaTextMissatge(msg_general::Instancia).c_str(), c->Connexio.Instancia);
}

void TancaSDE(void *capa)
{
    TancaCapaSDE(static_cast<CAPA_SDE *>(capa));
    // The cast gives delete the real type; deleting through a void pointer is undefined.
    delete static_cast<CAPA_SDE *>(capa);
}

void *ObreSDO(const char *rel)
{
    CAPA_SDO *capa = new CAPA_SDO;
    InicialitzaCapaSDO(capa);
    if (LlegeixRELCapaSDO(rel, 0, capa) == 0) return capa;
    TancaCapaSDO(capa);
    delete capa;
    return nullptr;
}

const char *DonaExtensioSDO(void *capa)
{
    return DonaExtensioCapaSDO(static_cast<CAPA_SDO *>(capa));
}

int ConverteixSDO(void *capa, const char *arrel, const ENVOLUPANT *finestra)
{
    CAPA_SDO *c = static_cast<CAPA_SDO *>(capa);
    CopiaCadenaLimitada(c->NomFitxerSortida, arrel, MIDA_CAMI);
    return ConverteixCapaSDO(c, nullptr, finestra, nullptr, 0, 0, 0);
}

void MostraErrorConversioSDO(void *capa, const char *nom)
{
    const CAPA_SDO *c = static_cast<const CAPA_SDO *>(capa);
    // Falls back from Taula to NomTaula and then to an empty text, so that %s is not handed a null
    // pointer.
    MostraErrorFormat("%s:\n\"%s\"\n%s\n", DonaTextMissatge(msg_general::Error_important).c_str(), nom,
                      c->Taula ? c->Taula : (c->NomTaula ? c->NomTaula : ""));
}

void TancaSDO(void *capa)
{
    TancaCapaSDO(static_cast<CAPA_SDO *>(capa));
    delete static_cast<CAPA_SDO *>(capa);
}
} // namespace

OPERACIONS_CAPA_BASE_DADES DonaOperacionsCapaSDEPaquet()
{
    return {ObreSDE, DonaExtensioSDE, ConverteixSDE, MostraErrorConversioSDE, TancaSDE};
}

OPERACIONS_CAPA_BASE_DADES DonaOperacionsCapaSDOPaquet()
{
    return {ObreSDO, DonaExtensioSDO, ConverteixSDO, MostraErrorConversioSDO, TancaSDO};
}
