/*
 * Checks that one member layer agrees with the tables of its multiseries and with its own
 * aggregation metadata, and reports the differences. The check goes from the member's ".rel" to
 * its parent, finds the member's record there, and uses the identifiers in that record to find its
 * series and its sheet. Problems collect as bits in a mask: some let the check go on, others end
 * it because the next step would have nothing to work with. Every finding goes through
 * InformaErrorsMultiserie, which shows one message if asked to and returns the mask unchanged.
 */
#include "docrel/multiseries_members.h"

#include "docrel/iso_code_lists.h"
#include "docrel/layer_table_lookups.h"
#include "docrel/multiseries_tables.h"
#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/profile_values.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/metadata_aggregations.h"
#include "rel/rel_kinds.h"
#include "rel/rel_names.h"
#include "win32/codepages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
// The last bit that the report loop visits. A new problem with a higher bit would stay out of the
// message until this constant follows it.
const uint32_t ULTIM_BIT_MULTISERIE = ERR_MULTISERIE_FULL_DIFERENT;

// The identifier of a ".rel": [IDENTIFICATION] code or, when blank, [METADADES] FileIdentifier.
std::string IdentificadorREL(const char *rel)
{
    char valor[255];
    LlegeixCadenaINI("IDENTIFICATION", "code", "", valor, sizeof valor, rel);
    // The second read reuses the same buffer, so a ".rel" with neither key yields an empty
    // identifier.
    if (EsCadenaEnBlanc(valor)) LlegeixCadenaINI("METADADES", "FileIdentifier", "", valor, sizeof valor, rel);
    return valor;
}

bool IgualsSenseCas(const char *a, const char *b)
{
    return KxIgualsSenseCas1252(a, b);
}

// `nom` trimmed and made absolute against the folder of `referencia`; empty when blank.
std::string CamiAbsolutDesDe(const char *nom, const char *referencia)
{
    char cami[MIDA_CAMI];
    CopiaCadenaLimitada(cami, nom, sizeof cami);
    TreuBlancsExtrems(cami);
    if (EsCadenaEnBlanc(cami)) return "";
    char carpeta[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, referencia);
    const char *r = ResolCamiRelatiu(carpeta, cami, true);
    char absolut[MIDA_CAMI];
    // Falls back by steps: the resolved path if it cannot be made absolute, or the trimmed name if
    // it could not even be resolved.
    if (!r || !DonaCamiAbsolut(absolut, r)) return r ? r : cami;
    TreuBlancsExtrems(absolut);
    return absolut;
}

// The ".rel" files of the member's sheet (its largerWorkCitation link) and series (its
// partOfSeamlessDatabase link), from the aggregation links flagged "EsRelDeSerie" (the reader's
// own messages follow `mostra`). False unless exactly those two flagged links are given.
bool LlegeixAgregacioMembre(const char *rel, uint8_t mostra, std::string *rel_serie, std::string *rel_full)
{
    uint32_t n = 0;
    AGREGACIO_MD *ag = nullptr;
    // The count is tested before ag[0] and ag[1] are touched, so a shorter list is never read past
    // its end.
    bool ok = LlegeixAgregacionsMD(&n, &ag, rel, NIVELL_JERARQUIC_CAPA, 0, true, mostra != 0) == 0 && n == 2 &&
              ag[0].EsRelDeSerie && ag[1].EsRelDeSerie && ag[0].associationType != ag[1].associationType;
    // The two types are already known to differ, so accepting just these two means one link of
    // each. A link of another type turns the result false, perhaps after one path has been
    // written, so the outputs count only when the result is true.
    for (uint32_t i = 0; ok && i < n; i++)
    {
        if (ag[i].associationType == ASSOCIACIO_MD_OBRA_MES_GRAN) *rel_full = ag[i].aggregateDatasetIdentifierFile;
        else if (ag[i].associationType == ASSOCIACIO_MD_BD_CONTINUA)
            *rel_serie = ag[i].aggregateDatasetIdentifierFile;
        else ok = false;
    }
    free(ag);
    return ok;
}

// The state of one check: what it holds and the mask gathered so far.
struct COMPROVACIO_MULTISERIE
{
    const char *membre;
    uint8_t mostra;
    uint32_t mascara = 0;
    // Holds one table at a time, so each has to be closed before the next is opened. It starts
    // zeroed because Atura closes it even when the check stops before any table was opened.
    TAULA_MULTISERIE taula{};

