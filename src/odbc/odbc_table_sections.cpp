/*
 * Turns a section of a REL file into an ODBC table that is either opened through a connection or
 * described from its keys alone. LlegeixTaulaODBCDeREL vets the statement, then picks the keys, a
 * DSN connection or a database file; whichever it takes, the result is a BD_ODBC whose query 0
 * holds the table and which passes to the caller. Offline, the connection record is built first,
 * then the query, then each field, because each step writes into the record made by the one
 * before. The remaining entry points work on a TAULA_BD handle, and executing a statement needs
 * that handle to hold a live connection.
 */
#include "odbc/odbc_table_sections.h"

#include "dbf/dbf_descriptors.h"
#include "general/charsets.h"
#include "general/ini.h"
#include "general/ini_lists.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/odbc_catalog.h"
#include "odbc/odbc_connections.h"
#include "odbc/odbc_diagnostics.h"
#include "odbc/odbc_queries.h"
#include "odbc/odbc_texts.h"
#include "odbc/sql_names.h"
#include "odbc/sql_open.h"
#include "odbc/sql_source.h"
#include "odbc/sql_statements.h"
#include "odbc/table_handle.h"
#include "odbc/sql_text_hook.h"
#include "win32/codepages.h"
#include "win32/ui.h"
#include "win32/windows.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char kSGBDInformix[] = "INFORMIX";
// Sizes of the texts of a field described offline.
const size_t kMidaDescripcio = 360;
const size_t kMidaTipusOriginal = 80;

// The extension is given without its dot, as in "dsn" or "rel".
bool TeExtensio(const char *cami, const char *extensio)
{
    char ext[MIDA_CAMI];
    DonaExtensio(ext, sizeof ext, cami);
    return KxIgualsSenseCas1252(ext, extensio);
}

// An owned copy of a value, or null for an empty one. False after message 264.
bool TextOpcional(char **desti, const std::string &valor)
{
    *desti = nullptr;
    // The destination is already null here, so an empty value counts as success and leaves no
    // stray pointer in the record.
    if (valor.empty()) return true;
    *desti = strdup(valor.c_str());
    if (*desti) return true;
    MostraSenseMemoria();
    return false;
}

// The Informix question for a SELECT; true to go on.
bool PreguntaSelectInformix(const char *sql, const char *cami_font)
{
    std::string text = std::string("A REL file contains\n\n-> Taula=") + sql +
                       "\n\nrelative to the database accessed from\n\n-> " + (cami_font ? cami_font : "") +
                       "\n\nThis is usually not supported on Informix.\n\nWe suggest that you create a view "
                       "(permanent query, for example called \"MyView\") on Informix and that you indicate "
                       "\"Taula=MyView\" on the REL file.\n\nContinue anyway?";
    std::string titol = DonaTextMissatge(msg_general::T_Atencio);
    // No is the default button, and any answer other than Yes stops the opening.
    return CaixaMissatge(GetActiveWindow(), text.c_str(), titol.c_str(),
                         MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, IDNO) == IDYES;
}

// The connection of a data source described offline: one record without handles.
BD_ODBC *FontSenseConnexio(const char *cami_font, const char *seccio, const char *cami_rel)
{
    // Zero-filled memory leaves the pointers and handles null; the null hdbc is what makes
    // ExecutaSentenciaSQLTaulaBD refuse a record described offline.
    auto *bd = static_cast<BD_ODBC *>(calloc(1, sizeof(BD_ODBC)));
    CONNEXIO_ODBC *con = bd ? static_cast<CONNEXIO_ODBC *>(calloc(1, sizeof(CONNEXIO_ODBC))) : nullptr;
    // Testing con covers both allocations, since con is also null when bd could not be made; free
    // accepts a null bd.
    if (!con)
    {
        free(bd);
        MostraSenseMemoria();
        return nullptr;
    }
    // The connection is attached before its texts are read, so that a failure further down can
    // release everything through bd.
    bd->Connexio = con;
    bd->Num_Connec = 1;
    // The chain stops at the first copy that fails, whose message TextOpcional has already shown.
    if (!TextOpcional(&con->DBMS_Nom, LlegeixValorSencerINI(seccio, "DBMS_Nom", "", cami_rel)) ||
        !TextOpcional(&con->DB_Nom, LlegeixValorSencerINI(seccio, "DB_Nom", "", cami_rel)) ||
        !TextOpcional(&con->Usuari, LlegeixValorSencerINI(seccio, "Usuari", "", cami_rel)))
    {
        AlliberaBDODBC(bd);
        return nullptr;
    }
    con->Versio_ODBC_suportada =
        static_cast<uint32_t>(atoi(LlegeixValorSencerINI(seccio, "Versio_ODBC_suportada", "3", cami_rel).c_str()));
    std::string delimitador = LlegeixValorSencerINI(seccio, "DelimitadorCampSQL", "\"", cami_rel);
    // Only the first character counts, and a key that is present but empty falls back to the
    // double quote, as an absent one does.
    con->DelimitadorCampSQL = delimitador.empty() ? '"' : delimitador[0];
    std::string decimal = LlegeixValorSencerINI(seccio, "SeparadorDecimal", VALOR_CLAU_ABSENT_INI, cami_rel);
    std::string milers = LlegeixValorSencerINI(seccio, "SeparadorMilers", VALOR_CLAU_ABSENT_INI, cami_rel);
    // An absent key leaves the separator null, whereas a key present with no value gives an empty
    // string; the two cases stay distinguishable.
    if ((decimal != VALOR_CLAU_ABSENT_INI && !(con->SeparadorDecimal = strdup(decimal.c_str()))) ||
        (milers != VALOR_CLAU_ABSENT_INI && !(con->SeparadorMilers = strdup(milers.c_str()))))
    {
        MostraSenseMemoria();
        AlliberaBDODBC(bd);
        return nullptr;
    }
    CopiaCadenaLimitada(con->szNomFitxerDSN, cami_font, sizeof con->szNomFitxerDSN);
    return bd;
}

