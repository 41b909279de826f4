// The table "P.dbf" of a polygon building run from arcs: one record per polygon with the fixed
// topological fields.
#include "topo/polygon_building.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_field_values.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/strings.h"
#include "general/units.h"
#include "messages/general.h"
#include "refsys/refsys_units.h"
#include "vector/layer_tables.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Builds and writes the records of polygon tables, where record p describes polygon p.
// EscriuRegistresTaulaPoligons lends the vertex reader an open arc file and picks a writer by the
// kind of run; two are here, one for the fixed fields and one that adds a grouping value last.
// Both create the file, reopen it for update, write the records, then the count, and succeed only
// if the final close does. The flag below limits the warning about numbers that do not fit to one
// showing until it is reset.
bool g_avis_registre_mostrat = false;

int Amplada(const BASE_DADES_XP *bd, uint32_t i)
{
    return static_cast<int>(bd->Camp[i].BytesPerCamp);
}

int Decimals(const BASE_DADES_XP *bd, uint32_t i)
{
    return static_cast<int>(bd->Camp[i].decimals);
}

// Values 0, 1 and 2 add the ellipsoidal perimeter and area, which makes 8 fixed fields instead of
// 6. The code that creates the fields and the code that fills them must both decide by this test,
// or the field indexes shift.
bool AmbMesuresEllipsoidals(uint32_t propietat)
{
    return propietat <= 2;
}

// A record's fields appended one after another, written as one snprintf of them all would write
// them (without the C library's printing, which dominated large tables): `n` counts the whole
// text, the buffer keeps what fits and its closing NUL.
struct TEXT_REGISTRE
{
    char *b;
    size_t mida;
    size_t n = 0;
    bool error = false;

    // Once the text has outgrown the buffer this falls back to its start, with Resta giving 0 so
    // that the formatter called has no room to write there.
    char *Lloc() const { return n < mida ? b + n : b; }
    size_t Resta() const { return n < mida ? mida - n : 0; }
    void Suma(int k)
    {
        if (k < 0)
            error = true;
        else
            n += static_cast<size_t>(k);
    }
    void Enter(int amplada, uint64_t v) { Suma(FormataCampEnterSenseSigne(Lloc(), Resta(), amplada, v)); }
    void Real(int amplada, int decimals, double v)
    {
        Suma(FormataCampNumericDecimals(Lloc(), Resta(), amplada, decimals, v));
    }
    // "%*s": the text right-aligned in the width.
    void Text(int amplada, const char *text)
    {
        const size_t llarg = strlen(text);
        // Text wider than the field is not cut: "abc" in width 10 gets 7 blanks, while in width 2
        // it gets none and still takes 3 characters.
        const size_t blancs = amplada > 0 && static_cast<size_t>(amplada) > llarg ? amplada - llarg : 0;
        const size_t resta = Resta();
        if (resta > 0)
        {
            char *d = Lloc();
            // One byte is kept for the NUL. With 5 bytes left and 7 blanks due, 4 blanks are
            // written, no text, and the NUL goes in the fifth.
            const size_t nb = std::min(blancs, resta - 1);
            memset(d, ' ', nb);
            const size_t nt = std::min(llarg, resta - 1 - nb);
            memcpy(d + nb, text, nt);
            d[nb + nt] = '\0';
        }
        // Counts what was asked for rather than what was stored, so the length reveals an
        // overflow.
        n += blancs + llarg;
    }
    int Resultat() const { return error ? -1 : static_cast<int>(n); }
};
} // namespace

void ReiniciaAvisRegistrePoligon()
{
    g_avis_registre_mostrat = false;
}

