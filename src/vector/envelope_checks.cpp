/*
 * Checks the envelopes stored for an arc layer against its vertices, and builds a clip frame from
 * the records that selection conditions pick. The layer check works outwards: each arc's vertices
 * against its index record, the union of those records against the ".arc" header, then the same
 * union against the metadata extent. What it finds gathers in the caller's status byte, and a
 * later stage runs only if the earlier ones could be carried out. The clip frame is a separate
 * path: it uses the selected identifiers as record numbers and joins the envelopes of those
 * records as they are stored.
 */
#include "vector/envelope_checks.h"

#include "general/file_system.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "img/extent.h"
#include "messages/general.h"
#include "rel/selected_graphic_ids.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "rel/polygon_arc_source.h"
#include "rel/rel_names.h"
#include "vector/height_lists.h"
#include "vector/topology_records.h"
#include "vector/vector_bytes.h"
#include "vector/vector_header.h"
#include "win32/codepages.h"
#include "win32/global_memory.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Coordinates compared in the order MinX, MaxX, MinY, MaxY.
bool SonEnvolupantsIgualsTol(const ENVOLUPANT *a, const ENVOLUPANT *b)
{
    // The tolerance grows with the coordinate: near 500000 it is 500000 x 25 x DBL_EPSILON, about
    // 2.8e-9, so rounding noise passes and a real shift does not.
    return SonIgualsZ(a->MinX, b->MinX, DBL_EPSILON) && SonIgualsZ(a->MaxX, b->MaxX, DBL_EPSILON) &&
           SonIgualsZ(a->MinY, b->MinY, DBL_EPSILON) && SonIgualsZ(a->MaxY, b->MaxY, DBL_EPSILON);
}

// Clears bits 2-3 before setting them, so an earlier value does not mix with the new one: status
// 0x03 with value 2 gives 0x0B. `valor` must be 0 to 3, or it would spill into the caller's bits.
void PosaCampMD(uint8_t *estat, uint8_t valor)
{
    *estat = static_cast<uint8_t>((*estat & ~ESTAT_ENV_CAMP_MD) | (valor << 2));
}

// The header of an open file of the kind; message 62 when it cannot be read.
bool LlegeixCapcalera(FILE *f, const char *tipus, CAPCALERA_VECTOR *c)
{
    if (LlegeixCapcaleraVector(f, tipus, c) == 0) return true;
    MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
    return false;
}

// The open file with its header read; null after message 3 or 62.
FILE *ObreCapcalera(const char *cami, const char *tipus, CAPCALERA_VECTOR *c)
{
    FILE *f = ObreFitxer(cami, "rb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, cami);
        return nullptr;
    }
    if (!LlegeixCapcalera(f, tipus, c))
    {
        fclose(f);
        return nullptr;
    }
    return f;
}

// The envelopes of the `n` records read (freed here): a new array (free), or null when they
// could not be read or after message 264.
template <class REGISTRE> ENVOLUPANT *EnvolupantsDe(REGISTRE *registres, uint32_t n)
{
    // A null array means the record reader failed, so no further message is shown here. At least
    // one entry is allocated, because calloc of zero entries may return null, which would be taken
    // for lack of memory.
    if (!registres) return nullptr;
    auto *env = static_cast<ENVOLUPANT *>(calloc(n ? n : 1, sizeof(ENVOLUPANT)));
    if (env)
        for (uint32_t i = 0; i < n; i++)
            env[i] = registres[i].envolupant;
    free(registres);
    if (!env) MostraErrorMissatge(msg_general::No_mem);
    return env;
}

// The record envelopes of the layer file: arcs, or polygons over the arc file their metadata
// names. A new array (free) or null after the messages.
ENVOLUPANT *EnvolupantsRegistres(FILE *f, const char *cami, uint32_t n, bool poligons)
{
    if (!poligons) return EnvolupantsDe(LlegeixRegistresArcs(f, n, cami, true), n);
    char cami_arcs[MIDA_CAMI];
    if (!*DonaFitxerArcsDePoligons(cami_arcs, cami)) return nullptr;
    CAPCALERA_VECTOR ca;
    // The arc file is opened only for its element count, which the polygon reader needs, and is
    // closed before the polygon records are read.
    FILE *fa = ObreCapcalera(cami_arcs, ".arc", &ca);
    if (!fa) return nullptr;
    fclose(fa);
    return EnvolupantsDe(LlegeixRegistresPoligons(f, n, ca.n_elements, cami, true), n);
}
} // namespace

