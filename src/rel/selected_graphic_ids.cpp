/*
 * Gets graphic identifiers from table records that meet some conditions, and writes percentages
 * per graphic identifier into a table field. SeleccionaIdGraficsCondicio picks a road, through a
 * table handle or directly through the DBF table; both select records and end in
 * DonaIdGraficsDeRegistres, which reads the identifier cells. CalculaPercentatgesPerIdGrafic walks
 * the records in runs of equal identifier and has EscriuTirada write each run once it is complete.
 * Both parts depend on record order, as they compare an identifier with the one just before it. A
 * table found open is left open, and one opened here is closed again.
 */
#include "rel/selected_graphic_ids.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_rel1.h"
#include "general/ini.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/rel_table_open.h"
#include "relformat/rel_versions.h"

#include <algorithm>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char MODUL[] = "f_dbf";

bool EsNumeroCampValid(const BASE_DADES_XP *bd, uint32_t camp)
{
    // Being below `ncamps` also rules out the value one past the end that marks a table without
    // such a field.
    return bd->Camp && camp < bd->ncamps;
}

// A share as the result field will hold it: "%*.*f", its first width characters, read back.
double ValorComEsDesara(double x, const CAMP_BD_XP &camp, std::vector<char> &text)
{
    // The text is cut at the field width, which can lose decimals: in a field 4 wide with 2
    // decimals, 12.36 prints as "12.36", is cut to "12.3" and comes back as 12.3.
    snprintf(text.data(), text.size(), "%*.*f", static_cast<int>(camp.BytesPerCamp),
             static_cast<int>(camp.decimals), x);
    text[std::min<size_t>(camp.BytesPerCamp, text.size() - 1)] = '\0';
    return strtod(TreuBlancsEsquerra(text.data()), nullptr);
}

// Applies the correction to one run and writes its shares. false after a write error.
bool EscriuTirada(BASE_DADES_XP *bd, uint32_t camp_resultat, uint32_t inici, uint32_t fi, double *quotes,
                  uint8_t correccio, std::vector<char> &text)
{
    const CAMP_BD_XP &camp = bd->Camp[camp_resultat];
    // The largest share, the first one if several are equal, is replaced by 100 minus the others
    // so that the run adds up to 100. Three shares of 33.33 become 33.34, 33.33 and 33.33. A run
    // of one record is left as it is.
    if (correccio && fi > inici)
    {
        uint32_t major = inici;
        for (uint32_t r = inici + 1; r < fi; r++)
            if (quotes[r] > quotes[major]) major = r;
        double altres = 0;
        for (uint32_t r = inici; r < fi; r++)
            if (r != major) altres += quotes[r];
        quotes[major] = 100 - altres;
    }
    for (uint32_t r = inici; r < fi; r++)
    {
        snprintf(text.data(), text.size(), "%*.*f", static_cast<int>(camp.BytesPerCamp),
                 static_cast<int>(camp.decimals), quotes[r]);
        // The same cut as in ValorComEsDesara, so that the cell holds the value the correction
        // counted on.
        text[std::min<size_t>(camp.BytesPerCamp, text.size() - 1)] = '\0';
        if (EscriuCellaDBF(bd, camp_resultat, r, text.data(), 1) != 1) return false;
    }
    return true;
}
} // namespace

// Repeats are dropped when adjacent, and reading ends at the first identifier above `id_maxim`, so
// the records must come in ascending identifier order for a full list without duplicates.
// Identifiers 4, 4, 7, 12 with a maximum of 10 give 4 and 7. The list is a malloc block that
// passes to the caller.
int DonaIdGraficsDeRegistres(uint32_t *n, uint32_t **ids, BASE_DADES_XP *bd, uint32_t id_maxim,
                             uint32_t n_registres, const uint32_t *registres)
{
    if (n) *n = 0;
    if (ids) *ids = nullptr;
    if (!n || !ids || !bd) return 1;
    // No records, or no identifier field, is a success with a null list and a count of 0.
    if (n_registres == 0 || !EsNumeroCampValid(bd, bd->IdGrafic)) return 0;
    auto *llista = static_cast<uint32_t *>(malloc(n_registres * sizeof(uint32_t)));
    if (!llista)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    // Noted before opening, so that a file the caller already had open is not closed at the end.
    const bool ja_obert = EsFitxerBDXPObert(bd);
    if (ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0)
    {
        free(llista);
        return 1;
    }
    std::vector<char> cella(static_cast<size_t>(bd->Camp[bd->IdGrafic].BytesPerCamp) + 1);
    uint32_t compte = 0;
    int resultat = 0;
    for (uint32_t i = 0; i < n_registres; i++)
    {
        // With a null `registres` the first `n_registres` records of the table are taken in order.
        uint32_t registre = registres ? registres[i] : i;
        // Reports message 20 itself.
        if (LlegeixCellaDBFObrintFitxer(bd, bd->IdGrafic, registre, cella.data()) != 1)
        {
            resultat = 1;
            break;
        }
        cella[cella.size() - 1] = '\0';
        int32_t id;
        // A blank, unreadable or negative identifier is passed over and the reading goes on.
        if (sscanf(cella.data(), "%" SCNd32, &id) != 1 || id < 0) continue;
        if (static_cast<uint32_t>(id) > id_maxim) break;
        if (compte > 0 && llista[compte - 1] == static_cast<uint32_t>(id)) continue;
        llista[compte++] = static_cast<uint32_t>(id);
    }
    if (!ja_obert) TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    // An empty list is freed and given back as null, so a caller that gets a count of 0 has
    // nothing to free.
    if (resultat != 0 || compte == 0)
    {
        free(llista);
        return resultat;
    }
    if (compte < n_registres)
    {
        // If the block cannot be shrunk the larger one remains valid and is returned instead.
        auto *curta = static_cast<uint32_t *>(realloc(llista, compte * sizeof(uint32_t)));
        if (curta) llista = curta;
    }
    *n = compte;
    *ids = llista;
    return 0;
}

