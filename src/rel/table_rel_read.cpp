/*
 * Reads the table descriptions of a ".rel" into memory: opens the table a section names, fills its
 * field descriptors and follows the joins those fields declare. LlegeixSeccioTaulaREL calls
 * LlegeixDescripcioCampREL for the fields of a table, and that one, through
 * LlegeixIndexsNomsCampsREL, comes back to LlegeixSeccioTaulaREL for the joined tables, so the
 * reading is recursive and the flags travel down with it. The table has to be open before its
 * fields are described, and the graphic identifier and the geometry fields are settled last, since
 * they rely on the field count.
 */
#include "rel/table_rel_read.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_rel_description.h"
#include "docrel/quality_rel.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_lists.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/profile_values.h"
#include "general/statistics.h"
#include "general/strings.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "odbc/odbc_types.h"
#include "odbc/odbc_table_sections.h"
#include "odbc/table_handle.h"
#include "rel/expression_fields.h"
#include "rel/layer_kind_operations.h"
#include "rel/metadata_record.h"
#include "rel/metadata_versions.h"
#include "rel/rel_file_choosers.h"
#include "rel/rel_kinds.h"
#include "relformat/rel_versions.h"
#include "rel/table_links.h"
#include "rel/table_rel_field_view.h"
#include "rel/table_rel_separators.h"
#include "relformat/table_rel_keys.h"
#include "rel/layer_descriptor_sde.h"
#include "rel/layer_descriptor_sdo.h"
#include "win32/codepages.h"
#include "win32/ui.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char MODUL[] = "L_REL_kx";
const char SECCIO_PRINCIPAL[] = "TAULA_PRINCIPAL";
const char SECCIO_BANDES[] = "ATTRIBUTE_DATA";
const char SECCIO_GEOTOPO[] = "GEOMETRIA_I_TOPOLOGIA";
// Stands for an element type without that member. Zero cannot do it, being the offset of a
// structure's first member.
const size_t NO_OFFSET = static_cast<size_t>(-1);

bool Igual(const std::string &a, const std::string &b)
{
    return KxIgualsSenseCas1252(a, b);
}

// The value is read through a zeroed buffer of `mida` bytes, which callers size to the key. Free
// texts and lists, such as descriptions and join indexes, are read with LlegeixValorSencerINI
// instead.
std::string Clau(const char *seccio, const char *clau, const char *defecte, const char *rel, size_t mida)
{
    std::vector<char> b(mida, '\0');
    LlegeixCadenaINI(seccio, clau, defecte, b.data(), b.size(), rel);
    return b.data();
}

// A path of the ".rel" resolved against its folder; "" when it cannot be.
std::string Resol(const std::string &valor, const char *rel)
{
    // ResolCamiRelatiu rewrites its path in place, so the value goes first into a buffer of its
    // own.
    char cami[MIDA_CAMI];
    CopiaCadenaLimitada(cami, valor.c_str(), sizeof cami);
    char carpeta[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, rel);
    if (!ResolCamiRelatiu(carpeta, cami, true)) return "";
    return cami;
}

// The extension is given without its dot, as in "rel", and compared without regard to case.
bool TeExtensio(const std::string &cami, const char *extensio)
{
    char ext[MIDA_CAMI];
    DonaExtensio(ext, sizeof ext, cami.c_str());
    return Igual(ext, extensio);
}

// The caller owns the copy and frees it with free. A null has already been reported, which is why
// callers then fail with an empty message.
char *Duplica(const char *text)
{
    char *r = strdup(text);
    if (!r) MostraErrorMissatge(msg_general::No_mem);
    return r;
}

// Failure exit: the message shown, the owner a plain visible field, the handle released (or only
// the aliases this reading set). Returns the result.
int AcabaLecturaTaulaJoin(int resultat, const std::string &missatge, uint8_t *visible_propietari,
                          TAULA_BD *taula, bool alies_aqui)
{
    // An empty message means that the failure has been shown already, or that it is to pass in
    // silence.
    if (!missatge.empty()) MostraError(missatge.c_str());
    if (resultat) return resultat;
    if (visible_propietari) *visible_propietari = CAMP_DBF_VISIBLE;
    // A table open at this point is released even when the caller had handed it over open. The
    // aliases are freed here only when this reading made them; those of a joined table belong to
    // LlegeixIndexsNomsCampsREL, which frees them itself.
    if (taula->taula)
        AlliberaTaulaBD(taula);
    else if (alies_aqui)
    {
        free(taula->alies_join);
        free(taula->alies);
        taula->alies_join = taula->alies = nullptr;
    }
    return 0;
}

// The address lies in the descriptor and not in the view, so it stays valid after `c` is gone.
// Null, for a main table or an owner that is neither DBF nor ODBC, tells the failure exit that
// there is no field to make plain.
uint8_t *VisibleDe(void *camp, uint8_t tipus)
{
    if (!camp || (tipus != TAULA_BD_DBF && tipus != TAULA_BD_ODBC)) return nullptr;
    VISTA_CAMP c(camp, tipus);
    return &c.visible();
}

// Accepts the version of the ".rel", asking about a later subversion. False to stop.
bool AcceptaVersio(const char *rel, std::string *missatge)
{
    uint32_t v = LlegeixVersREL(rel), sv = LlegeixSubVersREL(rel);
    // With the limits used here, 4.9 and 5.0 pass without a word, 5.1 asks the user and 6.0 is
    // refused. Only the refusal fills the message; a user who answers No stops the reading with
    // nothing more shown.
    if (v > 5)
    {
        *missatge = FormataMissatge(msg_general::FormatIncorrecte_s, rel) + "\n" +
                    DonaTextMissatge(msg_general::Fitxer_versio_posterior) + " " +
                    DonaTextMissatge(msg_general::Cal_actualitzar_programa) + "\n";
        return false;
    }
    if (v == 5 && sv > 0)
    {
        std::string text = std::string(rel) + ":\n\n" +
                           DonaTextMissatge(msg_general::Fitxer_versio_posterior_pot_fallar) + " " +
                           DonaTextMissatge(msg_general::Segur_q_vols_continuar) + "\n";
        return CaixaMissatge(GetActiveWindow(), text.c_str(), TITOL_PROGRAMA,
                             MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2, IDYES) == IDYES;
    }
    return true;
}

