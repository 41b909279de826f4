/*
 * Builds layer lists of an Oracle Spatial source, either from the server's metadata view or from
 * an INI file, writes them to such a file and fetches the distinct values of one field. Both
 * readers produce a calloc'ed array of CAPA_LLISTA_SDO with strdup'ed texts, which passes to the
 * caller and is released with AlliberaLlistaCapesSDO. The catalogue query runs on the source of
 * the caller's CAPA_SDO, while the type probes use a second source that stays open from table to
 * table. The shared state is the clock pointer and the two silent flags, which the catalogue
 * reader puts back when it returns.
 */
#include "sdo/sdo_catalogue.h"

#include "general/charsets.h"
#include "general/folders.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/ini_lists.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/odbc_catalog.h"
#include "odbc/odbc_connections.h"
#include "odbc/sql_fetch.h"
#include "odbc/sql_open.h"
#include "odbc/field_path.h"
#include "odbc/sql_source.h"
#include "general/number_texts.h"
#include "sdo/sdo_layer_link.h"
#include "sdo/sdo_queries.h"
#include "sdo/sdo_slots.h"
#include "win32/time.h"
#include "win32/ui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char SECCIO_INI_SDO[] = "INI_SDO";
const char SECCIO_CAPES[] = "CAPES_SDO";

time_t RellotgeSistema()
{
    return KxTempsActual();
}
// Read through the pointer by the time estimate alone, so a replacement clock changes nothing
// else. It must not be null; FixaRellotgeCatalegSDO sees to that.
time_t (*g_rellotge)() = RellotgeSistema;

// Gives "owner.table", or just "table" when the owner is null. A null table name counts as an
// empty one, so a half-filled entry can still be compared.
std::string NomQualificat(const CAPA_LLISTA_SDO &c)
{
    std::string nom = c.NomCapa ? c.NomCapa : "";
    if (c.Propietari) return std::string(c.Propietari) + "." + nom;
    return nom;
}

// Trims spaces and tabs at both ends. For "  ROADS " the first kept index is 2 and the last is 6,
// so 6 - 2 + 1 = 5 characters remain. A text of blanks alone has no first index and gives an empty
// string.
std::string SenseBlancs(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return std::string();
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// The slot is zeroed after its texts are freed, so it can be filled again or released a second
// time: free accepts the null pointers left behind.
void AlliberaEntrada(CAPA_LLISTA_SDO &c)
{
    free(c.NomCapa);
    free(c.Propietari);
    free(c.ColumnaGeometria);
    memset(&c, 0, sizeof c);
}

// Folds the multi-part geometry types onto their simple ones: 5 (multipoint) counts as 1, 6
// (multiline) as 2 and 7 (multipolygon) as 3, while 4 is the collection. The bare type is what is
// matched: a four-digit code such as 2003 gives 0, not determined.
uint8_t TipusDeGType(int32_t g)
{
    switch (g)
    {
    case 1:
    case 5:
        return 1;
    case 2:
    case 6:
        return 2;
    case 3:
    case 7:
        return 3;
    case 4:
        return 4;
    default:
        return 0;
    }
}

// The two silent flags of the box layer, given back on every exit.
struct SILENCI_CATALEG
{
    // The values are captured when the object is built, so it has to be declared before the first
    // Calla; otherwise the destructor would put back the changed flags.
    uint8_t missatges = SENSE_MISSATGES, sac = SENSE_MISSATGES_SAC;
    ~SILENCI_CATALEG()
    {
        SENSE_MISSATGES = missatges;
        SENSE_MISSATGES_SAC = sac;
    }
    static void Calla(bool calla) { SENSE_MISSATGES = SENSE_MISSATGES_SAC = calla ? 1 : 0; }
};

// The text of the estimate's question.
std::string TextEstimacio(long estimacio)
{
    // Whole minutes are used from two upwards, with the remainder dropped: 150 s gives 2 minutes,
    // while 119 s gives 1 and is therefore shown as 119 seconds.
    long valor = estimacio / 60;
    uint16_t unitat = msg_general::T_Minuts;
    if (valor < 2)
    {
        valor = estimacio;
        unitat = msg_general::T_Segons;
    }
    std::string nom_unitat = DonaTextMissatge(unitat);
    // The unit's name is put in lower case in place, which needs a writable buffer with its own
    // terminator.
    std::vector<char> u(nom_unitat.begin(), nom_unitat.end());
    u.push_back('\0');
    PosaMinusculesANSI(u.data());
    char xifra[64];
    snprintf(xifra, sizeof xifra, " %ld %s.", valor, u.data());
    return DonaTextMissatge(msg_general::Temps_estimat_cataleg_SDO) + xifra + " " +
           DonaTextMissatge(msg_general::Segur_q_vols_continuar);
}
} // namespace