namespace
{
// The road of a table handle: the table that the metadata file describes, its conditions named
// by field paths. 0 done, 1 failed after a message; the table is released on every path.
int SeleccionaIdGraficsTaulaBD(const char *rel, uint32_t id_maxim, CONDICIONS_SELECCIO *condicions,
                               uint32_t *n, uint32_t **ids)
{
    auto *taula = static_cast<TAULA_BD *>(calloc(1, sizeof(TAULA_BD)));
    if (!taula)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    auto allibera = [taula]()
    {
        AlliberaTaulaBD(taula);
        free(taula);
    };
    if (ObreTaulaDeREL(rel, taula, nullptr, 0) != 0)
    {
        allibera();
        return 1;
    }
    // The first condition speaks for the whole set: having no access steps means the names have
    // not yet been turned into fields, which needs the open table. Conditions already resolved are
    // used as they come.
    if (DonaNCondicions(condicions, 0) > 0 && condicions->Condicio[0].Acces.n_passos == 0)
    {
        if (!condicions->Condicio[0].NomCamp)
        {
            ErrorIntern(__LINE__, MODUL);
            allibera();
            return 1;
        }
        if (ResolNomsCampsCondicions(condicions, taula) != 0)
        {
            allibera();
            return 1;
        }
    }
    uint32_t n_registres = 0, *registres = nullptr;
    // Starts as a failure, so a selection error, a main table that is not DBF and a selection
    // without records all return 1. Records that yield no usable identifier still return 0 with a
    // null list.
    int resultat = 1;
    if (SeleccionaRegistresCondicio(nullptr, taula, condicions, nullptr, &n_registres, &registres) == 0)
    {
        auto *bd = static_cast<BASE_DADES_XP *>(taula->tipus == TAULA_BD_DBF ? taula->taula : nullptr);
        if (!bd)
            MostraErrorFormat("%s\n%s", DonaTextMissatge(msg_general::Taula_principal_ha_de_ser_DBF).c_str(),
                              DonaTextMissatge(msg_general::Encara_no_implementat).c_str());
        else if (n_registres == 0)
            MostraErrorMissatge(msg_general::No_genera_marc_retall_s, bd->NomFitxer);
        else
            resultat = DonaIdGraficsDeRegistres(n, ids, bd, id_maxim, n_registres, registres);
    }
    free(registres);
    allibera();
    return resultat;
}
} // namespace

int SeleccionaIdGraficsCondicio(const char *cami, uint32_t id_maxim, CONDICIONS_SELECCIO *condicions,
                                uint32_t *n, uint32_t **ids)
{
    if (n) *n = 0;
    if (ids) *ids = nullptr;
    if (!cami || !n || !ids)
    {
        ErrorIntern(__LINE__, MODUL);
        return 1;
    }
    char absolut[MIDA_CAMI];
    // When no absolute path can be made, the path is used as given.
    if (!DonaCamiAbsolut(absolut, cami)) CopiaCadenaLimitada(absolut, cami, sizeof absolut);

    // Conditions given by name are resolved against a table handle, so they take that road even
    // when the file is older than REL 4.
    const bool per_nom =
        DonaNCondicions(condicions, 0) > 0 && (condicions->Condicio[0].Taula == TAULA_CONDICIO_PER_NOM ||
                                               condicions->Condicio[0].Camp == TAULA_CONDICIO_PER_NOM);
    if (EsREL4(absolut) || per_nom) return SeleccionaIdGraficsTaulaBD(absolut, id_maxim, condicions, n, ids);

    char dbf[MIDA_CAMI];
    CopiaCamiSenseExtensio(dbf, sizeof dbf, absolut);
    AfegeixCadenaLimitada(dbf, ".dbf", sizeof dbf);
    BASE_DADES_XP *bd = ObreDBFAmbREL(dbf);
    if (!bd) return 1;
    // Conditions may reach into associated tables, so a failure to open them ends the selection.
    if (ObreTaulesAssociadesBDXP(bd) != 0)
    {
        AlliberaBDXPAmbAssociades(bd);
        return 1;
    }
    uint32_t n_registres = 0, *registres = nullptr;
    int resultat = 1;
    if (SeleccionaRegistresCondicio(bd, nullptr, condicions, nullptr, &n_registres, &registres) == 0)
    {
        if (n_registres == 0)
            MostraErrorMissatge(msg_general::No_genera_marc_retall_s, bd->NomFitxer);
        else
            resultat = DonaIdGraficsDeRegistres(n, ids, bd, id_maxim, n_registres, registres);
    }
    free(registres);
    AlliberaBDXPAmbAssociades(bd);
    return resultat;
}