// n_camps must be 8 or 6 in step with AmbMesuresEllipsoidals, since the mode passed on follows the
// same test. Returns null when memory runs out; otherwise the caller takes over the table.
BASE_DADES_XP *CreaTaulaPoligonsCiclat(CONTEXT_CICLAT *ctx, uint32_t n_camps)
{
    BASE_DADES_XP *bd = CreaBDXP(n_camps);
    if (!bd)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    const char *unitats = UnitatsCiclat(ctx);
    // Metres get 3 decimals; other units, or none known, get 9.
    uint8_t decimals = unitats && SonUnitatsEquivalents(unitats, "m") ? 3 : 9;
    int mode = AmbMesuresEllipsoidals(ctx->propietat_projeccio) ? static_cast<int>(ctx->propietat_projeccio)
                                                                : MODE_POLIGONS_PLANIMETRIC;
    CreaCampsTaulaPoligons(bd, ctx->poligons, ctx->mesures_poligons, ctx->n_poligons, mode, decimals,
                           unitats);
    return bd;
}

namespace
{
// The record of one polygon in `registre`, the real fields left blank (after a warning shown once)
// when the numbers do not fit.
void FormataTextRegistrePoligon(const BASE_DADES_XP *bd, char *registre, uint32_t mida, uint32_t poligon,
                                uint32_t n_vertexs, double perimetre, double perimetre_e, double area,
                                double area_e, uint32_t n_arcs, uint32_t n_polig, uint32_t propietat)
{
    bool e = AmbMesuresEllipsoidals(propietat);
    std::string text;
    // Formats into text and returns the full length, which may be more than was kept. With blancs
    // true the real fields become blanks of their own width, so the integers after them stay in
    // their columns.
    auto formata = [&](bool blancs)
    {
        char b[1024];
        uint32_t i = 0;
        int n;
        const BASE_DADES_XP *t = bd;
        if (!blancs)
        {
            TEXT_REGISTRE r{b, sizeof b};
            // The first byte of a DBF record is its deletion mark, and a blank means the record is
            // live.
            r.Text(0, " ");
            r.Enter(Amplada(t, 0), poligon);
            r.Enter(Amplada(t, 1), n_vertexs);
            // c walks the columns because the ellipsoidal ones are optional: the arc count lands
            // in field 6 with them and in field 4 without.
            uint32_t c = 2;
            r.Real(Amplada(t, c), Decimals(t, c), perimetre), c++;
            if (e) r.Real(Amplada(t, c), Decimals(t, c), perimetre_e), c++;
            r.Real(Amplada(t, c), Decimals(t, c), area), c++;
            if (e) r.Real(Amplada(t, c), Decimals(t, c), area_e), c++;
            r.Enter(Amplada(t, c), n_arcs), c++;
            r.Enter(Amplada(t, c), n_polig);
            n = r.Resultat();
        }
        else if (e)
            n = snprintf(b, sizeof b, " %*" PRIu32 "%*" PRIu32 "%*.*s%*.*s%*.*s%*.*s%*" PRIu32 "%*" PRIu32,
                         Amplada(t, 0), poligon, Amplada(t, 1), n_vertexs, Amplada(t, 2), 0, "",
                         Amplada(t, 3), 0, "", Amplada(t, 4), 0, "", Amplada(t, 5), 0, "", Amplada(t, 6),
                         n_arcs, Amplada(t, 7), n_polig);
        else
            n = snprintf(b, sizeof b, " %*" PRIu32 "%*" PRIu32 "%*.*s%*.*s%*" PRIu32 "%*" PRIu32,
                         Amplada(t, 0), poligon, Amplada(t, 1), n_vertexs, Amplada(t, 2), 0, "",
                         Amplada(t, 3), 0, "", Amplada(t, 4), n_arcs, Amplada(t, 5), n_polig);
        (void)i;
        // n can pass the buffer's size, so the copy stops at the 1023 characters that b can hold
        // before its NUL.
        text.assign(b, n > 0 ? std::min<size_t>(static_cast<size_t>(n), sizeof b - 1) : 0);
        return n;
    };
    int n = formata(false);
    // Widths pad but do not cut, so a number too wide for its field lengthens the text: in a
    // record of 60 bytes, one value 2 characters too wide gives 62 and leads to the second pass.
    if (n < 0 || static_cast<uint32_t>(n) > mida)
    {
        if (!g_avis_registre_mostrat)
        {
            g_avis_registre_mostrat = true;
            MostraErrorMissatge(msg_general::Mesures_poligon_no_caben_taula);
        }
        formata(true);
    }
    // Shorter text leaves blanks behind it and longer text is cut at mida, so exactly mida bytes
    // are set.
    memset(registre, ' ', mida);
    memcpy(registre, text.data(), std::min<size_t>(text.size(), mida));
}
} // namespace