void FixaRellotgeCatalegSDO(time_t (*rellotge)())
{
    g_rellotge = rellotge ? rellotge : RellotgeSistema;
}

int ComparaCapesLlistaSDO(const CAPA_LLISTA_SDO *a, const CAPA_LLISTA_SDO *b)
{
    // The comparison is by bytes, so case counts, and it looks at the first 511 characters of the
    // qualified names: two names that differ only beyond them compare as equal. The result is
    // reduced to -1, 0 or 1.
    int r = strcmp(NomQualificat(*a).substr(0, 511).c_str(), NomQualificat(*b).substr(0, 511).c_str());
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// The texts of the entries go before the array that holds their pointers. Afterwards the caller's
// pointer is null and the count 0, so calling again with the same variables does no harm.
void AlliberaLlistaCapesSDO(CAPA_LLISTA_SDO **llista, uint32_t *n)
{
    if (!llista) return;
    if (*llista && n)
        for (uint32_t i = 0; i < *n; i++)
            AlliberaEntrada((*llista)[i]);
    free(*llista);
    *llista = nullptr;
    if (n) *n = 0;
}

int LlegeixCatalegCapesSDO(CAPA_SDO *capa, CAPA_LLISTA_SDO **llista, uint32_t *n, uint8_t consulta,
                           uint8_t amb_tipus)
{
    if (!capa || EsCadenaEnBlanc(capa->NomDSN) || !llista || !n) return 1;
    // A source left from earlier use is released first and a new one opened in its place. It stays
    // in capa->FontODBC after the return, on failure too, so it remains with the caller's
    // descriptor.
    AlliberaBDODBC(capa->FontODBC);
    capa->FontODBC = nullptr;
    if (ObreFontDadesODBC(&capa->FontODBC, capa->NomDSN, nullptr, nullptr, nullptr, 0, nullptr) != 0)
        return 1;
    BD_ODBC *bd = capa->FontODBC;
    // The catalogue is only read, and the connection is told so before its statement is created.
    SQLSetConnectAttr(bd->Connexio[0].hdbc, SQL_ATTR_ACCESS_MODE,
                      reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(SQL_MODE_READ_ONLY)), 0);
    uint16_t s = 0;
    if (!CreaSentenciaODBC(bd, 0, -1, &s)) return 1;
    // The number of queries before the opening is the position the new query will take. The index
    // is kept because the code looks the query up again through it later.
    const uint32_t iq = bd->NConsultesSQL;
    if (!ObreTaulaOSelectODBC(bd, iq, 0, s,
                              "SELECT a.table_name, a.owner, a.column_name FROM all_sdo_geom_metadata a",
                              nullptr, consulta))
        return 1;
    CONSULTA_SQL *q = &bd->ConsultaSQL[iq];
    uint32_t lot = 0;
    if (!LlegeixFilesODBC(bd->Connexio[0].hstmt[s], q->taula_odbc, &q->fila, FILES_LOT_CATALEG_SDO,
                          CODI_FILES_PRIMERES_ODBC, 0, &lot, &q->EstatFila, &q->BytesTextFila))
        return 1;
    q->NFilesLlegides = lot;
    if (lot == 0) return 0;

    uint32_t capacitat = lot;
    auto *entrades = static_cast<CAPA_LLISTA_SDO *>(calloc(capacitat, sizeof(CAPA_LLISTA_SDO)));
    if (!entrades)
    {
        MostraSenseMemoria();
        return 1;
    }
    uint32_t guardades = 0, tractades = 0, lots = 1;
    // A batch shorter than FILES_LOT_CATALEG_SDO is the last one. With exactly 1000 rows the end
    // is not yet known and another fetch has to follow.
    bool ultim_lot = lot < FILES_LOT_CATALEG_SDO, estimat = false;
    CAPA_SDO local;
    InicialitzaCapaSDO(&local);
    // The connection shared by the probes. It is lent to `local` for one table and taken back
    // before `local` is closed, so closing a layer does not close the connection.
    BD_ODBC *font_sondes = nullptr;
    SILENCI_CATALEG silenci;
    // The clock starts only when the batch has at least 5 rows, the same limit the estimate below
    // asks for.
    const time_t inici = lot > 4 ? g_rellotge() : 0;
    // The one way out once the array exists. It lends the probe connection to `local` so that
    // TancaCapaSDO closes it too, frees the texts of a last rejected row and hands the array over.
    // That also happens with results 1 and 2, so the caller then holds the rows kept so far and
    // has to release them.
    auto acaba = [&](int resultat)
    {
        local.FontODBC = font_sondes;
        TancaCapaSDO(&local);
        // A row left out last holds texts outside the count.
        if (guardades < capacitat) AlliberaEntrada(entrades[guardades]);
        *llista = entrades;
        *n = guardades;
        return resultat;
    };
    // Text of one column of the current batch, taken at the column's fixed offset in the row.
    // Columns follow the SELECT: 0 table, 1 owner, 2 geometry column. A column of unknown type
    // gives an empty text. The query is looked up again at each call, so no old pointer into the
    // array of queries is relied on.
    auto valor = [&](uint32_t fila, uint32_t col) -> std::string
    {
        q = &bd->ConsultaSQL[iq];
        if (col >= q->taula_odbc->ncamps || !EsTipusCampODBCConegut(q->taula_odbc, col)) return std::string();
        return q->fila[fila] + q->taula_odbc->Camp[col].BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles;
    };

    SILENCI_CATALEG::Calla(false);
    uint32_t cursor = 0;
    while (cursor < lot)
    {
        // The array grows by one batch when it is full. realloc leaves the old block intact on
        // failure, so `entrades` is replaced only after the check and acaba can still hand it
        // over.
        if (guardades == capacitat)
        {
            auto *mes = static_cast<CAPA_LLISTA_SDO *>(realloc(
                entrades, (static_cast<size_t>(capacitat) + FILES_LOT_CATALEG_SDO) * sizeof *entrades));
            if (!mes)
            {
                MostraSenseMemoria();
                return acaba(1);
            }
            entrades = mes;
            // realloc does not clear the added part, and AlliberaEntrada is about to free the
            // pointers found in it: they must be null.
            memset(entrades + capacitat, 0, FILES_LOT_CATALEG_SDO * sizeof *entrades);
            capacitat += FILES_LOT_CATALEG_SDO;
        }
        CAPA_LLISTA_SDO &e = entrades[guardades];
        // The slot may still hold the texts of a row that was rejected, because `guardades` does
        // not advance then and the next row reuses the same place.
        AlliberaEntrada(e);
        std::string propietari = SenseBlancs(valor(cursor, 1));
        e.NomCapa = strdup(SenseBlancs(valor(cursor, 0)).c_str());
        // A blank owner is stored as null, so that NomQualificat gives the table name without a
        // dot.
        e.Propietari = propietari.empty() ? nullptr : strdup(propietari.c_str());
        e.ColumnaGeometria = strdup(SenseBlancs(valor(cursor, 2)).c_str());
        if (!e.NomCapa || !e.ColumnaGeometria || (!propietari.empty() && !e.Propietari))
        {
            MostraSenseMemoria();
            return acaba(1);
        }
        // Counts rejected rows as well, since their probes also take time and the estimate is
        // based on it.
        tractades++;
        bool guarda = true;
        if (amb_tipus)
        {
            const std::string qualificat = NomQualificat(e);
            local.FontODBC = font_sondes;
            local.Taula = strdup(qualificat.c_str());
            CopiaCadenaLimitada(local.NomDSN, capa->NomDSN, sizeof local.NomDSN);
            // A table stays in the list if it can be connected and has at least one dimension. The
            // && order matters: NDimensions is read only after ConnectaCapaSDO has returned 0.
            guarda = local.Taula && ConnectaCapaSDO(&local, 0, 1) == 0 && local.NDimensions >= 1;
            if (guarda) e.Tipus = TipusDeGType(local.GType);
            // The data source serves the next probe.
            font_sondes = local.FontODBC;
            // Cleared before the close, so that TancaCapaSDO finds no connection to end and
            // releases just what belongs to this table.
            local.FontODBC = nullptr;
            TancaCapaSDO(&local);
        }
        if (guarda)
        {
            guardades++;
            if (!estimat && lot >= 5 && tractades >= 5)
            {
                // Time for the whole batch at the pace so far: 10 s for 5 rows of a batch of 300
                // gives 10 * 300 / 5 = 600 s, shown as 10 minutes. Below 30 s nothing is asked and
                // the sum is made again at the next kept row; once asked, the question does not
                // come back.
                const long estimacio = static_cast<long>(g_rellotge() - inici) * static_cast<long>(lot) /
                                       static_cast<long>(tractades);
                if (estimacio >= 30)
                {
                    estimat = true;
                    // Earlier kept rows have set the silent flags, and they must be off for this
                    // question to reach the user.
                    SILENCI_CATALEG::Calla(false);
                    if (CaixaMissatge(GetActiveWindow(), TextEstimacio(estimacio).c_str(), TITOL_PROGRAMA,
                                      MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2, IDYES) == IDNO)
                        return acaba(2);
                }
            }
            // From the first kept row on, boxes are silenced, so one table that fails its probe
            // does not interrupt a long run. Until a row is kept they can appear, which lets a
            // failure common to the tables be seen.
            SILENCI_CATALEG::Calla(true);
        }
        cursor++;
        // At the end of a full batch the next one is fetched and `cursor`, passed by address, is
        // placed anew for it. The value 2 is the one result that lets the loop go on; after
        // another one the rows kept so far are still handed over, with result 1.
        if (cursor == lot && !ultim_lot)
        {
            uint32_t llegides = 0;
            if (LlegeixLotFilesSDO(bd, s, static_cast<int32_t>(iq), nullptr, FILES_LOT_CATALEG_SDO, &cursor,
                                   &llegides, &lots) != 2)
                return acaba(1);
            lot = llegides;
            ultim_lot = lot < FILES_LOT_CATALEG_SDO;
        }
    }
    return acaba(0);
}

