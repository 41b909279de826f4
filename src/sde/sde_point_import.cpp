/*
 * Converts the point shapes of an SDE layer into a ".pnt" file with its "T.dbf" table and its
 * ".rel". Everything is written under temporary names and takes the place of the old layer in the
 * last step, so an earlier failure leaves the old layer as it was. The reading loop writes one
 * table record and one point for each subpart, in the same order, which is what ties them
 * together. The table is then closed, the header and heights are written with the final count, and
 * the metadata takes the table over. One resource holder releases whatever is still held on each
 * way out.
 */
#include "sde/sde_point_import.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_field_changes.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "general/file_state.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "refsys/envelope.h"
#include "sde/sde_columns.h"
#include "sde/sde_connection.h"
#include "sde/sde_import_estimate.h"
#include "sde/sde_layer_metadata.h"
#include "sde/sde_library.h"
#include "sde/sde_queries.h"
#include "sde/sde_shape_buffers.h"
#include "sde/sde_vector_import.h"
#include "vector/height_section.h"
#include "vector/layer_replacement.h"
#include "vector/topology_writing.h"
#include "vector/vector_header.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char *const MODUL = "SDETop";

// Steps by which the shape buffers grow.
const int32_t PAS_PARTS = 5, PAS_SUBPARTS = 100, PAS_PUNTS = 30;
// Shapes between two progress texts.
const uint32_t FORMES_PER_PROGRES = 100;

// Everything the import holds, released on every way out.
struct IMPORTACIO_PUNTS : RECURSOS_IMPORTACIO_SDE
{
    FILE *f = nullptr;

    // Runs before the base's destructor, so the ".pnt" is already closed when the base releases
    // the rest. The status line is cleared only if capa was set.
    ~IMPORTACIO_PUNTS()
    {
        if (f) fclose(f);
        if (capa && capa->hDlgEstat) MostraEstatSDE(capa->hDlgEstat, capa->IdCtrlEstat, "");
    }
};

// Does nothing without a status window, so the loop can call it freely. The number is padded to 10
// columns.
void MostraProgres(const CAPA_SDE *capa, uint32_t formes)
{
    if (!capa->hDlgEstat) return;
    char n[32];
    snprintf(n, sizeof n, "%10" PRIu32, formes);
    const std::string text = DonaTextMissatge(msg_general::Punts_llegits) + " " + n + ".";
    MostraEstatSDE(capa->hDlgEstat, capa->IdCtrlEstat, text.c_str());
}

// ID_GRAFIC followed by A's fields; the identifier shown to nobody.
BASE_DADES_XP *TaulaPunts(const BASE_DADES_XP *A)
{
    BASE_DADES_XP *T = CreaBDXP(A->ncamps + 1);
    if (!T) return nullptr;
    if (!AssignaCampBDXP(&T->Camp[0], "ID_GRAFIC",
                         DonaTextMissatge(msg_general::T_Identificador_grafic_intern).c_str(), 'N', 20, 0, 0))
    {
        AlliberaBDXP(T);
        return nullptr;
    }
    // Field i of A becomes field i + 1 here, after the identifier.
    for (uint32_t i = 0; i < A->ncamps; i++)
    {
        AlliberaCampBDXP(&T->Camp[i + 1]);
        if (CopiaCampBDXP(&T->Camp[i + 1], &A->Camp[i]) != 0)
        {
            // Keeps the release away from the field that failed. If the copy fails at i = 2, field
            // 3 is the bad one and a count of 3 leaves fields 0 to 2 to be freed.
            T->ncamps = i + 1;
            AlliberaBDXP(T);
            return nullptr;
        }
    }
    T->IdGrafic = 0;
    T->IdEntitat = 1;
    // Needs all the fields in place: the record length and field offsets used by the import come
    // from here.
    PreparaEstructuraDBF(T);
    return T;
}

// Points and multipoints are read; every other shape is passed over.
int TipusFormaPunts(int32_t tipus)
{
    // The answer is the reverse of a truth value: 0 takes the shape, 1 passes it over.
    return tipus == SG_POINT_SHAPE || tipus == SG_MULTI_POINT_SHAPE ? 0 : 1;
}

} // namespace

