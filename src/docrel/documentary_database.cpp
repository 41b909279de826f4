/*
 * Reads the title, alternative title, authors, publisher, summary and file size of one document
 * from a documentary database over ODBC, and either stores them in the layer's metadata or
 * compares them with what is there. LlegeixDocumentBDDocumental opens the database and hands a
 * CONSULTA_DOC to the Executa that takes an index, which picks the item functions by operation;
 * these build a SELECT and run it through the other Executa, mostly by way of LlegeixItem. Marks
 * in the metadata tell which values came from the database: the fill-all and compare operations
 * visit marked items only, and comparing clears a mark on a difference without touching the value.
 * Problems accumulate in `resultat`, which can only rise.
 */
#include "docrel/documentary_database.h"

#include "general/charsets.h"
#include "general/growable_array.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/odbc_connections.h"
#include "odbc/odbc_diagnostics.h"
#include "odbc/odbc_table_copy.h"
#include "odbc/odbc_texts.h"
#include "odbc/sql_names.h"
#include "odbc/sql_source.h"
#include "odbc/sql_statements.h"
#include "odbc/sql_text_hook.h"
#include "rel/metadata_record.h"
#include "settings/responsible_parties.h"
#include "win32/codepages.h"
#include "win32/ui.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The tables and columns of the documentary database.
const char *const kTauPrin = "Tau_prin";
const char *const kIdDoc = "Id_Doc";
const char *const kTpDoc = "Tp_Doc";
const char *const kTcDoc = "Tc_Doc";
const char *const kResum = "Resum";
const char *const kIdEditor = "Id_Editor";
const char *const kTesEditor = "Tes_editor";
const char *const kEditor = "Editor";
const char *const kTauDocdig = "Tau_docdig";
const char *const kMidaFitxer = "Mida_Fitxer";
const char *const kUnitat = "odbc_dbf";

typedef std::vector<std::vector<std::string>> FILES_DOC;

// Outcome of the query of one item.
enum ESTAT_ITEM
{
    ITEM_LLEGIT,
    // Kept apart from ITEM_FALLA because MidaFitxer treats a missing row as a doubt, while the
    // other items treat both as a failure.
    ITEM_SENSE_FILA,
    ITEM_FALLA
};

// State of one call, shared by the functions below. `md` and `id` are borrowed from the caller's
// record; `bd` is opened and released by LlegeixDocumentBDDocumental.
struct CONSULTA_DOC
{
    BD_ODBC *bd = nullptr;
    METADADES_CAPA *md = nullptr;
    uint8_t operacio = 0;
    const char *id = "";
    int resultat = DOC_BD_FET;

    // Keeps the worse of two outcomes, so an item that goes well after a doubtful one cannot hide
    // the doubt: 1 and then 2 gives 2, and 2 and then 1 stays 2.
    void Empitjora(int r) { resultat = std::max(resultat, r); }
    // The delimiters depend on the connection, so names can be built only once `bd` is open.
    std::string Nom(const char *nom) const { return DelimitaNomSQL(nom, &bd->Connexio[0]); }
};

