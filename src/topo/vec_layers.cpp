#include "topo/vec_layers.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/refsys_rel.h"
#include "rel/metadata_record.h"
#include "topo/direct_arc_writer.h"
#include "topo/input_checks.h"
#include "topo/line_store.h"
#include "topo/result_writer.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// The record of a ".vec" layer's one-field table: the label at byte 1 of 276.
constexpr uint32_t MIDA_REGISTRE_VEC = 276;
} // namespace

uint32_t CreaArcsDesDeVec(const char *vec, const char *arcs, const char *camp, const char *descripcio)
{
    char nom_camp[MIDA_NOM_CAMP_DBF];
    CopiaCadenaLimitada(nom_camp, camp ? camp : "", sizeof nom_camp);
    CorregeixNomCampDBF(nom_camp);
    if (strcmp(nom_camp, camp ? camp : "") != 0)
    {
        MostraErrorFormat("%s\n%s", DonaTextMissatge(msg_general::Nom_camp_DBF_no_valid).c_str(), camp ? camp : "");
        return 1;
    }
    MAGATZEM_LINIES m{};
    m.capes = static_cast<CAPA_ENTRADA_LINIES *>(calloc(1, sizeof(CAPA_ENTRADA_LINIES)));
    m.nom_sortida = strdup(DonaCamiSenseExtensio(arcs ? arcs : ""));
    CAPA_ENTRADA_LINIES *capa = m.capes;
    if (capa)
    {
        m.n_capes = 1;
        capa->nom = strdup(DonaCamiSenseExtensio(vec ? vec : ""));
        capa->tipus = TIPUS_CAPA_VEC;
        capa->principal = 1;
        capa->geometria = GEOMETRIA_LINIES;
        capa->camp_alcada = SENSE_CAMP_ALCADA;
        capa->taula = CreaBDXP(1);
        capa->mapa_camps = static_cast<uint32_t *>(malloc(sizeof(uint32_t)));
        capa->registre = static_cast<char *>(calloc(MIDA_REGISTRE_VEC + 1, 1));
    }
    if (!capa || !m.nom_sortida || !capa->nom || !capa->taula || !capa->mapa_camps || !capa->registre)
    {
        MostraErrorMissatge(msg_general::No_mem);
        AlliberaMagatzemLinies(&m);
        return 1;
    }
    CAMP_BD_XP *c = &capa->taula->Camp[0];
    CopiaCadenaLimitada(c->NomCamp, nom_camp, sizeof c->NomCamp);
    CopiaCadenaLimitada(c->descripcio[0], descripcio ? descripcio : "", sizeof c->descripcio[0]);
    c->TipusCamp = 'N';
    c->BytesPerCamp = 0;
    c->decimals = 0;
    c->BytesAcumulats = 1;
    c->visible = CAMP_DBF_VISIBLE;
    capa->taula->BytesPerRegistre = MIDA_REGISTRE_VEC;
    capa->taula->IdGrafic = capa->taula->ncamps;
    capa->mapa_camps[0] = CAMP_NO_TRANSFERIT;

    m.tipus_sortida = TIPUS_CAPA_ARC;
    m.opcions = OPCIO_LINIES_AUTOMATIC | OPCIO_LINIES_ARCS;
    m.mostra_missatges = 0;
    m.substitueix_ambit = 1;
    m.tolerancies = TOLERANCIES_LINIES{-1.0f, -1.0f, 0.0f, -1.0f, -1.0f, -1.0f,
                                       TOLERANCIES_UN_AJUST | TOLERANCIES_AVISA_ORDRE};
    uint32_t r = 1;
    if (ComparaSistRefCapesEntrada(&m, PROPOSIT_LINIES_ORDINARI, 0) == 0)
    {
        ComprovaToleranciesLinies(&m.tolerancies, DonaUnitatsSistRefMD(nullptr, m.md_resultat, nullptr));
        if (ObreFitxerSortidaLinies(&m) == 0 && CarregaLiniesComArcs(&m) == 0)
        {
            if (m.n_linies == 0)
                MostraErrorMissatge(msg_general::Cap_linia_carregada_com_arc);
            else if (EscriuArcsINodesResultat(&m, 0) == 0)
                r = 0;
        }
    }
    AlliberaMagatzemLinies(&m);
    return r;
}
