/*
 * Writes the description that goes with a layer saved from a selection, along one of two roads:
 * ".rel" metadata or the older documentation files. DesaMetaDadesSeleccio checks the context and
 * lets the version of the input's ".rel" choose the road. On both, a new layer starts from the
 * input's description, while an appended one starts from its own files, read, changed and written
 * back under the same names. An arc output takes its node file along, and a polygon output is
 * finally entered in the cycled list of its arc source.
 */
#include "topogen/extract_metadata.h"

#include "shp/selection_records.h"

#include "dbf/dbf_descriptors.h"
#include "docrel/doc_utilities.h"
#include "docrel/process_registration.h"
#include "docrel/vector_doc.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "rel/arc_cycles.h"
#include "rel/metadata_copy.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/metadata_versions.h"
#include "rel/metadata_writer.h"
#include "rel/rel_names.h"
#include "vector/layer_tables.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
bool EsTipus(const char *tipus, const char *ext)
{
    // A null type matches no extension instead of reaching strcmp.
    return tipus && strcmp(tipus, ext) == 0;
}

std::string Absolut(const std::string &cami)
{
    // When no absolute path can be formed the path goes on as it was given.
    char b[MIDA_CAMI];
    return DonaCamiAbsolut(b, cami.c_str()) ? std::string(b) : cami;
}

// "Selection of -> T", T the input's title or, when blank, its base path.
std::string TitolExtracte(const char *titol, const char *base)
{
    std::string t = titol ? titol : "";
    // A title of nothing but blanks counts as missing and gives way to the base path; one with
    // other text keeps its leading blanks.
    if (t.find_first_not_of(" \t\r\n") == std::string::npos) t = base;
    return FormataText("%s -> %s", DonaTextMissatge(msg_general::Seleccio_de).c_str(), t.c_str());
}

void BuidaCiclatsArcs(METADADES_CAPA *md)
{
    // The polygon files listed were built on the arcs as they stood in the source description, so
    // the list must not pass to the copy. Pointer and count are cleared together: the copy is
    // freed later and must not carry a released pointer.
    ASPECTES_TECNICS_MD &a = md->DescripcioGeneral.AspectesTecnics;
    if (md->DescripcioGeneral.objects == 'A' && a.nCiclat)
    {
        free(a.Ciclat);
        a.Ciclat = nullptr;
        a.nCiclat = 0;
    }
}

// The copy describes the output's own table, in the output's own ".rel".
void ApuntaTaula(METADADES_CAPA *md, const std::string &taula)
{
    // The cast below holds only for a DBF table, so a description with another kind of table, or
    // none, is left as it is. `NomRel` is nulled after the free because the record is still to be
    // saved and released.
    TAULA_BD &t = md->TaulaBD;
    if (t.tipus != TAULA_BD_DBF || !t.taula) return;
    free(t.NomRel);
    t.NomRel = nullptr;
    CopiaCadenaLimitada(static_cast<BASE_DADES_XP *>(t.taula)->NomFitxer, Absolut(taula).c_str(), MIDA_CAMI);
}

