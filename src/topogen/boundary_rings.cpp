#include "topogen/boundary_rings.h"

#include "topogen/selection_records.h"
#include "vector/vector_header.h"

#include "dbf/dbf_descriptors.h"
#include "general/areas.h"
#include "win32/codepages.h"

#include <cmath>
#include <cstring>
#include <string>

namespace
{
const double DOS_PI = 6.283185307179586;

bool Llegeix(FILE *f, uint64_t offset, void *desti, size_t mida)
{
    return f && fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 && fread(desti, 1, mida, f) == mida;
}

bool LlegeixArc(FILE *f, uint32_t arc, REGISTRE_ARC *r)
{
    return Llegeix(f, MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * arc, r, MIDA_REGISTRE_ARC);
}
} // namespace

bool EsSlotLliure(const ENTRADA_ARC_POLIGON_MEMORIA *slot)
{
    return slot->poligon == ESLOT_LLIURE || slot->poligon == 0xFFFFFFFFu;
}

uint32_t CercaArcInicialAnell(FILE *f_arc, uint8_t *invers, const ENTRADA_ARC_POLIGON_MEMORIA *slots,
                              uint32_t n_arcs)
{
    uint32_t millor = 0xFFFFFFFFu;
    double max_y = -2.9e301;
    *invers = 0;
    for (uint32_t j = 0; j < n_arcs; j++)
    {
        bool lliure0 = EsSlotLliure(&slots[2 * size_t(j)]), lliure1 = EsSlotLliure(&slots[2 * size_t(j) + 1]);
        if (lliure0 == lliure1)
            continue;
        const ENTRADA_ARC_POLIGON_MEMORIA &usat = slots[2 * size_t(j) + (lliure0 ? 1 : 0)];
        REGISTRE_ARC r;
        if (!LlegeixArc(f_arc, j, &r))
            return 0xFFFFFFFFu;
        if (r.envolupant.MaxY > max_y)
        {
            max_y = r.envolupant.MaxY;
            millor = j;
            *invers = (usat.indicadors & ARC_INVERTIT) ? 0 : 1;
        }
    }
    return millor;
}

double DonaAngleArcANode(bool des_de_inici, uint32_t arc, const CONTEXT_SELECCIO *ctx)
{
    REGISTRE_ARC r;
    if (!LlegeixArc(ctx->f_arcs, arc, &r) || r.n_vertexs < 2)
        return 0;
    PUNT_2D v[2];
    uint64_t offset = r.offset_vertexs + (des_de_inici ? 0 : uint64_t(MIDA_VERTEX) * (r.n_vertexs - 2));
    if (!Llegeix(ctx->f_arcs, offset, v, sizeof v))
        return 0;
    double dx = des_de_inici ? v[1].x - v[0].x : v[0].x - v[1].x;
    double dy = des_de_inici ? v[1].y - v[0].y : v[0].y - v[1].y;
    if (dx == 0 && dy == 0)
        return 0;
    double a = atan2(dy, dx);
    return a < 0 ? a + DOS_PI : a;
}

namespace
{
// Copies the formatted value over the field, at most its width.
void CopiaSobreCamp(unsigned char *desti, uint32_t amplada, const std::string &text)
{
    memcpy(desti, text.data(), text.size() < amplada ? text.size() : amplada);
}

std::string Enter(uint32_t amplada, uint32_t valor)
{
    char b[64];
    snprintf(b, sizeof b, "%*lu", int(amplada < 40 ? amplada : 40), static_cast<unsigned long>(valor));
    return b;
}

std::string Real(uint32_t amplada, uint8_t decimals, double valor)
{
    char b[512];
    snprintf(b, sizeof b, "%*.*f", int(amplada < 40 ? amplada : 40), int(decimals < 30 ? decimals : 30), valor);
    return b;
}
} // namespace

int EscriuRegistrePoligonContorn(const CONTEXT_SELECCIO *ctx, POLIGON_SELECCIO *poligons, uint32_t index,
                                 unsigned char *registre, uint32_t mida_registre, uint32_t amplada_id,
                                 uint32_t offset_id, FILE *f_taula, uint32_t n_anells,
                                 const uint32_t *n_vertexs_anells, uint32_t n_vertexs)
{
    REGISTRE_POLIGON &p = poligons[index].poligon;
    p.n_parts = 0;
    p.area = CalculaAreaAnells(ctx->vertexs, n_vertexs_anells, n_anells);

    const BASE_DADES_XP *bd = ctx->taula;
    for (uint32_t i = 0; bd && i < bd->ncamps; i++)
    {
        const CAMP_BD_XP &c = bd->Camp[i];
        if (c.BytesAcumulats + uint64_t(c.BytesPerCamp) > mida_registre)
            continue;
        unsigned char *camp = registre + c.BytesAcumulats;
        const std::string nom = c.NomCamp;
        if (!strchr("NCDL", c.TipusCamp))
            memset(camp, 0, c.BytesPerCamp);
        else if (KxIgualsSenseCas1252(nom, "PERIMETRE"))
            CopiaSobreCamp(camp, c.BytesPerCamp, Real(c.BytesPerCamp, c.decimals, p.perimetre));
        else if (KxIgualsSenseCas1252(nom, "AREA"))
            CopiaSobreCamp(camp, c.BytesPerCamp, Real(c.BytesPerCamp, c.decimals, p.area));
        else if (KxIgualsSenseCas1252(nom, "N_VERTEXS"))
            CopiaSobreCamp(camp, c.BytesPerCamp, Enter(c.BytesPerCamp, n_vertexs));
        else if (KxIgualsSenseCas1252(nom, "N_POLIG"))
            CopiaSobreCamp(camp, c.BytesPerCamp, Enter(c.BytesPerCamp, n_anells));
        else if (KxIgualsSenseCas1252(nom, "N_ARCS"))
            CopiaSobreCamp(camp, c.BytesPerCamp, Enter(c.BytesPerCamp, p.n_arcs));
        else
            memset(camp, ' ', c.BytesPerCamp);
    }
    if (offset_id + uint64_t(amplada_id) <= mida_registre)
        CopiaSobreCamp(registre + offset_id, amplada_id, Enter(amplada_id, 0));

    // Record 0 is the blank record written first; the table stays where it was.
    off_t on = ftello(f_taula);
    if (bd && on >= 0 && fseeko(f_taula, bd->OffsetPrimerRegistre, SEEK_SET) == 0)
    {
        fwrite(registre, 1, mida_registre, f_taula);
        fseeko(f_taula, on, SEEK_SET);
    }
    p.n_anells_exteriors = n_anells;
    return 0;
}