// A required number of a field's section; false when absent.
bool NumeroCamp(const std::string &seccio, const char *clau, const char *cami_rel, long long *valor)
{
    // The asterisk marks an absent key, so a key whose value is exactly "*" is also taken as
    // absent. Text that is not a number passes and reads as 0.
    std::string v = LlegeixValorSencerINI(seccio.c_str(), clau, "*", cami_rel);
    if (v == "*") return false;
    *valor = atoll(v.c_str());
    return true;
}

// Describes field i of the result from the keys. False after a reported failure.
bool DescriuCampSenseConnexio(TAULA_ODBC *t, uint32_t i, const char *seccio, const char *cami_rel, bool dbase)
{
    CAMP_ODBC &c = t->Camp[i];
    c.CampDescripcioLink = -1;
    std::string clau = "NomCamp_" + std::to_string(i + 1);
    // Keys are numbered from 1 and fields from 0: field 0 comes from NomCamp_1. The name is cut to
    // 359 characters before it is used, also to form the section name below.
    std::string nom = LlegeixValorSencerINI(seccio, clau.c_str(), "", cami_rel).substr(0, kMidaDescripcio - 1);
    std::string nom_camp = nom;
    // For dBASE only the field name goes to upper case. The description and the section looked up
    // keep the spelling of the key: "Nom" gives field NOM, described in the section ending in
    // ":Nom".
    if (dbase)
        for (char &ch : nom_camp)
            ch = static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(ch)));
    c.nom = strdup(nom_camp.c_str());
    c.descripcio.text[0] = strdup(nom.c_str());
    if (!c.nom || !c.descripcio.text[0])
    {
        MostraSenseMemoria();
        return false;
    }
    std::string seccio_camp = std::string(seccio) + ":" + nom;
    long long tipus, precisio, escala, escala_original, nullable;
    // All five numbers are required, and the first one absent ends the description of the whole
    // table, not just of this field.
    if (!NumeroCamp(seccio_camp, "Tipus", cami_rel, &tipus) ||
        !NumeroCamp(seccio_camp, "Precisio", cami_rel, &precisio) ||
        !NumeroCamp(seccio_camp, "Escala", cami_rel, &escala) ||
        !NumeroCamp(seccio_camp, "Escala_Original", cami_rel, &escala_original) ||
        !NumeroCamp(seccio_camp, "Nullable", cami_rel, &nullable))
    {
        MostraErrorMissatge(msg_general::Descripcio_camp_ODBC_illegible);
        return false;
    }
    c.TipusDadaSQL = static_cast<int16_t>(tipus);
    // Clamped to the unsigned 32-bit range instead of wrapping: -1 becomes 0 and 5000000000
    // becomes 4294967295.
    c.Precisio = precisio < 0 ? 0 : (precisio > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(precisio));
    c.Escala = static_cast<uint16_t>(escala);
    c.Escala_Original = static_cast<uint16_t>(escala_original);
    c.Nullable = static_cast<uint16_t>(nullable);
    // This test takes the table and the index, so the SQL type must be stored before it. A field
    // of an unknown type skips the block and keeps its zeros: neither visible nor simbolitzable,
    // with Display_Size 0.
    if (EsTipusCampODBCConegut(t, i))
    {
        long long display = atoll(LlegeixValorSencerINI(seccio_camp.c_str(), "Display_Size", "255", cami_rel).c_str());
        c.Display_Size = LimitaDisplaySizeODBC(display, c.TipusDadaSQL);
        c.visible = c.simbolitzable = 1;
        c.TractamentVariable = DonaTractamentVariableDefecte(DonaTipusDBFDeCampODBC(&c));
        if (c.TractamentVariable == 3) CopiaCadenaLimitada(c.unitats, "?", sizeof c.unitats);
    }
    std::string original = LlegeixValorSencerINI(seccio_camp.c_str(), "TipusOriginal", VALOR_CLAU_ABSENT_INI, cami_rel);
    if (original != VALOR_CLAU_ABSENT_INI)
    {
        // At most 79 characters are kept. Without the key, TipusOriginal stays null.
        c.TipusOriginal = strdup(original.substr(0, kMidaTipusOriginal - 1).c_str());
        if (!c.TipusOriginal)
        {
            MostraSenseMemoria();
            return false;
        }
    }
    // Worked out last, because the calculation receives the whole field record and may need the
    // type and sizes set above.
    c.AmpladaDesitjada = c.AmpladaOriginalDesitjada = static_cast<uint8_t>(DonaAmpladaDesitjadaCampODBC(&c));
    return true;
}