// The relation assumed when "TipusRelacio" is missing or wrong. Bands and the main table of a
// layer have fixed ones; a joined table, or the main table of a file that only describes tables,
// depends on the version: 4.0 gives RELACIO_N_N_DICC and 4.1 gives RELACIO_N_N.
uint8_t TipusRelacioDefecte(int tipus_seccio, const char *rel)
{
    if (tipus_seccio == 2) return RELACIO_1_1_DICC;
    if (tipus_seccio == 1 && !EsRELNomesDeTaula(rel)) return RELACIO_1_N_DICC;
    uint32_t v = LlegeixVersREL(rel), sv = v < 2 ? 0 : LlegeixSubVersREL(rel);
    return v < 4 || (v == 4 && sv < 1) ? RELACIO_N_N_DICC : RELACIO_N_N;
}

// A band set is left alone, because VISTA_CAMP would take its elements for DBF fields.
void NetejaEstadistiques(TAULA_BD *taula)
{
    uint32_t n = DonaNCampsBD(taula);
    for (uint32_t i = 0; i < n && taula->tipus != TAULA_BD_BANDES; i++)
    {
        VISTA_CAMP c(DonaPunterCampBD(taula, i), taula->tipus);
        InicialitzaEstadistiquesBasiques(c.estadistiques());
    }
}

// For an open DBF or ODBC table only: a band set would be cast to BASE_DADES_XP. In an ODBC handle
// `taula` points to a BD_ODBC, so the table that holds the member is reached through
// DonaBDXPDeTaulaBD.
uint32_t &CampRelacional(TAULA_BD *taula)
{
    if (taula->tipus == TAULA_BD_ODBC)
        return static_cast<TAULA_ODBC *>(DonaBDXPDeTaulaBD(taula))->CampRelacional;
    return static_cast<BASE_DADES_XP *>(taula->taula)->CampRelacional;
}

// Kinds of the access read from "via".
enum ACCES
{
    ACCES_DBF,
    ACCES_BANDES,
    ACCES_ODBC,
    ACCES_SDE,
    ACCES_SDO
};

// Opens the table as "via" says; an empty message and false after a reported failure, true
// also for a structure-only read that ends at once (`acabat`).
bool ObreTaula(const char *seccio, int tipus_seccio, ACCES acces, TAULA_BD *taula,
               const std::string &nom_fitxer, uint32_t descrita, const char *rel, METADADES_CAPA *md,
               uint32_t flags, std::string *missatge, bool *acabat)
{
    if (acces == ACCES_ODBC)
    {
        // A handle that arrives open is kept as it is. The ODBC and band branches return at once;
        // the DBF branch below still resets the statistics of its fields.
        if (taula->taula) return true;
        // A source that does not resolve is no failure here: it is passed on as null.
        std::string font = Resol(nom_fitxer, rel);
        std::string nom_taula = LlegeixValorSencerINI(seccio, "Taula", "", rel);
        // Trailing blanks go first so that the test for ';' sees the last real character. "RIUS ;
        // " becomes "RIUS ;", then loses the ';' and the blank before it, and is read as "RIUS".
        while (!nom_taula.empty() && (nom_taula.back() == ' ' || nom_taula.back() == '\t'))
            nom_taula.pop_back();
        if (nom_taula.empty())
        {
            *missatge = FormataMissatge(msg_general::No_trobo_clau_s_seccio_s_fitxer_s, "Taula", seccio, rel);
            return false;
        }
        if (nom_taula.back() == ';')
        {
            nom_taula.pop_back();
            // The blanks before the ';' would become part of the table name.
            while (!nom_taula.empty() && (nom_taula.back() == ' ' || nom_taula.back() == '\t'))
                nom_taula.pop_back();
            // A warning only: the reading goes on with the cleaned name.
            MostraErrorFormat(
                "A  ';'  is at the end of the key: \"Taula=\", in section:\n\n\t%s\n\nof file:\n\n\t%s."
                "\n\nThis  ';'  should be removed",
                seccio, rel);
        }
        BD_ODBC *bd = LlegeixTaulaODBCDeREL(font.empty() ? nullptr : font.c_str(), nom_taula.c_str(), rel,
                                            seccio, descrita != 0);
        if (!bd) return false;
        // Type and pointer are set together and only once the table is open, because the failure
        // exit decides what to release by `taula->taula` alone.
        taula->tipus = TAULA_BD_ODBC;
        taula->taula = bd;
        NetejaEstadistiques(taula);
        return true;
    }
    // SDE stands for bands only in the ATTRIBUTE_DATA section; in any other section it means the
    // attribute table of the layer, opened further down.
    if (acces == ACCES_BANDES || (acces == ACCES_SDE && tipus_seccio == 2))
    {
        if (taula->taula) return true;
        if (acces == ACCES_SDE &&
            (!md || !md->CapaBD || md->CapaBD->tipus != CAPA_BD_MD_SDE || !md->CapaBD->capa))
        {
            // The bands of a raster column are those of the open SDE layer of the record.
            ErrorIntern(__LINE__, MODUL);
            return false;
        }
        if (!md)
        {
            // The band keys default to the layer's values: there is nothing to read them against.
            ErrorIntern(__LINE__, MODUL);
            return false;
        }
        CONJUNT_BANDES *conjunt = DonaOperacionsTipusCapaMD().LlegeixConjuntBandes(rel, md, nullptr, flags);
        if (!conjunt) return false;
        taula->tipus = TAULA_BD_BANDES;
        taula->taula = conjunt;
        // Bands read from the file belong to it: writing the record back writes them again.
        taula->NoEscriureAlREL = 0;
        return true;
    }
    // A DBF table, or the attribute table of a spatial-database layer.
    std::string cami;
    // The path is settled before the access is looked at, so a joined section without "NomFitxer"
    // fails here whatever its "via". The main section may leave the key out: rius.rel then stands
    // for rius.dbf beside it, or, when TeFitxerRELPropi holds, the name comes from
    // "FitxerRELPropi" with its extension changed to ".dbf".
    if (!nom_fitxer.empty())
        cami = Resol(nom_fitxer, rel);
    else if (tipus_seccio == 1)
    {
        if (!TeFitxerRELPropi(rel))
            cami = std::string(DonaCamiSenseExtensio(rel)) + ".dbf";
        else
        {
            std::string propi = Clau("METADADES", "FitxerRELPropi", "", rel, MIDA_CAMI);
            if (EsCadenaEnBlanc(propi.c_str()))
            {
                *missatge = FormataMissatge(msg_general::No_trobo_clau_s_seccio_s_fitxer_s, "FitxerRELPropi",
                                            "METADADES", rel);
                return false;
            }
            cami = std::string(DonaCamiSenseExtensio(Resol(propi, rel).c_str())) + ".dbf";
        }
    }
    else
    {
        *missatge = FormataMissatge(msg_general::No_trobo_clau_s_seccio_s_fitxer_s, "NomFitxer", seccio, rel);
        return false;
    }
    if (!taula->taula)
    {
        BASE_DADES_XP *bd = nullptr;
        // A structure-only read of the main section opens no data file. The fields are built from
        // the ".rel" when it says that it describes them; otherwise the reading ends as a success
        // with the handle still empty.
        if (tipus_seccio == 1 && (flags & REL_LLEGEIX_NOMES_ESTRUCTURA))
        {
            if (descrita == 0)
            {
                *acabat = true;
                return true;
            }
            bd = CreaBDXPDeDescripcioREL(rel);
        }
        else if (acces == ACCES_SDO && DonaOperacionsCapaSDO().CreaTaulaAtributsSDO)
        {
            // The layer's columns as its server describes them.
            if (!md || !md->CapaBD || md->CapaBD->tipus != CAPA_BD_MD_SDO || !md->CapaBD->capa)
            {
                ErrorIntern(__LINE__, MODUL);
                return false;
            }
            // The drivers give 0 for success, the reverse of the readers in this module. Their
            // entry is tested before use, and when it is null the branch for layers that cannot be
            // opened takes over.
            if (DonaOperacionsCapaSDO().CreaTaulaAtributsSDO(static_cast<CAPA_SDO *>(md->CapaBD->capa), &bd) != 0)
                return false;
        }
        else if (acces == ACCES_SDE && DonaOperacionsLectorCapaSDE().ObreTaulaCapaSDE)
        {
            // The layer's columns as its server describes them.
            if (!md || !md->CapaBD || md->CapaBD->tipus != CAPA_BD_MD_SDE || !md->CapaBD->capa)
            {
                ErrorIntern(__LINE__, MODUL);
                return false;
            }
            if (DonaOperacionsLectorCapaSDE().ObreTaulaCapaSDE(static_cast<CAPA_SDE *>(md->CapaBD->capa),
                                                               &bd) != 0)
                return false;
        }
        else if (acces == ACCES_SDE || acces == ACCES_SDO)
        {
            // Spatial-database layers are opened by their own drivers.
            MostraErrorFormat("%s (%s %d)", DonaTextMissatge(msg_general::Encara_no_implementat).c_str(),
                              MODUL, __LINE__);
            return false;
        }
        else
            bd = ObreDBF(cami.c_str(), OBRE_DBF_SENSE_REL);
        // `bd` starts null, so this also stops a driver that answered success without giving a
        // table.
        if (!bd) return false;
        taula->tipus = TAULA_BD_DBF;
        taula->taula = bd;
    }
    NetejaEstadistiques(taula);
    return true;
}