// registre is the caller's work space of at least mida bytes. The polygon number is also the
// record number, so the order of calls does not decide where a record goes.
uint32_t FormataRegistrePoligon(BASE_DADES_XP *bd, char *registre, uint32_t mida, uint32_t poligon,
                                uint32_t n_vertexs, double perimetre, double perimetre_e, double area,
                                double area_e, uint32_t n_arcs, uint32_t n_polig, uint32_t propietat)
{
    FormataTextRegistrePoligon(bd, registre, mida, poligon, n_vertexs, perimetre, perimetre_e, area, area_e,
                               n_arcs, n_polig, propietat);
    return EscriuRegistreDBF(bd, poligon, registre) ? 0 : 1;
}

// One record per polygon with the fixed fields (kinds 1, 2 and 6).
static uint32_t EscriuTaulaFixaCiclat(CONTEXT_CICLAT *ctx, const char *base);

uint32_t EscriuRegistresTaulaPoligons(CONTEXT_CICLAT *ctx, const char *base)
{
    // The vertex reader reads from the arc file again when it does not hold the vertices.
    std::string arcs = std::string(ctx->nom_arcs ? ctx->nom_arcs : "") + ".arc";
    FILE *f = ObreFitxer(arcs.c_str(), "rb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, arcs.c_str());
        return 1;
    }
    // The reader's own file is put back before the one opened here is closed, so the reader is not
    // left with a closed stream; nothing between the two may return early.
    FILE *anterior = ctx->lector_vertexs.fitxer;
    ctx->lector_vertexs.fitxer = f;
    uint32_t r;
    // These two kinds also pass EsCiclatRefet, which the loading of the source polygons demands of
    // them, so they have to be tested first to reach their own writer.
    if (ctx->tipus_ciclat == CICLAT_ELIMINACIO || ctx->tipus_ciclat == CICLAT_ETIQUETES)
        r = EscriuTaulaEliminacioCiclat(ctx, base);
    else if (EsCiclatRefet(ctx->tipus_ciclat))
        r = EscriuTaulaRefetaCiclat(ctx, base);
    else if (ctx->tipus_ciclat == CICLAT_GRUPS)
        r = EscriuTaulaGrupsCiclat(ctx, base);
    else
        r = EscriuTaulaFixaCiclat(ctx, base);
    ctx->lector_vertexs.fitxer = anterior;
    fclose(f);
    return r;
}