// Runs `sql` with the identifier bound to its one marker and reads up to `maxim` rows of
// `columnes` columns as texts (NULL as ""). False after a message.
bool Executa(CONSULTA_DOC &c, const std::string &sql, int columnes, size_t maxim, FILES_DOC &files)
{
    files.clear();
    CONNEXIO_ODBC *con = &c.bd->Connexio[0];
    uint16_t i_sent = 0;
    if (!CreaSentenciaODBC(c.bd, 0, -1, &i_sent)) return false;
    SQLHSTMT s = con->hstmt[i_sent];
    // SQLBindParameter stores the addresses of the text and of its length, and SQLExecute reads
    // them later, so `id` and `longitud` must stay alive and unchanged until then.
    std::string id = TextAODBC(c.id);
    SQLLEN longitud = static_cast<SQLLEN>(id.size());
    // An empty identifier is bound with column size 1, because drivers may refuse a size of 0; the
    // length passed is still 0.
    bool ok = SQL_SUCCEEDED(PreparaSentenciaSQLODBC(s, sql.c_str())) &&
              SQL_SUCCEEDED(SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                             id.size() ? id.size() : 1, 0, id.data(), longitud, &longitud));
    SQLRETURN r = ok ? SQLExecute(s) : SQL_ERROR;
    // SQL_NO_DATA on execution counts as an empty result, not as an error.
    ok = ok && (SQL_SUCCEEDED(r) || r == SQL_NO_DATA);
    while (ok && r != SQL_NO_DATA && files.size() < maxim)
    {
        r = SQLFetch(s);
        if (r == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(r))
        {
            ok = false;
            break;
        }
        std::vector<std::string> fila;
        for (int j = 1; j <= columnes; j++)
        {
            std::string valor;
            char bloc[1024];
            // A long value arrives in pieces: each call fills at most 1023 characters and a final
            // zero, and answers SQL_SUCCESS_WITH_INFO while more remains. A text of 2500
            // characters thus comes as 1023, 1023 and 454, the last with SQL_SUCCESS. NULL leaves
            // the text empty.
            SQLLEN l = 0;
            SQLRETURN g;
            while (SQL_SUCCEEDED(
                g = SQLGetData(s, static_cast<SQLUSMALLINT>(j), SQL_C_CHAR, bloc, sizeof bloc, &l)))
            {
                if (l == SQL_NULL_DATA) break;
                valor += bloc;
                if (g == SQL_SUCCESS) break;
            }
            // TextDesDeODBC works in place on a zero-terminated buffer, hence the writable copy.
            std::vector<char> b(valor.begin(), valor.end());
            b.push_back('\0');
            TextDesDeODBC(b.data());
            fila.push_back(b.data());
        }
        files.push_back(fila);
    }
    // The diagnostics belong to the statement handle, so they must be read before the statement is
    // released.
    if (!ok) InformaErrorODBC(nullptr, nullptr, s);
    // The count drops only when the released statement was the last one, since the others are
    // found by index. With 4 statements, releasing index 3 leaves 3; releasing index 1 leaves the
    // count at 4.
    if (AlliberaSentenciaODBC(c.bd, 0, i_sent, 1) && i_sent + 1 == con->NSentencies) con->NSentencies--;
    return ok;
}

std::string TextNoTrobat(const CONSULTA_DOC &c, const char *taula)
{
    return FormataText("%s: %s=%s FROM %s", DonaTextMissatge(msg_general::Registre_no_associat), kIdDoc, c.id,
                       taula);
}

// Several rows for one document: the user chooses whether the first is used.
bool AcceptaPrimeraFila()
{
    std::string text = FormataMissatge(msg_general::Clau_s_no_unica_taula_s, kIdDoc, kTauPrin) + ". " +
                       DonaTextMissatge(msg_general::Segur_q_vols_continuar) + " (" +
                       DonaTextMissatge(msg_general::S_utilitzara_primer_registre) + ")";
    return CaixaMissatge(GetActiveWindow(), text.c_str(), TITOL_PROGRAMA, MB_YESNO | MB_ICONQUESTION, IDNO) ==
           IDYES;
}

// The value of one item: "SELECT column FROM source WHERE (Id_Doc=?)". A missing row shows
// `no_trobat` (when not empty). A doubt accepted raises the result to 1.
ESTAT_ITEM LlegeixItem(CONSULTA_DOC &c, const char *columna, const std::string &origen,
                       const std::string &no_trobat, std::string &valor, std::string *sql_fet = nullptr)
{
    // The identifier travels as a bound parameter, so quotes in it need no escaping. Names cannot
    // be bound and go through Nom; `origen` must arrive already delimited.
    std::string sql = std::string(SQL_SELECT) + " " + c.Nom(columna) + " FROM " + origen + " WHERE (" +
                      c.Nom(kIdDoc) + "=?)";
    // Handed over before the query runs, so the caller can quote the statement in its own message.
    if (sql_fet) *sql_fet = sql;
    FILES_DOC files;
    // Two rows are enough to learn that the identifier is not unique; further ones are not
    // fetched.
    if (!Executa(c, sql, 1, 2, files)) return ITEM_FALLA;
    if (files.empty())
    {
        if (!no_trobat.empty()) MostraError(no_trobat.c_str());
        return ITEM_SENSE_FILA;
    }
    if (files.size() > 1)
    {
        // A refusal counts as a failure of the item, so nothing is stored from a row the user did
        // not accept.
        if (!AcceptaPrimeraFila()) return ITEM_FALLA;
        c.Empitjora(DOC_BD_DUBTE);
    }
    valor = files[0][0];
    return ITEM_LLEGIT;
}