// Returns 0 when points were written and 2 when the user kept the old file or no point came out.
// In that second case the empty layer is still put in place. Other values are failures, some
// passed on unchanged from the functions called.
int ImportaPuntsSDE(CAPA_SDE *capa, uint32_t es_3d, const char *sist_ref, const ENVOLUPANT *finestra,
                    uint32_t nomes_estructura, uint8_t mante_amplada, uint8_t pregunta,
                    const SE_FILTER *filtre, CONDICIONS_SELECCIO *seleccio, TAULA_BD *taula, uint32_t n_camps,
                    const CAMP_LLISTA_SDE *llista)
{
    if (!capa) return ErrorIntern(__LINE__, MODUL);
    IMPORTACIO_PUNTS e;
    int32_t posicio_forma = 0;
    uint32_t maxw = 0;
    if (int r = PreparaTaulaAtributsSDE(capa, &e.A, taula, n_camps, llista, &posicio_forma, &e.tipus_taula,
                                        &maxw);
        r != 0)
        return r;
    // Set only now, so a failure in preparing the table leaves the status line alone.
    e.capa = capa;

    // The output's names.
    char cami[MIDA_CAMI], base[MIDA_CAMI];
    if (DonaNomsSortidaSDE(capa, ".pnt", cami, sizeof cami, base, sizeof base)) return 1;
    // Asked before any temporary file exists, so a refusal has nothing to undo.
    if (pregunta && ComprovaAccesFitxer(cami, 0) == 0 && !ComprovaSobreescripturaFitxer(cami, 2))
    {
        e.capa = nullptr; // nothing was shown on the status line
        return 2;
    }

    // The tables.
    PreparaEstructuraDBF(e.A);
    if (!(e.T = TaulaPunts(e.A))) return 1;
    // Bytes of T's record that come before A's fields: 1 for the deletion mark and 20 for the
    // identifier, 21 in all.
    const uint32_t long_id = 1 + e.T->Camp[0].BytesPerCamp;

    // The new layer under temporary names beside the old one.
    if (!(e.temporal = CreaCapaTemporal(base, ".pnt"))) return 1;
    const std::string nom_pnt = std::string(e.temporal) + ".pnt", nom_dbf = std::string(e.temporal) + "T.dbf";
    // A short name for e.T. It must not be used once the metadata has taken the table over near
    // the end.
    BASE_DADES_XP *T = e.T;
    if (CreaFitxerTaulaSDE(T, nom_dbf, &e.T_obert)) return 1;
    if (!ObreNouFitxerTopologic(&e.f, nom_pnt.c_str(), 48)) return 1;
    CAPCALERA_VECTOR cap;
    InicialitzaCapcaleraVector(&cap);
    InicialitzaEnvolupantBuit(&cap.envolupant);
    std::vector<REGISTRE_3D> registres_3d;
    uint64_t offset_z = 0;
    double z_min = VALOR_ENVOLUPANT_BUIT, z_max = -VALOR_ENVOLUPANT_BUIT;
    if (es_3d && !ObreNouFitxerTopologic3D(&e.fz, &e.nom_z, nullptr, nullptr, nullptr)) return 1;

    uint32_t punts_escrits = 0, formes = 0;
    // With only the structure wanted, no query is made; the table and the ".pnt" are finished
    // empty and the result is 2.
    if (!nomes_estructura)
    {
        // Record buffers and the value buffers.
        std::vector<char> registre_a, registre_t, text;
        std::vector<SE_WCHAR> wide;
        if (ReservaBuffersValorsSDE(e.A, maxw, text, wide,
                                    {{&registre_a, static_cast<size_t>(e.A->BytesPerRegistre) + 1},
                                     {&registre_t, static_cast<size_t>(T->BytesPerRegistre) + 1}}))
            return 1;

        if (CreaStreamImportacioSDE(capa, &e.stream)) return 1;
        // When the first pass is already the positive one, the reader is told below that the
        // second is done.
        const bool positiva = PrimeraPassadaPositivaSDE(finestra, filtre, seleccio);
        uint32_t n_columnes = 0;
        std::vector<int32_t> tipus;
        int r = PreparaConsultaSDE(capa, e.A, 0, &n_columnes, e.stream, nullptr, filtre, seleccio, taula,
                                   positiva ? 1 : 0, nullptr, &e.executada);
        if (r == 0) return 1;
        // The value 2 means there is nothing to read: the column types, the shape and the loop are
        // skipped, yet the files are still completed as an empty layer.
        const bool acabat = r == 2;
        if (!acabat && DonaTipusColumnesConsultaSDE(e.stream, e.A->ncamps, tipus)) return 1;
        LECTURA_FORMES_SDE l{.capa = capa,
                             .A = e.A,
                             .n_columnes = &n_columnes,
                             .stream = e.stream,
                             .filtre = filtre,
                             .seleccio = seleccio,
                             .taula = taula,
                             .executada = &e.executada,
                             .segona_feta = positiva,
                             .TipusForma = TipusFormaPunts};
        if (ReservaLecturaFormesSDE(l, PAS_PARTS, PAS_SUBPARTS, PAS_PUNTS, &e.off_parts, &e.off_subparts,
                                    &e.punts, &e.x, &e.y, &e.z, &e.mesures))
            return 1;
        if (!acabat && CreaFormaImportacioSDE(capa, &e.forma)) return 1;
        // The shape did not exist when the reading record was filled, so it is added here.
        l.forma = e.forma;
        while (!acabat)
        {
            int32_t n_parts = 0, n_subparts = 0, n_punts = 0;
            const int lf = LlegeixFormaSDE(l, punts_escrits, &n_parts, &n_subparts, &n_punts);
            if (lf == FORMA_SDE_FI) break;
            if (lf == FORMA_SDE_ERROR) return 1;
            // The same loop goes on with the second pass. The counters are not reset, so
            // identifiers continue from the first.
            if (lf == FORMA_SDE_SEGONA_PASSADA)
            {
                MostraProgres(capa, formes);
                continue;
            }
            if (lf == FORMA_SDE_FORA_DE_LIMITS)
                return ErrorIntern(__LINE__, std::string(MODUL) + " (" + std::to_string(l.files) + ")");

            // The attributes, once for the shape.
            std::fill(registre_t.begin(), registre_t.end(), ' ');
            if (OmpleRegistreAtributsSDE(e, tipus, registre_a, text, wide)) return 1;
            // Skips A's deletion mark, so A's byte 1 lands on T's byte 21. T's own mark stays the
            // blank of the fill above, which in a DBF means a live record.
            memcpy(registre_t.data() + long_id, registre_a.data() + 1, T->BytesPerRegistre - long_id);
            // Counts shapes, while T's counter counts points; a multipoint adds 1 here and several
            // there.
            e.A->nregistres++;

            // One record and one point for each subpart.
            for (int32_t k = 0; k < n_subparts; k++)
            {
                char id[32];
                // punts_escrits moves on only in the loop of points below, so k is added here.
                // With 7 points written, a multipoint of 3 subparts gets 7, 8 and 9. The 20
                // columns match the width the field has at this stage.
                snprintf(id, sizeof id, "%20" PRIu32, punts_escrits + static_cast<uint32_t>(k));
                memcpy(registre_t.data() + T->Camp[0].BytesAcumulats, id, T->Camp[0].BytesPerCamp);
                if (fwrite(registre_t.data(), 1, T->BytesPerRegistre, T->pf) != T->BytesPerRegistre)
                {
                    MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom_dbf);
                    return 1;
                }
                T->nregistres++;
            }
            // off_parts needs one entry beyond the last part. With 0, 2, 3 the first part owns
            // subparts 0 and 1 and the second owns subpart 2. The subparts visited must add up to
            // n_subparts, or points and records would no longer pair up.
            for (int32_t p = 0; p < n_parts; p++)
                for (int32_t s = e.off_parts[p]; s < e.off_parts[p + 1]; s++)
                {
                    // Only the first vertex of the subpart is used, as each subpart stands for one
                    // point.
                    const int32_t v = e.off_subparts[s];
                    const PUNT_2D punt{e.x[v], e.y[v]};
                    // Also widens the envelope that goes into the header at the end.
                    if (!EscriuVertexEnvolupant(e.f, &punt, nom_pnt.c_str(), "", &cap.envolupant)) return 1;
                    if (es_3d &&
                        EscriuAlcadesElementSDE(e, &e.z[v], 1, &offset_z, &z_min, &z_max, registres_3d))
                        return 1;
                    punts_escrits++;
                }
            formes++;
            if (formes % FORMES_PER_PROGRES == 0) MostraProgres(capa, formes);
        }
        e.AlliberaForma();
        // Closed here and not left to the destructor, so that a failure to close makes the import
        // fail.
        if (TancaStreamSDE(&e.stream, &e.executada)) return 1;
    }

    // The table: its count, closed, its signature taken again.
    if (!EscriuNRegistresDBF(T))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom_dbf);
        return 1;
    }
    // Cleared before the close, so the release on the way out does not close the table a second
    // time if this one fails.
    e.T_obert = false;
    // The records and the count are only sure once the table closes well.
    if (TancaTaulaEscritaBDXP(T, nom_dbf.c_str()) != 1) return 1;
    const int resultat = punts_escrits == 0 ? 2 : 0;
    // The identifier was written 20 wide because the number of points was unknown; now the column
    // can shrink to what that number needs. A failure is only reported, since the table is still
    // valid at its full width.
    if (e.A->nregistres > 0 && !mante_amplada)
    {
        const uint32_t amplada = DonaNXifres(punts_escrits);
        if (CanviaMidaCampDBFObrintFitxer(nom_dbf.c_str(), 0, amplada, 0, 0, 0, 0) != 1)
            MostraErrorMissatge(msg_general::No_puc_estrenyer_ID_GRAFIC_s, cami);
        else
        {
            // The description in memory changes only when the file did, so the two keep the same
            // record length.
            T->Camp[0].BytesPerCamp = amplada;
            PreparaEstructuraDBF(T);
        }
    }
    // Taken after the narrowing, which rewrites the table and would make an earlier state out of
    // date.
    if (DonaEstatFitxer(nom_dbf.c_str(), &T->EstatFitxer, 1) != 1) return 1; // reported by it

    // The header, last, and the heights.
    strcpy(cap.tipus, ".pnt");
    cap.versio_major = 1;
    cap.versio_minor = 1;
    cap.indicadors = es_3d ? 0x10 : 0;
    cap.n_elements = punts_escrits;
    // No point has widened the envelope in this case, so the descriptor's reserve extent is
    // written instead.
    if (nomes_estructura) cap.envolupant = capa->AmbitReserva;
    if (EscriuCapcaleraVector(e.f, &cap) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, cami);
        return 1;
    }
    if (es_3d)
    {
        // Writing the header moved the file position, and the heights belong after the points,
        // hence the move to the end.
        if (fseeko(e.f, 0, SEEK_END) != 0 ||
            EscriuSeccio3D(e.f, e.fz, nom_pnt.c_str(), e.nom_z, registres_3d.data(), 0, punts_escrits) != 0)
            return 1;
    }
    // Buffered data may reach the disk only at the close, so its result counts. The message names
    // the final file, which is the one the user knows.
    if (TancaFitxerCapaSDE(&e.f, cami)) return 1;

    // The metadata under the temporary name, then every file in its place.
    if (!DesaMetaDadesTemporalsSDE(capa, sist_ref, &e.T, METADADES_SDE_PUNTS, nullptr, nom_pnt)) return 1;
    // The old layer is replaced only here, with the table, the ".pnt" and the metadata complete.
    if (SubstitueixCapaPerTemporal(e.temporal, base, ".pnt") != 0) return 1;
    // Tells the release on the way out that the temporary files have already taken their final
    // place.
    e.substituida = true;
    return resultat;
}