    // Reports with `bit` added and the file it concerns, frees what is held; the mask.
    uint32_t Atura(uint32_t bit, const char *fitxer)
    {
        TancaTaulaMultiserie(&taula);
        // A bit of 0 adds nothing, which lets the normal end of the check use this same exit.
        mascara |= bit;
        return InformaErrorsMultiserie(mascara, mostra, membre, fitxer);
    }
    // Opens a table of the multiseries; the bit that stops the check, or 0.
    uint32_t Obre(const char *nom, const char *const *camps, uint32_t n_camps)
    {
        // An unreadable table has its own bit; every other failure to open counts as a format
        // problem.
        switch (ObreTaulaMultiserie(&taula, nom, camps, n_camps, false))
        {
        case TAULA_MULTISERIE_OK:
            return 0;
        case TAULA_MULTISERIE_ILLEGIBLE:
            return ERR_MULTISERIE_NO_LLEGIBLE;
        default:
            return ERR_MULTISERIE_FORMAT;
        }
    }
    // The records whose field `camp` equals `valor` (trimmed, without regard to case), in table
    // order.
    std::vector<uint32_t> Cerca(uint32_t camp, const char *valor) const
    {
        std::vector<uint32_t> trobats;
        char text[256];
        // Goes through the whole table rather than stopping at the first match, since callers need
        // to know about repeated records.
        for (uint32_t r = 0; r < taula.n_registres; r++)
            if (IgualsSenseCas(CopiaValorTaulaMultiserie(text, sizeof text, &taula, r, camp), valor))
                trobats.push_back(r);
        return trobats;
    }
};