// `mida` includes the final zero: with 10, a text of 12 characters keeps its first 9. The items
// cut before both storing and comparing, so the two operations work on the same text.
std::string Talla(const std::string &s, size_t mida)
{
    return s.size() > mida - 1 ? s.substr(0, mida - 1) : s;
}

// Error 486 of this unit; result 2.
int FallaInterna(CONSULTA_DOC &c, long linia)
{
    ErrorIntern(linia, kUnitat);
    c.Empitjora(DOC_BD_FALLA);
    return DOC_BD_FALLA;
}

// ---- items: each returns false when its own operation must end with 2

bool Titol(CONSULTA_DOC &c)
{
    IDENTIFICACIO_MD &id = c.md->Identificacio;
    std::string v;
    ESTAT_ITEM e = LlegeixItem(c, kTpDoc, c.Nom(kTauPrin), TextNoTrobat(c, kTauPrin), v);
    if (e != ITEM_LLEGIT)
    {
        c.Empitjora(DOC_BD_FALLA);
        id.DocumentalDatasetTitle = 0;
        return false;
    }
    v = Talla(v, MIDA_TEXT_MD);
    if (c.operacio == DOC_BD_COMPARA)
    {
        // An equal title leaves the mark as it was; a different one only loses it, and the title
        // of the record stays.
        if (strcmp(id.DatasetTitle[0], v.c_str()) != 0) id.DocumentalDatasetTitle = 0;
        return true;
    }
    CopiaCadenaLimitada(id.DatasetTitle[0], v.c_str(), sizeof id.DatasetTitle[0]);
    // The fill-all operation needs no marking here, because it calls this function only when the
    // mark is already set.
    if (c.operacio == DOC_BD_TITOL) id.DocumentalDatasetTitle = 1;
    return true;
}

bool TitolAlternatiu(CONSULTA_DOC &c, TITOL_ALTERNATIU_MD &t)
{
    std::string v;
    if (LlegeixItem(c, kTcDoc, c.Nom(kTauPrin), TextNoTrobat(c, kTauPrin), v) != ITEM_LLEGIT)
    {
        c.Empitjora(DOC_BD_FALLA);
        t.documental = 0;
        return false;
    }
    v = Talla(v, MIDA_TEXT_MD);
    if (c.operacio == DOC_BD_COMPARA)
    {
        if (strcmp(t.text, v.c_str()) != 0) t.documental = 0;
        return true;
    }
    CopiaCadenaLimitada(t.text, v.c_str(), sizeof t.text);
    // These two values are what the fill-all and compare operations look for when they choose the
    // alternative title to visit.
    t.origen = 0;
    t.documental = 1;
    return true;
}

// An inner join, so a document whose Id_Editor has no partner in Tes_editor yields no row and is
// reported as not found.
std::string JoinEditor(const CONSULTA_DOC &c)
{
    return c.Nom(kTauPrin) + " INNER JOIN " + c.Nom(kTesEditor) + " ON " + c.Nom(kTauPrin) + "." +
           c.Nom(kIdEditor) + "=" + c.Nom(kTesEditor) + "." + c.Nom(kIdEditor);
}

bool Publicador(CONSULTA_DOC &c, RESPONSABLE &r)
{
    std::string join = JoinEditor(c);
    std::string no_trobat =
        FormataText("%s: %s=%s FROM %s. %s", DonaTextMissatge(msg_general::Registre_no_associat), kIdDoc,
                    c.id, join.c_str(), DonaTextMissatge(msg_general::Ignorat).c_str());
    std::string v;
    if (LlegeixItem(c, kEditor, join, no_trobat, v) != ITEM_LLEGIT)
    {
        c.Empitjora(DOC_BD_FALLA);
        r.origen = 0;
        return false;
    }
    v = Talla(v, MIDA_NOM_RESPONSABLE);
    if (c.operacio == DOC_BD_COMPARA)
    {
        // Filling leaves a publisher with an organisation name and no person, position or
        // telephone. A telephone added afterwards therefore makes the party differ from the
        // database even when the organisation is the same.
        bool igual = EsCadenaEnBlanc(r.IndividualName) && EsCadenaEnBlanc(r.PositionName) &&
                     strcmp(r.OrganisationName, v.c_str()) == 0 && r.contacte.nPhoneVoice == 0;
        if (!igual) r.origen = 0;
        return true;
    }
    r.IndividualName[0] = r.PositionName[0] = '\0';
    CopiaCadenaLimitada(r.OrganisationName, v.c_str(), sizeof r.OrganisationName);
    r.origen = 1;
    // Only the telephones are dropped; the rest of the contact is kept, unlike in OmpleAutor,
    // which clears all of it.
    free(r.contacte.phoneVoice);
    r.contacte.phoneVoice = nullptr;
    r.contacte.nPhoneVoice = 0;
    return true;
}

