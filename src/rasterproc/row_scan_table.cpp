/*
 * Reads field texts of a layer's attribute table, object by object. ObreTaulaTiraFila has to run
 * first: it loads the description, opens the data files and builds the index that TextCampTiraFila
 * uses to find an object's records. TancaTaulaTiraFila undoes all of it, and also accepts a table
 * whose opening stopped halfway.
 */
#include "rasterproc/row_scan_table.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_rel1.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "rel/rel_names.h"

#include <cstdlib>
#include <vector>

namespace
{
// A negative link stands for the table itself, which the DBF calls here know by this marker
// instead of a field number.
uint32_t Enllac(int32_t e)
{
    return e < 0 ? MAX_TIPUS_NUMERADOR_CAMP_DBF : static_cast<uint32_t>(e);
}

// Null when the field number is out of range, the link does not exist, or the link field carries
// no associated table. Negative numbers are sorted out before the unsigned comparisons, where they
// would turn into huge ones.
const CAMP_BD_XP *Camp(const BASE_DADES_XP *bd, int32_t enllac, int32_t camp)
{
    if (!bd || camp < 0) return nullptr;
    if (enllac < 0) return static_cast<uint32_t>(camp) < bd->ncamps ? &bd->Camp[camp] : nullptr;
    if (static_cast<uint32_t>(enllac) >= bd->ncamps) return nullptr;
    const TAULA_ASSOCIADA_REL1 &a = bd->Camp[enllac].TaulaAssociadaREL1;
    return a.Camp && static_cast<uint32_t>(camp) < a.ncamps ? &a.Camp[camp] : nullptr;
}
} // namespace

std::string NomRelTaulaTiraFila(const CONTEXT_TIRAFILA *ctx)
{
    char absolut[MIDA_CAMI];
    // Without an absolute path the layer name is used as given, cut to the buffer.
    if (!DonaCamiAbsolut(absolut, ctx->nom_capa)) snprintf(absolut, sizeof absolut, "%s", ctx->nom_capa);
    return std::string(absolut) + DonaSufixRelDeExtensio(ctx->extensio_capa);
}

int ObreTaulaTiraFila(TAULA_TIRAFILA *t, const CONTEXT_TIRAFILA *ctx, const std::string &rel, int32_t enllac1,
                      int32_t enllac2)
{
    t->bd = ObreDBFAmbREL(rel.c_str());
    if (!t->bd) return 1;
    if (ObreTaulesAssociadesBDXP(t->bd)) return 1;
    if (ObreFitxerBDXP(t->bd, MAX_TIPUS_NUMERADOR_CAMP_DBF))
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, t->bd->NomFitxer);
        return 1;
    }
    t->obert = true;
    // Links outside the table are passed over without an error. When both links are the same
    // field, say 5 and 5, the file is opened and recorded once, so that it is also closed once.
    for (int32_t e : {enllac1, enllac2})
    {
        if (e < 0 || static_cast<uint32_t>(e) >= t->bd->ncamps) continue;
        bool ja = false;
        for (uint32_t k = 0; k < t->n_enllacos; k++)
            ja = ja || t->enllacos[k] == static_cast<uint32_t>(e);
        if (ja) continue;
        if (ObreFitxerBDXP(t->bd, static_cast<uint32_t>(e)))
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_s, t->bd->NomFitxer);
            return 1;
        }
        t->enllacos[t->n_enllacos++] = static_cast<uint32_t>(e);
    }
    const BASE_DADES_XP *bd = t->bd;
    if (bd->IdGrafic >= bd->ncamps)
    {
        MostraErrorMissatge(msg_general::Camp_IdGrafic_no_trobat);
        return 1;
    }
    const CAMP_BD_XP &id = bd->Camp[bd->IdGrafic];
    if (bd->ModeAcces == 1)
        t->index = IndexaRegistresPerIdGraficMemoria(bd->FitxerMemoria, ctx->n_objectes_fitxer, bd->nregistres,
                                                     bd->OffsetPrimerRegistre, bd->BytesPerRegistre,
                                                     id.BytesAcumulats, id.BytesPerCamp);
    else
        t->index = IndexaRegistresPerIdGrafic(bd->pf, ctx->n_objectes_fitxer, bd->nregistres, bd->OffsetPrimerRegistre,
                                              bd->BytesPerRegistre, id.BytesAcumulats, id.BytesPerCamp);
    // A null index is a failure only when the layer has objects to index.
    return t->index || ctx->n_objectes_fitxer == 0 ? 0 : 1;
}

bool TextCampTiraFila(TAULA_TIRAFILA *t, uint32_t objecte, int32_t enllac, int32_t camp, int16_t selector,
                      std::string *text)
{
    const CAMP_BD_XP *c = Camp(t->bd, enllac, camp);
    if (!c || !t->index) return false;
    // The index was built for n_objectes_fitxer objects, so `objecte` must lie below that count;
    // it is not checked here. With 3 records, selectors 0 to 2 and -3 to -1 pass.
    const INDEX_REGISTRES_ELEMENT &e = t->index[objecte];
    if (e.n == 0) return false;
    // The selector k takes the k-th record of the object, or the |k|-th from its end.
    if (selector >= 0 ? static_cast<uint32_t>(selector) >= e.n : static_cast<uint32_t>(-selector) > e.n)
        return false;
    std::vector<char> buffer(static_cast<size_t>(c->BytesPerCamp) + 2, '\0');
    if (!LlegeixCellaDUnIdGrafic_DBF(buffer.data(), t->bd, Enllac(enllac), static_cast<uint32_t>(camp), selector,
                                     -static_cast<int64_t>(e.offset), e.n))
        return false;
    *text = buffer.data();
    return true;
}

char TipusCampTiraFila(const TAULA_TIRAFILA *t, int32_t enllac, int32_t camp)
{
    const CAMP_BD_XP *c = Camp(t->bd, enllac, camp);
    return c ? c->TipusCamp : '\0';
}

void TancaTaulaTiraFila(TAULA_TIRAFILA *t)
{
    // `obert` is set once the main file is open, so a table that failed earlier skips the closing
    // and only frees its description.
    if (t->bd && t->obert)
    {
        for (uint32_t k = 0; k < t->n_enllacos; k++)
            TancaFitxerBDXP(t->bd, t->enllacos[k]);
        TancaFitxerBDXP(t->bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    }
    if (t->bd) AlliberaBDXPAmbAssociades(t->bd);
    free(t->index);
    *t = TAULA_TIRAFILA{};
}
