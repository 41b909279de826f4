// XML documents and queries: the input's first line is a selection (the layer's selection
// language), the rest a document loaded from a file. The selection and a few fixed ones are asked
// of the root element and of the document: nodes, texts, names, attributes, parents and the
// declaration.
#include "fuzz_support.h"

#include "general/xml_document.h"
#include "general/xml_query.h"
#include "general/xml_xpath.h"

#include <cstdlib>
#include <string>

namespace
{
void Pregunta(xmlNodePtr node, const char *seleccio)
{
    char **textos = nullptr;
    int n = 0;
    if (DonaTextsXPathXML(node, &textos, &n, seleccio, 0) == 0 && textos)
    {
        for (int i = 0; i < n; i++)
            free(textos[i]);
        free(textos);
    }
    textos = nullptr;
    if (DonaTextsXPathXML(node, &textos, &n, seleccio, XML_DONA_NOMS) == 0 && textos)
    {
        for (int i = 0; i < n; i++)
            free(textos[i]);
        free(textos);
    }
    char buffer[64];
    LlegeixTextXPathXML(node, buffer, sizeof buffer, seleccio, 0);
    xmlNodeSetPtr llista = nullptr;
    if (SeleccionaNodesXML(node, &llista, seleccio, 0) == 0)
    {
        for (int i = 0; i < NombreNodesLlistaXML(llista) && i < 16; i++)
        {
            xmlNodePtr f = DonaNodeLlistaXML(llista, i);
            char nom[32], text[32], prefix[512];
            LlegeixNomNodeXML(f, nom, sizeof nom);
            LlegeixTextNodeXML(f, text, sizeof text);
            DonaPrefixNodeXML(f, prefix);
            LlegeixAtributXML(f, "id", text, sizeof text);
            xmlNodePtr pare = nullptr;
            DonaPareNodeXML(f, &pare, 0);
        }
    }
    AlliberaLlistaNodesXML(llista);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    std::string seleccio, document;
    kxfuzz::Separa(dades, mida, '\n', seleccio, document);
    seleccio = seleccio.c_str();
    std::string xpath;
    TradueixXPathXML(seleccio.c_str(), xpath);

    const std::string carpeta = kxfuzz::CarpetaNeta("xml");
    const std::string cami = carpeta + "/d.xml";
    if (!kxfuzz::EscriuFitxer(cami, document)) return 0;
    DOCUMENT_XML doc;
    InicialitzaDocXML(&doc);
    char error[MIDA_ERROR_XML];
    if (ObreDocumentXML(&doc, kxfuzz::Windows(cami).c_str(), nullptr, error, 0) != 0) return 0;
    for (const char *s : {seleccio.c_str(), "*", "//@*", "..", "//text()"})
    {
        Pregunta(doc.element_arrel, s);
        char text[64];
        LlegeixTextXPathDocXML(doc.document, text, sizeof text, s, 0);
    }
    char codificacio[64];
    LlegeixCodificacioXML(doc.element_arrel, codificacio, sizeof codificacio, 0);
    char *declaracio = nullptr;
    if (DonaDeclaracioXML(reinterpret_cast<xmlNodePtr>(doc.document), &declaracio, 0) == 0) free(declaracio);
    TancaDocumentXML(&doc);
    return 0;
}
