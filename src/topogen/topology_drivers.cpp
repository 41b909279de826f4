#include "topogen/topology_drivers.h"

#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/units.h"
#include "messages/general.h"
#include "rel/refsys_rel.h"
#include "topo/input_checks.h"
#include "topo/line_loading.h"
#include "topo/line_store.h"
#include "topo/lines_to_arcs_run.h"
#include "topo/result_writer.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// The engine's tolerances: 1e-5 map units, or the same distance in degrees.
const float TOLERANCIA_METRES = 1e-5f;
const float TOLERANCIA_GRAUS = static_cast<float>(8.997940382504015e-11);

bool EsResultatPoligons(const char *resultat)
{
    char ext[8];
    DonaExtensio(ext, sizeof ext, resultat);
    return KxIgualsSenseCas1252(ext, "pol");
}

// The store of one run; the inputs and the unfinished result are released on every way out.
struct EXECUCIO_LINIES
{
    MAGATZEM_LINIES m{};
    ~EXECUCIO_LINIES() { AlliberaMagatzemLinies(&m); }
};

// Steps shared by both drivers: the inputs opened and checked, the tolerances, the result opened
// and the lines loaded. False after a message.
bool CarregaEntrades(MAGATZEM_LINIES *m, const char *resultat, const char *const *entrades, uint32_t n,
                     OPCIONS_LINIES opcions)
{
    m->mostra_missatges = 1;
    m->substitueix_ambit = 1;
    m->opcions = opcions;
    m->tipus_sortida = TIPUS_CAPA_ARC;
    m->capes = static_cast<CAPA_ENTRADA_LINIES *>(calloc(n, sizeof(CAPA_ENTRADA_LINIES)));
    if (!m->capes)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    m->n_capes = n;
    for (uint32_t i = 0; i < n; i++)
        if (ObreCapaEntradaLinies(&m->capes[i], entrades[i], 1) != 0) return false;
    m->nom_sortida = strdup(DonaCamiSenseExtensio(resultat));
    if (!m->nom_sortida)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    if (ComparaSistRefCapesEntrada(m, PROPOSIT_LINIES_ORDINARI, 0) != 0) return false;
    const char *unitats = DonaUnitatsSistRefMD(nullptr, m->md_resultat, nullptr);
    float t =
        unitats && SonUnitatsLongitudEquivalents(unitats, "\xB0") ? TOLERANCIA_GRAUS : TOLERANCIA_METRES;
    m->tolerancies = TOLERANCIES_LINIES{t, t, 0, 0, 0, 0, 0};
    if (ObreFitxerSortidaLinies(m) != 0) return false;
    if (CarregaCapesEntradaLinies(m, CARREGA_AMB_ATRIBUTS) != 0) return false;
    if (m->n_linies == 0)
    {
        // The unfinished result is discarded when the store is released.
        std::string text = DonaTextMissatge(msg_general::T_Nombre_objectes_grafics) + " = 0. " +
                           DonaTextMissatge(msg_general::Fitxer_sera_esborrat) + "\n";
        MostraError(text.c_str());
        return false;
    }
    return true;
}

int RefusaPoligons()
{
    // The labelling of polygon results needs the label-point writer of polygon layers.
    MostraErrorMissatge(msg_general::Encara_no_implementat);
    return 1;
}
} // namespace

int CreaTopologiaCompleta(const char *resultat, const char *const *entrades, uint32_t n_entrades,
                          const CONDICIO_POLIGONS *condicio, uint8_t flags)
{
    (void)condicio;
    if (n_entrades == 0 || !resultat || !entrades) return 1;
    if (EsResultatPoligons(resultat)) return RefusaPoligons();
    OPCIONS_LINIES opcions = OPCIO_LINIES_ARCS;
    if (flags & TOPOLOGIA_PARELLES)
        opcions |= OPCIO_LINIES_PARELLES;
    else if (flags & TOPOLOGIA_ESCOMBRAT)
        opcions |= OPCIO_LINIES_ESCOMBRAT;
    else
        opcions |= OPCIO_LINIES_AUTOMATIC;
    if (flags & TOPOLOGIA_SENSE_AJUST) opcions |= OPCIO_LINIES_SENSE_PSEUDOGEN;
    EXECUCIO_LINIES x;
    if (!CarregaEntrades(&x.m, resultat, entrades, n_entrades, opcions)) return 1;
    if (ConverteixLiniesEnArcs(&x.m) != 0 || EscriuArcsINodesResultat(&x.m, 0) != 0) return 1;
    return 0;
}

int CreaTopologiaSenseInterseccions(const char *resultat, const char *const *entrades, uint32_t n_entrades,
                                    uint32_t maxim_vertexs, uint32_t nomes_arcs)
{
    if (n_entrades == 0 || !resultat || !entrades) return 1;
    if (!nomes_arcs) return RefusaPoligons();
    EXECUCIO_LINIES x;
    if (!CarregaEntrades(&x.m, resultat, entrades, n_entrades, OPCIO_LINIES_EXIGEIX_NETS | OPCIO_LINIES_ARCS))
        return 1;
    if (TallaLiniesIEscriuArcs(&x.m, maxim_vertexs) != 0 || EscriuArcsINodesResultat(&x.m, 0) != 0) return 1;
    return 0;
}