int LlegeixLlistaCapesSDO(const char *fitxer, CAPA_LLISTA_SDO **llista, uint32_t *n, uint8_t amb_tipus,
                          char *dsn)
{
    if (!fitxer || !llista || !n || ComprovaFitxerLlegible(fitxer, false) != 0) return 1;
    // The entries are the numbered keys Layer1, Layer2 and so on; their count sizes the array and
    // bounds the loop.
    const int compte = ComptaClausNumeradesINI(SECCIO_CAPES, "Layer", fitxer, 1);
    *n = 0;
    *llista = nullptr;
    if (compte <= 0) return 0;
    auto *entrades =
        static_cast<CAPA_LLISTA_SDO *>(calloc(static_cast<size_t>(compte), sizeof(CAPA_LLISTA_SDO)));
    if (!entrades)
    {
        MostraSenseMemoria();
        return 1;
    }
    for (int i = 1; i <= compte; i++)
    {
        // Keys count from 1 and the array from 0. ColumnaGeometria stays null from the calloc, as
        // the file holds no such key.
        CAPA_LLISTA_SDO &e = entrades[i - 1];
        char clau[64], text[513];
        snprintf(clau, sizeof clau, "%s%i", "Layer", i);
        LlegeixCadenaINI(SECCIO_CAPES, clau, "", text, sizeof text, fitxer);
        e.NomCapa = strdup(SenseBlancs(text).c_str());
        snprintf(clau, sizeof clau, "%s%i", "Propietari", i);
        LlegeixCadenaINI(SECCIO_CAPES, clau, "", text, sizeof text, fitxer);
        e.Propietari = strdup(text);
        if (amb_tipus)
        {
            snprintf(clau, sizeof clau, "%s%i", "Tipus", i);
            // Without the key the default "0" is read, which stands for a type not determined.
            LlegeixCadenaINI(SECCIO_CAPES, clau, "0", text, sizeof text, fitxer);
            e.Tipus = static_cast<uint8_t>(atoi(text));
        }
        if (!e.NomCapa || !e.Propietari)
        {
            // The count handed over is i, which includes the entry just being filled: its missing
            // texts are null and can be freed like the rest.
            MostraSenseMemoria();
            *llista = entrades;
            *n = static_cast<uint32_t>(i);
            AlliberaLlistaCapesSDO(llista, n);
            return 1;
        }
    }
    if (dsn) LlegeixCadenaINI(SECCIO_INI_SDO, "NomFitxer", "", dsn, MIDA_CAMI, fitxer);
    *llista = entrades;
    *n = static_cast<uint32_t>(compte);
    return 0;
}