// Selects the identifiers through the ".rel", drops those that name no record, reads all the
// record envelopes and joins the selected ones. The result starts as 1 and turns 0 only after the
// union is stored, so the steps in between need no error code of their own.
int CalculaEnvolupantSeleccio(ENVOLUPANT *env, const char *cami, CONDICIONS_SELECCIO *condicions)
{
    char ext[6];
    // A null path or one without an extension leaves `ext` empty. That fails the extension test
    // below, so the path is not used any further.
    if (!cami || !DonaExtensio(ext, sizeof ext, cami)) ext[0] = '\0';
    const bool poligons = KxIgualsSenseCas1252(ext, "pol");
    if (!poligons && !KxIgualsSenseCas1252(ext, "arc"))
    {
        MostraErrorFormat("%s\n%s", FormataMissatge(msg_general::Extensio_fitxer_incorrecta_s, ext).c_str(),
                          DonaTextMissatge(msg_general::Encara_no_implementat).c_str());
        return 1;
    }
    CAPCALERA_VECTOR c;
    FILE *f = ObreCapcalera(cami, poligons ? ".pol" : ".arc", &c);
    if (!f) return 1;
    const uint32_t n = c.n_elements;
    std::string rel = std::string(DonaCamiSenseExtensio(cami)) + DonaSufixRelDeExtensio(ext);

    uint32_t n_ids = 0, *ids = nullptr;
    ENVOLUPANT *envolupants = nullptr;
    int resultat = 1;
    if (SeleccionaIdGraficsCondicio(rel.c_str(), n, condicions, &n_ids, &ids) == 0)
    {
        // The identifiers number records: one not below the count names none.
        uint32_t n_valids = 0;
        // Packs the valid identifiers at the front of the same array: with 10 records, {3, 12, 7}
        // becomes {3, 7} and n_valids is 2. Writing in place is sound because n_valids never runs
        // ahead of i.
        for (uint32_t i = 0; i < n_ids; i++)
            if (ids[i] < n) ids[n_valids++] = ids[i];
        if (n_valids == 0)
            MostraErrorMissatge(msg_general::No_genera_marc_retall_s, rel);
        else if ((envolupants = EnvolupantsRegistres(f, cami, n, poligons)) != nullptr)
        {
            ENVOLUPANT marc = envolupants[ids[0]];
            for (uint32_t i = 1; i < n_valids; i++)
                AmpliaEnvolupantCapaAmbArc(&marc, &envolupants[ids[i]]);
            *env = marc;
            resultat = 0;
        }
    }
    fclose(f);
    free(envolupants);
    free(ids);
    return resultat;
}