bool Resum(CONSULTA_DOC &c)
{
    DESCRIPCIO_GENERAL_MD &dg = c.md->DescripcioGeneral;
    std::string v;
    if (LlegeixItem(c, kResum, c.Nom(kTauPrin), TextNoTrobat(c, kTauPrin), v) != ITEM_LLEGIT)
    {
        c.Empitjora(DOC_BD_FALLA);
        dg.DocumentalSummary = 0;
        return false;
    }
    if (c.operacio == DOC_BD_COMPARA)
    {
        if (dg.summary.text[0] && strcmp(dg.summary.text[0], v.c_str()) != 0) dg.DocumentalSummary = 0;
        return true;
    }
    // The summary has its own allocation and is not cut. It is duplicated before the old text is
    // freed, so the record keeps its former summary when memory runs out.
    char *nou = strdup(v.c_str());
    if (!nou)
    {
        MostraSenseMemoria();
        c.Empitjora(DOC_BD_FALLA);
        return false;
    }
    free(dg.summary.text[0]);
    dg.summary.text[0] = nou;
    if (c.operacio == DOC_BD_RESUM) dg.DocumentalSummary = 1;
    return true;
}

bool MidaFitxer(CONSULTA_DOC &c)
{
    ASPECTES_TECNICS_MD &a = c.md->DescripcioGeneral.AspectesTecnics;
    std::string v, sql;
    // The empty message keeps LlegeixItem silent about a missing row; this function shows its own,
    // with the whole statement.
    ESTAT_ITEM e = LlegeixItem(c, kMidaFitxer, c.Nom(kTauDocdig), "", v, &sql);
    if (e == ITEM_FALLA)
    {
        c.Empitjora(DOC_BD_FALLA);
        a.DocumentalMidaUsuari = 0;
        return false;
    }
    if (e == ITEM_SENSE_FILA)
    {
        MostraErrorFormat("%s:\r\n\r\n%s\r\n\r\n%s",
                          DonaTextMissatge(msg_general::Registre_no_associat).c_str(), sql.c_str(),
                          DonaTextMissatge(msg_general::Ignorat).c_str());
        c.Empitjora(DOC_BD_DUBTE);
        a.DocumentalMidaUsuari = 0;
        return false;
    }
    double valor = 0;
    char sobra = 0;
    bool nombre = true;
    // The trailing %c catches anything after the number other than blanks: "12.5 " converts 1 item
    // and is accepted, "12.5 MB" converts 2 and is refused, as is an empty text. The isfinite test
    // refuses "inf" and "nan", which %lf reads.
    if (sscanf(v.c_str(), "%lf %c", &valor, &sobra) != 1 || !std::isfinite(valor))
    {
        std::string text = DonaTextMissatge(msg_general::Hi_ha_caselles_amb_valors_no_nums);
        // Drops the last character of the message so that the column name can follow after a
        // colon.
        if (!text.empty()) text.pop_back();
        std::vector<char> ignorat;
        std::string i = DonaTextMissatge(msg_general::Ignorat);
        ignorat.assign(i.begin(), i.end());
        ignorat.push_back('\0');
        PosaMinusculesANSI(ignorat.data());
        MostraError((text + ": " + kMidaFitxer + " " + ignorat.data()).c_str());
        c.Empitjora(DOC_BD_DUBTE);
        valor = VALOR_SENSE_MD;
        nombre = false;
    }
    if (c.operacio == DOC_BD_COMPARA)
    {
        double maxim = std::max(std::fabs(valor), std::fabs(a.MidaUsuari));
        // The tolerance is relative, about 5.6e-15 of the larger value, which absorbs rounding
        // from the text conversion. Two zeros are equal. The negated form also clears the mark
        // when either value is NaN, as that comparison is false.
        if (!(std::fabs(valor - a.MidaUsuari) <= 25 * DBL_EPSILON * maxim)) a.DocumentalMidaUsuari = 0;
        return true;
    }
    a.MidaUsuari = valor;
    // No value read: nothing is kept from the database.
    if (!nombre)
        a.DocumentalMidaUsuari = 0;
    else if (c.operacio == DOC_BD_MIDA_FITXER)
        a.DocumentalMidaUsuari = 1;
    return true;
}

