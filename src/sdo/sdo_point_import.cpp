/*
 * Converts an Oracle Spatial layer into a ".pnt" vector file with its DBF table, optional heights
 * and ".rel". ImportaPuntsSDO first asks for the rows with a simple point; only when there are
 * none does it read the element triplets together with the vertex list. Both paths move a
 * LECTOR_LOT forward batch by batch and pass each point to AfegeixPunt, which keeps the table,
 * vertices, envelope and heights in step within ESCRIPTURA_PUNTS. The first queries run before a
 * file is created, and everything is written under a temporary name that takes the place of the
 * old layer only at the very end. The functions outside the anonymous namespace also serve to read
 * numbers and rows and to append table records.
 */
#include "sdo/sdo_point_import.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "general/areas.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/messages.h"
#include "general/number_texts.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/odbc_queries.h"
#include "sdo/sdo_batch_sizes.h"
#include "sdo/sdo_columns.h"
#include "sdo/sdo_columns_fetch.h"
#include "sdo/sdo_layer_link.h"
#include "sdo/sdo_layer_metadata.h"
#include "sdo/sdo_output_files.h"
#include "sdo/sdo_slots.h"
#include "sdo/sdo_vector_import.h"
#include "vector/height_section.h"
#include "vector/layer_replacement.h"
#include "vector/topology_writing.h"
#include "vector/vector_header.h"
#include "win32/codepages.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char MODUL_SDO[] = "SDOTop";

// Accepts a text only when the whole of it, once trimmed, is a decimal integer: "12" is read,
// while "", "12a" and "1.0" give false.
bool LlegeixEnter(const char *text, long long *v)
{
    const std::string s = RetallaSDO(text);
    if (s.empty()) return false;
    char *fi = nullptr;
    *v = strtoll(s.c_str(), &fi, 10);
    return fi && *fi == '\0';
}

// Owns both table descriptors, so that each early return of the import frees them. Whoever hands a
// table to another owner must set its pointer here to null first.
struct TAULES_SDO
{
    BASE_DADES_XP *A = nullptr, *T = nullptr;
    ~TAULES_SDO()
    {
        if (A) AlliberaBDXP(A);
        if (T) AlliberaBDXP(T);
    }
};

// A: the layer's attribute fields, with the "ROWID" key at the end when the layer has no key of its
// own; T: ID_GRAFIC and A's fields. 0 done, 1 failure.
int PreparaTaulesPunts(CAPA_SDO *capa, TAULES_SDO *t)
{
    const BASE_DADES_XP *font = capa->TaulaAtributs;
    // With 4 attribute fields and a ROWID key, A gets 5 fields and T gets 6, since ID_GRAFIC goes
    // in front.
    const uint32_t n = font->ncamps + (capa->ClauEsROWID ? 1 : 0);
    t->A = CreaBDXP(n);
    t->T = CreaBDXP(n + 1);
    if (!t->A || !t->T)
    {
        MostraSenseMemoria();
        return 1;
    }
    if (OmpleTaulaAtributsSDO(capa, t->A, n)) return 1;
    if (!AssignaCampBDXP(&t->T->Camp[0], "ID_GRAFIC",
                         DonaTextMissatge(msg_general::T_Identificador_grafic_intern).c_str(), 'N', 20, 0, 1))
        return ErrorIntern(__LINE__, MODUL_SDO);
    t->T->Camp[0].TipusCampGeoTopo = 1;
    // Field i of A is field i + 1 of T. AfegeixPunt relies on this order when it copies A's record
    // into T's as one block.
    for (uint32_t i = 0; i < n; i++)
        if (CopiaCampBDXP(&t->T->Camp[i + 1], &t->A->Camp[i]) != 0) return 1;
    t->T->IdGrafic = 0;
    // The number of fields, one past the last index, stands for "no entity field". The loop then
    // looks for AssociatRel, and the last field of that name wins.
    t->T->IdEntitat = t->T->ncamps;
    for (uint32_t i = 1; i < t->T->ncamps; i++)
        if (strcmp(t->T->Camp[i].NomCamp, capa->AssociatRel) == 0) t->T->IdEntitat = i;
    // The ROWID is the last field of A, index n - 1, and therefore index n of T.
    if (t->T->IdEntitat == t->T->ncamps && capa->ClauEsROWID) t->T->IdEntitat = n;
    PreparaEstructuraDBF(t->A);
    PreparaEstructuraDBF(t->T);
    return 0;
}

// The column of A that holds the layer's key (ClauPrimaria), or -1.
int32_t ColumnaClau(const CAPA_SDO *capa, const BASE_DADES_XP *A)
{
    // The name is compared without regard to case and the first match is taken. The index also
    // serves as a query column, because the point and vertex queries give A's fields before the
    // coordinates.
    for (uint32_t i = 0; i < A->ncamps; i++)
        if (KxIgualsSenseCas1252(A->Camp[i].NomCamp, capa->ClauPrimaria)) return static_cast<int32_t>(i);
    return -1;
}

