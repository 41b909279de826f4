/*
 * Appends the topology parameters to a comment, one line each under a heading. Each step hands the
 * comment over and gets the new one back, so the old pointer must not be used again.
 */
#include "docrel/doc_topology_lines.h"

#include "docrel/doc_keys.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "messages/general.h"

#include <cstdio>
#include <string>

namespace
{
char *AfegeixLiniaParametre(char *comentari, uint16_t missatge, float valor)
{
    // A 12-character label gets 27 blanks, which puts 39 characters before the colon. A label of
    // 39 or more is kept whole and pushes the colon to the right.
    std::string etiqueta = DonaTextMissatge(missatge);
    // The colon is the 40th character and the value, at least six characters wide so that the
    // label is found before them, starts at the 42nd.
    std::string linia = etiqueta.size() < 39 ? std::string(39 - etiqueta.size(), ' ') + etiqueta : etiqueta;
    char numero[32];
    snprintf(numero, sizeof numero, ": %f", static_cast<double>(valor));
    linia += numero;
    return AfegeixLiniaComentariDoc(comentari, linia.c_str());
}
} // namespace

char *AfegeixParametresTopologiaDoc(char *comentari, float precisio, float pseudo_node, float arc_snap,
                                    float undershoot, float node_snap, float dangle)
{
    std::string titol = DonaTextMissatge(msg_general::El_programa_ha_usat) + ":";
    comentari = AfegeixLiniaComentariDoc(comentari, titol.c_str());
    // Null must stop the work here and in the loop: the next call would take it for an empty
    // comment and start a new one without the earlier text.
    if (!comentari) return nullptr;
    comentari = AfegeixLiniaParametre(comentari, msg_general::Precisio, precisio);
    const struct
    {
        uint16_t missatge;
        float valor;
    } altres[] = {{msg_general::Tolerancia_weed, pseudo_node},
                  {msg_general::Tolerancia_arc_snap, arc_snap},
                  {msg_general::Tolerancia_undershoot, undershoot},
                  {msg_general::Tolerancia_node_snap, node_snap},
                  {msg_general::Longitud_dangle, dangle}};
    for (const auto &a : altres)
    {
        if (!comentari) return nullptr;
        if (a.valor != 0.0f) comentari = AfegeixLiniaParametre(comentari, a.missatge, a.valor);
    }
    return comentari;
}
