/*
 * Writes a table handle into a ".rel": the table's section, a section per field, and each field's
 * list of joined tables, whose sections the same table writer fills. The recursion runs from
 * EscriuSeccioTaulaREL through EscriuDescripcioCampsREL and EscriuIndexsNomsCampsREL back to
 * EscriuClausTaulaREL, and SECCIO_REL_EN_CURS stops it at a section in progress. Old keys and
 * lists are removed before their replacements are written. The table and field writers return 1
 * for success, while the list, geometry and reordering functions return 0, so results are inverted
 * where the two groups meet. MouVersioAlPrincipiREL stands apart and works on the file as text.
 */
#include "rel/table_rel_write.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "docrel/quality_rel.h"
#include "general/file_protection.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/ini_lists.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "img/img_row_index.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "odbc/odbc_catalog.h"
#include "odbc/odbc_types.h"
#include "odbc/sql_statements.h"
#include "odbc/table_handle.h"
#include "rel/layer_kind_operations.h"
#include "rel/metadata_record.h"
#include "rel/rel_kinds.h"
#include "relformat/rel_versions.h"
#include "rel/layer_descriptor_sde.h"
#include "rel/table_rel_field_view.h"
#include "rel/table_rel_separators.h"
#include "relformat/table_rel_keys.h"
#include "win32/codepages.h"
#include "win32/ui.h"

#include <cinttypes>
#include <memory>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char MODUL[] = "e_rel_kx";
const char SECCIO_PRINCIPAL[] = "TAULA_PRINCIPAL";
const char SECCIO_BANDES[] = "ATTRIBUTE_DATA";
const char SECCIO_GEOTOPO[] = "GEOMETRIA_I_TOPOLOGIA";

// Stops a writer at the first failed key: message 40 with the path.
struct ESCRIPTOR_REL
{
    const char *rel;
    bool ok = true;
    // After a failure the later calls do nothing, so a caller may chain several writes and look at
    // ok once, and the user sees one message. A null value removes the key; a null key with a null
    // value removes the whole section.
    bool Escriu(const char *seccio, const char *clau, const char *valor)
    {
        if (!ok) return false;
        if (!EscriuCadenaINI(seccio, clau, valor, rel))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel);
            ok = false;
        }
        return ok;
    }
    bool Esborra(const char *seccio, const char *clau) { return Escriu(seccio, clau, nullptr); }
    bool Format(const char *seccio, const char *clau, const char *format, ...)
        __attribute__((format(printf, 4, 5)))
    {
        // Holds 63 characters and cuts what is longer, so Format is meant for numbers and single
        // characters. Texts of free length go through Escriu.
        char valor[64];
        va_list a;
        va_start(a, format);
        vsnprintf(valor, sizeof valor, format, a);
        va_end(a);
        return Escriu(seccio, clau, valor);
    }
};

bool IgualsSenseCas(const std::string &a, const std::string &b)
{
    return KxIgualsSenseCas1252(a, b);
}

// A path made relative to the folder of the ".rel" being written.
std::string Relatiu(const char *cami, const char *rel)
{
    // FesCamiRelatiu changes its argument in place, so it works on a copy; a null path becomes an
    // empty text.
    char c[MIDA_CAMI];
    CopiaCadenaLimitada(c, cami ? cami : "", sizeof c);
    char carpeta[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, rel);
    FesCamiRelatiu(carpeta, c);
    return c;
}

bool Existeix(const char *cami)
{
    return cami && ComprovaAccesFitxer(cami, 0) == 0;
}

void FormataInt(char *desti, size_t mida, long long v)
{
    snprintf(desti, mida, "%lld", v);
}

// A text for a question, between double quotes when it holds a blank, at most 509 characters.
std::string EntreCometesSiCal(const char *text)
{
    std::string t = text ? text : "";
    if (t.find_first_of(" \t") != std::string::npos) t = "\"" + t + "\"";
    if (t.size() > 509) t.resize(509);
    return t;
}

// The question about a hyperlink or embedded-content flag on a field that is not categorical:
// true when the user answers Yes.
bool PreguntaFlagNoCategoric(uint16_t pregunta, uint16_t explicacio, VISTA_CAMP &c, const TAULA_BD *taula)
{
    const char *descripcio = *c.Descripcio(0) ? c.Descripcio(0) : c.Nom();
    std::string tractament =
        DonaTextMissatge(c.TractamentVariable() == TRACTAMENT_ORDINAL ? msg_general::T_Ordinal
                                                                      : msg_general::T_Quantitatiu_continu);
    std::string text =
        FormataMissatge(pregunta, EntreCometesSiCal(descripcio).c_str(),
                        EntreCometesSiCal(DonaNomOrigenTaulaBD(taula)).c_str(), tractament.c_str()) +
        "\r\n\r\n" + DonaTextMissatge(explicacio);
    // No is the default button and anything but Yes counts as No, so a hasty Enter drops the flag
    // and leaves the treatment of the field alone.
    return CaixaMissatge(GetActiveWindow(), text.c_str(), TITOL_PROGRAMA,
                         MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2, IDNO) == IDYES;
}

// Type keys of a field (flag 8).
void EscriuClausTipus(ESCRIPTOR_REL &e, const char *s, VISTA_CAMP &c)
{
    char v[32];
    if (c.dbf)
    {
        // Character is the type understood when "Tipus" is absent. A C field of 20 bytes gets only
        // Mida=20, an N field of 8 bytes with 2 decimals gets Tipus=N, Mida=8 and Decimals=2, and
        // a D field gets only Tipus=D. The keys that do not apply are deleted so that an earlier
        // type leaves nothing behind.
        const char t = c.dbf->TipusCamp;
        if (t != 'C')
            e.Format(s, "Tipus", "%c", t);
        else
            e.Esborra(s, "Tipus");
        if (t == 'C' || t == 'N')
            e.Format(s, "Mida", "%" PRIu32, c.dbf->BytesPerCamp);
        else
            e.Esborra(s, "Mida");
        if (t == 'N' && c.dbf->decimals != 0)
            e.Format(s, "Decimals", "%d", c.dbf->decimals);
        else
            e.Esborra(s, "Decimals");
        return;
    }
    const CAMP_ODBC *o = c.odbc;
    FormataInt(v, sizeof v, o->TipusDadaSQL);
    e.Escriu(s, "Tipus", v);
    e.Format(s, "Precisio", "%" PRIu32, o->Precisio);
    e.Format(s, "Escala", "%d", static_cast<int16_t>(o->Escala));
    e.Format(s, "Escala_Original", "%d", static_cast<int16_t>(o->Escala_Original));
    e.Format(s, "Nullable", "%d", static_cast<int16_t>(o->Nullable));
    // strchr also finds the closing zero of its text, so a type of 0 would pass the first test;
    // the second one keeps it out.
    if (strchr("CNDL", DonaTipusDBFDeCampODBC(o)) && DonaTipusDBFDeCampODBC(o))
        e.Format(s, "Display_Size", "%" PRId32, static_cast<int32_t>(o->Display_Size));
    if (o->TipusOriginal) e.Escriu(s, "TipusOriginal", o->TipusOriginal);
}