// Everything the writing of points holds.
struct ESCRIPTURA_PUNTS
{
    // The layer and the two tables are only borrowed; the destructor leaves them alone.
    CAPA_SDO *capa = nullptr;
    BASE_DADES_XP *A = nullptr, *T = nullptr;
    FILE *f = nullptr, *fz = nullptr;
    char *nom_z = nullptr;
    std::string nom_pnt;
    bool amb_z = false;
    CAPCALERA_VECTOR cap{};
    // One entry for each point when the layer has heights; otherwise it stays empty.
    std::vector<REGISTRE_3D> registres;
    uint64_t offset_z = 0;
    // Starts as the no-value pair, meaning that no height has been seen yet.
    double rang_z[2] = {VALOR_ENVOLUPANT_BUIT, -VALOR_ENVOLUPANT_BUIT};
    // Buffers on the C heap that calls may enlarge and move, so they are passed by address and no
    // copy of these pointers should be kept across calls.
    char *registre_a = nullptr, *registre_t = nullptr, *valor = nullptr, *fila_t = nullptr;
    uint32_t mida_valor = 0;
    std::vector<PUNT_2D> pendents;
    // Points written so far, and also the ID_GRAFIC of the next one: numbering starts at 0.
    uint32_t punts = 0;
    ESCRIPTOR_REGISTRES_SDO escriptor;

    ~ESCRIPTURA_PUNTS()
    {
        // The import sets `f` to null once it has closed the file itself; otherwise it would be
        // closed twice here.
        if (f) fclose(f);
        // The heights are gathered in a temporary file, which is removed on success as well as on
        // failure. Without an open file only the name is left to free.
        if (fz) TancaIEsborraFitxerTemporal(fz, nom_z);
        else if (nom_z) free(nom_z);
        free(registre_a);
        free(registre_t);
        free(valor);
        free(fila_t);
    }
};

// The attribute record of row `fila` of the query into e->registre_a. 0 done, 1 failure.
int RegistreAtributs(ESCRIPTURA_PUNTS *e, uint32_t i_consulta, uint32_t fila)
{
    if (!OmpleRegistreSDO(e->capa, i_consulta, e->T, 1, e->A, fila, &e->registre_a, &e->registre_t, &e->valor,
                          &e->mida_valor))
        return 1;
    return 0;
}

// One point with the attribute record in e->registre_a: T's record, the vertex (written with the
// pending ones), the envelope, the height. 0 done, 1 failure.
int AfegeixPunt(ESCRIPTURA_PUNTS *e, double x, double y, double z)
{
    BASE_DADES_XP *T = e->T;
    // The result goes to a separate pointer first: if the call fails, e->fila_t still holds the
    // old block and the destructor can free it.
    char *r = static_cast<char *>(realloc(e->fila_t, T->BytesPerRegistre + 1));
    if (!r)
    {
        MostraSenseMemoria();
        return 1;
    }
    e->fila_t = r;
    memset(r, ' ', T->BytesPerRegistre);
    r[T->BytesPerRegistre] = '\0';
    // The point's number right-aligned in its field, as "%*u" writes it (its first digits when
    // the field is narrower); the record is blank already. Done by hand: once per point.
    char id[16];
    size_t n = 0;
    // Digits are stored from the end of `id` backwards. For 42 the loop writes '2', then '4', and
    // n is 2; the n == 0 test makes it run once for 0, which gives "0".
    for (uint32_t v = e->punts; n == 0 || v != 0; v /= 10)
        id[sizeof id - ++n] = static_cast<char>('0' + v % 10);
    const size_t amplada = T->Camp[0].BytesPerCamp;
    char *camp_id = r + T->Camp[0].BytesAcumulats;
    // In a field 20 wide, "42" is copied to offset 18.
    if (n <= amplada)
        memcpy(camp_id + amplada - n, id + sizeof id - n, n);
    else
        memcpy(camp_id, id + sizeof id - n, amplada);
    // A's record is copied whole behind ID_GRAFIC, since T's remaining fields are A's in the same
    // order. The size is limited to what is left of T's record.
    if (T->ncamps > 1)
        memcpy(r + T->Camp[1].BytesAcumulats, e->registre_a,
               std::min<size_t>(e->A->BytesPerRegistre, T->BytesPerRegistre - T->Camp[1].BytesAcumulats));
    // The writer takes its position from nregistres, so the count may rise only after the record
    // has been written.
    if (!EscriuRegistreSeguentSDO(T, r, &e->escriptor)) return 1;
    T->nregistres++;
    const PUNT_2D p{x, y};
    // Vertices wait here until EscriuPendents writes them, which saves one file write per point.
    e->pendents.push_back(p);
    AmpliaEnvolupantAmbVertex(&p, &e->cap.envolupant);
    if (e->amb_z)
    {
        REGISTRE_3D r3{};
        InicialitzaRegistre3D(&r3, static_cast<uint32_t>(e->offset_z), 1);
        r3.z_min = r3.z_max = VALOR_ENVOLUPANT_BUIT;
        double rang[2] = {VALOR_ENVOLUPANT_BUIT, -VALOR_ENVOLUPANT_BUIT};
        if (EscriuValorZ(e->fz, rang, z, e->nom_z, "")) return 1;
        r3.z_min = rang[0];
        r3.z_max = rang[1];
        // Moves offset_z past the height just written, so the next point's entry starts in the
        // right place, and widens the layer's height range.
        ActualitzaRangZIOffset(&r3, 1, &e->offset_z, &e->rang_z[0], &e->rang_z[1]);
        e->registres.push_back(r3);
    }
    e->punts++;
    return 0;
}

