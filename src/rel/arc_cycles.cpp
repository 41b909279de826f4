#include "rel/arc_cycles.h"

#include "docrel/doc_utilities.h"
#include "docrel/vector_doc.h"
#include "general/file_operations.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/ini_lists.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "relformat/rel_versions.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
const char SECCIO_ASPECTES_TECNICS[] = "OVERVIEW:ASPECTES_TECNICS";
const char PREFIX_CICLAT[] = "Ciclat";

// The arc file's ".rel": the path without its extension when that is exactly "arc", else the
// whole path, followed by "A.rel" and made absolute. False when it cannot be made absolute.
bool RelDeArcs(char *rel, const char *arcs)
{
    char cami[MIDA_CAMI];
    CopiaCadenaLimitada(cami, arcs, sizeof cami);
    char ext[MIDA_CAMI];
    if (strcmp(DonaExtensio(ext, sizeof ext, cami), "arc") == 0)
        CopiaCamiSenseExtensio(cami, sizeof cami, arcs);
    if (strlen(cami) + 6 > sizeof cami) return false;
    strcat(cami, "A.rel");
    return DonaCamiAbsolut(rel, cami) != nullptr;
}

// The path resolved against the folder, for comparing names written relative to it.
std::string Absolut(const char *carpeta, const char *cami)
{
    char c[MIDA_CAMI];
    CopiaCadenaLimitada(c, cami, sizeof c);
    const char *r = ResolCamiRelatiu(carpeta, c, true);
    return r ? r : cami;
}
} // namespace

int AfegeixCiclatArcs(const char *arcs, const char *poligons)
{
    if (!arcs || !poligons) return 1;
    char rel[MIDA_CAMI];
    if (!RelDeArcs(rel, arcs)) return 1;
    // A version that could not be read is no older layout: the wrong file would be written.
    const int rel4 = EstatREL4(rel);
    if (rel4 < 0) return 1;
    if (rel4 == 0)
    {
        char tronc[MIDA_CAMI];
        CopiaCamiSenseExtensio(tronc, sizeof tronc, arcs);
        return AfegeixCiclatDocArcs(tronc, poligons);
    }

    char carpeta[MIDA_CAMI];
    char absolut_arcs[MIDA_CAMI];
    if (!DonaCamiAbsolut(absolut_arcs, arcs)) return 1;
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, absolut_arcs);
    char relatiu[MIDA_CAMI];
    CopiaCadenaLimitada(relatiu, poligons, sizeof relatiu);
    if (strlen(relatiu) + 5 > sizeof relatiu) return 1;
    AfegeixExtensioSiCal(relatiu, ".pol");
    const std::string nou = Absolut(carpeta, relatiu);
    FesCamiRelatiu(carpeta, relatiu);

    char clau[32];
    std::string valor;
    for (unsigned i = 1;; i++)
    {
        snprintf(clau, sizeof clau, "%s%u", PREFIX_CICLAT, i);
        // A key that could not be read is no free number: the next file would take its place.
        const LECTURA_INI lectura = LlegeixValorINI(SECCIO_ASPECTES_TECNICS, clau, &valor, rel);
        if (lectura == LECTURA_INI_FALLIDA) return 1;
        if (lectura == LECTURA_INI_ABSENT || EsCadenaEnBlanc(valor.c_str())) break;
        const size_t inici = valor.find_first_not_of(" \t"), fi = valor.find_last_not_of(" \t");
        valor = valor.substr(inici, fi - inici + 1);
        uint8_t mateix = EsMateixFitxer(Absolut(carpeta, valor.c_str()).c_str(), nou.c_str(), false, nullptr);
        if (mateix == 2)
        {
            MostraSenseMemoria();
            return 1;
        }
        if (mateix == 1) return 0;
    }
    if (!EscriuCadenaINI(SECCIO_ASPECTES_TECNICS, clau, relatiu, rel))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel);
        return 1;
    }
    // The cached file reaches the disk now: other programs read the arc file's ".rel" next.
    return DesaEscripturesIOblidaFitxerINI(rel) == 0 ? 0 : 1;
}

int EstableixCiclatArcs(const char *arcs, const char *poligons)
{
    if (!arcs || !poligons) return 1;
    char cami[MIDA_CAMI], rel[MIDA_CAMI];
    CopiaCamiSenseExtensio(cami, sizeof cami, arcs);
    if (strlen(cami) + 6 > sizeof cami) return 1;
    strcat(cami, "A.rel");
    if (!DonaCamiAbsolut(rel, cami)) return 1;
    const int rel4 = EstatREL4(rel);
    if (rel4 < 0) return 1;
    if (rel4 == 1)
    {
        if (EsborraClausNumeradesINI(SECCIO_ASPECTES_TECNICS, PREFIX_CICLAT, rel, 1, ~0u) != 0) return 1;
    }
    else
    {
        CopiaCamiSenseExtensio(cami, sizeof cami, arcs);
        DOC_VECTOR *doc = LlegeixDocVector(cami, ".dva", 0);
        if (!doc) return 1;
        AlliberaCiclatsDocVector(doc);
        int r = EscriuDocVector(doc, cami, ".dva");
        AlliberaDocVector(doc);
        if (r != 0) return 1;
    }
    return AfegeixCiclatArcs(arcs, poligons);
}
