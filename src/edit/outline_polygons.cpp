/*
 * Takes an outline into a polygon layer by choosing among the lower operations that insert lines,
 * split polygons and write rings. The index is reloaded first and its polygon count checked
 * against the header, because the later steps trust its numbers. Bit 0x20 of the header then picks
 * the path: new arcs that split polygons one after another, or a single ring or single cutting
 * arc. In the second path the caller's state byte carries the decision from one call to the next.
 * The caller's summaries are refreshed last, from the index as the operations left it.
 */
#include "edit/outline_polygons.h"

#include "edit/arc_removal.h"
#include "edit/edit_files.h"
#include "edit/edit_layer.h"
#include "edit/line_insertion.h"
#include "edit/polygon_from_rings.h"
#include "edit/polygon_split.h"
#include "edit/polygon_support.h"
#include "edit/undo_records.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "odbc/condition_sets.h"
#include "topo/outline_classification.h"
#include "vector/tolerance_geometry.h"
#include "vector/topology_index.h"
#include "vector/vector_header.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// The temporary index of a call without one, released at the end.
class INDEX_CRIDA
{
  public:
    // The caller's index is used in place and outlives the call; the destructor releases the
    // private one alone, whichever return is taken.
    explicit INDEX_CRIDA(INDEX_TOPOLOGIC *donat) : index_(donat ? donat : &propi_), propi_usat_(!donat) {}
    ~INDEX_CRIDA()
    {
        if (propi_usat_) AlliberaIndexTopologic(&propi_);
    }
    INDEX_CRIDA(const INDEX_CRIDA &) = delete;
    INDEX_CRIDA &operator=(const INDEX_CRIDA &) = delete;
    INDEX_TOPOLOGIC *get() const { return index_; }

  private:
    INDEX_TOPOLOGIC *index_;
    INDEX_TOPOLOGIC propi_{};
    bool propi_usat_;
};

#define CONTORN_SENSE_CONDICIO 0xFFFFFFFFu

// The outline against polygon `poligon` ("ID_GRAFIC" "EQ" its number): 0 outside, 1 inside, 2
// crossing or touching, 9 failure; CONTORN_SENSE_CONDICIO when the condition cannot be built
// (message 264 when out of memory).
uint32_t ClassificaContornPoligon(const char *cami_pol, uint32_t poligon, const PUNT_2D *punts, uint32_t n)
{
    const uint8_t operador = DonaOperadorCondicio("EQ");
    if (operador == OPERADOR_DESCONEGUT) return CONTORN_SENSE_CONDICIO;
    // Zeroed memory lets the failure path below hand a half-filled condition, with one strdup done
    // and the other failed, to the same release as a complete one.
    auto *c = static_cast<CONDICIONS_SELECCIO *>(calloc(1, sizeof(CONDICIONS_SELECCIO)));
    char valor[16];
    snprintf(valor, sizeof valor, "%d", static_cast<int>(poligon));
    if (c)
    {
        c->Condicio[0].Taula = TAULA_CONDICIO_PER_NOM;
        c->Condicio[0].Camp = TAULA_CONDICIO_PER_NOM;
        c->Condicio[0].NomCamp = strdup("ID_GRAFIC");
        c->Condicio[0].Operador = operador;
        c->Condicio[0].Valor = strdup(valor);
    }
    if (!c || !c->Condicio[0].NomCamp || !c->Condicio[0].Valor)
    {
        if (c) AlliberaCondicions(c, 1);
        free(c);
        MostraErrorMissatge(msg_general::No_mem);
        return CONTORN_SENSE_CONDICIO;
    }
    const uint32_t r = IntersecaContornAmbArcs(cami_pol, c, punts, n, 0);
    AlliberaCondicions(c, 1);
    free(c);
    return r;
}

// Closed means that the first and last points coincide within 1e-5: ends 0.000005 apart in x pass,
// ends 0.1 apart do not. A single point has no separate end and counts as open.
bool EsTancat(const PUNT_2D *punts, uint32_t n)
{
    if (n < 2) return false;
    const double tol = 1e-5;
    const double a[2] = {punts[0].x, punts[0].y}, b[2] = {punts[n - 1].x, punts[n - 1].y};
    return EsDistanciaMenorTolPunts(a, b, &tol) != 0;
}
} // namespace