int EscriuPendents(ESCRIPTURA_PUNTS *e)
{
    // The list is cleared only after a successful write; an empty list is no error and writes
    // nothing.
    if (e->pendents.empty()) return 0;
    if (!EscriuVertexs(e->f, e->pendents.data(), static_cast<uint32_t>(e->pendents.size()))) return 1;
    e->pendents.clear();
    return 0;
}

// Coordinates of row `fila`. 0 done, 1 a coordinate that is not a number (486 with the key).
int CoordenadesFila(const BD_ODBC *bd, uint32_t q, uint32_t fila, uint32_t col_x, bool amb_z, double *x, double *y,
                    double *z, const std::string &clau)
{
    *z = 0;
    // x and y are required, and a text that is not a number stops the import with the row's key in
    // the message. A missing z is tolerated below and becomes ALTURA_ABSENT.
    if (!LlegeixNombreSDO(bd, ValorFilaSDO(bd, q, fila, col_x), x) ||
        !LlegeixNombreSDO(bd, ValorFilaSDO(bd, q, fila, col_x + 1), y))
        return ErrorGeometriaSDO(__LINE__, clau, "coordinate");
    if (amb_z && !LlegeixNombreSDO(bd, ValorFilaSDO(bd, q, fila, col_x + 2), z)) *z = ALTURA_ABSENT;
    return 0;
}

// A batch of the vertex or point query, read forward.
struct LECTOR_LOT
{
    // These three are given in this order between braces where the reader is created, so new
    // members belong after them.
    BD_ODBC *bd;
    uint32_t q;
    uint16_t s;
    // `cursor` is the next row to use and `llegides` the rows of the current batch; `lot` is the
    // size requested and must be set before the first Avanca.
    uint32_t cursor = 0, llegides = 0, lots = 1, lot = 0;
    bool darrer = false, fallat = false;

    uint32_t Queden() const { return llegides - cursor; }
    // The next batch when this one is done. False at the end or after a failed fetch.
    bool Avanca()
    {
        // Does not step over a row: while rows remain it only confirms it, and the caller raises
        // `cursor`.
        if (cursor < llegides) return true;
        if (darrer || fallat) return false;
        // Any result other than 2 counts as a failed fetch. The flag stays set, so later calls do
        // not try again.
        if (LlegeixLotFilesSDO(bd, s, static_cast<int32_t>(q), nullptr, lot, &cursor, &llegides, &lots) != 2)
        {
            fallat = true;
            return false;
        }
        // A short batch is the last one. With `lot` 1000, a full batch of 1000 rows leads to one
        // more fetch, and if that brings 0 rows the reading ends there.
        darrer = llegides < lot;
        return llegides > 0;
    }
};

// The point path: one point per row of the point query, whose attribute columns hold the key
// (`col_clau`, -1 when they do not). 0 done, 1 failure.
int LlegeixCamiPunts(ESCRIPTURA_PUNTS *e, LECTOR_LOT *l, uint32_t col_x, int32_t col_clau)
{
    // The loop also ends, with result 0, when a fetch fails; the caller has to look at `fallat` to
    // tell this from the end of the rows.
    while (l->Avanca())
    {
        for (; l->cursor < l->llegides; l->cursor++)
        {
            double x, y, z;
            // The attribute record must be filled before AfegeixPunt, which copies it from
            // e->registre_a.
            if (RegistreAtributs(e, l->q, l->cursor)) return 1;
            const std::string clau =
                col_clau < 0 ? std::string() : RetallaSDO(ValorFilaSDO(l->bd, l->q, l->cursor, col_clau));
            if (CoordenadesFila(l->bd, l->q, l->cursor, col_x, e->amb_z, &x, &y, &z, clau)) return 1;
            if (AfegeixPunt(e, x, y, z)) return 1;
        }
        // Writing after each batch keeps the pending list no longer than one batch.
        if (EscriuPendents(e)) return 1;
    }
    return 0;
}