// ---- authors

bool EsAutorDocumental(const RESPONSABLE &r)
{
    // Decides which parties a refill may remove and which ones a comparison counts; authors with
    // another `origen` are left alone by both.
    return r.heretat == 0 && r.rol == ROL_RESPONSABLE_AUTOR && r.origen == 1;
}

// One way to reach authors: `tau` links documents to authors and `tes` holds their names. The key
// has a column name for each table because the two can differ, as in Id_Autor and Id_Autors.
struct CONSULTA_AUTORS
{
    const char *tes;
    const char *tau;
    const char *id_tes;
    const char *id_tau;
};

// Joins the document to its links and these to the names, so a document with three links gives
// three rows. The parentheses nest the joins in pairs, as the Jet SQL dialect requires for three
// tables.
std::string JoinAutors(const CONSULTA_DOC &c, const CONSULTA_AUTORS &q)
{
    return c.Nom(q.tes) + " INNER JOIN (" + c.Nom(kTauPrin) + " INNER JOIN " + c.Nom(q.tau) + " ON " +
           c.Nom(kTauPrin) + "." + c.Nom(kIdDoc) + "=" + c.Nom(q.tau) + "." + c.Nom(kIdDoc) + ") ON " +
           c.Nom(q.tes) + "." + c.Nom(q.id_tes) + "=" + c.Nom(q.tau) + "." + c.Nom(q.id_tau);
}

// Fills a party as an author read from the database.
void OmpleAutor(RESPONSABLE &r, const std::vector<std::string> &fila, bool personal)
{
    // An overwritten party may own contact data, so it is released before memset erases the
    // pointers. New entries must already be zeroed, as Creix leaves them.
    AlliberaContacteResponsable(&r.contacte);
    memset(&r.contacte, 0, sizeof r.contacte);
    r.rol = ROL_RESPONSABLE_AUTOR;
    r.origen = 1;
    r.heretat = 0;
    r.PositionName[0] = '\0';
    if (personal)
    {
        // Relies on the column order of the first query in Autors: Nom_Autor, Cognom_1, Cognom_2.
        std::string nom = fila[0] + " " + fila[1] + " " + fila[2];
        CopiaCadenaLimitada(r.IndividualName, nom.c_str(), sizeof r.IndividualName);
        r.OrganisationName[0] = '\0';
    }
    else
    {
        r.IndividualName[0] = '\0';
        CopiaCadenaLimitada(r.OrganisationName, fila[0].c_str(), sizeof r.OrganisationName);
    }
}

// Grows a party array by n zeroed entries. False after message 264.
bool Creix(RESPONSABLE **llista, uint32_t *n, size_t mes)
{
    // The array is taken as exactly full. The count is not raised here: the caller raises it as it
    // fills each entry, so it never includes an unfilled one.
    uint32_t capacitat = *n;
    if (!AmpliaVector(*llista, capacitat, *n + mes, mes)) return false;
    memset(*llista + *n, 0, mes * sizeof(RESPONSABLE));
    return true;
}

