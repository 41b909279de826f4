/*
 * Builds the DBF table of a raster's categories, or refreshes the field descriptions of one that
 * exists, and fills a table handle for it. Creation measures the field widths, picks a name that
 * can be written, writes the records to a temporary file and puts that file in place once it is
 * complete. The handle, its aliases and the ".rel" come after that. The field descriptor is
 * released by itself until a handle takes it, and from then on through the handle. The caller's
 * handle is assigned as the last step, so a failure leaves it as it was.
 */
#include "docrel/category_tables.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_open.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "odbc/associated_tables.h"
#include "odbc/table_handle.h"
#include "rel/table_rel_write.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

const char *const SECCIO_TAULA = "TAULA_PRINCIPAL";
const char *const CAMP_VALUE = "VALUE";
const char *const CAMP_CATEGORY = "CATEGORY";
// Width of the name field when the caller gives no list of names.
constexpr uint32_t AMPLADA_SENSE_NOMS = 50;

bool EsEnBlanc(const char *text)
{
    if (!text) return true;
    for (; *text; text++)
        if (*text != ' ' && *text != '\t') return false;
    return true;
}

bool Existeix(const std::string &cami)
{
    return ComprovaAccesFitxer(cami.c_str(), 0) == 0;
}

// With ".dbf", a raster "soil.img" gives "soil.dbf" in the same folder.
std::string AmbExtensio(const char *cami, const char *extensio)
{
    return std::string(DonaCamiSenseExtensio(cami)) + extensio;
}

std::string DescripcioCategories(const char *descripcio)
{
    return EsEnBlanc(descripcio) ? DonaTextMissatge(msg_general::T_Categoria) : std::string(descripcio);
}

// Writes the handle's table description to its ".rel" and writes that file back. False after a
// message.
bool DescriuTaulaAlREL(TAULA_BD *taula)
{
    // A handle without a ".rel" name has nothing to write, which counts as done.
    if (!taula->NomRel) return true;
    if (EscriuSeccioTaulaREL(SECCIO_TAULA, taula, taula->NomRel, nullptr, REL_TAULA_DESCRIU_ESTRUCTURA) != 1)
    {
        // A description that failed half way is not written.
        OblidaFitxerINI(taula->NomRel);
        return false;
    }
    return DesaEscripturesIOblidaFitxerINI(taula->NomRel) == 0;
}

// The handle of a table: kind, relation type, ".rel" name. False after message 264.
bool OmpleHandle(TAULA_BD *taula, BASE_DADES_XP *bd, const std::string &rel)
{
    // The copy is made before anything else changes, so on failure the handle does not hold `bd`
    // and the caller must still release it.
    char *nom_rel = strdup(rel.c_str());
    if (!nom_rel)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    // Field 0 is VALUE in the tables created here, so records are related by category number.
    bd->CampRelacional = 0;
    InicialitzaTaulaBD(taula, TAULA_BD_DBF, bd, RELACIO_N_1);
    taula->NomRel = nom_rel;
    return true;
}

// Opens the table with its ".rel", puts the current texts in the VALUE and CATEGORY descriptions
// and fills the handle. The records are not touched, and the ".rel" is written back just when a
// description changed.
int RefrescaTaula(TAULA_BD *taula, const char *cami, const char *descripcio)
{
    BASE_DADES_XP *bd = ObreDBFAmbREL(cami);
    if (!bd) return 1;
    bool canviat = false;
    auto posa = [&](CAMP_BD_XP *camp, const std::string &text)
    {
        if (strcmp(camp->descripcio[0], text.c_str()) == 0) return;
        CopiaCadenaLimitada(camp->descripcio[0], text.c_str(), sizeof camp->descripcio[0]);
        canviat = true;
    };
    for (uint32_t i = 0; i < bd->ncamps; i++)
    {
        if (strcmp(bd->Camp[i].NomCamp, CAMP_VALUE) == 0)
            posa(&bd->Camp[i], DonaTextMissatge(msg_general::T_Valor));
        if (strcmp(bd->Camp[i].NomCamp, CAMP_CATEGORY) == 0)
            posa(&bd->Camp[i], DescripcioCategories(descripcio));
    }
    TAULA_BD nova{};
    if (!OmpleHandle(&nova, bd, AmbExtensio(cami, ".rel")))
    {
        // No handle owns the descriptor yet, so it is closed and freed directly. After OmpleHandle
        // succeeds, releasing the handle takes care of it.
        TancaIAlliberaBDXP(bd, nullptr, 0);
        return 1;
    }
    if (canviat && !DescriuTaulaAlREL(&nova))
    {
        AlliberaTaulaBD(&nova);
        return 1;
    }
    *taula = nova;
    return 0;
}