// The element path: the point elements of the element query's triplets, their points from the
// vertex query. 0 done, 1 failure.
int LlegeixCamiElements(ESCRIPTURA_PUNTS *e, uint32_t qe, uint32_t n_files_e, LECTOR_LOT *l, uint32_t col_x,
                        int32_t col_clau, uint32_t d)
{
    const BD_ODBC *bd = e->capa->FontODBC;
    // Each triplet takes three consecutive rows (offset, element type, interpretation), with the
    // key in column 0 and the number in column 1. A count such as 7 means that a triplet is
    // broken.
    if (n_files_e % 3 != 0) return ErrorGeometriaSDO(__LINE__, RetallaSDO(ValorFilaSDO(bd, qe, 0, 0)));
    const uint32_t n_triplets = n_files_e / 3;
    auto clau_triplet = [&](uint32_t t) { return RetallaSDO(ValorFilaSDO(bd, qe, 3 * t, 0)); };
    auto clau_vertex = [&]()
    { return col_clau < 0 ? std::string() : RetallaSDO(ValorFilaSDO(bd, l->q, l->cursor, col_clau)); };
    uint32_t t = 0;
    while (t < n_triplets)
    {
        // One geometry: its triplets share the key.
        const std::string clau = clau_triplet(t);
        // The range [t, fi) is found by comparing neighbours, so the rows of one geometry have to
        // arrive together.
        uint32_t fi = t + 1;
        while (fi < n_triplets && clau_triplet(fi) == clau)
            fi++;
        long long anterior = 0;
        for (uint32_t k = t; k < fi; k++)
        {
            long long o, tipus, interp;
            if (!LlegeixEnter(ValorFilaSDO(bd, qe, 3 * k, 1), &o) ||
                !LlegeixEnter(ValorFilaSDO(bd, qe, 3 * k + 1, 1), &tipus) ||
                !LlegeixEnter(ValorFilaSDO(bd, qe, 3 * k + 2, 1), &interp))
                return ErrorGeometriaSDO(__LINE__, clau);
            // Offsets count ordinates from 1 and must fall on the start of a vertex. With d = 3,
            // 1, 4 and 7 are valid, while 5 is refused because (5 - 1) % 3 is 1. They may not go
            // backwards either.
            if (o < 1 || (o - 1) % d != 0 || o < anterior) return ErrorGeometriaSDO(__LINE__, clau);
            anterior = o;
            // Stays -1 for the last triplet of the geometry, whose length cannot be told from a
            // following offset.
            long long seguent = -1;
            if (k + 1 < fi)
            {
                if (!LlegeixEnter(ValorFilaSDO(bd, qe, 3 * (k + 1), 1), &seguent) || seguent < o ||
                    (seguent - o) % d != 0)
                    return ErrorGeometriaSDO(__LINE__, clau);
            }
            if (tipus == 0) continue;
            if (tipus == 1 && interp == 0)
            {
                // An orientation: its vertex goes with it.
                if (l->Avanca()) l->cursor++;
                continue;
            }
            if (tipus != 1)
            {
                // Not a point: its vertices are passed over.
                if (seguent >= 0)
                {
                    // The distance to the next offset gives the vertices to skip: with d = 2, o =
                    // 1 and seguent = 7, three rows are passed over.
                    for (long long v = (seguent - o) / d; v > 0; v--)
                    {
                        if (!l->Avanca()) return l->fallat ? 1 : ErrorGeometriaSDO(__LINE__, clau);
                        l->cursor++;
                    }
                }
                else
                {
                    // The end of a last element shows only where the key changes in the vertex
                    // rows, so without a key column it cannot be found.
                    if (col_clau < 0) return ErrorGeometriaSDO(__LINE__, clau);
                    while (l->Avanca() && clau_vertex() == clau)
                        l->cursor++;
                }
                continue;
            }
            if (interp < 1 || interp > UINT32_MAX) return ErrorGeometriaSDO(__LINE__, clau);
            // The number of points declared must agree with the offsets: with d = 3, o = 1 and
            // seguent = 7, interp has to be 2.
            if (seguent >= 0 && (seguent - o) / d != interp) return ErrorGeometriaSDO(__LINE__, clau);
            // The attributes of the row where the element's points start.
            if (!l->Avanca()) return l->fallat ? 1 : ErrorGeometriaSDO(__LINE__, clau);
            // Filled once per element: all its points carry the same attributes and differ in
            // ID_GRAFIC.
            if (RegistreAtributs(e, l->q, l->cursor)) return 1;
            std::string x_ant, y_ant;
            for (long long p = 0; p < interp; p++)
            {
                // Asked again for every point because an element may continue in the next batch.
                if (!l->Avanca()) return l->fallat ? 1 : ErrorGeometriaSDO(__LINE__, clau);
                if (col_clau >= 0 && clau_vertex() != clau) return ErrorGeometriaSDO(__LINE__, clau);
                // Copies are taken so that the comparison with the previous point does not depend
                // on a batch that may have been replaced.
                const std::string tx = ValorFilaSDO(bd, l->q, l->cursor, col_x),
                                  ty = ValorFilaSDO(bd, l->q, l->cursor, col_x + 1);
                // A point whose x and y texts equal those of the last one kept is dropped,
                // whatever its z: (1,1), (1,1), (2,2) gives two points, but (1,1), (2,2), (1,1)
                // gives three.
                if (p > 0 && tx == x_ant && ty == y_ant)
                {
                    l->cursor++;
                    continue;
                }
                double x, y, z;
                if (CoordenadesFila(bd, l->q, l->cursor, col_x, e->amb_z, &x, &y, &z, clau)) return 1;
                x_ant = tx;
                y_ant = ty;
                if (AfegeixPunt(e, x, y, z)) return 1;
                l->cursor++;
            }
            if (EscriuPendents(e)) return 1;
        }
        t = fi;
    }
    return 0;
}
} // namespace