// The results field of an expression field read with a temporary table of its results (the
// field's last join), or null.
CAMP_BD_XP *CampResultatsExpressio(VISTA_CAMP &c)
{
    if (!c.EsExpressio() || c.NTaulesAssociades() == 0 || !c.TaulaAssociada()) return nullptr;
    const TAULA_BD &t = c.TaulaAssociada()[c.NTaulesAssociades() - 1];
    if (t.tipus != TAULA_BD_DBF || !t.taula) return nullptr;
    auto *bd = static_cast<BASE_DADES_XP *>(t.taula);
    // A results table is known by being temporary and having exactly two fields, and the second
    // one is taken. The pointer leads into that table, which keeps ownership of it.
    return bd->EsTaulaTemporal && bd->ncamps == 2 && bd->Camp ? &bd->Camp[1] : nullptr;
}

// The join list of a field as written: trailing temporary DBF tables (tables made from
// expressions) are left out. False for a temporary table before others (reported).
bool TaulesJoinAEscriure(VISTA_CAMP &c, const TAULA_BD *taula, uint32_t *n)
{
    *n = c.visible() == CAMP_DBF_LINK_REL4 ? c.NTaulesAssociades() : 0;
    // Having nothing to write is a success: a field that is not of the linked kind, or has no
    // array of joins, gives a count of 0 and true.
    if (*n == 0 || !c.TaulaAssociada()) return (*n = 0), true;
    // Temporary tables are looked for only under a DBF table, or when no table is given; the lists
    // of other kinds are written with their full count.
    if (taula && taula->tipus != TAULA_BD_DBF) return true;
    auto temporal = [&](uint32_t i)
    {
        const TAULA_BD &t = c.TaulaAssociada()[i];
        return t.tipus == TAULA_BD_DBF && t.taula && static_cast<BASE_DADES_XP *>(t.taula)->EsTaulaTemporal;
    };
    // With joins A, B, T1, T2, where T1 and T2 are temporary, the count falls from 4 to 2. With A,
    // T1, B it stays at 3 and the loop below refuses the list, because a shorter count can only
    // leave out tables at the end.
    while (*n > 0 && temporal(*n - 1))
        (*n)--;
    for (uint32_t i = 0; i < *n; i++)
        if (temporal(i))
        {
            ErrorIntern(__LINE__, MODUL,
                        std::string("\n").append(DonaTextMissatge(msg_general::Encara_no_implementat)));
            return false;
        }
    return true;
}

// A band file in JPEG that carries an IMG row index needs the newer version of the ".rel".
bool TeBandaJPEGAmbIndexFiles(const TAULA_BD *taula)
{
    if (taula->tipus != TAULA_BD_BANDES || !taula->taula) return false;
    const auto *c = static_cast<const CONJUNT_BANDES *>(taula->taula);
    for (uint32_t i = 0; i < c->n_bandes; i++)
    {
        const char *fitxer = c->bandes[i].NomFitxer;
        char ext[MIDA_CAMI];
        if (!fitxer || !DonaExtensio(ext, sizeof ext, fitxer) ||
            !(KxIgualsSenseCas1252(ext, "jpg") || KxIgualsSenseCas1252(ext, "jpeg")))
            continue;
        // The extension is tested first so that only JPEG bands are opened. A band that cannot be
        // opened counts as one without index, and a single indexed band settles the answer.
        FILE *f = ObreFitxer(fitxer, "rb");
        if (!f) continue;
        uint32_t files = 0, per_grup = 0;
        const bool index = TrobaIndexFilesIMG(f, 0, &files, &per_grup) > 0;
        fclose(f);
        if (index) return true;
    }
    return false;
}

bool EsMembreSerie(const METADADES_CAPA *md)
{
    return md && md->hierarchyLevel == NIVELL_JERARQUIC_SERIE && md->hierarchyLevelName == NOM_NIVELL_SERIE;
}

// Empties the section (keeping its place in the file) and deletes the sections of its fields and
// their subsections ("<section>:..."). A sibling section that merely shares the beginning of its
// name belongs to another table and stays.
void PurgaSeccionsTaula(const char *seccio, const char *rel)
{
    size_t n = 0;
    char **claus = DonaClausSeccioINI(rel, seccio, &n);
    std::vector<std::string> noms;
    // The names are copied before the first deletion, since deleting changes the section that the
    // list describes.
    for (size_t i = 0; claus && i < n; i++)
        noms.emplace_back(claus[i]);
    if (claus) AlliberaClausSeccioINI(claus);
    for (const std::string &c : noms)
        EscriuCadenaINI(seccio, c.c_str(), nullptr, rel);
    char **seccions = DonaSeccionsINI(rel, &n);
    if (!seccions) return;
    const std::string nom = seccio;
    std::vector<std::string> esborra;
    for (size_t i = 0; i < n; i++)
    {
        std::string s = seccions[i];
        // For "TAULA_X" this takes "TAULA_X:CODI" and "taula_x:CODI:QUALITY", but not
        // "TAULA_X2:CODI", whose character at position 7 is '2' and not ':'.
        if (s.size() > nom.size() && s[nom.size()] == ':' && IgualsSenseCas(s.substr(0, nom.size()), nom))
            esborra.push_back(s);
    }
    AlliberaSeccionsINI(seccions);
    for (const std::string &s : esborra)
        EscriuCadenaINI(s.c_str(), nullptr, nullptr, rel);
}