// Reads the description of `font`, gives the copy its title (new layer) or keeps its identifier
// (appended layer), the extent and the lineage entry, and saves it for `desti`.
int DesaCopiaMetaDades(const std::string &font, const std::string &desti, const std::string &taula_desti,
                       const char *base_titol, bool nova, const ENVOLUPANT *env)
{
    // Both records are freed on every way out, memory running out on the way included.
    struct REGISTRES
    {
        METADADES_CAPA *md = nullptr, *copia = nullptr;
        ~REGISTRES()
        {
            if (md) AlliberaMetaDades(md);
            if (copia) AlliberaMetaDades(copia);
        }
    } r;
    // With its table: the copy names the output's own table, so that the layer's ".rel" leads to it.
    if (LlegeixMetaDades(Absolut(font).c_str(), &r.md, nullptr, LLEGEIX_MD_SENSE_DATES_NIVELL2) & MD_LLEGIDA_NO_USABLE)
        return 1;
    // Everything from here on changes the duplicate. Only an appended layer keeps its identifier,
    // being the same dataset as before; a new layer is another dataset.
    r.copia =
        DuplicaMetaDades(r.md, nova ? DUPLICA_MD_INDEPENDENT : DUPLICA_MD_INDEPENDENT | DUPLICA_MD_MANTE_IDENTIFICADOR);
    if (!r.copia) return 1;
    METADADES_CAPA *copia = r.copia;
    if (nova)
    {
        // Must run before `r.md` is released, since the title is read from it. At most 254
        // characters are taken, however long the input's title or path is.
        std::string titol = TitolExtracte(r.md->Identificacio.DatasetTitle[0], base_titol);
        CopiaCadenaLimitada(copia->Identificacio.DatasetTitle[0], titol.substr(0, 254).c_str(),
                            sizeof copia->Identificacio.DatasetTitle[0]);
        copia->Identificacio.DocumentalDatasetTitle = 0;
        ApuntaTaula(copia, taula_desti);
    }
    // The source is no longer needed. Nulling the pointer keeps the destructor of `r` from freeing
    // it a second time.
    AlliberaMetaDades(r.md);
    r.md = nullptr;
    copia->Ambit.EXTENT = *env;
    BuidaCiclatsArcs(copia);
    // The run is entered in the lineage before the save, so the file written already tells of it.
    if (RegistraProcesAlLlinatge(&copia->Qualitat.llinatge, nullptr, nullptr, nullptr, nullptr, desti.c_str()))
        return 1;
    // The table section is written too: it is how the layer's ".rel" names its own table.
    if (DesaMetaDades(desti.c_str(), copia, nullptr, nullptr, DESA_MD_NOMES_REL4) & ~DESA_MD_AVIS) return 1;
    // Reached also when the save raised DESA_MD_AVIS alone, which the mask leaves out of the
    // failures.
    return 0;
}

int DesaMetaDadesREL(const CONTEXT_SELECCIO *ctx, bool nova, const ENVOLUPANT *env)
{
    const std::string entrada = ctx->base_entrada, sortida = ctx->base_sortida;
    const char *k = ctx->tipus_sortida;
    // For an appended layer source and target are the same file, so its own description is what
    // gets updated and the input's is not read.
    const std::string font = nova ? entrada + ctx->tipus_entrada : sortida + k;
    if (DesaCopiaMetaDades(font, sortida + k, sortida + DonaNomTaulaCapa(k), ctx->base_entrada, nova, env)) return 1;
    if (EsTipus(k, ".arc"))
    {
        // The nodes follow the same rule as the arcs: described from the input's ".nod" for a new
        // layer, from the output's own for an appended one.
        const std::string font_nod = (nova ? entrada : sortida) + ".nod";
        if (DesaCopiaMetaDades(font_nod, sortida + ".nod", sortida + DonaNomTaulaCapa(".nod"), ctx->base_entrada,
                               nova, env))
            return 1;
    }
    // Comes last, so the arc source names the polygon layer only after the layer's own description
    // has been saved.
    if (EsTipus(k, ".pol") && !(ctx->opcions & SELECCIO_ENTRADA_CONVERTIDA) && ctx->base_arcs &&
        AfegeixCiclatArcs(ctx->base_arcs, ctx->base_sortida))
        return 1;
    return 0;
}

DOC_VECTOR *LlegeixDoc(const std::string &nom)
{
    DOC_VECTOR *d = LlegeixDocVector(nom.c_str(), nullptr, 0);
    if (!d) MostraErrorMissatge(msg_general::No_puc_reobrir_s_FILES, nom.c_str());
    return d;
}

bool EscriuDoc(DOC_VECTOR *d, const std::string &nom)
{
    if (EscriuDocVector(d, nom.c_str(), nullptr) == 0) return true;
    MostraErrorMissatge(msg_general::No_puc_crear_s, nom.c_str());
    return false;
}

void PosaAmbit(DOC_VECTOR *d, const ENVOLUPANT *env)
{
    d->min_X = env->MinX;
    d->max_X = env->MaxX;
    d->min_Y = env->MinY;
    d->max_Y = env->MaxY;
}

int ActualitzaDoc(const std::string &nom, const ENVOLUPANT *env, bool buida_ciclats)
{
    // Only the extent and, if asked, the cycled list change; the other entries go back as they
    // were read. The record is released whether or not the write succeeds.
    DOC_VECTOR *d = LlegeixDoc(nom);
    if (!d) return 1;
    PosaAmbit(d, env);
    if (buida_ciclats) AlliberaCiclatsDocVector(d);
    bool ok = EscriuDoc(d, nom);
    AlliberaDocVector(d);
    return ok ? 0 : 1;
}