// Appends a record at position nregistres, returning 1 when written and 0 on failure. The caller
// raises nregistres afterwards. Consecutive calls skip the seek, so nothing else may move the file
// position of `bd->pf` between them; a table that is not open in access mode 0 goes through the
// general writer instead.
int EscriuRegistreSeguentSDO(BASE_DADES_XP *bd, const char *registre, ESCRIPTOR_REGISTRES_SDO *e)
{
    if (!bd || !e) return 0;
    if (bd->ModeAcces != 0 || !bd->pf) return EscriuRegistreDBF(bd, bd->nregistres, registre);
    const bool seguit = e->registres == bd->nregistres && e->bytes == bd->BytesPerRegistre;
    // The product is made in 64 bits: 5,000,000 records of 1,000 bytes are past what 32 bits can
    // hold.
    const uint64_t pos = bd->OffsetPrimerRegistre + static_cast<uint64_t>(bd->nregistres) * bd->BytesPerRegistre;
    if ((!seguit && fseeko(bd->pf, static_cast<off_t>(pos), SEEK_SET) != 0) ||
        fwrite(registre, 1, bd->BytesPerRegistre, bd->pf) != bd->BytesPerRegistre)
    {
        // After a failure the file position is unknown; this value makes the next call seek again.
        e->registres = UINT32_MAX;
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, bd->NomFitxer);
        return 0;
    }
    e->registres = bd->nregistres + 1;
    e->bytes = bd->BytesPerRegistre;
    return 1;
}

// Tells the caller to stop (1) for a layer of four or more dimensions and reports it; the import
// can therefore count on three at most.
int RefusaDimensionsSDO(const CAPA_SDO *capa)
{
    if (!capa || capa->NDimensions < 4) return 0;
    MostraErrorMissatge(msg_general::Dimensions_SDO_no_suportades, capa->Taula ? capa->Taula : "",
                        static_cast<int>(capa->NDimensions));
    return 1;
}

// Gives a pointer into the fetched row itself, not a copy. A wrong query, row or column gives "",
// which LlegeixNombreSDO then rejects as a number, so a read out of range ends as an error or an
// absent height.
const char *ValorFilaSDO(const BD_ODBC *bd, uint32_t q, uint32_t fila, uint32_t columna)
{
    if (!bd || q >= bd->NConsultesSQL) return "";
    const CONSULTA_SQL &c = bd->ConsultaSQL[q];
    if (!c.taula_odbc || !c.fila || fila >= c.NFilesLlegides || columna >= c.taula_odbc->ncamps) return "";
    return c.fila[fila] + c.taula_odbc->Camp[columna].BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles;
}

bool LlegeixNombreSDO(const BD_ODBC *bd, const char *text, double *valor)
{
    std::string s = RetallaSDO(text);
    if (s.empty() || s.size() > 200) return false;
    const CONNEXIO_ODBC *con = bd && bd->Connexio && bd->Num_Connec > 0 ? &bd->Connexio[0] : nullptr;
    // The text is rewritten in place with the separators of the connection, because strtod would
    // not understand others; without a connection it is read as it stands.
    if (con && con->SeparadorDecimal)
        NormalitzaSeparadorsNombre(s.data(), con->SeparadorDecimal, con->SeparadorMilers ? con->SeparadorMilers : "");
    // The rewriting may leave the text shorter, so the string is cut at its new terminator.
    s.resize(strlen(s.c_str()));
    char *fi = nullptr;
    const double v = strtod(s.c_str(), &fi);
    // Trailing characters, infinity and NaN are refused, and `*valor` keeps its earlier content.
    if (!fi || *fi != '\0' || !std::isfinite(v)) return false;
    *valor = v;
    return true;
}