// "via" and the keys that name a spatial-database layer; false after a reported failure.
bool EscriuVia(ESCRIPTOR_REL &e, const char *seccio, int tipus_seccio, TAULA_BD *taula, METADADES_CAPA *md)
{
    // Holds only when the record has that level name and the table has no ".rel" of its own, or
    // has one that exists and for which EsRELNomesDeTaula is false. Without a record it is false,
    // and DBF and band tables then get no "via".
    bool geodatabase = md && md->hierarchyLevelName == NOM_NIVELL_CAPA_FULL_DE_GEODATABASE &&
                       (!taula->NomRel || (Existeix(taula->NomRel) && !EsRELNomesDeTaula(taula->NomRel)));
    const CAPA_BD_MD *capa = md ? md->CapaBD : nullptr;
    const char *via = nullptr;
    switch (taula->tipus)
    {
    case TAULA_BD_DBF:
        if (tipus_seccio == 1 && geodatabase)
            via = capa && capa->tipus == CAPA_BD_MD_SDO ? "ODBC_SDO" : "SDE";
        break;
    case TAULA_BD_ODBC:
        via = "ODBC";
        break;
    case TAULA_BD_BANDES:
        if (tipus_seccio == 2 && geodatabase && capa && capa->tipus == CAPA_BD_MD_SDE)
        {
            // A raster column is named by its layer's connection, table and raster.
            if (!capa->capa)
            {
                ErrorIntern(__LINE__, MODUL);
                return false;
            }
            via = "SDE";
        }
        break;
    default:
        ErrorIntern(__LINE__, MODUL);
        return false;
    }
    // For a plain DBF table or band set the value is still null here, which deletes a "via" left
    // by an earlier description.
    if (!e.Escriu(seccio, "via", via)) return false;
    // Only "SDE" is followed by the keys that name the layer; "ODBC_SDO" and "ODBC" leave this
    // function with "via" alone. RasterId belongs to bands and AssociatRel to tables, so the two
    // are not written together.
    if (via && strcmp(via, "SDE") == 0 && capa && capa->tipus == CAPA_BD_MD_SDE && capa->capa)
    {
        const CAPA_SDE *sde = static_cast<const CAPA_SDE *>(capa->capa);
        e.Escriu(seccio, "NomFitxer", Relatiu(sde->Connexio.NomFitxerSDS, e.rel).c_str());
        e.Escriu(seccio, "Taula", sde->Taula);
        if (taula->tipus == TAULA_BD_DBF && !EsCadenaEnBlanc(sde->AssociatRel))
            e.Escriu(seccio, "AssociatRel", sde->AssociatRel);
        if (taula->tipus == TAULA_BD_BANDES)
            e.Escriu(seccio, "RasterId", std::to_string(DonaIdRasterCapaSDE(sde)).c_str());
    }
    return e.ok;
}

// The keys that say where an ODBC table lives; false after a reported failure.
bool EscriuFontODBC(ESCRIPTOR_REL &e, const char *seccio, TAULA_BD *taula, uint32_t flags)
{
    BD_ODBC *bd = static_cast<BD_ODBC *>(taula->taula);
    const char *font = nullptr;
    // One NomFitxer and one Taula can name only a source with a single connection and a single
    // query. The DSN file is preferred and the database name serves when there is none; with
    // neither, the write is reported and fails.
    if (bd && bd->Num_Connec == 1 && bd->NConsultesSQL == 1 && bd->Connexio)
    {
        const CONNEXIO_ODBC &c = bd->Connexio[0];
        font = c.szNomFitxerDSN[0] ? c.szNomFitxerDSN : (c.DB_Nom && c.DB_Nom[0] ? c.DB_Nom : nullptr);
    }
    if (!font)
    {
        MostraErrorFormat("%s (%s %d)", DonaTextMissatge(msg_general::Encara_no_implementat).c_str(), MODUL,
                          __LINE__);
        return false;
    }
    const char *nom_taula = DonaNomTaulaODBC(bd);
    e.Escriu(seccio, "NomFitxer", Relatiu(font, e.rel).c_str());
    e.Escriu(seccio, "Taula", nom_taula ? nom_taula : "");
    if (flags & REL_TAULA_DESCRIU_ESTRUCTURA)
    {
        const CONNEXIO_ODBC &c = bd->Connexio[0];
        {
            e.Escriu(seccio, "DescritaAlREL", "1");
            if (c.DBMS_Nom) e.Escriu(seccio, "DBMS_Nom", c.DBMS_Nom);
            if (c.DB_Nom) e.Escriu(seccio, "DB_Nom", c.DB_Nom);
            if (c.Usuari) e.Escriu(seccio, "Usuari", c.Usuari);
            e.Format(seccio, "Versio_ODBC_suportada", "%d", static_cast<int>(c.Versio_ODBC_suportada));
            // The character goes between double quotes, and a delimiter of 0 is written as a
            // double quote itself, which gives three in a row. The value therefore has three
            // characters in both cases.
            e.Format(seccio, "DelimitadorCampSQL", "\"%c\"",
                     c.DelimitadorCampSQL ? c.DelimitadorCampSQL : '"');
            if (c.SeparadorDecimal) e.Escriu(seccio, "SeparadorDecimal", c.SeparadorDecimal);
            if (c.SeparadorMilers) e.Escriu(seccio, "SeparadorMilers", c.SeparadorMilers);
        }
    }
    if (bd->ConsultaSQL && bd->ConsultaSQL[0].taula_odbc)
        e.Format(seccio, "nFitxes", "%" PRIu32, bd->ConsultaSQL[0].taula_odbc->nregistres);
    return e.ok;
}
} // namespace