// Operations 1, 4 and 8 on the authors. False when operation 4 must end with 2.
bool Autors(CONSULTA_DOC &c, uint32_t index)
{
    DESCRIPCIO_GENERAL_MD &dg = c.md->DescripcioGeneral;
    const bool compara = c.operacio == DOC_BD_COMPARA;
    RESPONSABLE *copia = nullptr;
    uint32_t n_copia = 0;
    bool tret = false;
    if (!compara)
    {
        // The list is copied before any author is removed, so that it can be put back if the
        // database turns out to have none.
        if (CopiaResponsables(dg.Organismes, dg.nOrganismes, &copia, &n_copia) != 0)
        {
            AlliberaLlistaResponsables(&copia, &n_copia);
            copia = nullptr;
            n_copia = 0;
        }
        uint32_t k = 0;
        // Compacts the list in place: with P, A, A, R, where A are database authors, R moves to
        // index 2 - 1 = 1 and k ends at 2. The plain assignment hands over the pointers of the
        // entry, so what stays beyond k is a stale duplicate.
        for (uint32_t i = 0; i < dg.nOrganismes; i++)
        {
            if (EsAutorDocumental(dg.Organismes[i]))
            {
                AlliberaResponsable(&dg.Organismes[i]);
                tret = true;
                continue;
            }
            if (k != i) dg.Organismes[k] = dg.Organismes[i];
            k++;
        }
        if (tret)
        {
            // Must precede any release of the list, or the stale entries beyond k would be freed a
            // second time.
            dg.nOrganismes = k;
            if (k == 0)
            {
                // Freed explicitly because realloc with size 0 has no portable result.
                free(dg.Organismes);
                dg.Organismes = nullptr;
            }
            else
            {
                auto *r = static_cast<RESPONSABLE *>(realloc(dg.Organismes, k * sizeof(RESPONSABLE)));
                if (!r)
                {
                    MostraSenseMemoria();
                    AlliberaLlistaResponsables(&dg.Organismes, &dg.nOrganismes);
                    AlliberaLlistaResponsables(&copia, &n_copia);
                    c.Empitjora(DOC_BD_FALLA);
                    return c.operacio != DOC_BD_AUTORS;
                }
                dg.Organismes = r;
            }
        }
        else
            AlliberaLlistaResponsables(&copia, &n_copia);
    }
    RESPONSABLE *llegits = nullptr;
    uint32_t n_llegits = 0;
    // Comparing gathers the authors in a private list and leaves the record alone; otherwise they
    // are appended to the record itself. The list is reached through a pointer to its pointer
    // because growing may move it.
    RESPONSABLE **llista = compara ? &llegits : &dg.Organismes;
    uint32_t *n = compara ? &n_llegits : &dg.nOrganismes;
    // The first author read replaces the entry at `index` only if nothing was removed, since a
    // removal shifts positions. With index 2 and three rows, the first goes to entry 2 and the
    // other two are appended.
    bool sobreescriu = c.operacio == DOC_BD_AUTORS && !tret && index < dg.nOrganismes;

    static const CONSULTA_AUTORS kConsultes[3] = {
        {"Tes_Autors", "Tau_Autors", "Id_Autor", "Id_Autors"},
        {"tes_autornominal", "tau_autornominal", "Id_Autornominal", "Id_Autornominal"},
        {"tes_autorconfe", "tau_autorconfe", "Id_Autorconfe", "Id_Autorconfe"}};
    // The first query reads three name columns of a person, so it has no entry here; the other two
    // read a single name, stored as an organisation.
    static const char *const kNomsAutor[3] = {nullptr, "nom_autornominal", "nom_autorconfe"};
    size_t files_totals = 0;
    for (int q = 0; q < 3; q++)
    {
        std::string join = JoinAutors(c, kConsultes[q]);
        std::string columnes = q == 0
                                   ? c.Nom("Nom_Autor") + ", " + c.Nom("Cognom_1") + ", " + c.Nom("Cognom_2")
                                   : c.Nom(kConsultes[q].tes) + "." + c.Nom(kNomsAutor[q]);
        std::string sql = std::string(SQL_SELECT) + " " + columnes + " FROM " + join + " WHERE (" +
                          c.Nom(kTauPrin) + "." + c.Nom(kIdDoc) + "=?)";
        FILES_DOC files;
        // A query that fails is passed over like an empty one, so a database lacking one pair of
        // tables still gives the authors of the others.
        if (!Executa(c, sql, q == 0 ? 3 : 1, SIZE_MAX, files) || files.empty()) continue;
        files_totals += files.size();
        size_t inici = 0;
        if (sobreescriu)
        {
            OmpleAutor((*llista)[index], files[0], q == 0);
            sobreescriu = false;
            inici = 1;
        }
        size_t mes = files.size() - inici;
        if (mes == 0) continue;
        if (!Creix(llista, n, mes))
        {
            c.Empitjora(DOC_BD_FALLA);
            if (c.operacio == DOC_BD_AUTORS)
            {
                AlliberaLlistaResponsables(&copia, &n_copia);
                return false;
            }
            continue;
        }
        for (size_t f = inici; f < files.size(); f++)
            OmpleAutor((*llista)[(*n)++], files[f], q == 0);
    }
    // Sorting puts the read authors in the order the comparison below walks through. It also moves
    // entries, so `index` means nothing after this point.
    if (*n > 1) qsort(*llista, *n, sizeof(RESPONSABLE), OrdenaResponsables);

    if (!compara)
    {
        // Counts rows rather than list entries, because the list also holds parties that are not
        // authors.
        if (files_totals == 0)
        {
            std::string text =
                FormataText("%s (%s): %s=%s. ", DonaTextMissatge(msg_general::Registre_no_associat),
                            DonaTextMissatge(msg_general::Rol_author), kIdDoc, c.id) +
                DonaTextMissatge(msg_general::Ignorat);
            MostraError(text.c_str());
            c.Empitjora(DOC_BD_DUBTE);
            if (tret)
            {
                AlliberaLlistaResponsables(&dg.Organismes, &dg.nOrganismes);
                dg.Organismes = copia;
                dg.nOrganismes = n_copia;
                // The copy now belongs to the record; clearing it keeps the release below from
                // freeing the restored list.
                copia = nullptr;
                n_copia = 0;
            }
        }
        AlliberaLlistaResponsables(&copia, &n_copia);
        return true;
    }

    // Operation 8: the authors read against those of the record, in order.
    bool igual = dg.nOrganismes >= n_llegits;
    // Position in the authors read, advanced only by database authors of the record. With P, A1,
    // A2 against A1, A2, the party P is skipped and `j` ends at 2, which matches.
    uint32_t j = 0;
    for (uint32_t i = 0; igual && i < dg.nOrganismes; i++)
    {
        if (!EsAutorDocumental(dg.Organismes[i])) continue;
        if (j >= n_llegits || ComparaResponsables(&dg.Organismes[i], &llegits[j], 0) != 0) igual = false;
        j++;
    }
    // Catches authors in the database that the record does not have.
    if (j != n_llegits) igual = false;
    // The authors are linked to the database as a group: one difference clears `origen` on all the
    // record's own authors, also on those that matched.
    if (!igual)
        for (uint32_t i = 0; i < dg.nOrganismes; i++)
            if (dg.Organismes[i].heretat == 0 && dg.Organismes[i].rol == ROL_RESPONSABLE_AUTOR)
                dg.Organismes[i].origen = 0;
    AlliberaLlistaResponsables(&llegits, &n_llegits);
    return true;
}