// Appends `n` rows of the current batch to the growing coordinate arrays, advancing `*cursor` by
// one per row. It fetches nothing itself, so the rows must already be in memory. A row with the
// same x and y texts as the row before it is skipped, but the first row of a call is always kept.
// On failure (1) the arrays stay with the caller, who must free them.
int CopiaPuntsFilesSDO(uint32_t n, BD_ODBC *bd, uint32_t q, uint32_t *cursor, uint32_t col_x, uint32_t col_y,
                       uint32_t col_z, double **vertexs, double **z, uint32_t *n_punts, uint32_t *capacitat,
                       uint8_t amb_z)
{
    const uint32_t inici = *n_punts;
    for (uint32_t i = 0; i < n; i++, (*cursor)++)
    {
        const char *tx = ValorFilaSDO(bd, q, *cursor, col_x), *ty = ValorFilaSDO(bd, q, *cursor, col_y);
        if (*n_punts > inici && i > 0 && strcmp(tx, ValorFilaSDO(bd, q, *cursor - 1, col_x)) == 0 &&
            strcmp(ty, ValorFilaSDO(bd, q, *cursor - 1, col_y)) == 0)
            continue;
        if (*n_punts >= *capacitat)
        {
            // Each array is stored as soon as it has grown, so neither is lost if the other fails.
            // The capacity changes only when both have the new size.
            const uint32_t nova = *capacitat + 500;
            auto *nv = static_cast<double *>(realloc(*vertexs, sizeof(double) * 2 * nova));
            if (nv) *vertexs = nv;
            auto *nz = amb_z ? static_cast<double *>(realloc(*z, sizeof(double) * nova)) : nullptr;
            if (amb_z && nz) *z = nz;
            if (!nv || (amb_z && !nz))
            {
                MostraSenseMemoria();
                return 1;
            }
            *capacitat = nova;
        }
        double x, y, h = 0;
        if (!LlegeixNombreSDO(bd, tx, &x) || !LlegeixNombreSDO(bd, ty, &y))
            return ErrorIntern(__LINE__, MODUL_SDO);
        if (amb_z && !LlegeixNombreSDO(bd, ValorFilaSDO(bd, q, *cursor, col_z), &h)) h = ALTURA_ABSENT;
        (*vertexs)[2 * *n_punts] = x;
        (*vertexs)[2 * *n_punts + 1] = y;
        if (amb_z) (*z)[*n_punts] = h;
        (*n_punts)++;
    }
    return 0;
}