int EscriuSeccioTaulaREL(const char *seccio, TAULA_BD *taula, const char *rel, METADADES_CAPA *md,
                         uint32_t flags)
{
    if (!taula || !seccio || !rel) return 0;
    // A table marked this way counts as written, so a caller that goes through many tables carries
    // on; the missing arguments above give a silent 0 instead.
    if (taula->NoEscriureAlREL) return 1;
    // The flag tells that the file was already tested. It is cleared once used, because the flags
    // also travel to a table's own ".rel", which is another file and needs its own test. The field
    // writer sets it again for joined tables, whose sections go into this same file.
    if (!(flags & REL_TAULA_ESCRIVIBLE_COMPROVAT))
    {
        if (ComprovaFitxerEscrivible(rel, false) != 0)
        {
            MostraErrorFormat("%s. %s", FormataMissatge(msg_general::No_puc_escriure_a_s, rel).c_str(),
                              DonaTextMissatge(msg_general::Protegit_escriptura).c_str());
            return 0;
        }
    }
    else
        flags &= ~static_cast<uint32_t>(REL_TAULA_ESCRIVIBLE_COMPROVAT);
    // The mark covers the file and the section together and has to last as long as the fields and
    // joins are being written, so this object must stay a local of the whole function. Writing the
    // main section of another ".rel" from within this call is not a return to the same place.
    SECCIO_REL_EN_CURS en_curs(rel, seccio);
    if (!en_curs.entrat)
    {
        // A table that leads back to a description being written: written once only.
        MostraErrorMissatge(msg_general::FormatIncorrecte_s, rel);
        return 0;
    }

    ESCRIPTOR_REL e{rel};
    if (!(flags & REL_TAULA_DESCRIU_ESTRUCTURA))
        e.Esborra(seccio, "DescritaAlREL");
    else
    {
        // The purge must come before any key is written, since it empties the very section being
        // filled. Without the structure flag the section is not emptied: the old keys stay until
        // the steps below overwrite or delete them one by one.
        PurgaSeccionsTaula(seccio, rel);
        e.Escriu(seccio, "DescritaAlREL", "1");
    }
    if (!e.ok) return 0;

    // 1 is the main table, 2 the raster section and 0 any other name, which is how joined tables
    // arrive. The comparison is case sensitive. Most choices below depend on this number.
    const int tipus_seccio = strcmp(seccio, SECCIO_PRINCIPAL) == 0 ? 1
                             : strcmp(seccio, SECCIO_BANDES) == 0  ? 2
                                                                   : 0;
    if (tipus_seccio != 0)
    {
        // Only the main and raster sections set the version of the file; a joined table written
        // into it leaves the version as it stands.
        VERSIO_REL v = {4, 3, 0};
        if (tipus_seccio == 2 && TeBandaJPEGAmbIndexFiles(taula)) v = {5, 0, 0};
        if (!EscriuVersSubVersVariant(rel, "VERSIO", "", &v))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_en_s, rel);
            return 0;
        }
    }

    const uint32_t n_camps = DonaNCampsBD(taula);
    if (tipus_seccio == 1)
    {
        // An index equal to the field count means "no field": it fails the test against n_camps
        // below, the name becomes null and the key is deleted. IdEntitat has a different "none"
        // value in each kind of table, so each branch tests its own besides the range.
        uint32_t id_grafic = n_camps, id_entitat = MAX_TIPUS_NUMERADOR_CAMP_DBF;
        bool entitat = false;
        if (taula->tipus == TAULA_BD_DBF && taula->taula)
        {
            const BASE_DADES_XP *bd = static_cast<const BASE_DADES_XP *>(taula->taula);
            id_grafic = bd->IdGrafic;
            id_entitat = bd->IdEntitat;
            entitat = id_entitat != MAX_TIPUS_NUMERADOR_CAMP_DBF && id_entitat < n_camps;
        }
        else if (taula->tipus == TAULA_BD_ODBC)
        {
            // For an ODBC handle this call gives the result table as a TAULA_ODBC, in spite of the
            // name of the function. It may be null, and both keys are then deleted.
            const TAULA_ODBC *t = static_cast<const TAULA_ODBC *>(DonaBDXPDeTaulaBD(taula));
            if (t)
            {
                id_grafic = t->IdGrafic;
                id_entitat = t->IdEntitat;
                entitat = id_entitat != ID_ENTITAT_CATALEG_ODBC && id_entitat < n_camps;
            }
        }
        e.Escriu(seccio, "IdGrafic", id_grafic < n_camps ? DonaNomCampBD(taula, id_grafic, false) : nullptr);
        e.Escriu(seccio, "IdEntitat", entitat ? DonaNomCampBD(taula, id_entitat, false) : nullptr);
        if (!e.ok) return 0;
    }

    if (taula->NomRel && tipus_seccio != 1)
    {
        // The table is described in its own ".rel", which this section only names.
        if (!e.Escriu(seccio, "NomFitxer", Relatiu(taula->NomRel, rel).c_str())) return 0;
        // With this flag an existing ".rel" is left untouched and the link written above is the
        // whole job. When that file does not exist it is written in spite of the flag.
        if ((flags & REL_TAULA_NO_REESCRIU_REL_PROPI) && Existeix(taula->NomRel)) return 1;
        // Written there as the main table, so the nested call does not enter this branch again and
        // describes the fields itself. Its result waits in r because the cached keys of that file
        // have to be saved and forgotten even when the description failed.
        int r = EscriuSeccioTaulaREL(SECCIO_PRINCIPAL, taula, taula->NomRel, md, flags);
        // The table's own ".rel" is complete on the disk, or the description failed.
        if (DesaEscripturesIOblidaFitxerINI(taula->NomRel) != 0) return 0;
        return r;
    }

    if (taula->tipus == TAULA_BD_BANDES && tipus_seccio != 2)
    {
        // Bands are not fields: only the raster section describes them.
        ErrorIntern(__LINE__, MODUL,
                    std::string("\n").append(DonaTextMissatge(msg_general::Encara_no_implementat)));
        return 0;
    }
    if (!EscriuVia(e, seccio, tipus_seccio, taula, md)) return 0;
    // EscriuConjuntBandes gives 0 for success, the opposite of this function. The section still
    // receives its relation kind below, but the loop over fields passes band sets by.
    if (tipus_seccio == 2 && taula->tipus == TAULA_BD_BANDES && taula->taula &&
        DonaOperacionsTipusCapaMD().EscriuConjuntBandes(static_cast<CONJUNT_BANDES *>(taula->taula), rel, md,
                                                        flags) != 0)
        return 0;

    // An ODBC source is named also for a main table: nothing else would tell the reader where
    // the table lives.
    if (tipus_seccio == 0 || taula->NomRel || taula->tipus == TAULA_BD_ODBC)
    {
        if (taula->tipus == TAULA_BD_DBF)
        {
            const BASE_DADES_XP *bd = static_cast<const BASE_DADES_XP *>(taula->taula);
            // The data file is named here only when the table's own ".rel" cannot lead to it:
            // there is none, the one named does not exist, or it describes just a table.
            if (bd && (!taula->NomRel || !Existeix(taula->NomRel) || EsRELNomesDeTaula(taula->NomRel)))
                e.Escriu(seccio, "NomFitxer", Relatiu(bd->NomFitxer, rel).c_str());
        }
        else if (taula->tipus == TAULA_BD_ODBC && !EscriuFontODBC(e, seccio, taula, flags))
            return 0;
    }
    if (!e.ok) return 0;

    // A relation kind without a text of its own is written as RELACIO_N_1_DICC, so the section
    // does not end without this key.
    const char *relacio = DonaTextTipusRelacio(taula->TipusRelacio);
    if (!e.Escriu(seccio, "TipusRelacio", relacio ? relacio : DonaTextTipusRelacio(RELACIO_N_1_DICC)))
        return 0;

    if ((tipus_seccio == 0 || taula->NomRel) && n_camps > 0)
    {
        // An index outside the fields writes an empty value instead of deleting the key, unlike
        // IdGrafic and IdEntitat above.
        uint32_t relacional = DonaCampRelacionalBD(taula);
        if (!e.Escriu(seccio, "AssociatRel",
                      relacional < n_camps ? DonaNomCampBD(taula, relacional, false) : ""))
            return 0;
    }

    for (uint32_t i = 0; i < n_camps && taula->tipus != TAULA_BD_BANDES; i++)
    {
        std::string nom = DonaNomCampBD(taula, i, true);
        if ((flags & REL_TAULA_DESCRIU_ESTRUCTURA) && taula->tipus == TAULA_BD_ODBC)
        {
            // The numbers start at 1 and keep the order of the fields: the third one, i = 2, is
            // named by NomCamp_3. The same name forms the section below, so each number leads to a
            // section.
            std::string clau = "NomCamp_" + std::to_string(i + 1);
            if (!e.Escriu(seccio, clau.c_str(), nom.c_str())) return 0;
        }
        // The colon is what makes this a child of the table's section, as in
        // "TAULA_PRINCIPAL:CODI". PurgaSeccionsTaula and EsborraTaulesJoinREL find the sections to
        // delete by that same character, so the three must agree.
        std::string seccio_camp = std::string(seccio) + ":" + nom;
        if (!EscriuDescripcioCampsREL(seccio_camp.c_str(), DonaPunterCampBD(taula, i), taula, rel, md, flags))
            return 0;
    }

    // A key of the geometry's fields left out is a description that lies: the write fails.
    if (tipus_seccio == 1 && !TeFitxerRELPropi(rel) &&
        EscriuGeometriaTopologiaREL(DonaBDXPDeTaulaBD(taula), taula->tipus, rel) != 0)
        return 0;
    return 1;
}