int AfegeixContornAPoligons(const char *cami_pol, const char *cami_arc, const PUNT_2D *punts, uint32_t n,
                            const double *z, int32_t codi_nz, BASE_DADES_XP *taula_arcs, uint32_t n_registres_arcs,
                            char **registres_arcs, BASE_DADES_XP *taula_pol, uint32_t n_registres_pol,
                            char **registres_pol, const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums,
                            uint32_t *n_arcs_sortida, RESUM_POLIGON **resums_pol, INDEX_TOPOLOGIC *index,
                            const OPCIONS_EDICIO *opcions, CONJUNT_NUMEROS *fallats, uint8_t *estat,
                            uint32_t poligon)
{
    if (!cami_pol) return 1;
    INDEX_CRIDA crida(index);
    INDEX_TOPOLOGIC *idx = crida.get();
    // Pointers that the caller took into its index before the call must not be used after this
    // release.
    AlliberaIndexTopologic(idx);
    if (CarregaIndexTopologic(cami_pol, cami_arc, idx) != 0) return 1;

    CAPCALERA_VECTOR cap{};
    {
        // The block closes this stream before the operations below, which take the same file by
        // its path.
        FITXER_EDICIO f(cami_pol, "r+b");
        if (!f || !LlegeixCapcaleraEdicio(f, "pol", cami_pol, &cap)) return 1;
        if (f.Tanca() != 0) return 1;
    }
    if (idx->n_poligons != cap.n_elements)
    {
        MostraErrorIndexNoCoincideix(cami_pol);
        return 1;
    }

    if (!(cap.indicadors & 0x20))
    {
        // The outline is always cut where it meets the arcs, and its pieces joined again where they
        // meet only each other (its start): each new arc must run from arc to arc to split.
        OPCIONS_EDICIO tall{};
        // The two forced bits go into a copy, so the caller's options stay as they were.
        if (opcions) tall = *opcions;
        tall.octet[0] |= OPCIO_EDICIO_TALLA_LINIA | OPCIO_EDICIO_DISSOL_PSEUDONODES;
        CONJUNT_NUMEROS nous;
        InicialitzaConjuntNumeros(&nous);
        if (AfegeixLiniaArcs(cami_pol, cami_arc, punts, n, z, codi_nz, taula_pol, taula_arcs, n_registres_arcs,
                             registres_arcs, transformacio, resums, n_arcs_sortida, idx, &tall, 0, nullptr, nullptr,
                             &nous, fallats) != 0)
        {
            AlliberaConjuntNumeros(&nous);
            return 1;
        }
        // The new arcs are tried one at a time in ascending number. Their numbers were gathered
        // before the first split, so the loop relies on a split leaving them unchanged. A failed
        // split is noted in `fallats` and the next arc is tried; an arc that finds nothing to
        // split ends the run.
        for (uint32_t k = 0; k < nous.n; k++)
        {
            const uint32_t a = nous.valors[k], un = 1;
            int r = TallaPoligonAmbArcs(cami_pol, cami_arc, &a, &un, 1, 0, taula_pol, n_registres_pol, registres_pol,
                                        0xFFFFFFFFu, transformacio, idx, 0, 0, 1);
            if (r == PARTICIO_NO_PARTEIX)
            {
                AlliberaConjuntNumeros(&nous);
                return 1;
            }
            if (r == PARTICIO_FALLADA && AfegeixNumeroConjunt(fallats, a) != 0)
            {
                AlliberaConjuntNumeros(&nous);
                return 1;
            }
        }
        AlliberaConjuntNumeros(&nous);
    }
    else
    {
        // Only an undecided state is worked out here. A state already set by an earlier call or by
        // the editing program is obeyed without a new test, and polygon 0 needs none because there
        // is nothing to split.
        if (estat && *estat == ESTAT_CONTORN_PER_DECIDIR)
        {
            if (poligon == 0)
                *estat = ESTAT_CONTORN_POLIGON_NOU;
            else
            {
                const uint32_t r = ClassificaContornPoligon(cami_pol, poligon, punts, n);
                if (r == 1)
                {
                    // The outline lies inside the polygon: the editing program decides.
                    ErrorIntern(__LINE__, MODUL_POLIGONS);
                    return 1;
                }
                if (r == CONTORN_SENSE_CONDICIO) return 1;
                *estat = ESTAT_CONTORN_POLIGON_NOU;
            }
        }
        // Without a state byte the outline becomes a new polygon and `poligon` is not looked at. A
        // state other than 0 and 1 leads to the split in the other branch.
        if (!estat || *estat == ESTAT_CONTORN_POLIGON_NOU)
        {
            if (EsTancat(punts, n))
            {
                // The ring writer takes its counts, height codes and records as one entry per
                // ring; with a single ring, the addresses of these locals serve as arrays of
                // length one.
                const uint32_t n_punts = n;
                const uint32_t n_regs = n_registres_arcs;
                char **regs = registres_arcs;
                if (EscriuPoligonDesDeAnells(cami_pol, cami_arc, punts, &n_punts, 1, nullptr, z, &codi_nz, taula_pol,
                                             n_registres_pol, registres_pol, taula_arcs, &n_regs, &regs,
                                             transformacio, resums, n_arcs_sortida, idx, opcions) != 0)
                    return 1;
            }
            else
                ErrorIntern(__LINE__, MODUL_POLIGONS);
        }
        else
        {
            if (AfegeixLiniaArcs(cami_pol, cami_arc, punts, n, z, codi_nz, taula_pol, taula_arcs, n_registres_arcs,
                                 registres_arcs, transformacio, resums, n_arcs_sortida, idx, opcions, 0, nullptr,
                                 nullptr, nullptr, nullptr) != 0 ||
                idx->n_arcs == 0)
                return 1;
            // No set of new arcs was asked for, so the cutting arc is taken to be the last one:
            // with 12 arcs after the insertion it is arc 11. The test for zero arcs above keeps
            // this subtraction from wrapping round.
            const uint32_t a = idx->n_arcs - 1, un = 1;
            // Here the polygon to split is named by the caller, and a result other than 0 ends the
            // call, unlike in the loop over new arcs.
            if (TallaPoligonAmbArcs(cami_pol, cami_arc, &a, &un, 1, 0, taula_pol, n_registres_pol, registres_pol,
                                    0xFFFFFFFFu, transformacio, idx, 0, poligon, 1) != 0)
                return 1;
        }
    }
    // By now the files have changed: a failed refresh returns 1 with the outline already in the
    // layer.
    if (resums_pol && !RefrescaResumsPoligons(resums_pol, nullptr, idx)) return 1;
    if ((resums || n_arcs_sortida) && !RefrescaResums(resums, n_arcs_sortida, idx)) return 1;
    return 0;
}