static uint32_t EscriuTaulaFixaCiclat(CONTEXT_CICLAT *ctx, const char *base)
{
    uint32_t n_camps = AmbMesuresEllipsoidals(ctx->propietat_projeccio) ? 8 : 6;
    BASE_DADES_XP *bd = CreaTaulaPoligonsCiclat(ctx, n_camps);
    if (!bd) return 1;
    // The context holds the table from here on, so the error returns below close the file at most
    // and do not free bd.
    ctx->taula_poligons = bd;
    PreparaEstructuraDBF(bd);
    std::string nom = std::string(base) + "P.dbf";
    // Creation needs a mode that truncates; the later r+b reopens the new file for update without
    // emptying it.
    CopiaCadenaLimitada(bd->ModeLectura, "w+b", sizeof bd->ModeLectura);
    if (!CreaNouFitxerDBF(bd, nom.c_str(), g_ModeInteraccio == 1)) return 1;
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    bd->ModeAcces = 0;
    if (ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0) return 1;
    // Records go out in blocks: a seek before every record would empty the stream's buffer.
    const uint32_t mida = bd->BytesPerRegistre, per_bloc = std::max<uint32_t>(1, (1u << 20) / std::max<uint32_t>(mida, 1));
    // Records of 100 bytes go 10485 to a block, as 1048576 / 100 rounds down, and 25000 polygons
    // then go out as 10485, 10485 and 4030.
    std::vector<char> bloc(static_cast<size_t>(per_bloc) * mida);
    for (uint32_t primer = 0; primer < ctx->n_poligons; primer += per_bloc)
    {
        const uint32_t n = std::min(per_bloc, ctx->n_poligons - primer);
        for (uint32_t k = 0; k < n; k++)
        {
            const uint32_t p = primer + k;
            const REGISTRE_POLIGON &r = ctx->poligons[p];
            const MESURES_POLIGON &m = ctx->mesures_poligons[p];
            FormataTextRegistrePoligon(bd, bloc.data() + static_cast<size_t>(k) * mida, mida, p, m.n_vertexs,
                                       r.perimetre, m.perimetre_ellipsoidal, r.area, m.area_ellipsoidal, r.n_arcs,
                                       r.n_anells_exteriors, ctx->propietat_projeccio);
        }
        if (!EscriuBlocRegistresDBF(bd, primer, bloc.data(), n))
        {
            TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
            return 1;
        }
    }
    // Flushing brings a full disk to light before the header claims the new number of records.
    if (fflush(bd->pf) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom.c_str());
        TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        return 1;
    }
    bd->nregistres = ctx->n_poligons;
    if (EscriuNRegistresDBF(bd) == 0)
    {
        TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        return 1;
    }
    // The records and the count are only sure once the table closes well.
    return TancaTaulaEscritaBDXP(bd, nom.c_str()) == 1 ? 0 : 1;
}