// Gives the table writer the signature that EscriuIndexsNomsCampsREL calls. The element must be a
// TAULA_BD, and the non-zero result for success is the one the list writer expects.
int EscriuClausTaulaREL(const char *seccio, void *element, const char *rel, METADADES_CAPA *md,
                        uint32_t flags)
{
    return EscriuSeccioTaulaREL(seccio, static_cast<TAULA_BD *>(element), rel, md, flags);
}

// Writes the keys of one field, then its quality and last its joined tables. The field itself may
// change on the way: a missing treatment gets its default, the hyperlink and embedded flags follow
// the user's answers, and the desired width is also stored as the original one.
int EscriuDescripcioCampsREL(const char *seccio, void *camp, TAULA_BD *taula, const char *rel,
                             METADADES_CAPA *md, uint32_t flags)
{
    if (!camp || !seccio || !rel) return 0;
    VISTA_CAMP c(camp, taula ? taula->tipus : TAULA_BD_DBF);
    // What the results of an expression field took over when it was read is written from them.
    CAMP_BD_XP *resultats = CampResultatsExpressio(c);
    // Separator, simbolitzable, units and joins are taken from r; type, descriptions, treatment,
    // flags, quality and width from c. For a field without a results table both look at the same
    // field.
    VISTA_CAMP r = resultats ? VISTA_CAMP(resultats, TAULA_BD_DBF) : c;
    ESCRIPTOR_REL e{rel};
    const bool jerarquic = c.NivellJerarquic() != 0;

    // A field with a hierarchic level loses its whole section and gets none of the keys of the
    // other branch. The join list at the end may bring the section back.
    if (jerarquic)
        e.Escriu(seccio, nullptr, nullptr);
    else
    {
        if (flags & REL_TAULA_DESCRIU_ESTRUCTURA) EscriuClausTipus(e, seccio, c);
        if (!e.ok) return 0;
        if (EscriuSeparadorREL(seccio, rel, md, r.separador(), flags) != 0) return 0;

        // The descriptors of all known suffixes are deleted, not just those of the current
        // languages; otherwise a language removed from the record would leave its text in the
        // file. A slot with an empty description ends without a key.
        for (const char *sufix : SUFIXOS_IDIOMA_TAULA_REL)
            e.Esborra(seccio, (std::string("descriptor") + sufix).c_str());
        for (int slot = 0; slot < N_IDIOMES_CADENA_MULTIIDIOMA; slot++)
        {
            const char *sufix = DonaSufixSlotTaulaREL(md, slot, flags);
            if (sufix && *c.Descripcio(slot))
                e.Escriu(seccio, (std::string("descriptor") + sufix).c_str(), c.Descripcio(slot));
        }

        const uint8_t visible = c.visible();
        // The numbers in the file differ from those in memory: 0 is written as "0" and 4 as "2",
        // while any other value leaves no key.
        e.Escriu(seccio, "visible", visible == 0 ? "0" : visible == 4 ? "2" : nullptr);
        if (r.simbolitzable() == 1)
            e.Esborra(seccio, "simbolitzable");
        else
            e.Format(seccio, "simbolitzable", "%u", r.simbolitzable());

        const char tipus = c.TipusDBF();
        const uint8_t defecte = DonaTractamentVariableDefecte(tipus);
        // A treatment of 0 means not set. The default for the type is stored in the field before
        // the flags are examined, because they are compared with the treatment.
        if (c.TractamentVariable() == 0) c.TractamentVariable() = defecte;
        const bool geotopo = c.TipusGeoTopo() != 0;
        // Kept as a function because it runs a second time when an answer of the user turns the
        // treatment into categorical; the key must then be written again to match the field.
        auto escriu_tractament = [&]()
        {
            if (!e.ok) return;
            if (geotopo)
                e.Esborra(seccio, "TractamentVariable");
            else if (!EscriuTractamentVariableREL(seccio, "TractamentVariable", rel, defecte,
                                                  c.TractamentVariable(), 0))
            {
                MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel);
                e.ok = false;
            }
        };
        escriu_tractament();

        const bool caracter = tipus == 'C';
        // Hyperlinks and embedded contents belong to categorical character fields: the user
        // decides which of the two declarations was meant.
        auto revisa_flag = [&](uint32_t &flag, uint16_t pregunta, uint16_t explicacio)
        {
            // In a field that is not of characters the flag counts as 0 without asking. Otherwise
            // the question comes only for a set flag, a treatment that is not categorical and a
            // known table, whose name the text needs. Yes keeps the flag and makes the field
            // categorical; No drops the flag and keeps the treatment.
            if (!caracter)
            {
                flag = 0;
                return;
            }
            if (!flag || c.TractamentVariable() == TRACTAMENT_CATEGORIC || !taula) return;
            if (PreguntaFlagNoCategoric(pregunta, explicacio, c, taula))
            {
                c.TractamentVariable() = TRACTAMENT_CATEGORIC;
                escriu_tractament();
            }
            else
                flag = 0;
        };
        uint32_t es_link = c.EsLink();
        revisa_flag(es_link, msg_general::Camp_s_taula_s_tractament_s_hipervincle,
                    msg_general::Resposta_Si_No_hipervincle);
        // Only character fields take the result back. In the others the local copy is 0, so the
        // key is deleted while the field in memory keeps its value.
        if (caracter) c.EsLink() = es_link;
        if (es_link == 0)
        {
            e.Esborra(seccio, "EsHipervincle");
            e.Esborra(seccio, "CampDescHipervincle");
        }
        else
        {
            e.Format(seccio, "EsHipervincle", "%" PRIu32, es_link);
            // -1 stands for no description field. It has to be caught before the unsigned format,
            // which would print it as 4294967295.
            if (c.CampDescripcioLink() == -1)
                e.Esborra(seccio, "CampDescHipervincle");
            else
                e.Format(seccio, "CampDescHipervincle", "%" PRIu32,
                         static_cast<uint32_t>(c.CampDescripcioLink()));
        }

        // Comes after the hyperlink on purpose or not, the order matters: a Yes there has already
        // made the field categorical, and this second question is then not asked.
        uint32_t es_embed = c.EsEmbed();
        revisa_flag(es_embed, msg_general::Camp_s_taula_s_tractament_s_incrustat,
                    msg_general::Resposta_Si_No_incrustat);
        if (caracter) c.EsEmbed() = es_embed;
        if (es_embed)
            e.Format(seccio, "EsContingutIncrustat", "%" PRIu32, es_embed);
        else
            e.Esborra(seccio, "EsContingutIncrustat");

        uint32_t es_expressio = caracter ? c.EsExpressio() : 0;
        if (es_expressio)
            e.Format(seccio, "EsExpressio", "%" PRIu32, es_expressio);
        else
            e.Esborra(seccio, "EsExpressio");

        // Read after the two questions, which may have turned a continuous treatment into a
        // categorical one; such a field must lose its units.
        const bool quantitatiu = c.TractamentVariable() == TRACTAMENT_QUANTITATIU_CONTINU;
        const char *unitats = quantitatiu ? r.unitats() : "";
        const uint8_t g = c.TipusGeoTopo();
        // An empty unit of a continuous field is written as an empty value, while "?" deletes the
        // key. Geotopological fields keep their units only for the kinds 6, 12 and 14.
        if (quantitatiu && strcmp(unitats, "?") != 0 && (g == 0 || g == 6 || g == 12 || g == 14))
            e.Escriu(seccio, "unitats", unitats);
        else
            e.Esborra(seccio, "unitats");
        // Without units a plain field gets no key, and a geotopological one gets its value
        // whatever it is. With units, 1 is the value understood when the key is absent: a field in
        // "m" with 1 has no key, and with 0 it gets MostrarUnitats=0.
        if (!geotopo && !*unitats)
            e.Esborra(seccio, "MostrarUnitats");
        else if (geotopo && !*unitats)
            e.Format(seccio, "MostrarUnitats", "%u", r.MostrarUnitats());
        else if (r.MostrarUnitats() == 1)
            e.Esborra(seccio, "MostrarUnitats");
        else
            e.Format(seccio, "MostrarUnitats", "%u", r.MostrarUnitats());
        if (!e.ok) return 0;
    }

    // The name begins with the section of the field, so a deletion of the table's sections by
    // prefix takes the quality too. Fields with a hierarchic level also pass through here.
    std::string seccio_qualitat = std::string(seccio) + ":QUALITY";
    if (EscriuQualitatREL(c.qualitat(), seccio_qualitat.c_str(), rel) != 0) return 0;

    if (!jerarquic && c.AmpladaDesitjada() != c.AmpladaCalculada())
    {
        e.Format(seccio, "AmpleVisualitzacio", "%d", c.AmpladaDesitjada());
        c.AmpladaOriginalDesitjada() = c.AmpladaDesitjada();
        if (!e.ok) return 0;
    }

    uint32_t n = 0;
    if (!TaulesJoinAEscriure(r, taula, &n)) return 1;
    // The joined tables go into the file this field is written to, so it is not tested again for
    // each of them. Under a member of a series they are described without their structure.
    uint32_t flags_join = flags | REL_TAULA_ESCRIVIBLE_COMPROVAT;
    if (EsMembreSerie(md)) flags_join &= ~static_cast<uint32_t>(REL_TAULA_DESCRIU_ESTRUCTURA);
    // Under a hierarchic field the tables marked NoEscriureAlREL are left out of the list. Under
    // other fields the offset is 0, meaning no such mark: those tables are listed with their
    // names, though the table writer adds no section for them. With n = 0 the call still removes
    // the old list.
    return EscriuIndexsNomsCampsREL(seccio, "IndexsJoinTaula", "JoinTaula_", rel, n, r.TaulaAssociada(),
                                    sizeof(TAULA_BD), offsetof(TAULA_BD, alies_join),
                                    offsetof(TAULA_BD, alies),
                                    jerarquic ? offsetof(TAULA_BD, NoEscriureAlREL) : 0, md, flags_join,
                                    "TAULA_", EscriuClausTaulaREL) == 0
               ? 1
               : 0;
}

