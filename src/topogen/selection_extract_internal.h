// The saving of a selection as a structured layer, shared by the units that do it:
//
//   selection_extract.cpp              the entry, the output's names and copies, the steps and
//                                      what a failure undoes
//   selection_extract_preparation.cpp  the preparation of a new layer and of every output
//   selection_extract_append.cpp       the append to an existing layer
//   selection_extract_writing.cpp      the placing of the elements and the writing of the files
//   selection_extract_description.cpp  the description of the saved layer
#pragma once

#include "topogen/extract_nodes.h"
#include "general/file_locks.h"
#include "general/file_protection.h"
#include "topogen/extract_table_layout.h"
#include "topogen/selection_elements.h"

#include "dbf/dbf_stream_blocks.h"
#include "shp/selection_records.h"
#include "vector/graphic_element_records.h"
#include "vector/height_section.h"
#include "vector/topology_records.h"
#include "vector/vector_header.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kxdesat
{
inline bool EsTipus(const char *tipus, const char *ext)
{
    return tipus && strcmp(tipus, ext) == 0;
}

// One save of a selection, from the checks of the entries to the description of the layer.
class DESAT_SELECCIO
{
  public:
    DESAT_SELECCIO(CONTEXT_SELECCIO *c, SELECCIO_OBJECTES *s) : ctx(c), sel(s) {}
    ~DESAT_SELECCIO()
    {
        Allibera();
        RestauraFontArcs();
    }
    int Executa();
    // After an exception out of Executa: the output as it was.
    void Desfes()
    {
        if (sortida_decidida)
            Falla();
        else
            proteccio.Restaura();
        RestauraFontArcs();
    }

  private:
    CONTEXT_SELECCIO *ctx;
    SELECCIO_OBJECTES *sel;
    std::string B, nom_vec, nom_taula, nom_rel, nom_doc, nom_nod, nom_taula_nod;
    const char *K = nullptr;
    bool punts = false, arcs = false, poligons = false, de_nodes = false;
    bool afegeix = false;
    // Whether the output is known to be appended to or new: from then on a failure also deletes
    // what was written.
    bool sortida_decidida = false;
    uint32_t primer = 0;
    // The writer's lock of the output layer (and of the other layers it changes), let go after the
    // files are confirmed or put back: a reader of another program sees them before or after.
    BLOQUEIG_ESCRIPTURA bloqueig;
    PROTECCIO_FITXERS proteccio;

    FILE *f_sortida = nullptr, *f_taula = nullptr;
    BASE_DADES_XP *bd_sortida = nullptr;
    bool taula_entrada_oberta = false;
    // The selected records, read in ascending order through blocks of the input table.
    std::optional<LECTOR_BLOCS_STREAM> lector_taula;
    // The buffers of the output streams, written a record or a list at a time: a few hundred
    // writes of a large output instead of one every 4 KiB. They outlive the streams.
    std::vector<char> memoria_sortida, memoria_taula;
    std::vector<unsigned char> registre, registre2;
    // The input table's header and record length and its identifier field.
    uint32_t mida_cap_entrada = 0, mida_reg_entrada = 0, offset_id_entrada = 0, amplada_id_entrada = 0;
    // The output table's: the input's layout, but when appending to a table of the same fields at
    // other widths.
    uint32_t mida_cap_sortida = 0, mida_reg_sortida = 0, offset_id_sortida = 0, amplada_id_sortida = 0;
    // The layouts of the input's, the existing and the output table, and whether records change
    // layout on their way (with `registre_font` to read them into).
    DISPOSICIO_TAULA disp_entrada, disp_existent, disp_sortida;
    bool reformata = false;
    uint32_t mida_cap_existent = 0, offset_id_existent = 0, amplada_id_existent = 0;
    std::vector<unsigned char> registre_font;
    std::vector<bool> renumerats; // fields whose values are written anew: identifier and nodes
    uint32_t n_registres = 0, seguent = 0;
    // NODE_INI and NODE_FI of an arc table, fields camps_nodes of the input's, where they lie in
    // the output's records (width 0 when absent).
    uint32_t offset_nodes_sortida[2] = {0, 0}, amplada_nodes_sortida[2] = {0, 0};
    uint32_t camps_nodes[2] = {UINT32_MAX, UINT32_MAX};
    // The element of each record written to the output table, in order; nodes of the arc output.
    std::vector<uint32_t> elements_registres;
    uint32_t n_nodes_sortida = 0;
    ENVOLUPANT env_capa{}, env_nodes{};
    uint8_t indicadors_entrada = 0;

    bool alcades = false;
    REGISTRE_3D *z_entrada = nullptr;
    std::vector<REGISTRE_3D> z_sortida;
    FILE *f_z = nullptr;
    char *nom_z = nullptr;
    double *z = nullptr;
    uint32_t capacitat_z = 0;

    REGISTRE_ARC *arcs_entrada = nullptr;
    REGISTRE_NODE *nodes_entrada = nullptr;
    // The records of the selected polygons only, by ascending number.
    std::vector<uint32_t> poligons_triats;
    std::vector<REGISTRE_POLIGON> registres_poligons_triats;
    const REGISTRE_POLIGON &PoligonEntrada(uint32_t element) const;

    // Placed elements (arcs and polygons; points are written as they are placed).
    std::vector<ARC_SELECCIO> llista_arcs;
    std::vector<POLIGON_SELECCIO> llista_poligons;
    // The existing elements of an appended layer, in their order, with their new numbers.
    std::vector<PUNT_SELECCIO> existents_punts;
    std::vector<ARC_SELECCIO> existents_arcs;
    std::vector<POLIGON_SELECCIO> existents_poligons;
    LLISTA_ITEMS_ARCS items;
    uint32_t n_items = 0;
    // The arc lists of the input's polygons and of the existing ones, each read through blocks of
    // a stream of its own, which no other read moves.
    FILE *f_llistes = nullptr, *f_llistes_existents = nullptr;
    std::optional<LECTOR_BLOCS_STREAM> lector_llistes, lector_llistes_existents;
    uint64_t offset_vertexs = 0;

    // The existing layer when appending, read from its copies.
    FILE *f_existent = nullptr, *f_taula_existent = nullptr;
    uint32_t n_existents = 0, n_registres_existents = 0, n_nodes_existents = 0;
    INDEX_REGISTRES_ELEMENT *index_existent = nullptr;
    REGISTRE_3D *z_existent = nullptr;
    bool existent_classe_12 = false;
    // Polygons of a converted input appended to a layer over other arcs: both are saved over a
    // join of the two arc layers (`arcs_units`, a temporary layer), the input's arcs numbered
    // after the existing ones; the context names the join until the end.
    std::string arcs_units;
    char *base_arcs_entrada = nullptr;
    uint32_t n_arcs_entrada = 0, n_arcs_existents = 0, desplacament_arcs = 0;
    std::vector<std::vector<unsigned char>> registres_existents; // of the element placed last

    // The entry (selection_extract.cpp).
    bool PreparaNoms();
    bool ComprovaEntrades();
    bool ProtegeixSortida();
    void Tanca();
    void Allibera();
    void Falla();

    // The preparation (selection_extract_preparation.cpp).
    bool PreparaNova();
    bool PreparaComuna();
    void CampsNodes();

    // The append (selection_extract_append.cpp).
    bool PreparaAfegit();
    bool ComprovaTaulaExistent();
    bool ComprovaArcsExistents();
    bool LlegeixExistents(const CAPCALERA_VECTOR &cap);
    bool LlegeixPuntsExistents(bool amb_alcades);
    bool LlegeixArcsExistents(bool amb_alcades);
    bool LlegeixPoligonsExistents(const CAPCALERA_VECTOR &cap);
    bool IndexaTaulaExistent();
    int UneixFontsArcs(const std::string &existents);
    void RestauraFontArcs();
    bool EixamplaTaulaSortida();
    void AdoptaDisposicioSortida();
    bool IgualsLlevatNodes(const unsigned char *a, const unsigned char *b) const;
    void IndexaExistents();
    uint32_t CercaExistentIgual(const void *element);
    // The existing elements by the cell of their place (a point, or the lower corner of the
    // envelope), so that the equal one is looked for among neighbours only; those whose place has
    // no cell are always looked at.
    std::unordered_multimap<uint64_t, uint32_t> cel_les_existents;
    std::vector<uint32_t> existents_sense_cel_la;
    bool ColocaExistentsRestants();

    // The placing and the writing (selection_extract_writing.cpp).
    bool EscriuRegistre(const unsigned char *r, uint32_t element);
    bool CreixVertexs(uint32_t n);
    bool ColocaPunt(const PUNT_2D &p, FILE *f_z_font, const REGISTRE_3D *r3d);
    bool ColocaArc(const REGISTRE_ARC &r, const REGISTRE_ARC &vertexs_de, FILE *f_vertexs,
                   const REGISTRE_3D *r3d);
    bool ColocaPoligon(const REGISTRE_POLIGON &r, const REGISTRE_POLIGON &llista_de,
                       LECTOR_BLOCS_STREAM &llistes);
    template <class LLEGEIX>
    bool LlegeixComSortida(const DISPOSICIO_TAULA &d, std::vector<unsigned char> &desti, LLEGEIX llegeix);
    bool CopiaRegistresExistents(uint32_t k, uint32_t nou);
    bool CopiaRegistre(uint32_t registre_entrada, uint32_t nou, bool coincident);
    bool LlegeixElement(const OBJECTE_SELECCIONAT &e, PUNT_2D *p);
    bool Entrades();
    bool AcabaTaula();
    bool Acaba();
    bool NumeraCampsTaula();

    // The description (selection_extract_description.cpp).
    bool ApuntaArcsUnits();
    bool Descriu();
};
} // namespace kxdesat