// Gives LlegeixSeccioTaulaREL the signature that LlegeixIndexsNomsCampsREL calls for its elements.
// This is the link that makes the reading of joins recursive.
int LlegeixElementTaula(const char *seccio, void *element, void *camp, uint8_t tipus, const char *rel,
                        METADADES_CAPA *md, uint32_t flags)
{
    return LlegeixSeccioTaulaREL(seccio, static_cast<TAULA_BD *>(element), camp, tipus, rel, md, flags);
}
} // namespace

// Reads one table and its fields. `camp_propietari` is the field that joins it, or null when the
// table stands by itself, and `tipus_propietari` says what kind of descriptor that is. A failure
// gives 0 with the handle released and the owner made a plain visible field. `taula` must be
// zeroed or hold an open table, since a non-null `taula->taula` is used without opening anything.
int LlegeixSeccioTaulaREL(const char *seccio, TAULA_BD *taula, void *camp_propietari,
                          uint8_t tipus_propietari, const char *rel, METADADES_CAPA *md, uint32_t flags)
{
    if (!taula || !seccio || !rel) return 0;
    uint8_t *visible_propietari = VisibleDe(camp_propietari, tipus_propietari);
    // 1 is the main table, 2 the bands and 0 a joined table. The comparison is exact, unlike that
    // of the values read from the file.
    const int tipus_seccio = strcmp(seccio, SECCIO_PRINCIPAL) == 0 ? 1
                             : strcmp(seccio, SECCIO_BANDES) == 0  ? 2
                                                                   : 0;
    // Captured by reference in `falla`, so a failure sees the value it has by then and not the one
    // at this point.
    bool alies_aqui = false;
    auto falla = [&](const std::string &missatge)
    { return AcabaLecturaTaulaJoin(0, missatge, visible_propietari, taula, alies_aqui); };

    // A join that leads back to a table being read closes a round (the relation tables of a
    // topology link their layers' tables in one): the table is already there further up, so the
    // join is left out without a word.
    SECCIO_REL_EN_CURS en_curs(rel, seccio);
    // `en_curs` lives until this call returns and so spans the recursive reads of the joins below.
    // The owner field still becomes plain, through `falla`.
    if (!en_curs.entrat) return falla("");

    std::string missatge;
    // Joined sections skip the check, so a 5.1 file does not ask again for each join within it. A
    // join described in another ".rel" enters through that file's main section and is checked
    // there.
    if (tipus_seccio != 0 && !AcceptaVersio(rel, &missatge)) return falla(missatge);

    // Only a table without an owner is named here. A joined one already has both aliases, taken
    // from the index and the value of its "JoinTaula_" key.
    if (!camp_propietari && tipus_seccio != 0 && !taula->alies)
    {
        const char *alies = tipus_seccio == 1 ? "PRINCIPAL" : "GENERICA_PRINCIPAL";
        taula->alies_join = Duplica(alies);
        taula->alies = Duplica(alies);
        // Set before the check, so that when one copy fails the exit frees the other.
        alies_aqui = true;
        if (!taula->alies_join || !taula->alies) return falla("");
    }

    // A missing "via" means bands in the band section and a DBF table elsewhere. An unknown one is
    // a failure and does not fall back on that default.
    std::string via = Clau(seccio, "via", "", rel, MIDA_CAMI);
    ACCES acces;
    if (via.empty())
        acces = tipus_seccio == 2 ? ACCES_BANDES : ACCES_DBF;
    else if (Igual(via, "DBF_directe"))
        acces = ACCES_DBF;
    else if (Igual(via, "raster"))
        acces = ACCES_BANDES;
    else if (Igual(via, "ODBC"))
        acces = ACCES_ODBC;
    else if (Igual(via, "SDE"))
        acces = ACCES_SDE;
    else if (Igual(via, "ODBC_SDO"))
        acces = ACCES_SDO;
    else
    {
        char text[512];
        snprintf(text, sizeof text, "%s must be \"%s\" or \"%s\" or \"%s\" or \"%s\" or \"%s\".", "via",
                 "DBF_directe", "ODBC", "raster", "SDE", "ODBC_SDO");
        return falla(text);
    }

    const uint8_t relacio_defecte = TipusRelacioDefecte(tipus_seccio, rel);
    // The default goes in as the text for a missing key, so the warning below is met only by a
    // value that is present and not recognised. The reading then goes on with the default.
    std::string relacio = Clau(seccio, "TipusRelacio", DonaTextTipusRelacio(relacio_defecte), rel, 64);
    int tipus_relacio = DonaTipusRelacioDeText(relacio.c_str());
    if (tipus_relacio < 0)
    {
        MostraErrorFormat("%s\n%s",
                          FormataMissatge(msg_general::Param_s_s_s_incorrecte_Usare_s, "TipusRelacio", seccio,
                                          rel, DonaTextTipusRelacio(relacio_defecte))
                              .c_str(),
                          DonaTextMissatge(msg_general::Valor_nou_utilitzat).c_str());
        tipus_relacio = relacio_defecte;
    }
    taula->TipusRelacio = static_cast<uint8_t>(tipus_relacio);

    std::string nom_fitxer = Clau(seccio, "NomFitxer", "", rel, MIDA_CAMI);
    if (tipus_seccio == 1)
    {
        // Only a joined table remembers the file that describes it; a table without an owner is
        // left with null. The old text is freed first because the handle may arrive already
        // filled.
        free(taula->NomRel);
        taula->NomRel = nullptr;
        if (camp_propietari && !(taula->NomRel = Duplica(rel))) return falla("");
    }
    else if (!nom_fitxer.empty() && TeExtensio(nom_fitxer, "rel"))
    {
        // The joined table is described in a ".rel" of its own.
        char propi[MIDA_CAMI];
        // The path needs a writable buffer: the file chooser puts the user's choice into it, and a
        // No empties it.
        CopiaCadenaLimitada(propi, Resol(nom_fitxer, rel).c_str(), sizeof propi);
        if (ComprovaAccesFitxer(propi, 0) != 0)
        {
            std::string pregunta = FormataMissatge(msg_general::No_puc_obrir_s, propi) + "\r\n\r\n" +
                                   DonaTextMissatge(msg_general::Vols_localitzar_lo) + " " +
                                   DonaTextMissatge(msg_general::Resposta_No_sense_enllac_REL);
            if (CaixaMissatge(GetActiveWindow(), pregunta.c_str(), TITOL_PROGRAMA,
                              MB_YESNO | MB_ICONEXCLAMATION, IDNO) == IDYES)
                TriaRELDeTaula(GetActiveWindow(), propi, sizeof propi, 1);
            else
                propi[0] = '\0';
        }
        // With no path the join is dropped without a further message, the user having already been
        // asked.
        if (!*propi) return falla("");
        // The reading starts again at the main section of that file, with the same handle and
        // owner, and the relation type set above is replaced by the one found there. The tolerant
        // flag lets that file do without "AssociatRel" or "IdGrafic", and dropping the
        // structure-only flag makes the joined table really open.
        return LlegeixSeccioTaulaREL(SECCIO_PRINCIPAL, taula, camp_propietari, tipus_propietari, propi, md,
                                     (flags | REL_LLEGEIX_TOLERANT) &
                                         ~static_cast<uint32_t>(REL_LLEGEIX_NOMES_ESTRUCTURA));
    }

    // The key is looked at only under these two flags and otherwise counts as 0, as does a value
    // that does not start with a number.
    uint32_t descrita = 0;
    if (flags & (REL_LLEGEIX_DESCRITA | REL_LLEGEIX_NOMES_ESTRUCTURA))
        descrita =
            static_cast<uint32_t>(strtoul(Clau(seccio, "DescritaAlREL", "0", rel, 32).c_str(), nullptr, 10));

    bool acabat = false;
    if (!ObreTaula(seccio, tipus_seccio, acces, taula, nom_fitxer, descrita, rel, md, flags, &missatge,
                   &acabat))
        return falla(missatge);
    // Nothing was opened, so there are no fields to describe and the handle stays empty; the
    // result is a success all the same.
    if (acabat) return 1;

    const uint32_t n_camps = DonaNCampsBD(taula);
    if (tipus_seccio != 2 && n_camps > 0 && taula->tipus == TAULA_BD_BANDES)
    {
        // A band set has no relational field to join through.
        return falla(DonaTextMissatge(msg_general::Encara_no_implementat) + "\n(l_rel_kx 1123)");
    }
    if (tipus_seccio != 2 && n_camps > 0)
    {
        std::string associat = Clau(seccio, "AssociatRel", "", rel, MIDA_CAMI);
        // `n_camps`, one past the last index, means not found, and both searches stop at the first
        // match.
        uint32_t trobat = n_camps;
        if (tipus_propietari == TAULA_BD_DBF && taula->tipus == TAULA_BD_DBF)
        {
            BASE_DADES_XP *bd = static_cast<BASE_DADES_XP *>(taula->taula);
            for (uint32_t i = 0; i < n_camps && trobat == n_camps; i++)
                if (EsTipusCampDBFConegut(bd->Camp[i].TipusCamp) && Igual(bd->Camp[i].NomCamp, associat))
                    trobat = i;
            if (trobat < n_camps) bd->PucFerCercaBinaria = 0;
        }
        else
            for (uint32_t i = 0; i < n_camps && trobat == n_camps; i++)
                if (Igual(DonaNomCampBD(taula, i, true), associat)) trobat = i;
        // Only a joined table needs its key field, and a tolerant read excuses a blank name but
        // not a wrong one. When excused, as with 12 fields and no "AssociatRel", CampRelacional
        // gets 12, which the main section later replaces by the graphic identifier.
        if (trobat == n_camps && camp_propietari &&
            !((flags & REL_LLEGEIX_TOLERANT) && EsCadenaEnBlanc(associat.c_str())))
        {
            char text[1024];
            snprintf(text, sizeof text,
                     "Key field AssociatRel=%s not found in table defined in %s in file %s", associat.c_str(),
                     seccio, rel);
            return falla(text);
        }
        CampRelacional(taula) = trobat;

        for (uint32_t i = 0; i < n_camps; i++)
        {
            // A field's section is the table's section, a colon and the field name, as in
            // TAULA_PRINCIPAL:CODI. CreaBDXPDeDescripcioREL takes such names apart again.
            std::string s = std::string(seccio) + ":" + DonaNomCampBD(taula, i, true);
            // A failed join does not end up here, as it only makes the field plain. What stops the
            // whole table is a separator that cannot be read or a lack of memory.
            if (!LlegeixDescripcioCampREL(s.c_str(), DonaPunterCampBD(taula, i), taula->tipus, rel, md,
                                          flags))
                return falla("");
            // A character field LINK right after a field DESCLINK is a link described by it,
            // whatever the keys say. This has to follow the reading of the field, which sets the
            // same two members from the file. With DESCLINK at 3 and LINK at 4, field 4 gets 3 as
            // its description.
            if (i > 0 && DonaTipusCampBD(taula, 0, i) == 'C' &&
                Igual(DonaNomCampBD(taula, i, false), "LINK") &&
                Igual(DonaNomCampBD(taula, i - 1, false), "DESCLINK"))
            {
                VISTA_CAMP c(DonaPunterCampBD(taula, i), taula->tipus);
                c.EsLink() = 1;
                c.CampDescripcioLink() = static_cast<int32_t>(i - 1);
            }
            // A failed conversion (reported) leaves a plain expression field.
            if (!(flags & (REL_LLEGEIX_SENSE_EXPRESSIONS | REL_LLEGEIX_NOMES_ESTRUCTURA)) &&
                DonaEsExpressioCampBD(taula, i))
                ConverteixCampExpressioATaula(md ? &md->TaulaBD : nullptr, taula, i,
                                              (flags & REL_LLEGEIX_EXPRESSIONS_PERMANENTS) ? 0 : 1);
        }
    }

    if (tipus_seccio == 1)
    {
        std::string id = Clau(seccio, "IdGrafic", "", rel, 512);
        if (EsCadenaEnBlanc(id.c_str()))
        {
            // Without the tolerant flag a main table must name its graphic identifier. With it,
            // the identifier is set to `n_camps`, the mark for none, which
            // LlegeixGeometriaTopologiaREL checks before using it.
            if (!(flags & REL_LLEGEIX_TOLERANT))
                return falla(FormataMissatge(msg_general::FormatIncorrecte_s, rel) +
                             DonaTextMissatge(msg_general::Camp_IdGrafic_no_trobat));
            if (taula->tipus == TAULA_BD_DBF)
                static_cast<BASE_DADES_XP *>(taula->taula)->IdGrafic = n_camps;
            else if (taula->tipus == TAULA_BD_ODBC)
                static_cast<TAULA_ODBC *>(DonaBDXPDeTaulaBD(taula))->IdGrafic = n_camps;
        }
        else if (AssignaCampIdGrafic(id.c_str(), rel, taula) != 0 && !(flags & REL_LLEGEIX_TOLERANT))
            return falla("");
        // A value from `n_camps` up means that no relational field was found, and the graphic
        // identifier takes its place. It therefore has to come after IdGrafic has been assigned.
        if (n_camps > 0 && CampRelacional(taula) >= n_camps)
            CampRelacional(taula) = DonaCampIdGraficBD(taula);
        // The entity identifier is optional: a blank key passes null on, and a name that cannot be
        // assigned is reported without ending the reading.
        std::string entitat = Clau(seccio, "IdEntitat", "", rel, 512);
        if (EsCadenaEnBlanc(entitat.c_str()))
            AssignaCampIdEntitat(nullptr, taula);
        else if (AssignaCampIdEntitat(entitat.c_str(), taula) != 0)
            MostraErrorMissatge(msg_general::BD_s_sense_camp_s_IdEntitat, DonaNomOrigenTaulaBD(taula),
                                entitat.c_str());
        // Runs after the fields have been read and IdGrafic is known: it uses that index and
        // overwrites the treatment and units that the fields' own sections gave.
        LlegeixGeometriaTopologiaREL(DonaBDXPDeTaulaBD(taula), taula->tipus, rel, md,
                                     md ? md->SistRefHoritzontal.unitats : nullptr,
                                     camp_propietari != nullptr);
        // The record shares the main table only once it has been read whole.
        if (md && !camp_propietari && !md->TaulaBD.taula && !EsRELNomesDeTaula(rel)) md->TaulaBD = *taula;
    }
    return 1;
}