namespace
{
// Gives a reference, not a copy, so the list writer can both read a name and store a new one in an
// element of any type. The offset must be that of a char * member.
char *&TextElement(void *element, size_t offset)
{
    return *reinterpret_cast<char **>(static_cast<char *>(element) + offset);
}

// "%u_%s" of the position and the section with ':' as '_'.
std::string NomGenerat(uint32_t posicio, const char *seccio)
{
    // Position 2 in "TAULA_PRINCIPAL:CODI" gives "2_TAULA_PRINCIPAL_CODI". The colons go because
    // the name becomes part of a section name, where a colon marks a subsection.
    std::string s = std::to_string(posicio) + "_" + seccio;
    for (char &c : s)
        if (c == ':') c = '_';
    return s;
}
} // namespace

int EscriuIndexsNomsCampsREL(const char *seccio, const char *clau_index, const char *prefix_clau,
                             const char *rel, uint32_t n, void *elements, size_t mida_element,
                             size_t offset_identificador, size_t offset_nom, size_t offset_salta,
                             METADADES_CAPA *md, uint32_t flags, const char *prefix_seccio,
                             ESCRIU_ELEMENT_INDEX_REL escriu)
{
    // The old list and its sections go before the test for an empty list, so a call with n = 0
    // clears what the file held.
    if (EsborraTaulesJoinREL(seccio, clau_index, prefix_clau, rel, prefix_seccio) != 0) return 1;
    if (n == 0 || !elements) return 0;
    std::vector<void *> escrits;
    for (uint32_t i = 0; i < n; i++)
    {
        void *el = static_cast<char *>(elements) + static_cast<size_t>(i) * mida_element;
        if (offset_salta && *(static_cast<uint8_t *>(el) + offset_salta) != 0) continue;
        char *&id = TextElement(el, offset_identificador);
        // The name made here stays in the element, so a later write finds it and uses the same
        // keys. It counts positions in the array, not in the list written: if the second of three
        // elements is skipped, the others get names starting with 1_ and 3_.
        if (!id && !(id = strdup(NomGenerat(i + 1, seccio).c_str())))
        {
            MostraSenseMemoria();
            return 1;
        }
        char *&nom = TextElement(el, offset_nom);
        if (!nom && !(nom = strdup(NomGenerat(i + 1, seccio).c_str())))
        {
            MostraSenseMemoria();
            return 1;
        }
        escrits.push_back(el);
    }
    if (escrits.empty()) return 0;
    std::string llista;
    for (void *el : escrits)
    {
        if (!llista.empty()) llista += ',';
        llista += TextElement(el, offset_identificador);
    }
    ESCRIPTOR_REL e{rel};
    // For joins with identifiers a and b the field writer's keys come out as IndexsJoinTaula=a,b,
    // then JoinTaula_a and JoinTaula_b with the table names, and last the sections "TAULA_" plus
    // each name. As the comma parts the list, an identifier must not hold one.
    if (!e.Escriu(seccio, clau_index, llista.c_str())) return 1;
    for (void *el : escrits)
    {
        std::string clau = std::string(prefix_clau) + TextElement(el, offset_identificador);
        if (!e.Escriu(seccio, clau.c_str(), TextElement(el, offset_nom))) return 1;
    }
    for (void *el : escrits)
    {
        std::string s = std::string(prefix_seccio) + TextElement(el, offset_nom);
        if (!escriu(s.c_str(), el, rel, md, flags))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel);
            return 1;
        }
    }
    return 0;
}