// Runs the whole check and returns the mask. A problem that leaves nothing to continue with
// returns through Atura, which closes the table and reports; the rest are added to c.mascara and
// reported together at the end. String and vector operations may throw bad_alloc, which
// ComprovaTaulesMultiserie handles.
uint32_t Comprova(COMPROVACIO_MULTISERIE &c)
{
    const char *fitxer = c.membre;
    // The member, its ".rel" and its parent.
    if (!fitxer || ComprovaAccesFitxer(fitxer, 4) != 0) return c.Atura(ERR_MULTISERIE_NO_LLEGIBLE, fitxer);
    char rel[MIDA_CAMI];
    CopiaCadenaLimitada(rel, DonaNomFitxerRel(fitxer, nullptr, false), sizeof rel);
    // Without the name of a ".rel" there is no parent to look for, so the check stops here.
    if (EsCadenaEnBlanc(rel)) return c.Atura(ERR_MULTISERIE_FORMAT, fitxer);
    uint8_t te_pare = 0;
    char pare[MIDA_CAMI] = "";
    DonaPareDeREL(rel, nullptr, &te_pare, nullptr, pare, sizeof pare);
    // A layer without a parent belongs to no multiseries, so there is nothing to check and no
    // problem to report.
    if (!te_pare) return 0;

    // The series and sheet of the member's aggregation links.
    std::string rel_serie_agregacio, rel_full_agregacio;
    // Missing links do not stop the check. The flag is kept because the comparisons with the
    // linked files make sense only when both links were read.
    const bool amb_agregacio = LlegeixAgregacioMembre(rel, c.mostra, &rel_serie_agregacio, &rel_full_agregacio);
    if (!amb_agregacio) c.mascara |= ERR_MULTISERIE_SENSE_AGREGACIO;

    // The member's record in the Multiseries Table.
    const std::string multiserie = CamiAbsolutDesDe(pare, fitxer);
    char taula_multiserie[MIDA_CAMI];
    CopiaCadenaLimitada(taula_multiserie, DonaTaulaPrincipalREL(multiserie.c_str()), sizeof taula_multiserie);
    static const char *const camps_multiserie[] = {"FITXER", "ID_TEMA", "ID_DATA", "ID_FULL", "ID_TALL"};
    // Obre returns 0 when the table opens, so the branch is taken only on failure, and the report
    // then names the table.
    if (uint32_t bit = c.Obre(taula_multiserie, camps_multiserie, 5)) return c.Atura(bit, taula_multiserie);

    // The member is found by its whole name: "a.img" is not "a.img2".
    char absolut[MIDA_CAMI];
    // Both sides are compared as absolute paths, the member's here and each record's against the
    // folder of the table. A relative FITXER thus matches however the caller wrote the member's
    // path.
    const std::string membre = DonaCamiAbsolut(absolut, fitxer) ? absolut : fitxer;
    std::vector<uint32_t> registres;
    for (uint32_t r = 0; r < c.taula.n_registres; r++)
        if (IgualsSenseCas(
                CamiAbsolutDesDe(DonaValorTaulaMultiserie(&c.taula, r, 0), taula_multiserie).c_str(),
                membre.c_str()))
            registres.push_back(r);
    // Without a record there are no identifiers to follow, so this stops the check. Repeated
    // records are only noted, and the first in table order is used from here on.
    if (registres.empty()) return c.Atura(ERR_MULTISERIE_CAPA_SENSE_REGISTRE, nullptr);
    if (registres.size() > 1) c.mascara |= ERR_MULTISERIE_CAPA_MULTIREGISTRE;
    char id_tema[256], id_data[256], id_full[256], id_tall[256];
    // The identifiers are copied out because the table is closed before they are used to search
    // the other two.
    CopiaValorTaulaMultiserie(id_tema, sizeof id_tema, &c.taula, registres[0], 1);
    CopiaValorTaulaMultiserie(id_data, sizeof id_data, &c.taula, registres[0], 2);
    CopiaValorTaulaMultiserie(id_full, sizeof id_full, &c.taula, registres[0], 3);
    CopiaValorTaulaMultiserie(id_tall, sizeof id_tall, &c.taula, registres[0], 4);
    TancaTaulaMultiserie(&c.taula);
    // The ".rel" of a series is expected to carry theme and date joined by an underscore, and that
    // of a sheet its sheet and cut. Theme "T1" with date "2005" gives "T1_2005".
    const std::string id_serie = std::string(id_tema) + "_" + id_data;
    const std::string id_full_tall = std::string(id_full) + "_" + id_tall;
    if (amb_agregacio)
    {
        // Compares the identifiers inside the linked files with those of the member's record; the
        // series and sheet tables play no part yet.
        if (!IgualsSenseCas(IdentificadorREL(rel_full_agregacio.c_str()).c_str(), id_full_tall.c_str()))
            c.mascara |= ERR_MULTISERIE_ID_FULL_AGREGACIO;
        if (!IgualsSenseCas(IdentificadorREL(rel_serie_agregacio.c_str()).c_str(), id_serie.c_str()))
            c.mascara |= ERR_MULTISERIE_ID_SERIE_AGREGACIO;
    }

    // The member's series in the Series Table.
    char taula_series[MIDA_CAMI];
    CopiaCadenaLimitada(taula_series, DonaTaulaJoinIdTema(multiserie.c_str(), 1), sizeof taula_series);
    static const char *const camps_series[] = {"ID_TEMA", "ID_DATA", "FITXER"};
    if (uint32_t bit = c.Obre(taula_series, camps_series, 3)) return c.Atura(bit, taula_series);
    std::vector<uint32_t> series;
    char valor[256];
    // Narrows by theme and then by date. With records (T1, 2004), (T1, 2005) and (T2, 2005), a
    // member of T1 and 2005 gets 0 and 1 from Cerca and keeps only 1.
    for (uint32_t r : c.Cerca(0, id_tema))
        if (IgualsSenseCas(CopiaValorTaulaMultiserie(valor, sizeof valor, &c.taula, r, 1), id_data))
            series.push_back(r);
    if (series.empty()) return c.Atura(ERR_MULTISERIE_SERIE_SENSE_REGISTRE, taula_series);
    if (series.size() > 1) c.mascara |= ERR_MULTISERIE_SERIE_MULTIREGISTRE;
    // FITXER is the third field in this table's list, hence index 2, and it must be read before
    // the table is closed.
    const std::string rel_serie =
        CamiAbsolutDesDe(DonaValorTaulaMultiserie(&c.taula, series[0], 2), taula_series);
    TancaTaulaMultiserie(&c.taula);
    if (amb_agregacio)
    {
        // The result has three outcomes: 1 is the same file, 2 means the comparison ran out of
        // memory and ends the check, and anything else marks the series as different.
        uint8_t mateix = EsMateixFitxer(rel_serie.c_str(), rel_serie_agregacio.c_str(), false, nullptr);
        if (mateix == 2) return c.Atura(ERR_MULTISERIE_SENSE_MEMORIA, nullptr);
        if (mateix != 1) c.mascara |= ERR_MULTISERIE_SERIE_DIFERENT;
    }
    // Checked with or without aggregation links, since it needs only the table's own file and the
    // member's record.
    if (!IgualsSenseCas(IdentificadorREL(rel_serie.c_str()).c_str(), id_serie.c_str()))
        c.mascara |= ERR_MULTISERIE_ID_SERIE_TAULA;

    // The member's sheet in the Sheets Table.
    char taula_fulls[MIDA_CAMI];
    CopiaCadenaLimitada(taula_fulls, DonaTaulaJoinIdFull(multiserie.c_str(), 1, nullptr, 0),
                        sizeof taula_fulls);
    static const char *const camps_fulls[] = {"ID_FULL", "ID_TALL", "FITXER"};
    if (uint32_t bit = c.Obre(taula_fulls, camps_fulls, 3)) return c.Atura(bit, taula_fulls);
    std::vector<uint32_t> fulls;
    // Same narrowing as for the series, here by sheet and then by cut.
    for (uint32_t r : c.Cerca(0, id_full))
        if (IgualsSenseCas(CopiaValorTaulaMultiserie(valor, sizeof valor, &c.taula, r, 1), id_tall))
            fulls.push_back(r);
    if (fulls.empty()) return c.Atura(ERR_MULTISERIE_FULL_SENSE_REGISTRE, taula_fulls);
    std::string rel_full;
    // More than one record may carry this sheet and cut, so they are tried in table order until
    // one names the file of the aggregation link.
    for (uint32_t r : fulls)
    {
        std::string cami = CamiAbsolutDesDe(DonaValorTaulaMultiserie(&c.taula, r, 2), taula_fulls);
        if (amb_agregacio && IgualsSenseCas(cami.c_str(), rel_full_agregacio.c_str()))
        {
            rel_full = cami;
            break;
        }
    }
    TancaTaulaMultiserie(&c.taula);
    if (rel_full.empty())
        c.mascara |= ERR_MULTISERIE_FULL_DIFERENT;
    else if (!IgualsSenseCas(IdentificadorREL(rel_full.c_str()).c_str(), id_full_tall.c_str()))
        c.mascara |= ERR_MULTISERIE_ID_FULL_TAULA;

    // Everything gathered, with no file named.
    return c.Atura(0, nullptr);
}