// Fills one descriptor from its section. Values that do not suit the field are reported and
// replaced, and the result is still 1; 0 is left for a null field, a separator that cannot be read
// or a description without memory. The order counts: the type gives the default treatment, and the
// treatment decides which of the later keys are accepted.
int LlegeixDescripcioCampREL(const char *seccio, void *camp, uint8_t tipus_taula, const char *rel,
                             METADADES_CAPA *md, uint32_t flags)
{
    if (tipus_taula == TAULA_BD_BANDES) return 1;
    if (!camp) return 0;
    VISTA_CAMP c(camp, tipus_taula);
    if (LlegeixCadenaMultiidiomaREL(seccio, rel, md, c.separador(), flags) != 0) return 0;
    for (int slot = 0; slot < N_IDIOMES_CADENA_MULTIIDIOMA; slot++)
    {
        // A slot without a suffix is not in use for this file, and its description is left as it
        // was.
        const char *sufix = DonaSufixSlotTaulaREL(md, slot, flags);
        if (!sufix) continue;
        std::string d = LlegeixValorSencerINI(seccio, (std::string("descriptor") + sufix).c_str(), "", rel);
        if (!c.AssignaDescripcio(slot, d.c_str())) return 0;
    }
    int32_t visible = LlegeixLongRangINI(rel, seccio, "visible", 0, 2, 1);
    // The file's 2 is held in memory as 4; 0 and 1 are kept as they are.
    c.visible() = static_cast<uint8_t>(visible == 2 ? 4 : visible);
    c.simbolitzable() = static_cast<uint8_t>(LlegeixLongRangINI(rel, seccio, "simbolitzable", 0, 1, 1));
    // Kept apart because reading the joins below overwrites the member, and this value has to come
    // back when no join stays.
    const uint8_t visible_llegit = c.visible();

    const char tipus = c.TipusDBF();
    uint8_t tractament = DonaTractamentVariableDefecte(tipus);
    LlegeixTractamentVariableREL(seccio, "TractamentVariable", rel, tractament, &tractament);
    c.TractamentVariable() = tractament;

    const bool caracter = tipus == 'C';
    const uint32_t v = LlegeixVersREL(rel), sv = v < 2 ? 0 : LlegeixSubVersREL(rel);
    // Before 4.2 a character field without the key is a link; from 4.2 on it is not. So the same
    // section gives 1 in a 4.1 file and 0 in a 4.2 one.
    const bool antic = v < 4 || (v == 4 && sv < 2);
    auto avisa = [&](const char *clau)
    { MostraErrorMissatge(msg_general::Parametre_s_seccio_s_fitxer_s_erroni_ignorat, clau, seccio, rel); };
    uint32_t link = static_cast<uint32_t>(
        LlegeixLongRangINI(rel, seccio, "EsHipervincle", 0, 1, caracter && antic ? 1 : 0));
    // A field that is not of characters can never be a link. A character field whose treatment is
    // not categorical loses it only from version 5, or in version 4 when the metadata subversion
    // is above 1, so a version 3 file keeps such a link.
    if (link && (!caracter || (tractament != TRACTAMENT_CATEGORIC &&
                               (v >= 5 || (v == 4 && LlegeixSubVersMetaDades(rel) > 1)))))
    {
        avisa("EsHipervincle");
        link = 0;
    }
    c.EsLink() = link;
    // The largest unsigned value serves as the default for a missing key and is stored as -1,
    // meaning that no field describes the link.
    uint32_t desc = LlegeixUnsignedRangINI(rel, seccio, "CampDescHipervincle", 0, UINT32_MAX, UINT32_MAX);
    c.CampDescripcioLink() = desc == UINT32_MAX ? -1 : static_cast<int32_t>(desc);
    uint32_t embed = static_cast<uint32_t>(LlegeixLongRangINI(rel, seccio, "EsContingutIncrustat", 0, 1, 0));
    // Unlike the link, embedded content asks for a categorical character field in every version.
    if (embed && (!caracter || tractament != TRACTAMENT_CATEGORIC))
    {
        avisa("EsContingutIncrustat");
        embed = 0;
    }
    c.EsEmbed() = embed;
    uint32_t expressio = static_cast<uint32_t>(LlegeixLongRangINI(rel, seccio, "EsExpressio", 0, 1, 0));
    // Only the type counts here, not the treatment. The result decides whether
    // LlegeixSeccioTaulaREL tries to convert the field into a table.
    if (expressio && !caracter)
    {
        avisa("EsExpressio");
        expressio = 0;
    }
    c.EsExpressio() = expressio;

    // Units belong only to continuous quantities; other fields get an empty text, which also turns
    // MostrarUnitats off below. A continuous field without the key gets "?", which is not empty,
    // so its display key is still read.
    if (tractament == TRACTAMENT_QUANTITATIU_CONTINU)
        CopiaCadenaLimitada(c.unitats(), Clau(seccio, "unitats", "?", rel, MIDA_UNITATS_CAMP_DBF).c_str(),
                            MIDA_UNITATS_CAMP_DBF);
    else
        c.unitats()[0] = '\0';
    c.MostrarUnitats() =
        *c.unitats() ? static_cast<uint8_t>(LlegeixLongRangINI(rel, seccio, "MostrarUnitats", 0, 1, 1)) : 0;

    // -1 stands for a width that was not given, while 0 is a given one. A DBF field then takes its
    // calculated width, held to what the byte can store: 300 becomes 255. An ODBC field keeps the
    // width it already had.
    int32_t amplada = LlegeixLongRangINI(rel, seccio, "AmpleVisualitzacio", -1, 255, -1);
    if (amplada >= 0)
        c.AmpladaDesitjada() = static_cast<uint8_t>(amplada);
    else if (c.dbf)
    {
        uint32_t a = CalculaAmpladaVisualCamp(c.dbf);
        c.AmpladaDesitjada() = static_cast<uint8_t>(a > 255 ? 255 : a);
    }
    c.AmpladaOriginalDesitjada() = c.AmpladaDesitjada();

    if (!(flags & REL_LLEGEIX_SENSE_JOINS))
    {
        // A provisional value: the reader of each join that fails writes to this same member
        // through the owner pointer, so the final value can be set only once the list is done.
        c.visible() = CAMP_DBF_LINK_REL4;
        uint32_t n = 0;
        void *taules = nullptr;
        // With IndexsJoinTaula=1,2 and JoinTaula_1=MUNICIPIS, the first element gets "1" as
        // `alies_join` and "MUNICIPIS" as `alies`, and is read from the section TAULA_MUNICIPIS.
        // The tolerant flag is added for the joined tables only, not for this field.
        LlegeixIndexsNomsCampsREL(seccio, "IndexsJoinTaula", "JoinTaula_", rel, &n, &taules, sizeof(TAULA_BD),
                                  offsetof(TAULA_BD, alies_join), offsetof(TAULA_BD, alies), camp,
                                  tipus_taula, md, flags | REL_LLEGEIX_TOLERANT, "TAULA_",
                                  LlegeixElementTaula);
        c.NTaulesAssociades() = n;
        c.TaulaAssociada() = static_cast<TAULA_BD *>(taules);
        // A join table that failed made the field plain; the others that stay keep it joined.
        c.visible() = n > 0 ? CAMP_DBF_LINK_REL4 : visible_llegit;
    }
    else
    {
        // When joins are not wanted the field keeps the visibility read from the file.
        c.NTaulesAssociades() = 0;
        c.TaulaAssociada() = nullptr;
    }

    // The quality lies one level down, as in TAULA_PRINCIPAL:CODI:QUALITY. Its outcome does not
    // change the result.
    std::string seccio_qualitat = std::string(seccio) + ":QUALITY";
    LlegeixQualitatREL(c.qualitat(), seccio_qualitat.c_str(), rel);
    return 1;
}