int EsborraTaulesJoinREL(const char *seccio, const char *clau_index, const char *prefix_clau, const char *rel,
                         const char *prefix_seccio)
{
    // A list that leads back to a section whose list is being removed is not followed again.
    SECCIO_REL_EN_CURS en_curs(rel, (std::string("-") + seccio).c_str());
    // The "-" in the mark keeps it apart from the one the table writer sets on the same section,
    // so a removal can pass through a section that is being written. A section already being
    // cleared counts as done.
    if (!en_curs.entrat) return 0;
    size_t n_claus = 0;
    char **claus = DonaClausSeccioINI(rel, seccio, &n_claus);
    if (!claus)
    {
        // No key list is a failure only if the section exists. A missing section has nothing to
        // remove, and the steps below run over an empty list.
        if (ExisteixSeccioINI(seccio, rel)) return 1;
        n_claus = 0;
    }
    std::vector<std::string> noms;
    {
        // Freed when the copy of the names runs out of memory too.
        std::unique_ptr<char *, void (*)(char **)> llista(claus, AlliberaClausSeccioINI);
        for (size_t i = 0; claus && i < n_claus; i++)
            noms.emplace_back(claus[i]);
    }
    const size_t lon_prefix = strlen(prefix_clau);
    for (const std::string &clau : noms)
    {
        // The keys are found by their prefix and not through the index, so a join key that the
        // index does not name is removed as well.
        if (clau.compare(0, lon_prefix, prefix_clau) != 0) continue;
        char valor[512];
        LlegeixCadenaINI(seccio, clau.c_str(), "", valor, sizeof valor, rel);
        if (*valor)
        {
            const std::string base = std::string(prefix_seccio) + valor;
            size_t n = 0;
            // Asked again for each key, because the deletions made for the previous one change the
            // list of sections.
            char **seccions = DonaSeccionsINI(rel, &n);
            if (!seccions) return 1;
            std::vector<std::string> afectades;
            for (size_t k = 0; k < n; k++)
            {
                std::string s = seccions[k];
                // For the value "A" the base is "TAULA_A": this takes "TAULA_A" and "TAULA_A:CODI"
                // but leaves "TAULA_AB", which belongs to another table.
                if (s.compare(0, base.size(), base) == 0 &&
                    (s.size() == base.size() || s[base.size()] == ':'))
                    afectades.push_back(s);
            }
            AlliberaSeccionsINI(seccions);
            for (const std::string &s : afectades)
            {
                // The joins below a section go before the section itself, since its keys are the
                // only thing that names them here.
                if (EsborraTaulesJoinREL(s.c_str(), "IndexsJoinTaula", "JoinTaula_", rel, "TAULA_") != 0)
                    return 1;
                EscriuCadenaINI(s.c_str(), nullptr, nullptr, rel);
            }
        }
        EscriuCadenaINI(seccio, clau.c_str(), nullptr, rel);
    }
    EscriuCadenaINI(seccio, clau_index, nullptr, rel);
    return 0;
}