// Records with the same identifier must be consecutive: an identifier that comes back later starts
// a new run, corrected to 100 separately. Shares wait in `quotes`, indexed by record, until their
// run is complete, because the correction needs the whole run.
int CalculaPercentatgesPerIdGrafic(BASE_DADES_XP *bd, uint32_t camp_total, uint32_t camp_part,
                                   uint32_t camp_resultat, uint8_t correccio)
{
    if (!bd) return 1;
    if (!EsNumeroCampValid(bd, bd->IdGrafic))
    {
        MostraErrorFormat("%s (%s)", DonaTextMissatge(msg_general::Camp_IdGrafic_no_trobat).c_str(),
                          bd->NomFitxer);
        return 1;
    }
    // The file has to allow reading and writing in place: "rb+" passes, while "w+b" would empty
    // the table and "r+t" would translate line ends inside the records.
    if (!strchr(bd->ModeLectura, '+') || strchr(bd->ModeLectura, 'w') || strchr(bd->ModeLectura, 't'))
    {
        MostraError("Wrong \"ModeLectura\". (99)");
        return 1;
    }
    if (!EsNumeroCampValid(bd, camp_total) || !EsNumeroCampValid(bd, camp_part) ||
        !EsNumeroCampValid(bd, camp_resultat))
    {
        ErrorIntern(__LINE__, MODUL);
        return 1;
    }
    const bool ja_obert = EsFitxerBDXPObert(bd);
    if (ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0) return 1;
    auto tanca = [&]()
    {
        if (!ja_obert) TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    };
    // An empty table is a success, and returning here also avoids a zero-sized allocation that
    // might give null.
    if (bd->nregistres == 0)
    {
        tanca();
        return 0;
    }
    auto *quotes = static_cast<double *>(malloc(static_cast<size_t>(bd->nregistres) * sizeof(double)));
    if (!quotes)
    {
        tanca();
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    // Cells sized from their own fields, whatever their width.
    auto cella = [&](uint32_t camp)
    { return std::vector<char>(static_cast<size_t>(bd->Camp[camp].BytesPerCamp) + 1, '\0'); };
    std::vector<char> id = cella(bd->IdGrafic), id_tirada = cella(bd->IdGrafic);
    std::vector<char> total = cella(camp_total), part = cella(camp_part);
    const CAMP_BD_XP &resultat = bd->Camp[camp_resultat];
    std::vector<char> text(static_cast<size_t>(resultat.BytesPerCamp) + resultat.decimals + 32);

    int codi = 0;
    uint32_t inici = 0;
    for (uint32_t r = 0; r < bd->nregistres; r++)
    {
        if (LlegeixCellaDBF(bd, bd->IdGrafic, r, id.data()) != 1 ||
            LlegeixCellaDBF(bd, camp_total, r, total.data()) != 1 ||
            LlegeixCellaDBF(bd, camp_part, r, part.data()) != 1)
        {
            codi = 1;
            break;
        }
        // Identifiers are compared as raw cell bytes, so the same number with different padding
        // counts as another identifier. With 7, 7, 9 the change is seen at record 2: records 0 and
        // 1 are written and the next run starts at 2.
        if (r > 0 && memcmp(id.data(), id_tirada.data(), id.size() - 1) != 0)
        {
            if (!EscriuTirada(bd, camp_resultat, inici, r, quotes, correccio, text))
            {
                codi = 1;
                break;
            }
            inici = r;
        }
        memcpy(id_tirada.data(), id.data(), id.size());
        total.back() = part.back() = '\0';
        double t = strtod(TreuBlancsExtrems(total.data()), nullptr);
        double p = strtod(TreuBlancsExtrems(part.data()), nullptr);
        double quota = 0;
        // A total of practically zero gives a share of 0 instead of a division. Otherwise 30 out
        // of 40 gives 75, and 50 out of 40 gives 125, which is limited to 100.
        if (fabs(t) > 25 * DBL_EPSILON) quota = std::clamp(p / t * 100, 0.0, 100.0);
        // Rounded to what the field can hold before any correction; otherwise the shares could add
        // up to 100 in memory but not in the table.
        quotes[r] = ValorComEsDesara(quota, resultat, text);
    }
    // No change of identifier follows the last run, so it is written here. After an error this is
    // skipped, but runs already written stay in the table.
    if (codi == 0 && !EscriuTirada(bd, camp_resultat, inici, bd->nregistres, quotes, correccio, text))
        codi = 1;
    // The percentages written are only sure once a file opened here closes well.
    if (codi == 0 && !ja_obert)
        codi = TancaTaulaEscritaBDXP(bd) == 1 ? 0 : 1;
    else
        tanca();
    free(quotes);
    return codi;
}