// Follows the steps of the fixed table with the polygons and measures of the groups, and appends
// one field copied from camp_grup. Records go out one at a time here, not in blocks.
uint32_t EscriuTaulaGrupsCiclat(CONTEXT_CICLAT *ctx, const char *base)
{
    bool e = AmbMesuresEllipsoidals(ctx->propietat_projeccio);
    uint32_t n_fixos = e ? 8 : 6;
    BASE_DADES_XP *bd = CreaBDXP(n_fixos + 1);
    if (!bd)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    ctx->taula_poligons = bd;
    const char *unitats = UnitatsCiclat(ctx);
    uint8_t decimals = unitats && SonUnitatsEquivalents(unitats, "m") ? 3 : 9;
    int mode = e ? static_cast<int>(ctx->propietat_projeccio) : MODE_POLIGONS_PLANIMETRIC;
    CreaCampsTaulaPoligons(bd, ctx->poligons_grup, ctx->mesures_grup, ctx->n_poligons_grup, mode, decimals,
                           unitats);
    if (CopiaCampBDXP(&bd->Camp[n_fixos], &ctx->camp_grup))
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    bd->Camp[n_fixos].visible = 1;
    PreparaEstructuraDBF(bd);
    std::string nom = std::string(base) + "P.dbf";
    CopiaCadenaLimitada(bd->ModeLectura, "wb", sizeof bd->ModeLectura);
    if (!CreaNouFitxerDBF(bd, nom.c_str(), g_ModeInteraccio == 1)) return 1;
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    bd->ModeAcces = 0;
    if (ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0) return 1;
    // Closes the file on the error returns that follow. It is disarmed before
    // TancaTaulaEscritaBDXP, which does the closing on the good path, so that the table is not
    // closed twice.
    struct TANCA
    {
        BASE_DADES_XP *bd;
        ~TANCA()
        {
            if (bd) TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        }
    } tanca{bd};
    const uint32_t mida = bd->BytesPerRegistre;
    std::string registre(mida, ' ');
    // text must end in NUL. It is padded with blanks or cut to the record, so nothing of the
    // previous record remains in the shared buffer.
    auto escriu = [&](uint32_t p, const char *text)
    {
        memset(registre.data(), ' ', mida);
        memcpy(registre.data(), text, std::min<size_t>(strlen(text), mida));
        if (EscriuRegistreDBF(bd, p, registre.data())) return true;
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom.c_str());
        return false;
    };
    // Polygon 0 has no value: its identifier alone.
    char b[2048];
    snprintf(b, sizeof b, " %*u", Amplada(bd, 0), 0u);
    if (ctx->n_poligons_grup && !escriu(0, b)) return 1;
    const CAMP_BD_XP &camp = bd->Camp[n_fixos];
    std::vector<char> valor(camp.BytesPerCamp + MIDA_MISSATGE_VALOR_CAMP);
    auto registre_grup = [&](uint32_t p, const char *text)
    {
        const REGISTRE_POLIGON &g = ctx->poligons_grup[p];
        const MESURES_POLIGON &m = ctx->mesures_grup[p];
        const BASE_DADES_XP *t = bd;
        TEXT_REGISTRE r{b, sizeof b};
        r.Text(0, " ");
        r.Enter(Amplada(t, 0), p);
        r.Enter(Amplada(t, 1), m.n_vertexs);
        uint32_t c = 2;
        r.Real(Amplada(t, c), Decimals(t, c), g.perimetre), c++;
        if (e) r.Real(Amplada(t, c), Decimals(t, c), m.perimetre_ellipsoidal), c++;
        r.Real(Amplada(t, c), Decimals(t, c), g.area), c++;
        if (e) r.Real(Amplada(t, c), Decimals(t, c), m.area_ellipsoidal), c++;
        r.Enter(Amplada(t, c), g.n_arcs), c++;
        r.Enter(Amplada(t, c), g.n_anells_exteriors), c++;
        // By now c equals n_fixos in both layouts, so this is the grouping field.
        r.Text(Amplada(t, c), text);
        return escriu(p, b);
    };
    uint32_t p = 1;
    // Polygons from 1 on are dealt out by rank r. Counts of 2, 0 and 3 give polygons 1 and 2 the
    // first value, none the second, and 3 to 5 the third. The tests on p stop counts that add up
    // to more than the table holds.
    for (uint32_t r = 0; r < ctx->n_valors && p < ctx->n_poligons_grup; r++)
    {
        uint32_t v = ctx->ordre_valors[r][1];
        // An index out of range or a missing text becomes an empty value.
        const char *text = v < ctx->n_valors && ctx->textos_valors[v] ? ctx->textos_valors[v] : "";
        CopiaCadenaLimitada(valor.data(), text, camp.BytesPerCamp + 1);
        char missatge[MIDA_MISSATGE_VALOR_CAMP];
        // Done once for each value, before the loop over the polygons that share the text.
        FormataValorPerCamp(valor.data(), &camp, missatge, FORMATA_VALOR_RETALLA, 0);
        for (uint32_t k = 0; k < ctx->poligons_valor[r] && p < ctx->n_poligons_grup; k++, p++)
            if (!registre_grup(p, valor.data())) return 1;
    }
    // Polygons that no value's count reaches get their record without a value.
    for (; p < ctx->n_poligons_grup; p++)
        if (!registre_grup(p, "")) return 1;
    bd->nregistres = ctx->n_poligons_grup;
    if (fflush(bd->pf) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom.c_str());
        return 1;
    }
    if (!EscriuNRegistresDBF(bd)) return 1;
    // The records and the count are only sure once the table closes well.
    tanca.bd = nullptr;
    return TancaTaulaEscritaBDXP(bd, nom.c_str()) == 1 ? 0 : 1;
}