// Reads a comma-separated index list into a new array of `mida_element` bytes per entry. Each
// index leads to a key, prefix plus index, whose value names both the element and its section. An
// entry that fails is left out and the others are kept; if none is left the outputs are 0 and
// null. The caller owns the array and the texts placed at the two offsets.
void LlegeixIndexsNomsCampsREL(const char *seccio, const char *clau_index, const char *prefix_clau,
                               const char *rel, uint32_t *n, void **elements, size_t mida_element,
                               size_t offset_identificador, size_t offset_nom, void *camp_propietari,
                               uint8_t tipus_propietari, METADADES_CAPA *md, uint32_t flags,
                               const char *prefix_seccio, LLEGEIX_ELEMENT_INDEX_REL llegeix)
{
    *n = 0;
    *elements = nullptr;
    std::string llista = LlegeixValorSencerINI(seccio, clau_index, "", rel);
    if (llista.empty()) return;
    std::vector<std::string> items;
    size_t inici = 0;
    // Empty items are kept: "1,,3" gives three, and the middle one looks for the bare prefix as
    // its key. Each item is trimmed in a writable copy, because TreuBlancsExtrems works in place.
    for (;;)
    {
        size_t coma = llista.find(',', inici);
        std::string item = llista.substr(inici, coma == std::string::npos ? std::string::npos : coma - inici);
        std::vector<char> b(item.begin(), item.end());
        b.push_back('\0');
        TreuBlancsExtrems(b.data());
        items.emplace_back(b.data());
        if (coma == std::string::npos) break;
        inici = coma + 1;
    }
    // Room for every index, whether or not it can be read. The array never moves, so addresses
    // inside an element stay valid, and the zeroes tell the element reader that nothing is open
    // yet.
    char *array = static_cast<char *>(calloc(items.size(), mida_element));
    if (!array)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return;
    }
    uint32_t compte = 0;
    for (const std::string &item : items)
    {
        // The slot follows the successes and not the position in the list, so the survivors are
        // packed. If 2 fails in "1,2,3", element 3 takes the second slot and the count is 2.
        char *el = array + static_cast<size_t>(compte) * mida_element;
        std::string clau = std::string(prefix_clau) + item;
        // The special default tells a missing key, which is reported and skipped, from one that is
        // present but empty.
        std::string valor = LlegeixValorSencerINI(seccio, clau.c_str(), VALOR_CLAU_ABSENT_INI, rel);
        if (valor == VALOR_CLAU_ABSENT_INI)
        {
            MostraErrorMissatge(msg_general::No_trobo_clau_s_seccio_s_fitxer_s, clau.c_str(), seccio, rel);
            continue;
        }
        std::vector<char> b(valor.begin(), valor.end());
        b.push_back('\0');
        TreuBlancsExtrems(b.data());
        valor = b.data();
        char **id = offset_identificador != NO_OFFSET ? reinterpret_cast<char **>(el + offset_identificador)
                                                      : nullptr;
        char **nom = offset_nom != NO_OFFSET ? reinterpret_cast<char **>(el + offset_nom) : nullptr;
        // If the first copy fails the second is not tried; if the second fails the first is freed
        // here. Either way the slot is cleared for the next index to use.
        if ((id && !(*id = Duplica(item.c_str()))) || (nom && !(*nom = Duplica(valor.c_str()))))
        {
            if (id) free(*id);
            memset(el, 0, mida_element);
            continue;
        }
        std::string s = std::string(prefix_seccio) + valor;
        if (!llegeix(s.c_str(), el, camp_propietari, tipus_propietari, rel, md, flags))
        {
            // The reader may have freed the copies already (and cleared their pointers).
            if (id) free(*id);
            if (nom) free(*nom);
            // The next index uses this same slot, and leftovers such as a stale table pointer
            // would be taken for an open table.
            memset(el, 0, mida_element);
            continue;
        }
        compte++;
    }
    // The outputs were set to 0 and null at the start, so only the unused array has to go.
    if (compte == 0)
    {
        free(array);
        return;
    }
    *n = compte;
    *elements = array;
}