// Query 0 of a data source described offline. False after a reported failure.
bool DescriuConsultaSenseConnexio(BD_ODBC *bd, const char *taula, bool es_select, const char *cami_rel,
                                  const char *seccio)
{
    // Query 0 has to be prepared before ConsultaSQL[0] is written to further down.
    if (!PreparaConsultaODBC(bd, 0)) return false;
    CONNEXIO_ODBC *con = &bd->Connexio[0];
    std::string text;
    if (es_select)
        text = taula;
    else
    {
        // The longest table name accepted has 511 characters; a SELECT takes the other branch and
        // has no such limit.
        if (strlen(taula) >= MIDA_NOM_TAULA_ODBC_REL)
        {
            MostraErrorValorClau(taula, "Taula", seccio, cami_rel);
            return false;
        }
        // A refusal here returns false like an error does, and the caller then releases the data
        // source.
        if (CalPreguntaTaulaDBASEODBC(con->DBMS_Nom, taula) && !PreguntaTaulaDBASEODBC()) return false;
        text = TextSelectTaulaODBC(taula, con);
    }
    // The trimming and the character set conversion edit the text in place, so they get a writable
    // copy with its own terminator.
    std::vector<char> b(text.begin(), text.end());
    b.push_back('\0');
    TreuBlancsExtrems(b.data());
    TaulaConversioJocCaracters[CONV_JC_INTERN_A_WINDOWS].text(b.data());
    auto *t = static_cast<TAULA_ODBC *>(calloc(1, sizeof(TAULA_ODBC)));
    if (!t)
    {
        MostraSenseMemoria();
        return false;
    }
    // Attached to the query before it is filled, so that on any later failure the caller can
    // release the partial table through bd.
    bd->ConsultaSQL[0].taula_odbc = t;
    t->remarks = strdup(b.data());
    t->tipus_taula = strdup(SQL_SELECT);
    // The table name is kept only for a plain table; for a SELECT it stays null and remarks holds
    // the statement.
    if (!t->remarks || !t->tipus_taula || (!es_select && !(t->taula = strdup(taula))))
    {
        MostraSenseMemoria();
        return false;
    }
    // This count decides how many fields are read: with n keys, the loop below asks for NomCamp_1
    // to NomCamp_n.
    uint32_t n = static_cast<uint32_t>(ComptaClausNumeradesINI(seccio, "NomCamp_", cami_rel, 0));
    std::string registres = LlegeixValorSencerINI(seccio, "nFitxes", "*", cami_rel);
    unsigned long long nr = 0;
    char resta = 0;
    // The extra %c detects trailing characters: "123" converts one item and is accepted, "123x"
    // converts two and gives an unknown count. 4294967295 is excluded because it is itself the
    // mark for unknown.
    t->nregistres =
        registres != "*" && sscanf(registres.c_str(), "%llu%c", &nr, &resta) == 1 && nr < UINT32_MAX
            ? static_cast<uint32_t>(nr)
            : NREGISTRES_ODBC_DESCONEGUT;
    // One past the last field index, so it points at no field; the connected path sets the same
    // value.
    t->IdGrafic = n;
    t->IdEntitat = ID_ENTITAT_CATALEG_ODBC;
    // A section without field names is still a valid description: no fields and a null Camp.
    if (n == 0) return true;
    t->Camp = static_cast<CAMP_ODBC *>(calloc(n, sizeof(CAMP_ODBC)));
    if (!t->Camp)
    {
        MostraSenseMemoria();
        return false;
    }
    // Set only once the array exists, so ncamps never promises fields that were not allocated.
    // Fields not yet described are all zeros.
    t->ncamps = n;
    bool dbase = EsSGBDConnexioODBC(con, SGBD_DBASE);
    for (uint32_t i = 0; i < n; i++)
        if (!DescriuCampSenseConnexio(t, i, seccio, cami_rel, dbase)) return false;
    return true;
}
} // namespace