// Returns 0 when points were written, 2 when a valid but empty layer was written and 1 on failure.
// With `sense_consulta` nothing is asked for rows and the empty layer is made directly.
int ImportaPuntsSDO(CAPA_SDO *capa, uint32_t sense_consulta, TAULA_BD *taula, const ENVOLUPANT *finestra,
                    CONDICIONS_SELECCIO *seleccio, const LLISTA_CLAUS_SDO *claus)
{
    if (capa == nullptr) return 1;
    if (RefusaDimensionsSDO(capa)) return 1;
    if (EsCadenaEnBlanc(capa->NomFitxerSortida))
    {
        if (!PreparaNomSortidaSDO(capa, ".pnt")) return 1;
    }
    else
    {
        // Leaves room for ".pnt" and the terminator.
        if (strlen(capa->NomFitxerSortida) + 5 >= sizeof capa->NomFitxerSortida)
            return ErrorIntern(__LINE__, MODUL_SDO);
        AfegeixExtensioSiCal(capa->NomFitxerSortida, ".pnt");
    }
    std::string where;
    if (!sense_consulta && capa->FontODBC == nullptr) return ErrorIntern(__LINE__, MODUL_SDO);
    // The description of the attributes stays in the layer, so a later import finds it ready.
    if (capa->TaulaAtributs == nullptr)
    {
        MostraEstatSDO(capa->hDlgEstat, capa->IdCtrlEstat, DonaTextMissatge(msg_general::Llegint_metadades_capa).c_str());
        if (CreaTaulaAtributsSDO(capa, &capa->TaulaAtributs) != 0 || capa->TaulaAtributs == nullptr) return 1;
    }
    if (!sense_consulta &&
        ConstrueixWhereSDO(capa, finestra, seleccio, taula, capa->TaulaAtributs, claus, nullptr, where) != 0)
        return 1;
    TAULES_SDO taules;
    if (PreparaTaulesPunts(capa, &taules)) return 1;
    ESCRIPTURA_PUNTS e;
    e.capa = capa;
    e.A = taules.A;
    e.T = taules.T;
    e.amb_z = capa->NDimensions >= 3;
    const uint32_t d = e.amb_z ? 3 : 2;
    // The coordinates follow the attributes in the query: with 5 fields in A, x is column 5, y
    // column 6 and z column 7.
    const uint32_t col_x = taules.A->ncamps;
    const MIDES_LOT_SDO &mides = DonaMidesLotSDO();
    BD_ODBC *bd = capa->FontODBC;

    // The queries, before anything is written.
    bool cami_elements = false;
    uint32_t qe = 0, n_files_e = 0;
    LECTOR_LOT lector{bd, 0, 0};
    lector.lot = mides.vertexs;
    bool files = false;
    if (!sense_consulta)
    {
        std::string sql;
        if (ConstrueixSQLPuntsSDO(capa, where.c_str(), taules.A, sql) != 0) return 1;
        const std::string estat = DonaTextMissatge(msg_general::Executant_consulta) + "...";
        MostraEstatSDO(capa->hDlgEstat, capa->IdCtrlEstat, estat.c_str());
        if (ConsultaSDO(capa, sql.c_str(), mides.vertexs) != 0) return 1;
        // ConsultaSDO frees the earlier queries and statements, so its result is the latest query,
        // on statement 0.
        lector.q = bd->NConsultesSQL - 1;
        lector.s = 0;
        lector.llegides = bd->ConsultaSQL[lector.q].NFilesLlegides;
        lector.darrer = lector.llegides < mides.vertexs;
        if (lector.llegides == 0)
        {
            // No sdo_point: the point elements of the vertex lists.
            std::string sql_e, sql_v;
            if (ConstrueixSQLElemInfoSDO(capa, where.c_str(), sql_e) != 0 ||
                ConstrueixSQLVertexsCampsSDO(capa, where.c_str(), taules.A, sql_v) != 0)
                return 1;
            MostraEstatSDO(capa->hDlgEstat, capa->IdCtrlEstat, estat.c_str());
            // All the triplets are fetched at once (0 means no limit), since their total tells
            // whether there is anything to read.
            if (ConsultaSDO(capa, sql_e.c_str(), 0) != 0) return 1;
            qe = bd->NConsultesSQL - 1;
            n_files_e = bd->ConsultaSQL[qe].NFilesLlegides;
            if (n_files_e > 0)
            {
                int32_t qv = CONSULTA_SDO_NO_TRIADA;
                uint16_t sv = SENTENCIA_SDO_NO_TRIADA;
                // Opened next to the element query, because ConsultaSDO would free the triplets
                // that are read in parallel with these vertices.
                if (ObreConsultaNovaSDO(bd, sql_v.c_str(), &qv, &sv, mides.vertexs) != 0) return 1;
                lector.q = static_cast<uint32_t>(qv);
                lector.s = sv;
                lector.llegides = bd->ConsultaSQL[qv].NFilesLlegides;
                lector.darrer = lector.llegides < mides.vertexs;
                cami_elements = true;
                files = lector.llegides > 0;
            }
        }
        else
            files = true;
        // The fields must have their final sizes before the DBF is created and the record buffers
        // are allocated from BytesPerRegistre.
        if (files &&
            !AjustaCampsTaulaSDO(capa, lector.q, taules.A, taules.T, taules.T->ncamps - taules.A->ncamps, d))
        {
            char t[MIDA_CAMI];
            CopiaCamiSenseExtensio(t, sizeof t, capa->NomFitxerSortida);
            MostraErrorMissatge(msg_general::No_puc_crear_s, std::string(t) + "T.dbf");
            return 1;
        }
    }

    // The new layer under a temporary name beside the old one.
    char base[MIDA_CAMI];
    // Until `substituida` is set at the end, any return leaves this guard in charge of the
    // unfinished files.
    CAPA_TEMPORAL_SDO descarta;
    if (CreaCapaTemporalSDO(capa, ".pnt", base, sizeof base, &descarta)) return 1;
    const char *temporal = descarta.nom;
    e.nom_pnt = std::string(temporal) + ".pnt";
    const std::string nom_dbf = std::string(temporal) + "T.dbf";

    BASE_DADES_XP *T = taules.T;
    TAULA_OBERTA_SDO tanca_t;
    if (CreaFitxerTaulaSDO(T, nom_dbf, &tanca_t)) return 1;
    if (!ObreNouFitxerTopologic(&e.f, e.nom_pnt.c_str(), 48)) return 1;
    InicialitzaCapcaleraVector(&e.cap);
    InicialitzaEnvolupantBuit(&e.cap.envolupant);
    if (e.amb_z && !ObreNouFitxerTopologic3D(&e.fz, &e.nom_z, nullptr, nullptr, nullptr)) return 1;
    e.registre_a = static_cast<char *>(calloc(taules.A->BytesPerRegistre + 1, 1));
    e.registre_t = static_cast<char *>(calloc(T->BytesPerRegistre + 1, 1));
    if (!e.registre_a || !e.registre_t)
    {
        MostraSenseMemoria();
        return 1;
    }

    if (files)
    {
        std::string estat = DonaTextMissatge(msg_general::Llegint_files) + "...";
        MostraEstatSDO(capa->hDlgEstat, capa->IdCtrlEstat, estat.c_str());
        const int r = cami_elements ? LlegeixCamiElements(&e, qe, n_files_e, &lector, col_x,
                                                          ColumnaClau(capa, taules.A), d)
                                    : LlegeixCamiPunts(&e, &lector, col_x, ColumnaClau(capa, taules.A));
        if (r != 0 || lector.fallat)
        {
            // A layer cut short is not put in the place of the old one.
            if (lector.fallat)
                MostraErrorMissatge(msg_general::Lectura_s_interrompuda, capa->Taula ? capa->Taula : "");
            return 1;
        }
        if (EscriuPendents(&e)) return 1;
        char comptador[64];
        snprintf(comptador, sizeof comptador, "%10" PRIu32, e.punts);
        estat = DonaTextMissatge(msg_general::Punts_llegits) + " " + comptador + ".";
        MostraEstatSDO(capa->hDlgEstat, capa->IdCtrlEstat, estat.c_str());
    }
    // The number of records is known only now, so it goes into the table file after the last row.
    if (EscriuNRegistresTaulaSDO(T, nom_dbf)) return 1;
    int resultat = T->nregistres == 0 || e.punts == 0 ? 2 : 0;

    strcpy(e.cap.tipus, ".pnt");
    e.cap.versio_major = 1;
    e.cap.versio_minor = 1;
    e.cap.indicadors = e.amb_z ? 0x10 : 0;
    e.cap.n_elements = e.punts;
    // Without rows the envelope was never widened, so the layer's extent for the empty case is
    // stored.
    if (!files) e.cap.envolupant = capa->AmbitSenseObjectes;
    if (EscriuCapcaleraVector(e.f, &e.cap) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, capa->NomFitxerSortida);
        return 1;
    }
    if (e.amb_z)
    {
        // Writing the header moved the file position, and the height section belongs after the
        // vertices.
        if (fseeko(e.f, 0, SEEK_END) != 0 ||
            EscriuSeccio3D(e.f, e.fz, e.nom_pnt.c_str(), e.nom_z, e.registres.data(), 0, e.punts) != 0)
            return 1;
    }
    // Closing writes out what is still buffered and can fail on a full disk, so its result is
    // checked before the layer replaces the old one.
    if (fclose(e.f) != 0)
    {
        e.f = nullptr;
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, capa->NomFitxerSortida);
        return 1;
    }
    e.f = nullptr;
    // For a layer defined by a SELECT statement the bounds come from the points read. This must
    // precede the metadata, which may take its extent from AmbitCapa.
    if (!sense_consulta && capa->SentenciaSQL != nullptr && files) capa->AmbitCapa = e.cap.envolupant;

    // The metadata under the temporary name, then every file in place.
    char final[MIDA_CAMI];
    // The metadata is written to the name in NomFitxerSortida, so the temporary name is put there
    // for the call and the final one restored straight after, before the result is checked.
    CopiaCadenaLimitada(final, capa->NomFitxerSortida, sizeof final);
    CopiaCadenaLimitada(capa->NomFitxerSortida, e.nom_pnt.c_str(), sizeof capa->NomFitxerSortida);
    // The next call takes the table over, so `taules` must let go of it or it would be freed
    // twice.
    taules.T = nullptr;
    // The table is described by the layer, not by the name it was written under.
    T->NomFitxer[0] = '\0';
    const int md = DesaMetaDadesCapaSDO(capa, &T, METADADES_SDO_PUNTS, nullptr);
    CopiaCadenaLimitada(capa->NomFitxerSortida, final, sizeof capa->NomFitxerSortida);
    // The table no longer belongs to this function, so the guard must not touch it, whether the
    // metadata was saved or not.
    tanca_t.T = nullptr;
    if (!md) return 1;
    if (SubstitueixCapaPerTemporal(temporal, base, ".pnt") != 0) return 1;
    descarta.substituida = true;
    return resultat;
}