bool HiHaAutorsDocumentals(const METADADES_CAPA *md)
{
    const DESCRIPCIO_GENERAL_MD &dg = md->DescripcioGeneral;
    for (uint32_t i = 0; i < dg.nOrganismes; i++)
        if (EsAutorDocumental(dg.Organismes[i])) return true;
    return false;
}

int Executa(CONSULTA_DOC &c, uint32_t index)
{
    METADADES_CAPA *md = c.md;
    const uint8_t op = c.operacio;
    const bool tot = op == DOC_BD_OMPLE_TOT || op == DOC_BD_COMPARA;
    IDENTIFICACIO_MD &id = md->Identificacio;
    DESCRIPCIO_GENERAL_MD &dg = md->DescripcioGeneral;

    if (op == DOC_BD_COMPROVA_DOCUMENT || tot)
    {
        // Only tests that the document exists: one row and its first column are read and then
        // discarded.
        std::string sql =
            std::string(SQL_SELECT) + " * FROM " + c.Nom(kTauPrin) + " WHERE (" + c.Nom(kIdDoc) + "=?)";
        FILES_DOC files;
        if (!Executa(c, sql, 1, 1, files)) return DOC_BD_FALLA;
        if (files.empty())
        {
            MostraError(TextNoTrobat(c, kTauPrin).c_str());
            return DOC_BD_FALLA;
        }
        if (op == DOC_BD_COMPROVA_DOCUMENT) return DOC_BD_FET;
    }

    switch (op)
    {
    case DOC_BD_TITOL:
        Titol(c);
        return c.resultat;
    case DOC_BD_TITOL_ALTERNATIU:
        // The index comes from the caller, so each operation on a list entry checks the range, and
        // for parties also the role, before touching it.
        if (index >= id.nAlternateTitle || !id.AlternateTitle) return FallaInterna(c, __LINE__);
        TitolAlternatiu(c, id.AlternateTitle[index]);
        return c.resultat;
    case DOC_BD_AUTORS:
        if (index >= dg.nOrganismes || !dg.Organismes || dg.Organismes[index].rol != ROL_RESPONSABLE_AUTOR)
            return FallaInterna(c, __LINE__);
        Autors(c, index);
        return c.resultat;
    case DOC_BD_PUBLICADOR:
        if (index >= dg.nOrganismes || !dg.Organismes ||
            dg.Organismes[index].rol != ROL_RESPONSABLE_PUBLICADOR)
            return FallaInterna(c, __LINE__);
        Publicador(c, dg.Organismes[index]);
        return c.resultat;
    case DOC_BD_RESUM:
        Resum(c);
        return c.resultat;
    case DOC_BD_MIDA_FITXER:
        MidaFitxer(c);
        return c.resultat;
    default:
        break;
    }
    if (!tot) return FallaInterna(c, __LINE__);

    // A failed item does not stop the following ones; the return values are ignored because the
    // outcome is already in c.resultat.
    if (id.DocumentalDatasetTitle) Titol(c);
    for (uint32_t i = 0; id.AlternateTitle && i < id.nAlternateTitle; i++)
        if (id.AlternateTitle[i].origen == 0 && id.AlternateTitle[i].documental == 1)
        {
            TitolAlternatiu(c, id.AlternateTitle[i]);
            // Only the first alternative title that carries the mark is visited, and likewise only
            // the first such publisher below.
            break;
        }
    for (uint32_t i = 0; dg.Organismes && i < dg.nOrganismes; i++)
        if (dg.Organismes[i].heretat == 0 && dg.Organismes[i].rol == ROL_RESPONSABLE_PUBLICADOR &&
            dg.Organismes[i].origen == 1)
        {
            Publicador(c, dg.Organismes[i]);
            break;
        }
    // The index has no effect here, since Autors overwrites an entry only for its own operation.
    if (HiHaAutorsDocumentals(md)) Autors(c, 0);
    if (dg.DocumentalSummary) Resum(c);
    if (dg.AspectesTecnics.DocumentalMidaUsuari) MidaFitxer(c);
    return c.resultat;
}
} // namespace