// The text of one item of the report (without its dash and full stop).
std::string TextProblema(uint32_t bit, const char *fitxer)
{
    switch (bit)
    {
    case ERR_MULTISERIE_SENSE_MEMORIA:
        return DonaTextMissatge(msg_general::No_mem);
    case ERR_MULTISERIE_NO_LLEGIBLE:
        // The message without a name serves when the report has no file to mention.
        return fitxer ? FormataMissatge(msg_general::No_puc_obrir_s, fitxer)
                      : DonaTextMissatge(msg_general::No_puc_obrir_fitxer_demanat);
    case ERR_MULTISERIE_FORMAT:
    {
        std::string text = FormataMissatge(msg_general::FormatIncorrecte_s, fitxer ? fitxer : "");
        // With no name, the empty insertion can leave two spaces in a row. Erasing one turns "a
        // b" into "a b".
        if (!fitxer)
            if (size_t p = text.find("  "); p != std::string::npos) text.erase(p, 1);
        return text;
    }
    case ERR_MULTISERIE_CAPA_MULTIREGISTRE:
        return DonaTextMissatge(msg_general::Multiregistre_taula_multiserie);
    case ERR_MULTISERIE_SERIE_MULTIREGISTRE:
        return DonaTextMissatge(msg_general::Multiregistre_taula_series);
    case ERR_MULTISERIE_FULL_MULTIREGISTRE:
        return DonaTextMissatge(msg_general::Multiregistre_taula_fulls);
    case ERR_MULTISERIE_ID_SERIE_TAULA:
        return DonaTextMissatge(msg_general::Identificador_REL_serie_taula_series_incoherent);
    case ERR_MULTISERIE_ID_FULL_TAULA:
        return DonaTextMissatge(msg_general::Identificador_REL_full_taula_fulls_incoherent);
    case ERR_MULTISERIE_SENSE_AGREGACIO:
        return DonaTextMissatge(msg_general::Metadades_capa_sense_agregacio_serie_full);
    case ERR_MULTISERIE_ID_SERIE_AGREGACIO:
        return DonaTextMissatge(msg_general::Identificador_REL_serie_agregacio_incoherent);
    case ERR_MULTISERIE_ID_FULL_AGREGACIO:
        return DonaTextMissatge(msg_general::Identificador_REL_full_agregacio_incoherent);
    case ERR_MULTISERIE_SERIE_DIFERENT:
        return DonaTextMissatge(msg_general::REL_serie_taula_series_diferent_agregacio);
    case ERR_MULTISERIE_FULL_DIFERENT:
        return DonaTextMissatge(msg_general::REL_full_taula_fulls_diferent_agregacio);
    default:
        // An empty text for a bit without a message of its own. The "no associated record" bits do
        // not get this far, as the report handles them through MissatgeTaulaSenseRegistre.
        return "";
    }
}