int DesaLlistaCapesSDO(const char *dsn, const char *fitxer, const CAPA_LLISTA_SDO *llista, uint32_t n,
                       uint8_t ordre, uint8_t amb_tipus)
{
    if (!fitxer || !llista || ComprovaFitxerEscrivible(fitxer, false) != 0) return 1;
    // The sections are written anew below: what was pending of them only has to go.
    EscriuCadenaINI(nullptr, nullptr, nullptr, fitxer);
    // A null key drops the whole section. Otherwise saving 3 layers over a list of 5 would leave
    // Layer4 and Layer5 behind, to be counted at the next reading.
    EscriuCadenaINI(SECCIO_INI_SDO, nullptr, nullptr, fitxer);
    EscriuCadenaINI(SECCIO_INI_SDO, "NomFitxer", dsn ? dsn : "", fitxer);
    EscriuCadenaINI(SECCIO_INI_SDO, "ordre", ordre ? "1" : "0", fitxer);
    EscriuCadenaINI(SECCIO_INI_SDO, "mostra_tipus_capa", ordre ? "1" : "0", fitxer);
    EscriuCadenaINI(SECCIO_CAPES, nullptr, nullptr, fitxer);
    for (uint32_t i = 0; i < n; i++)
    {
        char clau[64], valor[16];
        snprintf(clau, sizeof clau, "%s%i", "Layer", static_cast<int>(i + 1));
        EscriuCadenaINI(SECCIO_CAPES, clau, llista[i].NomCapa ? llista[i].NomCapa : "", fitxer);
        // The owner's key is written just for entries that have one; the numbering still follows
        // the entry, so Propietari3 belongs to Layer3 even if Propietari2 is absent.
        if (llista[i].Propietari)
        {
            snprintf(clau, sizeof clau, "%s%i", "Propietari", static_cast<int>(i + 1));
            EscriuCadenaINI(SECCIO_CAPES, clau, llista[i].Propietari, fitxer);
        }
        if (amb_tipus)
        {
            snprintf(clau, sizeof clau, "%s%i", "Tipus", static_cast<int>(i + 1));
            snprintf(valor, sizeof valor, "%d", llista[i].Tipus);
            EscriuCadenaINI(SECCIO_CAPES, clau, valor, fitxer);
        }
    }
    // The result rests on this last step, which saves the writes above; what the single writes
    // return is not looked at.
    return DesaEscripturesIOblidaFitxerINI(fitxer) == 0 ? 0 : 1;
}