// The alias of a table without a band to hang from: its origin with every character that is
// not a letter or a digit as "_".
char *AliesDeOrigen(const TAULA_BD *taula)
{
    std::string alies = DonaNomOrigenTaulaBD(taula);
    // An origin "land-use.dbf" becomes "land_use_dbf". The cast matters because isalnum is
    // undefined for negative char values, which accented letters can give.
    for (char &c : alies)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return strdup(alies.c_str());
}

// A temporary file name for `titol` with `extensio`; false after the message.
bool NomTemporal(const char *titol, const char *extensio, std::string *nom)
{
    char *temporal = CreaNomFitxerTemporal(titol, extensio);
    if (!temporal)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_temporal_s,
                            (std::string(titol) + "????" + extensio).c_str());
        return false;
    }
    *nom = temporal;
    free(temporal);
    return true;
}
} // namespace

int CreaTaulaCategoriesMD(TAULA_BD *taula, const char *cami, const char *descripcio, char **categories,
                          uint32_t n_categories, const uint8_t *escriu, bool te_nodata, double nodata,
                          uint32_t flags, uint8_t value_visible, const TAULA_BD *taula_principal,
                          const BANDA_RASTER *banda)
{
    if (!taula || !cami) return 1;
    if (flags & TAULA_CATEGORIES_EXISTENT) return RefrescaTaula(taula, cami, descripcio);

    // The width comes from the count, which is never shorter than the largest number written: with
    // 100 categories the last one is 99.
    uint32_t amplada_value = std::max<uint32_t>(DonaNXifres(n_categories), 1);
    // Without names the width is fixed. With them it is the length of the longest name that is not
    // blank, held between 1 and 254; longer names are cut when the record is built.
    uint32_t amplada_category = AMPLADA_SENSE_NOMS;
    if (categories)
    {
        size_t mes_llarg = 0;
        for (uint32_t i = 0; i < n_categories; i++)
            if (!EsEnBlanc(categories[i])) mes_llarg = std::max(mes_llarg, strlen(categories[i]));
        // A DBF field holds at least one character.
        amplada_category = static_cast<uint32_t>(std::clamp<size_t>(mes_llarg, 1, 254));
    }

    BASE_DADES_XP *bd = CreaBDXP(2);
    if (!bd) return 1;
    AssignaCampBDXP(&bd->Camp[0], CAMP_VALUE, DonaTextMissatge(msg_general::T_Valor).c_str(), 'N',
                    amplada_value, 0, value_visible ? CAMP_DBF_VISIBLE : CAMP_DBF_OCULT);
    bd->Camp[0].TractamentVariable = 1;
    AssignaCampBDXP(&bd->Camp[1], CAMP_CATEGORY, DescripcioCategories(descripcio).c_str(), 'C',
                    amplada_category, 0, CAMP_DBF_VISIBLE);

    // Names: the standard ones beside the raster, or a free one.
    std::string dbf = AmbExtensio(cami, ".dbf"), rel = AmbExtensio(cami, ".rel");
    // Tells whether the table can take the raster's own name. If not, a unique name in the same
    // folder is tried, and then a temporary one.
    bool estandard;
    if (flags & TAULA_CATEGORIES_NO_SOBREESCRIU)
    {
        // Both files must be absent, since the table and its ".rel" go together and either one
        // could be overwritten.
        estandard = !Existeix(dbf) && !Existeix(rel);
        if (estandard)
        {
            // Opening the file for real shows whether it can be created there. The trial file is
            // deleted at once because the finished table arrives later by replacement.
            FILE *prova = ObreFitxer(dbf.c_str(), "a+b");
            estandard = prova != nullptr;
            if (prova)
            {
                fclose(prova);
                EsborraFitxer(dbf.c_str());
            }
        }
    }
    else
        estandard = !Existeix(rel) || ComprovaSobreescripturaFitxer(rel.c_str(), 2) != 0;
    if (!estandard)
    {
        char carpeta[MIDA_CAMI];
        CopiaDirectoriDeCami(carpeta, sizeof carpeta, cami);
        char titol[MIDA_CAMI];
        CopiaCamiSenseExtensio(titol, sizeof titol, DonaNomFitxerDeCami(cami));
        std::string nom_unic = std::string(titol) + ".dbf";
        char *unic = DonaNomFitxerUnic(carpeta, nom_unic.c_str());
        // The empty file stays on disk and holds the unique name until the finished table replaces
        // it.
        FILE *prova = unic ? ObreFitxer(unic, "wb") : nullptr;
        if (prova)
        {
            fclose(prova);
            dbf = unic;
            rel = AmbExtensio(unic, ".rel");
        }
        else
        {
            bool fet = NomTemporal(titol, ".dbf", &dbf);
            if (fet)
            {
                rel = AmbExtensio(dbf.c_str(), ".rel");
                // The ".rel" normally shares the name of the DBF. If one already exists beside the
                // temporary table, the new one gets a temporary name of its own.
                if (Existeix(rel)) fet = NomTemporal(titol, ".rel", &rel);
            }
            if (!fet)
            {
                free(unic);
                AlliberaBDXP(bd);
                return 1;
            }
        }
        free(unic);
    }

    // The table is written beside its place and takes it only when complete.
    const std::string temporal = CreaFitxerTemporalGerma(dbf.c_str());
    // The file is created with a header of zero records, and the real count is written after the
    // last record. The mode then changes from "wb" to "r+b", because opening again with "wb" would
    // empty the file just created.
    bd->nregistres = 0;
    CopiaCadenaLimitada(bd->ModeLectura, "wb", sizeof bd->ModeLectura);
    if (temporal.empty() || CreaNouFitxerDBF(bd, temporal.c_str(), 0) != 1)
    {
        AlliberaBDXP(bd);
        if (!temporal.empty()) DescartaFitxerTemporal(temporal.c_str());
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, dbf.c_str());
        return 1;
    }
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    bd->ModeAcces = 0;
    bool ok = ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) == 0;
    const int pagina = DonaPaginaCodisBDXP(bd);
    // The margin grows with the no-data value and has a floor for values under 1. For 255 it is
    // about 0.00076, so category 255 matches in spite of float rounding and 254 does not.
    const double tolerancia_nodata = 25 * FLT_EPSILON * std::max(1.0, fabs(nodata));
    std::string registre;
    for (uint32_t i = 0; ok && i < n_categories; i++)
    {
        const char *nom = categories ? categories[i] : nullptr;
        if (EsEnBlanc(nom))
        {
            // A category without a name is written if `escriu` marks it and it is not the no-data
            // one. A no-data category that has a name is written like any other.
            const bool es_nodata = te_nodata && fabs(static_cast<double>(i) - nodata) <= tolerancia_nodata;
            if (!escriu || !escriu[i] || es_nodata) continue;
        }
        std::string nom_dbf = nom ? nom : "";
        // Converted in place, so the name keeps the byte length that the field width was measured
        // from.
        ConverteixValorInternADBF(nom_dbf.data(), nom_dbf.size(), pagina);
        char text[32];
        snprintf(text, sizeof text, "%*u", static_cast<int>(amplada_value), i);
        // A record starts with the deletion mark, a space for a live record. With widths 2 and 6,
        // category 3 named "Wood" gives a space, " 3" and "Wood  ", 9 bytes in all.
        registre.assign(1, ' ');
        registre += text;
        nom_dbf.resize(amplada_category, ' ');
        registre += nom_dbf;
        // Records are found by their position, so one of the wrong length would shift all that
        // follow. A mismatch with the descriptor stops the writing.
        if (registre.size() != bd->BytesPerRegistre)
        {
            ErrorIntern(__LINE__, "metadata");
            ok = false;
            break;
        }
        ok = EscriuRegistreDBF(bd, bd->nregistres, registre.data()) == 1;
        // The count is also the position of the next record, so it advances after a successful
        // write and skipped categories leave no gap.
        if (ok) bd->nregistres++;
    }
    // The records just written may be lost with a close that fails.
    if (EsFitxerBDXPObert(bd) && TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) == 0) ok = false;
    // Replaces the zero of the new header, before the file takes its final place.
    if (ok) ok = EscriuNRegistresDBF(bd) == 1;
    if (ok)
        ok = SubstitueixFitxerPerTemporal(temporal.c_str(), dbf.c_str());
    else
        DescartaFitxerTemporal(temporal.c_str());
    if (!ok)
    {
        AlliberaBDXP(bd);
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, dbf.c_str());
        return 1;
    }
    // The table now lives under its final name, and the descriptor must point there and not to the
    // temporary file.
    CopiaCadenaLimitada(bd->NomFitxer, dbf.c_str(), sizeof bd->NomFitxer);

    TAULA_BD nova{};
    if (!OmpleHandle(&nova, bd, rel))
    {
        AlliberaBDXP(bd);
        return 1;
    }
    // Given a main table and a band, the alias is made for that band. Otherwise it comes from the
    // table's own origin.
    if (taula_principal && banda)
    {
        if (CreaAliesTaulaAssociada(taula_principal, &nova, nullptr, nullptr, banda, nullptr))
        {
            AlliberaTaulaBD(&nova);
            return 1;
        }
    }
    else
    {
        // Two separate copies, so that each field has its own text to release.
        nova.alies_join = AliesDeOrigen(&nova);
        nova.alies = AliesDeOrigen(&nova);
        if (!nova.alies_join || !nova.alies)
        {
            AlliberaTaulaBD(&nova);
            MostraErrorMissatge(msg_general::No_mem);
            return 1;
        }
    }
    // The aliases are set before this step because the handle is what gets described in the
    // ".rel".
    if (!DescriuTaulaAlREL(&nova))
    {
        AlliberaTaulaBD(&nova);
        return 1;
    }
    *taula = nova;
    return 0;
}