// The table message of the "no associated record" items.
uint16_t MissatgeTaulaSenseRegistre(uint32_t bit)
{
    switch (bit)
    {
    case ERR_MULTISERIE_CAPA_SENSE_REGISTRE:
        return msg_general::a_taula_multiserie;
    case ERR_MULTISERIE_SERIE_SENSE_REGISTRE:
        return msg_general::a_taula_series;
    case ERR_MULTISERIE_FULL_SENSE_REGISTRE:
        return msg_general::a_taula_fulls;
    default:
        // Zero tells the caller that the bit is of another kind and takes its text from
        // TextProblema.
        return 0;
    }
}
} // namespace

uint32_t ComprovaTaulesMultiserie(const char *fitxer, uint8_t mostra)
{
    // Declared outside the try so that the handler can still close the table and keep the bits
    // gathered before memory ran out.
    COMPROVACIO_MULTISERIE c;
    c.membre = fitxer;
    c.mostra = mostra;
    try
    {
        // Comprova has already reported by the time it returns. InformaErrorsMultiserie absorbs
        // its own bad_alloc, so running out of memory while reporting does not reach the handler
        // below and cause a second report.
        return Comprova(c);
    }
    catch (const std::bad_alloc &)
    {
        TancaTaulaMultiserie(&c.taula);
        c.mascara |= ERR_MULTISERIE_SENSE_MEMORIA;
    }
    return InformaErrorsMultiserie(c.mascara, mostra, fitxer, nullptr);
}

namespace
{
// Builds one text with a heading and a line for each bit set, then shows it in a single message.
// It may throw bad_alloc, which its caller absorbs.
void MostraInformeMultiserie(uint32_t mascara, const char *membre, const char *fitxer)
{
    std::string text = FormataMissatge(msg_general::Comprovacio_taules_multiserie_capa_s,
                                       membre ? DonaNomFitxerDeCami(membre) : "");
    text += "\r\n";

    // The file named in an item, relative to the member's folder when it can be.
    char relatiu[MIDA_CAMI];
    // Stays null when there is no file, which the item texts take as the sign to leave the name
    // out.
    const char *nom = nullptr;
    if (fitxer && !EsCadenaEnBlanc(fitxer))
    {
        // Works on a copy because FesCamiRelatiu rewrites the path in place and the caller's text
        // is const.
        CopiaCadenaLimitada(relatiu, fitxer, sizeof relatiu);
        if (membre)
        {
            char carpeta[MIDA_CAMI];
            CopiaDirectoriDeCami(carpeta, sizeof carpeta, membre);
            if (!EsCadenaEnBlanc(carpeta)) FesCamiRelatiu(carpeta, relatiu);
        }
        nom = relatiu;
    }

    // Visits the bits from lowest to highest, so a mask of 5 gives the items of bits 1 and 4 in
    // that order. The test for zero ends the loop if the shift ever pushes the bit out of the 32.
    for (uint32_t bit = 1; bit && bit <= ULTIM_BIT_MULTISERIE; bit <<= 1)
    {
        if (!(mascara & bit)) continue;
        // In a mask made by Comprova, the items that can name a file all come from problems that
        // end the check. At most one of them is present, so the single name cannot be attached to
        // the wrong item.
        if (uint16_t taula = MissatgeTaulaSenseRegistre(bit))
        {
            const std::string sense = DonaTextMissatge(msg_general::Registre_no_associat);
            const std::string on = DonaTextMissatge(taula);
            text += "\r\n- " + sense + " " + on;
            text += nom ? std::string(": \"") + nom + "\"." : std::string(".");
        }
        else
            text += "\r\n- " + TextProblema(bit, nom) + ".";
    }
    // The text is passed as an argument and not as the format, since a path in it may contain a
    // percent sign.
    MostraErrorFormat("%s", text.c_str());
}
} // namespace

uint32_t InformaErrorsMultiserie(uint32_t mascara, uint8_t mostra, const char *membre, const char *fitxer)
{
    // An empty mask or a silent call shows nothing. The mask is returned in every case, so callers
    // can pass it straight on as their own result.
    if (mascara == 0 || !mostra) return mascara;
    // The report needs memory: without it the mask alone tells.
    try
    {
        MostraInformeMultiserie(mascara, membre, fitxer);
    }
    catch (const std::bad_alloc &)
    {
    }
    return mascara;
}
