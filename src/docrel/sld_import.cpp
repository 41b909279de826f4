#include "docrel/sld_import.h"

#include "docrel/sld_support.h"
#include "general/file_system.h"
#include "general/internet_bounded.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/xml_document.h"
#include "general/xml_query.h"
#include "messages/general.h"
#include "win32/codepages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace
{
// A style document is small; a server that sends more, or takes longer, is not waited for.
const uint32_t MIDA_MAXIMA_SLD_URL = 16u * 1024u * 1024u;
const uint32_t TEMPS_MAXIM_SLD_URL_MS = 120000u;

// A local copy of the style document at `url` in the temporary folder (heap name); null after
// the message. Only http and https are fetched, and only through the internet layer.
char *CopiaLocalSLD(const char *url)
{
    return CopiaTemporalURLLimitada(url, "SLD", ".sld", MIDA_MAXIMA_SLD_URL, TEMPS_MAXIM_SLD_URL_MS);
}

const char *LletraREL(const char *extensio)
{
    if (KxIgualsSenseCas1252(extensio, ".pnt")) return "T.rel";
    if (KxIgualsSenseCas1252(extensio, ".arc")) return "A.rel";
    if (KxIgualsSenseCas1252(extensio, ".pol")) return "P.rel";
    return nullptr;
}

int Importa(const CONVERSIO_SHP *conversio)
{
    const char *sld = conversio->FitxerSLD;
    // Every document goes through the XML layer, which loads no entity, document type or
    // network resource by itself; a remote one is first copied here within limits.
    char *copia = nullptr;
    if (EsURL(sld, true) != 0 || strstr(sld, "://"))
    {
        copia = CopiaLocalSLD(sld);
        if (!copia) return 1;
    }
    DOCUMENT_XML doc;
    // The layer's own report goes into the buffer: the user is told once, naming the style file.
    char error[MIDA_ERROR_XML];
    int r = ObreDocumentXML(&doc, copia ? copia : sld, nullptr, error, 0);
    if (copia)
    {
        if (ComprovaAccesFitxer(copia, 0) == 0) EsborraFitxer(copia);
        free(copia);
    }
    if (r != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, sld);
        return 1;
    }
    const char *lletra = LletraREL(conversio->ExtensioCapa);
    std::string rel = std::string(conversio->CamiCapaSortida) + (lletra ? lletra : "");
    auto falla = [&](uint16_t numero)
    {
        TancaDocumentXML(&doc);
        MostraErrorMissatge(numero, sld);
        return 1;
    };
    xmlNodePtr arrel = doc.element_arrel;
    if (!arrel) return falla(msg_general::Contingut_inesperat_document_XML_s);
    char prefix_buffer[512];
    if (DonaPrefixNodeXML(arrel, prefix_buffer) != 0)
        return falla(msg_general::Contingut_inesperat_document_XML_s);
    std::string prefix = prefix_buffer;
    if (prefix.find_first_not_of(' ') != std::string::npos)
        prefix += ":";
    else
        prefix.clear();
    std::vector<xmlNodePtr> capes = NodesSLD(arrel, "*");
    if (capes.empty()) return falla(msg_general::Contingut_inesperat_document_XML_s);
    char nom_shapefile[MIDA_CAMI];
    CopiaNomFitxerDeCami(nom_shapefile, sizeof nom_shapefile, conversio->NomShapefile);
    const std::string cami_regles = CamiSLD({"UserStyle", "FeatureTypeStyle", "Rule"}, prefix.c_str());
    for (xmlNodePtr capa : capes)
    {
        std::string nom;
        if (!TextSLD(capa, CamiSLD({"Name"}, prefix.c_str()), nom) ||
            !KxIgualsSenseCas1252(nom, nom_shapefile))
            continue;
        xmlNodeSetPtr regles = nullptr;
        if (SeleccionaNodesXML(capa, &regles, cami_regles.c_str(), 0) != 0 || !regles ||
            NombreNodesLlistaXML(regles) == 0)
        {
            AlliberaLlistaNodesXML(regles);
            return falla(msg_general::Contingut_inesperat_document_XML_s);
        }
        int n = NombreNodesLlistaXML(regles);
        // The entry does not look at the readers' results: they have reported their failures.
        if (lletra && lletra[0] == 'T')
            ImportaSimbolitzacioPuntsSLD(capa, regles, n, rel.c_str(), prefix.c_str(), sld,
                                         conversio->CamiCapaSortida);
        else if (lletra && lletra[0] == 'A')
            ImportaSimbolitzacioLiniesSLD(regles, n, rel.c_str(), prefix.c_str(), conversio->CamiCapaSortida);
        else if (lletra && lletra[0] == 'P')
            ImportaSimbolitzacioPoligonsSLD(regles, n, rel.c_str(), prefix.c_str(),
                                            conversio->CamiCapaSortida);
        AlliberaLlistaNodesXML(regles);
        // The keys the reader wrote, all of them or those before its failure, reach the disk now
        // rather than at some later eviction of the cache; a style that does not reach it is not
        // imported.
        if (!DesaRELSLD(rel.c_str()))
        {
            TancaDocumentXML(&doc);
            return 1;
        }
    }
    TancaDocumentXML(&doc);
    return 0;
}
} // namespace

int ImportaEstilSLD(const CONVERSIO_SHP *conversio)
{
    if (!conversio || !conversio->FitxerSLD || !conversio->CamiCapaSortida || !conversio->NomShapefile ||
        !conversio->ExtensioCapa)
        return 1;
    try
    {
        return Importa(conversio);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
}