namespace
{
// Reads the arc's vertices into a temporary block, computes their envelope and compares it with
// the index record. The metadata field ends as 0 unless the check fails; no metadata is read here,
// so the outcome is in the two status bits.
void ComprovaEnvolupantArcLector(LECTOR_VECTOR *arc, uint32_t i, INDEX_TOPOLOGIC *index,
                                 const uint8_t *opcions, uint8_t *estat)
{
    *estat &= static_cast<uint8_t>(~(ESTAT_ENV_ERROR | ESTAT_ENV_DIFERENT | ESTAT_ENV_CAMP_MD));
    auto falla = [&]()
    {
        *estat |= ESTAT_ENV_ERROR;
        PosaCampMD(estat, ESTAT_ENV_MD_NO_COMPARAT);
    };
    if (!index || i >= index->n_arcs)
    {
        falla();
        return;
    }
    // A reference, so that a correction lands in the index itself, where the layer check then
    // picks it up for its union.
    REGISTRE_ARC &registre = index->arcs[i];
    // Multiplied in 64 bits so that a large vertex count does not wrap to a small block; the
    // SIZE_MAX test matters where size_t has 32 bits. An arc without vertices still asks for one
    // vertex, since a movable block of zero bytes cannot be locked.
    const uint64_t bytes = static_cast<uint64_t>(registre.n_vertexs) * MIDA_VERTEX;
    HGLOBAL h =
        bytes <= SIZE_MAX ? GlobalAlloc(GHND, static_cast<SIZE_T>(bytes ? bytes : MIDA_VERTEX)) : nullptr;
    PUNT_2D *vertexs = h ? static_cast<PUNT_2D *>(GlobalLock(h)) : nullptr;
    if (!vertexs)
    {
        if (h) GlobalFree(h);
        MostraErrorMissatge(msg_general::No_mem_I64u_bytes, bytes);
        falla();
        return;
    }
    ENVOLUPANT calculat;
    InicialitzaEnvolupantBuit(&calculat);
    const bool llegit = LlegeixVertexsArcLector(arc, registre.offset_vertexs, registre.n_vertexs, vertexs);
    if (llegit) CalculaEnvolupantVertexs(vertexs, registre.n_vertexs, &calculat);
    // Freed before the read result is tested, so the failure path below has nothing left to
    // release.
    AlliberaGlobal(vertexs);
    if (!llegit)
    {
        MostraErrorMissatge(msg_general::Error_lectura_Corromput);
        falla();
        return;
    }
    if (SonEnvolupantsIgualsTol(&calculat, &registre.envolupant)) return;
    if (*opcions & OPCIO_ENV_CORREGEIX_ARCS) registre.envolupant = calculat;
    *estat |= ESTAT_ENV_DIFERENT;
}
} // namespace

// Makes a reader for a single arc. The layer check calls the inner function instead, to keep one
// reader across all its arcs.
void ComprovaEnvolupantArc(FILE *arc, uint32_t i, INDEX_TOPOLOGIC *index, const uint8_t *opcions,
                           uint8_t *estat)
{
    LECTOR_VECTOR_LOCAL l(arc);
    ComprovaEnvolupantArcLector(&l.l, i, index, opcions, estat);
}