int DesaDocumentacio(const CONTEXT_SELECCIO *ctx, bool nova, const ENVOLUPANT *env)
{
    const std::string sortida = ctx->base_sortida;
    const char *d_ext = DonaExtensioDoc(ctx->tipus_sortida);
    const bool arcs = strcmp(d_ext, ".dva") == 0, poligons = strcmp(d_ext, ".dvp") == 0;
    const std::string nom = sortida + d_ext;
    if (!nova)
    {
        if (ActualitzaDoc(nom, env, arcs)) return 1;
        if (arcs && ActualitzaDoc(sortida + ".dvn", env, false)) return 1;
    }
    else
    {
        DOC_VECTOR *e = LlegeixDoc(std::string(ctx->base_entrada) + DonaExtensioDoc(ctx->tipus_entrada));
        if (!e) return 1;
        // Zeroed, so whatever is not copied below stays empty, the list of cycled files among it.
        // The input's record is not duplicated whole for that reason.
        DOC_VECTOR *d = static_cast<DOC_VECTOR *>(calloc(1, sizeof(DOC_VECTOR)));
        if (!d)
        {
            MostraSenseMemoria();
            AlliberaDocVector(e);
            return 1;
        }
        PosaTitolDocVector(d, TitolExtracte(e->file_title, ctx->base_entrada).c_str());
        CopiaCadenaLimitada(d->ref_system, e->ref_system, sizeof d->ref_system);
        CopiaCadenaLimitada(d->ref_units, e->ref_units, sizeof d->ref_units);
        d->unit_dist = e->unit_dist;
        CopiaCadenaLimitada(d->posn_error, e->posn_error, sizeof d->posn_error);
        CopiaCadenaLimitada(d->resolution, e->resolution, sizeof d->resolution);
        CopiaCadenaLimitada(d->tolerance, e->tolerance, sizeof d->tolerance);
        PosaAmbit(d, env);
        bool ok = true;
        if (poligons)
        {
            // The arc source is stored relative to the folder of the ".dvp" being written, hence
            // the absolute path of `nom` and not of the input.
            char relatiu[MIDA_CAMI], carpeta[MIDA_CAMI];
            CopiaCadenaLimitada(relatiu, ctx->base_arcs ? ctx->base_arcs : "", sizeof relatiu);
            CopiaDirectoriDeCami(carpeta, sizeof carpeta, Absolut(nom).c_str());
            if (!FesCamiRelatiu(carpeta, relatiu))
                ok = false;
            else
                CopiaCadenaLimitada(d->ARC_source, relatiu, sizeof d->ARC_source);
        }
        if (ok && EsTipus(ctx->tipus_entrada, ".nod"))
        {
            std::string comentari = FormataMissatge(msg_general::Punts_extrets_nodes_s, ctx->base_entrada);
            ok = AfegeixComentariDocVector(d, comentari.c_str()) == 0;
        }
        ok = ok && EscriuDoc(d, nom);
        // The node file gets the very record of the arc file, title included; the input's own
        // ".dvn" is not read.
        if (ok && arcs) ok = EscriuDoc(d, sortida + ".dvn");
        AlliberaDocVector(d);
        AlliberaDocVector(e);
        if (!ok) return 1;
    }
    if (poligons && !(ctx->opcions & SELECCIO_ENTRADA_CONVERTIDA) && ctx->base_arcs &&
        AfegeixCiclatDocArcs(ctx->base_arcs, ctx->base_sortida))
        return 1;
    return 0;
}
} // namespace

int DesaMetaDadesSeleccio(const CONTEXT_SELECCIO *ctx, uint8_t nova, const ENVOLUPANT *env)
{
    if (!ctx || !ctx->base_entrada || !ctx->base_sortida || !ctx->tipus_entrada || !ctx->tipus_sortida || !env)
        return 1;
    // The input decides the road even for an appended layer, whose own files are therefore
    // expected to be of the same kind.
    const std::string rel =
        Absolut(std::string(ctx->base_entrada) + DonaSufixRelDeExtensio(ctx->tipus_entrada));
    // A version that could not be read chooses neither road.
    const int rel4 = EstatVersMetaDadesAlmenys4(rel.c_str());
    if (rel4 < 0) return 1;
    if (rel4) return DesaMetaDadesREL(ctx, nova != 0, env);
    return DesaDocumentacio(ctx, nova != 0, env);
}