int DonaValorsDistintsSDO(CAPA_SDO *capa, char ***texts, double **nombres, uint32_t *n, uint32_t *invalids,
                          uint32_t *amplada, uint8_t *decimals, TAULA_BD *taula, const ACCES_A_CAMP_BD4 *cami)
{
    if (!capa || !cami || !n) return VALORS_DISTINTS_SDO_CAP;
    // A path of exactly one step names a field of the layer's own table. Two or more lead into an
    // associated table, which this query cannot reach.
    if (cami->n_passos >= 2) return VALORS_DISTINTS_SDO_ASSOCIADA;
    if (cami->n_passos == 0) return VALORS_DISTINTS_SDO_CAP;
    if (decimals) *decimals = 0;
    // The type of the described field decides between numbers and texts, whatever type the server
    // gives the result column.
    const char tipus = DonaTipusCampAccesBD4(taula, cami);
    const char *nom_camp = DonaNomCampAccesBD4(taula, cami, false);
    if (!nom_camp || !capa->Taula) return VALORS_DISTINTS_SDO_CAP;
    // The field and the table as names, never as text of the query.
    const std::string camp = NomObjecteSDO(capa, nom_camp);
    const std::string sql =
        "SELECT DISTINCT KK." + camp + " FROM (" + TaulaObjecteSDO(capa, true) + ") KK ORDER BY KK." + camp;
    if (ObreTaulaDeFontODBC(&capa->FontODBC, nullptr, nullptr, nullptr, sql.c_str(), 5000, 0, 1) != 0)
        return VALORS_DISTINTS_SDO_CAP;
    const CONSULTA_SQL &q = capa->FontODBC->ConsultaSQL[0];
    const TAULA_ODBC *t = q.taula_odbc;
    if (!t || t->ncamps == 0) return VALORS_DISTINTS_SDO_CAP;
    const CAMP_ODBC &col = t->Camp[0];
    const uint32_t files = q.fila ? q.NFilesLlegides : 0;
    uint32_t ample = col.Display_Size;
    // A numeric column that reports no width still gets one character.
    if (ample == 0 && tipus == 'N') ample = 1;
    std::vector<std::string> valors;
    for (uint32_t f = 0; f < files; f++)
    {
        // One character more than is copied, filled with zeros: strncpy adds no terminator to a
        // value as long as the column.
        std::vector<char> v(ample + 1, '\0');
        if (EsTipusCampODBCConegut(t, 0))
            strncpy(v.data(), q.fila[f] + col.BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles, ample);
        TreuBlancsDretaN(v.data(), strlen(v.data()));
        TreuBlancsEsquerraN(v.data(), strlen(v.data()));
        // Text values come in the Windows code page and are turned into the program's internal
        // one, in place.
        if (DonaTipusCampODBC(t, 0) == 'C')
            TaulaConversioJocCaracters[CONV_JC_WINDOWS_A_INTERN].text(v.data());
        valors.push_back(v.data());
    }
    *n = files;
    if (amplada) *amplada = ample;
    if (texts) *texts = nullptr;
    if (nombres) *nombres = nullptr;
    uint32_t dolents = 0;
    if (tipus == 'N')
    {
        if (!nombres)
        {
            ErrorIntern(__LINE__, "SDOTop");
            return VALORS_DISTINTS_SDO_CAP;
        }
        if (files)
        {
            *nombres = static_cast<double *>(malloc(files * sizeof(double)));
            if (!*nombres)
            {
                MostraErrorMissatge(msg_general::No_mem_I64u_bytes,
                                    static_cast<uint64_t>(files) * sizeof(double));
                return VALORS_DISTINTS_SDO_CAP;
            }
        }
        // Counts the values that could be read. It can end below the number of rows, and *n is
        // then set to it, so the unused tail of the array must not be read.
        uint32_t k = 0;
        for (const std::string &v : valors)
        {
            double x = 0;
            char resta = 0;
            // The %c catches anything left after the number: "12.5" gives 1 and is accepted,
            // "12.5x" gives 2 and is counted as invalid. An empty value gives EOF and is invalid
            // too.
            if (sscanf(v.c_str(), "%lf%c", &x, &resta) == 1)
            {
                (*nombres)[k++] = x;
                // The largest number of decimals wins: 3, 2.75 and 4.5 give 2.
                const int d = ComptaDecimals(v.c_str());
                if (decimals && d > *decimals) *decimals = static_cast<uint8_t>(d);
            }
            else
                dolents++;
        }
        *n = k;
        if (invalids) *invalids = dolents;
        return VALORS_DISTINTS_SDO_NOMBRES;
    }
    if (!texts)
    {
        ErrorIntern(__LINE__, "SDOTop");
        return VALORS_DISTINTS_SDO_CAP;
    }
    // Without rows *texts stays null and the result still says texts, with a count of 0.
    if (files)
    {
        // One block with a fixed slot per value. With 3 rows and a width of 10 it has 33 bytes,
        // and the pointers stand at 0, 11 and 22. The caller frees texts[0], which is the block,
        // and then the array of pointers.
        const uint64_t bytes = static_cast<uint64_t>(files) * (ample + 1);
        char **punters = static_cast<char **>(malloc(files * sizeof(char *)));
        char *bloc = static_cast<char *>(calloc(1, bytes));
        if (!punters || !bloc)
        {
            free(punters);
            free(bloc);
            MostraErrorMissatge(msg_general::No_mem_I64u_bytes, punters ? bytes : files * sizeof(char *));
            return VALORS_DISTINTS_SDO_CAP;
        }
        for (uint32_t i = 0; i < files; i++)
        {
            punters[i] = bloc + static_cast<size_t>(i) * (ample + 1);
            // The block comes zeroed from calloc and each slot has one byte more than is copied,
            // so the text stays terminated.
            strncpy(punters[i], valors[i].c_str(), ample);
        }
        *texts = punters;
    }
    if (invalids) *invalids = 0;
    return VALORS_DISTINTS_SDO_TEXTS;
}