// One pass with a single state, the character that closes the current quoting. In 'it''s; ok' the
// second quote closes and the third reopens, so the ';' is inside and is ignored. A ';' at the
// very end of a statement counts too, even with nothing after it.
bool TeDiversesSentenciesSQL(const char *sql)
{
    char dins = 0; // the quote that opened the text or name we are in
    for (const char *p = sql; p && *p; p++)
    {
        if (dins)
        {
            if (*p == dins) dins = 0; // a doubled quote closes and opens again
        }
        else if (*p == '\'' || *p == '"' || *p == '`')
            dins = *p;
        else if (*p == '[')
            dins = ']';
        else if (*p == ';')
            return true;
    }
    return false;
}

// On success the caller owns the result and releases it with AlliberaBDODBC; once the source is
// open, each failure path here releases it before returning null.
BD_ODBC *LlegeixTaulaODBCDeREL(const char *cami_font, const char *taula, const char *cami_rel,
                               const char *seccio, uint8_t sense_connexio)
{
    if (!cami_font)
    {
        MostraErrorValorClau("", "NomFitxer", seccio, cami_rel);
        return nullptr;
    }
    bool es_dsn = TeExtensio(cami_font, "dsn");
    // Only a DSN source can be described from keys; a database file or folder is opened even when
    // sense_connexio is set.
    bool fora_de_linia = sense_connexio && es_dsn;
    bool es_select = taula && EsSentenciaSELECT(taula);
    // Checked before anything is opened, so a refused statement never reaches a data source.
    // "SELECT 1; SELECT 2" is refused, while "SELECT ';' FROM t" passes.
    if (taula && es_select && TeDiversesSentenciesSQL(taula))
    {
        MostraErrorValorClau(taula, "Taula", seccio, cami_rel);
        return nullptr;
    }
    if (fora_de_linia && (!taula || EsCadenaEnBlanc(taula)))
    {
        // Offline there is nothing to describe without a table or a statement.
        MostraErrorValorClau(taula, "Taula", seccio, cami_rel);
        return nullptr;
    }

    BD_ODBC *bd = nullptr;
    std::string taula_fitxer;
    if (fora_de_linia)
    {
        bd = FontSenseConnexio(cami_font, seccio, cami_rel);
        if (!bd) return nullptr;
    }
    else if (es_dsn)
    {
        if (ObreFontDadesODBC(&bd, cami_font, nullptr, nullptr, nullptr, 0, FINESTRA_PROPIETARIA) != 0)
            return nullptr;
    }
    else
    {
        if (ObreFitxerBDODBC(&bd, cami_font) != 0) return nullptr;
        // With this usage the path of the file serves as the table name, and below it takes
        // precedence over the value of taula, even over a SELECT.
        if (bd->Connexio[0].FileUsage == 1) taula_fitxer = cami_font;
    }

    // This works offline as well, because FontSenseConnexio has filled DBMS_Nom from the section.
    if (es_select && EsSGBDConnexioODBC(&bd->Connexio[0], kSGBDInformix) &&
        !PreguntaSelectInformix(taula, cami_font))
    {
        AlliberaBDODBC(bd);
        return nullptr;
    }

    if (fora_de_linia)
    {
        if (!DescriuConsultaSenseConnexio(bd, taula, es_select, cami_rel, seccio))
        {
            AlliberaBDODBC(bd);
            return nullptr;
        }
        return bd;
    }

    // At most one of the two is set: sql for a statement, nom for a table. Both stay null when
    // taula is null and no file path replaces it.
    const char *sql = nullptr, *nom = nullptr;
    if (!taula_fitxer.empty())
        nom = taula_fitxer.c_str();
    else if (es_select)
        sql = taula;
    else
        nom = taula;
    if (!ObreTaulaOSelectODBC(bd, 0, 0, 0, sql, nom, 0))
    {
        AlliberaBDODBC(bd);
        return nullptr;
    }
    TAULA_ODBC *t = bd->ConsultaSQL[0].taula_odbc;
    t->IdGrafic = t->ncamps;
    t->IdEntitat = ID_ENTITAT_CATALEG_ODBC;
    // Only the first six characters of the type are compared, and a null type skips the count.
    if (t->tipus_taula && KxComparaNomsWindows(std::string(t->tipus_taula).substr(0, 6), SQL_SELECT) == 0)
    {
        HCURSOR anterior = SetCursor(LoadCursor(nullptr, IDC_WAIT));
        int r = ComptaRegistresConsultaODBC(bd, 0, 0);
        // The cursor is put back before the result is examined, so that the message below does not
        // appear under the hourglass.
        SetCursor(anterior);
        if (r != 0)
        {
            MostraInformacioFormat("%s\n[%s | %s]",
                                   DonaTextMissatge(msg_general::Taula_sense_registres).c_str(),
                                   taula ? taula : "", cami_font);
            AlliberaBDODBC(bd);
            return nullptr;
        }
    }
    return bd;
}