// Opens both files, loads the index and both metadata records, and only then starts comparing, so
// a missing or unreadable part stops the run before anything is rewritten. The order after that is
// arcs, headers, metadata, each stage using the union built by the first.
void ComprovaEnvolupantsCapaArcs(const char *cami_pol, const char *cami_arc, const uint8_t *opcions,
                                 uint8_t *estat)
{
    *estat &= static_cast<uint8_t>(~(ESTAT_ENV_ERROR | ESTAT_ENV_DIFERENT));
    // Set at the start, so that each early exit reports the metadata as not compared.
    PosaCampMD(estat, ESTAT_ENV_MD_NO_COMPARAT);
    char ext[MIDA_CAMI];
    if (!cami_arc || strcmp(DonaExtensio(ext, sizeof ext, cami_arc), "arc") != 0)
    {
        *estat |= ESTAT_ENV_ERROR;
        return;
    }
    const std::string cami_nod = std::string(DonaCamiSenseExtensio(cami_arc)) + ".nod";

    // Null until taken: `acaba` tells by these pointers what it has to release.
    FILE *arc = nullptr, *nod = nullptr;
    INDEX_TOPOLOGIC *index = nullptr;
    METADADES_CAPA *md_arc = nullptr, *md_nod = nullptr;
    CAPCALERA_VECTOR c_arc, c_nod;
    // Every way out closes and releases what was taken.
    auto acaba = [&](bool error)
    {
        if (error) *estat |= ESTAT_ENV_ERROR;
        if (arc) fclose(arc);
        if (nod) fclose(nod);
        if (index)
        {
            AlliberaIndexTopologic(index);
            AlliberaGlobal(index);
        }
        if (md_arc) AlliberaMetaDades(md_arc);
        if (md_nod) AlliberaMetaDades(md_nod);
    };
    auto obre = [&](const char *cami, const char *tipus, CAPCALERA_VECTOR *c) -> FILE *
    {
        // Opened for reading and writing even for a plain check, since the headers may be
        // rewritten through these same handles.
        FILE *f = ObreFitxer(cami, "r+b");
        if (!f)
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_s, cami);
            return nullptr;
        }
        if (LlegeixCapcaleraVector(f, tipus, c) != 0)
        {
            MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
            fclose(f);
            return nullptr;
        }
        return f;
    };
    if (!(arc = obre(cami_arc, ".arc", &c_arc)) || !(nod = obre(cami_nod.c_str(), ".nod", &c_nod)))
        return acaba(true);
    HGLOBAL h = GlobalAlloc(GHND, sizeof(INDEX_TOPOLOGIC));
    index = h ? static_cast<INDEX_TOPOLOGIC *>(GlobalLock(h)) : nullptr;
    if (!index)
    {
        if (h) GlobalFree(h);
        MostraErrorMissatge(msg_general::No_mem);
        return acaba(true);
    }
    if (CarregaIndexTopologic(cami_pol, cami_arc, index) != 0) return acaba(true);
    if ((LlegeixMetaDades(cami_arc, &md_arc, nullptr, 0) & MD_LLEGIDA_NO_USABLE) || !md_arc ||
        (LlegeixMetaDades(cami_nod.c_str(), &md_nod, nullptr, 0) & MD_LLEGIDA_NO_USABLE) || !md_nod)
        return acaba(true);

    ENVOLUPANT capa;
    InicialitzaEnvolupantBuit(&capa);
    LECTOR_VECTOR_LOCAL lector(arc);
    for (uint32_t i = 0; i < index->n_arcs; i++)
    {
        // A fresh status for each arc, because the arc check clears the bits it is given; passing
        // the layer's status would lose a difference found in an earlier arc.
        uint8_t estat_arc = 0;
        ComprovaEnvolupantArcLector(&lector.l, i, index, opcions, &estat_arc);
        if (estat_arc & ESTAT_ENV_ERROR) return acaba(true);
        if (estat_arc & ESTAT_ENV_DIFERENT) *estat |= ESTAT_ENV_DIFERENT;
        // Takes the envelope now in the index: the computed one where the option replaced it,
        // otherwise the stored one.
        AmpliaEnvolupantCapaAmbArc(&capa, &index->arcs[i].envolupant);
    }
    AlliberaIndexTopologic(index);
    AlliberaGlobal(index);
    // Set to null so that `acaba` does not release the index a second time.
    index = nullptr;

    if (!SonEnvolupantsIgualsTol(&capa, &c_arc.envolupant))
    {
        if (*opcions & OPCIO_ENV_CORREGEIX_ARCS)
        {
            c_arc.envolupant = capa;
            c_nod.envolupant = capa;
            // Each header is flushed before going on, so that a full disk shows here and not at
            // fclose, and the ".nod" header is not touched when the ".arc" one fails.
            if (EscriuCapcaleraVector(arc, &c_arc) != 0 || fflush(arc) != 0 ||
                EscriuCapcaleraVector(nod, &c_nod) != 0 || fflush(nod) != 0)
            {
                MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
                return acaba(true);
            }
        }
        *estat |= ESTAT_ENV_DIFERENT;
    }
    // Both files are closed before the metadata is saved, and the null pointers keep `acaba` from
    // closing them again.
    fclose(arc);
    fclose(nod);
    arc = nod = nullptr;

    // The extent of the ".arc" metadata alone decides the outcome; a rewrite gives both records
    // the same union. The field still says "different" after the rewrite, so the caller learns
    // that there was a difference.
    if (SonEnvolupantsIgualsTol(&capa, &md_arc->Ambit.EXTENT))
        PosaCampMD(estat, ESTAT_ENV_MD_IGUAL);
    else
    {
        if (*opcions & OPCIO_ENV_CORREGEIX_MD)
        {
            md_arc->Ambit.EXTENT = capa;
            md_nod->Ambit.EXTENT = capa;
            DesaMetaDades(cami_arc, md_arc, nullptr, nullptr, 0);
            DesaMetaDades(cami_nod.c_str(), md_nod, nullptr, nullptr, 0);
        }
        PosaCampMD(estat, ESTAT_ENV_MD_DIFERENT);
    }
    acaba(false);
}