int LlegeixDocumentBDDocumental(uint8_t operacio, METADADES_CAPA *md, uint32_t index, uint8_t mostra)
{
    if (!md || !md->BD_Documental || EsCadenaEnBlanc(md->BD_Documental)) return DOC_BD_FALLA;
    // Without an identifier there is nothing to compare, which counts as success and leaves the
    // marks as they are.
    if (operacio == DOC_BD_COMPARA && EsCadenaEnBlanc(md->Id_BD_Documental)) return DOC_BD_FET;
    // SENSE_MISSATGES is global, so its former value is put back at the end instead of 0; a caller
    // that had already silenced messages stays silent.
    const uint8_t sense_missatges = SENSE_MISSATGES;
    if (!mostra) SENSE_MISSATGES = 1;
    CONSULTA_DOC c;
    c.md = md;
    c.operacio = operacio;
    c.id = md->Id_BD_Documental;
    const bool dsn = EsCamiFitxerDSNODBC(md->BD_Documental);
    int r;
    // The final code is the larger of the returned one and c.resultat, because the existence check
    // returns a failure without raising c.resultat. std::max takes references, so it sees
    // c.resultat as it stands after Executa has run.
    if (ObreTaulaDeFontODBC(&c.bd, dsn ? md->BD_Documental : nullptr, dsn ? nullptr : md->BD_Documental,
                            nullptr, nullptr, 0, 0, 1) != 0 ||
        !c.bd)
        r = DOC_BD_FALLA;
    else
        r = std::max(Executa(c, index), c.resultat);
    // Reached after a failed opening too, so the release is the same on both paths.
    AlliberaBDODBC(c.bd);
    if (!mostra) SENSE_MISSATGES = sense_missatges;
    return r;
}