// A handle that already holds an ODBC source goes straight to running the statement on it, without
// reading the section; otherwise the source is located from the key and stored in the handle.
int ObreTaulaBDODBCDeREL(TAULA_BD *taula, const char *seccio, const char *cami_rel, const char *sql)
{
    if (!taula) return 1;
    if (taula->tipus == TAULA_BD_ODBC && taula->taula)
    {
        BD_ODBC *bd = static_cast<BD_ODBC *>(taula->taula);
        return ObreTaulaDeFontODBC(&bd, nullptr, nullptr, nullptr, sql, 0, 0, 0);
    }
    char nom[MIDA_CAMI];
    LlegeixCadenaINI(seccio, "NomFitxer", "", nom, sizeof nom, cami_rel);
    char cami[MIDA_CAMI];
    CopiaCadenaLimitada(cami, nom, sizeof cami);
    // An empty name, another REL file, or a path that cannot be resolved from the folder of this
    // REL file is refused before the handle is touched. The path is resolved in place, while nom
    // keeps the original text for the message.
    if (!nom[0] || TeExtensio(nom, "rel") || !ResolCamiRelatiu(DonaDirectoriDeCami(cami_rel), cami, true))
    {
        MostraErrorValorClau(nom, "NomFitxer", seccio, cami_rel);
        return 1;
    }
    bool es_dsn = TeExtensio(cami, "dsn");
    taula->tipus = TAULA_BD_ODBC;
    BD_ODBC *bd = nullptr;
    // Exactly one of the two paths is passed, according to the extension; the other is null.
    int r = ObreTaulaDeFontODBC(&bd, es_dsn ? cami : nullptr, es_dsn ? nullptr : cami, nullptr, sql, 0, 0, 0);
    // Stored whatever the result, so the handle holds what the opening left in bd.
    taula->taula = bd;
    return r;
}

int ExecutaSentenciaSQLTaulaBD(TAULA_BD *taula, const char *sql)
{
    BD_ODBC *bd = taula && taula->tipus == TAULA_BD_ODBC ? static_cast<BD_ODBC *>(taula->taula) : nullptr;
    // A table described offline ends here, since its connection record exists but has no hdbc.
    if (!bd || !bd->Connexio || bd->Num_Connec == 0 || !bd->Connexio[0].hdbc)
    {
        MostraErrorMissatge(msg_general::Connexio_ODBC_inexistent);
        return 1;
    }
    SQLHDBC hdbc = bd->Connexio[0].hdbc;
    SQLHSTMT s = SQL_NULL_HSTMT;
    // The statement handle does not exist if this fails, so the diagnostic is read from the
    // connection.
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &s)))
    {
        MostraErrorMissatge(msg_general::No_puc_crear_sentencia_ODBC);
        InformaErrorODBC(nullptr, hdbc, nullptr);
        return 1;
    }
    SQLRETURN r = ExecutaTextSQLODBC(s, sql ? sql : "");
    int resultat = 0;
    // Stricter than SQL_SUCCEEDED: SQL_SUCCESS_WITH_INFO and SQL_NO_DATA also give 1, although the
    // statement may have taken effect.
    if (r != SQL_SUCCESS)
    {
        // No rows affected or a warning has no diagnostic of its own to show: its code is named.
        if (r != SQL_ERROR) InformaRetornODBC(r);
        InformaErrorODBC(nullptr, nullptr, s);
        resultat = 1;
    }
    // Freed only after the diagnostics are read, because they belong to the statement handle and
    // vanish with it.
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return resultat;
}
