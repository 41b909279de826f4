/*
 * Does the work around an Oracle Spatial import: fills the attribute table's fields, takes a
 * temporary name for the new layer, and creates and closes the joined table's file. Two guards
 * undo what is left half done: one discards the temporary layer unless it is marked as
 * substituted, the other closes the table while it still holds it. The steps that can fail return
 * 0 to go on and 1 to stop.
 */
#include "sdo/sdo_vector_import.h"

#include "dbf/dbf_fields.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "vector/layer_replacement.h"

#include <cstdlib>

namespace
{
const char MODUL_SDO[] = "SDOTop";
} // namespace

int ErrorGeometriaSDO(int linia, const std::string &clau, const std::string &motiu)
{
    return ErrorIntern(linia,
                       std::string(MODUL_SDO) + " (" + clau + (motiu.empty() ? "" : ": " + motiu) + ")");
}

std::string RetallaSDO(const char *text)
{
    std::string s = text ? text : "";
    const size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

int OmpleTaulaAtributsSDO(const CAPA_SDO *capa, BASE_DADES_XP *A, uint32_t n)
{
    const BASE_DADES_XP *font = capa->TaulaAtributs;
    for (uint32_t i = 0; i < font->ncamps; i++)
        if (CopiaCampBDXP(&A->Camp[i], &font->Camp[i]) != 0) return 1;
    // The key takes the last place, so here `n` must be the layer's field count plus one: 4 fields
    // and n = 5 put it in Camp[4].
    if (capa->ClauEsROWID &&
        !AssignaCampBDXP(&A->Camp[n - 1], capa->ClauPrimaria,
                         DonaTextMissatge(msg_general::Identificador_fila).c_str(), 'C', 254, 0, 1))
        return ErrorGeometriaSDO(__LINE__, capa->ClauPrimaria);
    A->IdGrafic = n;
    return 0;
}

CAPA_TEMPORAL_SDO::~CAPA_TEMPORAL_SDO()
{
    if (!nom) return;
    if (!substituida) DescartaCapaTemporal(nom);
    free(nom);
}

int CreaCapaTemporalSDO(const CAPA_SDO *capa, const char *ext, char *base, size_t mida_base,
                        CAPA_TEMPORAL_SDO *temporal)
{
    CopiaCamiSenseExtensio(base, mida_base, capa->NomFitxerSortida);
    temporal->nom = CreaCapaTemporal(base, ext);
    return temporal->nom ? 0 : 1;
}

TAULA_OBERTA_SDO::~TAULA_OBERTA_SDO()
{
    if (T) TancaFitxerBDXP(T, MAX_TIPUS_NUMERADOR_CAMP_DBF);
}

int CreaFitxerTaulaSDO(BASE_DADES_XP *T, const std::string &nom_dbf, TAULA_OBERTA_SDO *oberta)
{
    CopiaCadenaLimitada(T->ModeLectura, "wb", sizeof T->ModeLectura);
    if (CreaNouFitxerDBF(T, nom_dbf.c_str(), g_ModeInteraccio == 1) != 1) return 1;
    // "r+b" opens the file just created without emptying it, as "wb" would.
    CopiaCadenaLimitada(T->ModeLectura, "r+b", sizeof T->ModeLectura);
    if (ObreFitxerBDXPInteractiu(T, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0) != 0) return 1;
    // Held only once it is open: after a failure above the guard has nothing to close.
    oberta->T = T;
    return 0;
}

int EscriuNRegistresTaulaSDO(BASE_DADES_XP *T, const std::string &nom_dbf)
{
    if (!EscriuNRegistresDBF(T))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom_dbf);
        return 1;
    }
    // The records and the count are only sure once the table closes well.
    return TancaTaulaEscritaBDXP(T, nom_dbf.c_str()) == 1 ? 0 : 1;
}