// Builds a table with fields but no data file, in the order in which DonaSeccionsINI gives the
// field sections. It serves structure-only reads. Null comes without a message when the file has
// no such section, and reported when memory runs out. Wrong values are reported and leave the
// defaults in place.
BASE_DADES_XP *CreaBDXPDeDescripcioREL(const char *rel)
{
    const std::string prefix = std::string(SECCIO_PRINCIPAL) + ":";
    size_t n = 0;
    char **seccions = DonaSeccionsINI(rel, &n);
    if (!seccions) return nullptr;
    std::vector<std::string> noms;
    for (size_t i = 0; i < n; i++)
    {
        std::string s = seccions[i];
        // Exactly one level under the main section counts: TAULA_PRINCIPAL:CODI is a field, while
        // TAULA_PRINCIPAL:CODI:QUALITY has a further colon and is skipped. The length test leaves
        // out a section with an empty field name.
        if (s.size() > prefix.size() && Igual(s.substr(0, prefix.size()), prefix) &&
            s.find(':', prefix.size()) == std::string::npos)
            noms.push_back(s);
    }
    AlliberaSeccionsINI(seccions);
    if (noms.empty()) return nullptr;
    BASE_DADES_XP *bd = static_cast<BASE_DADES_XP *>(calloc(1, sizeof(BASE_DADES_XP)));
    CAMP_BD_XP *camps = bd ? CreaCampsBDXP(static_cast<uint32_t>(noms.size())) : nullptr;
    // Either allocation may have failed; freeing a null `bd` does no harm.
    if (!camps)
    {
        free(bd);
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    bd->Camp = camps;
    bd->ncamps = static_cast<uint32_t>(noms.size());
    auto erroni = [&](const std::string &valor, const char *clau, const std::string &s)
    {
        MostraErrorFormat("%s %s",
                          FormataMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s,
                                          valor.c_str(), clau, s.c_str(), rel)
                              .c_str(),
                          DonaTextMissatge(msg_general::Ignorat).c_str());
    };
    for (uint32_t i = 0; i < bd->ncamps; i++)
    {
        CAMP_BD_XP &c = bd->Camp[i];
        const std::string &s = noms[i];
        CopiaCadenaLimitada(c.NomCamp, s.substr(prefix.size(), 128).c_str(), sizeof c.NomCamp);
        c.TipusCamp = 'C';
        std::string t = Clau(s.c_str(), "Tipus", "C", rel, 64);
        if (!EsCadenaEnBlanc(t.c_str()))
        {
            // Only one of these single letters is accepted, in upper case. Anything else is
            // reported and the field stays 'C'.
            if (t.size() == 1 && strchr("CNDLMGB", t[0]))
                c.TipusCamp = t[0];
            else
                erroni(t, "Tipus", c.NomCamp);
        }
        // Only these two types take their width from the file; 'D' is fixed at 8, 'L' at 1 and the
        // others at 10.
        if (c.TipusCamp == 'C' || c.TipusCamp == 'N')
        {
            c.BytesPerCamp = c.TipusCamp == 'C' ? 254 : 21;
            std::string m = Clau(s.c_str(), "Mida", "", rel, 64);
            if (!EsCadenaEnBlanc(m.c_str()))
            {
                char *fi = nullptr;
                unsigned long mida = strtoul(m.c_str(), &fi, 10);
                // The first test rejects a text with no number in it. An 'N' field may not pass
                // 21, so Mida=30 is reported and 21 stays, while the same 30 is taken for a 'C'
                // field.
                if (fi != m.c_str() && (c.TipusCamp == 'C' || mida <= 21) && mida <= UINT32_MAX)
                    c.BytesPerCamp = static_cast<uint32_t>(mida);
                else
                    erroni(m, "Mida", c.NomCamp);
            }
        }
        else
            c.BytesPerCamp = c.TipusCamp == 'D' ? 8 : c.TipusCamp == 'L' ? 1 : 10;
        if (c.TipusCamp == 'N')
        {
            std::string d = Clau(s.c_str(), "Decimals", "", rel, 64);
            if (!EsCadenaEnBlanc(d.c_str()))
            {
                char *fi = nullptr;
                unsigned long dec = strtoul(d.c_str(), &fi, 10);
                // The decimals are checked against the width just settled, so "Mida" has to be
                // read first. With a width of 8, 7 decimals are accepted and 8 are reported and
                // ignored.
                if (fi != d.c_str() && dec < c.BytesPerCamp)
                    c.decimals = static_cast<uint8_t>(dec);
                else
                    erroni(d, "Decimals", c.NomCamp);
            }
        }
        c.BytesAcumulats = 1;
        // Starting values for a field whose section says nothing else; LlegeixDescripcioCampREL
        // sets these members again when the table is read through LlegeixSeccioTaulaREL.
        c.visible = CAMP_DBF_VISIBLE;
        c.simbolitzable = 1;
        c.CampDescripcioLink = -1;
        c.TractamentVariable = DonaTractamentVariableDefecte(c.TipusCamp);
        if (c.TractamentVariable == TRACTAMENT_QUANTITATIU_CONTINU)
            CopiaCadenaLimitada(c.unitats, "?", sizeof c.unitats);
    }
    bd->CampQueTeFitxerObert = MAX_TIPUS_NUMERADOR_CAMP_DBF;
    // One past the last field means that neither is known yet; LlegeixSeccioTaulaREL recognises it
    // by comparing with the field count.
    bd->CampRelacional = bd->IdGrafic = bd->ncamps;
    bd->IdEntitat = MAX_TIPUS_NUMERADOR_CAMP_DBF;
    return bd;
}