int EscriuGeometriaTopologiaREL(const void *objecte, uint8_t tipus, const char *rel)
{
    // The section goes whole before anything is added, so a field that lost its kind leaves no
    // key. With a null object, or a kind that is neither DBF nor ODBC, this deletion is all that
    // happens.
    if (!EscriuCadenaINI(SECCIO_GEOTOPO, nullptr, nullptr, rel)) return 1;
    if (!objecte) return 0;
    uint32_t n = 0;
    if (tipus == TAULA_BD_DBF)
        n = static_cast<const BASE_DADES_XP *>(objecte)->ncamps;
    else if (tipus == TAULA_BD_ODBC)
        n = static_cast<const TAULA_ODBC *>(objecte)->ncamps;
    for (uint32_t i = 0; i < n; i++)
    {
        uint8_t g;
        const char *nom;
        if (tipus == TAULA_BD_DBF)
        {
            const CAMP_BD_XP &c = static_cast<const BASE_DADES_XP *>(objecte)->Camp[i];
            g = c.TipusCampGeoTopo;
            nom = c.NomCamp;
        }
        else
        {
            const CAMP_ODBC &c = static_cast<const TAULA_ODBC *>(objecte)->Camp[i];
            g = c.TipusCampGeoTopo;
            nom = c.nom ? c.nom : "";
        }
        // Kinds 0 and 1 get no key in this section, and neither does a kind without a row or a key
        // name in TaulaCampsGeoTopo. Two fields of the same kind share one key, so the later one
        // in field order stays.
        if (g == 0 || g == 1) continue;
        int fila = DonaIndexTipusGeoTopo(g);
        if (fila < 0 || !TaulaCampsGeoTopo[fila].clau) continue;
        if (!EscriuCadenaINI(SECCIO_GEOTOPO, TaulaCampsGeoTopo[fila].clau, nom, rel)) return 1;
    }
    return 0;
}

int MouVersioAlPrincipiREL(const char *rel)
{
    // The replacements a process that dies leaves beside the file go with the next use of it.
    AMBIT_TEMPORALS ambit;
    // The file is rewritten as text: the keys still cached go into it first.
    if (DesaEscripturesIOblidaFitxerINI(rel) != 0) return 1;
    // Read and written back in binary, so the line ends inside the moved pieces stay as they are.
    FILE *f = ObreFitxer(rel, "rb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, rel);
        return 1;
    }
    std::string text;
    char bloc[32767];
    size_t llegits;
    while ((llegits = fread(bloc, 1, sizeof bloc, f)) > 0)
        text.append(bloc, llegits);
    bool error = ferror(f) != 0;
    fclose(f);
    if (error)
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, rel);
        return 1;
    }
    // The first line that is neither a comment nor blank, and the line "[VERSIO]".
    size_t primera = std::string::npos, versio = std::string::npos;
    for (size_t p = 0; p < text.size();)
    {
        size_t fi = text.find('\n', p);
        size_t seguent = fi == std::string::npos ? text.size() : fi + 1;
        std::string linia = text.substr(p, seguent - p);
        while (!linia.empty() && (linia.back() == '\n' || linia.back() == '\r'))
            linia.pop_back();
        if (!linia.empty() && linia[0] != ';' && !EsCadenaEnBlanc(linia.c_str()))
        {
            // The whole line must match, in capitals and without trailing blanks. The search stops
            // here, so primera can only be a line before it; when "[VERSIO]" is itself the first
            // line of content, primera stays unset and nothing is moved.
            if (linia == "[VERSIO]")
            {
                versio = p;
                break;
            }
            if (primera == std::string::npos) primera = p;
        }
        p = seguent;
    }
    // All the text from "[VERSIO]" to the end of the file moves, not just that section: with
    // sections A, VERSIO, B the result is VERSIO, B, A. Within each piece the order is kept.
    if (versio != std::string::npos && primera != std::string::npos && primera < versio)
    {
        // One line end before the block: a last line without its own takes that one.
        std::string nou =
            text.substr(0, primera) + text.substr(versio) + "\r\n" + text.substr(primera, versio - primera);
        // The leading comments go in the same rewrite: the file is replaced whole or left as it
        // was, never half done.
        const size_t inici = IniciSenseComentarisINI(nou);
        if (inici < nou.size()) nou.erase(0, inici);
        SUBSTITUCIO_FITXER s;
        FILE *g = ObreSubstitucioFitxer(&s, rel, "wb");
        // The confirmation comes last in the condition, so a file that could not be opened or was
        // written short does not take the place of the old one.
        if (!g || fwrite(nou.data(), 1, nou.size(), g) != nou.size() || !ConfirmaSubstitucioFitxer(&s))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel);
            return 1;
        }
        return 0;
    }
    // With nothing to move, because the block is already first or does not exist, only the leading
    // comments are removed, and any failure becomes 1.
    return EsborraComentarisInicialsINI(rel) == 0 ? 0 : 1;
}