// Marks the fields that hold geometry or topology, each with the type, treatment and units of its
// row in TaulaCampsGeoTopo. `objecte` is the table itself and not its TAULA_BD handle, and its
// IdGrafic must be set before the call. Other kinds of table are left untouched.
void LlegeixGeometriaTopologiaREL(void *objecte, uint8_t tipus, const char *rel, const METADADES_CAPA *md,
                                  const char *unitats_capa, bool enllacada)
{
    if (!objecte || (tipus != TAULA_BD_DBF && tipus != TAULA_BD_ODBC)) return;
    const bool odbc = tipus == TAULA_BD_ODBC;
    uint32_t n =
        odbc ? static_cast<TAULA_ODBC *>(objecte)->ncamps : static_cast<BASE_DADES_XP *>(objecte)->ncamps;
    auto camp = [&](uint32_t i) -> void *
    {
        return odbc ? static_cast<void *>(&static_cast<TAULA_ODBC *>(objecte)->Camp[i])
                    : static_cast<void *>(&static_cast<BASE_DADES_XP *>(objecte)->Camp[i]);
    };
    // `fila` is a row of TaulaCampsGeoTopo. The units are written over those the field had, and
    // the row's display setting is applied only when they come out blank.
    auto marca = [&](uint32_t i, int fila)
    {
        VISTA_CAMP c(camp(i), tipus);
        const CAMP_GEOTOPO_REL &g = TaulaCampsGeoTopo[fila];
        c.TractamentVariable() = g.tractament;
        DonaUnitatsCampGeoTopo(g.tipus, unitats_capa, c.unitats(), MIDA_UNITATS_CAMP_DBF, 0);
        if (EsCadenaEnBlanc(c.unitats())) c.MostrarUnitats() = g.MostrarUnitats;
    };
    uint32_t id_grafic =
        odbc ? static_cast<TAULA_ODBC *>(objecte)->IdGrafic : static_cast<BASE_DADES_XP *>(objecte)->IdGrafic;
    // A table without a graphic identifier holds an index equal to the field count and skips this
    // step. Row 0 belongs to the identifier, so the loop below starts at row 1.
    if (id_grafic < n)
    {
        VISTA_CAMP c(camp(id_grafic), tipus);
        // The view always holds one of its two fields; GCC 12 follows a path with neither.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
        c.TipusGeoTopoRef() = TaulaCampsGeoTopo[0].tipus;
#pragma GCC diagnostic pop
        marca(id_grafic, 0);
    }

    // A record that names no kind of layer (a temporary one) leaves the choice to the path, and so
    // does a linked table: the relation tables of a topology link the polygon and node tables into
    // the arc layer, and their fields are those of their own layers.
    char lletra = md && !enllacada ? static_cast<char>(md->DescripcioGeneral.objects) : 0;
    if (!lletra)
    {
        // The letter before the extension gives the kind of layer: riusA.rel gives 'A', and a
        // lower case letter is raised first. Five characters are the least that leave a letter in
        // front of ".rel".
        size_t l = strlen(rel);
        if (l >= 5 && Igual(std::string(rel + l - 4), ".rel"))
            lletra = static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(rel[l - 5])));
        else
            ErrorIntern(__LINE__, MODUL);
    }
    struct
    {
        char lletra;
        std::vector<uint8_t> tipus;
        uint16_t nom;
    } static const permesos[] = {{'T', {2, 3, 17}, msg_general::T_Punts},
                                 {'N', {17, 9, 10}, msg_general::T_Nodes},
                                 {'A', {17, 4, 5, 6, 7, 8}, msg_general::T_Arcs},
                                 {'P', {2, 3, 17, 4, 11, 12, 13, 14, 15, 16}, msg_general::T_Poligons}};
    // Stays null when the letter is not one of the four, in which case no row counts as permitted
    // but a field named in the file is accepted.
    const std::vector<uint8_t> *llista = nullptr;
    uint16_t nom_capa = 0;
    for (const auto &p : permesos)
        if (p.lletra == lletra)
        {
            llista = &p.tipus;
            nom_capa = p.nom;
        }
    for (int fila = 1; fila < N_CAMPS_GEOTOPO; fila++)
    {
        const CAMP_GEOTOPO_REL &g = TaulaCampsGeoTopo[fila];
        bool permes = llista && std::find(llista->begin(), llista->end(), g.tipus) != llista->end();
        // An ODBC source takes the default names of every row; with no record any named field.
        const char *defecte = permes || odbc ? g.nom_defecte : VALOR_CLAU_ABSENT_INI;
        std::string valor = Clau(SECCIO_GEOTOPO, g.clau, defecte, rel, MIDA_NOM_CAMP_DBF);
        if (valor == VALOR_CLAU_ABSENT_INI || valor.empty()) continue;
        int32_t i = DonaIndexCampPerNomBD(objecte, valor.c_str(), tipus);
        // A name, default or given, that matches no field of the table is passed over in silence.
        if (i < 0) continue;
        // The message is reached only when there is a list, so `nom_capa` has been set by then. It
        // leaves the field unmarked and the loop goes on with the next row.
        if (permes || !llista || (odbc && !md))
        {
            AssignaTipusGeoTopoCamp(objecte, i, g.tipus, tipus);
            marca(static_cast<uint32_t>(i), fila);
        }
        else
            MostraErrorMissatge(msg_general::Camp_geotopologic_s_no_permes_capes_s, g.nom_defecte,
                                DonaTextMissatge(nom_capa).c_str());
    }
}
