/*
 * Opens a database file through ODBC by way of a ".dsn" file, and lists the drivers and data
 * sources of the machine. ConnectaFitxerBDODBC gets the driver list, picks a driver by the file's
 * extension, composes the attributes, writes them to a temporary ".dsn", connects with it and
 * deletes it. ComprovaFitxerDSNSegurODBC is a separate check that splits a ".dsn" into keys and
 * refuses those not allowed. Return values differ: the list and connection functions give 1 for
 * done, while the composing, writing and checking functions give 0.
 */
#include "odbc/odbc_file_sources.h"

#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/odbc_connections.h"
#include "odbc/odbc_diagnostics.h"
#include "odbc/odbc_texts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Buffers of the driver and data-source lists.
#define MIDA_LLISTA_DRIVERS 513
#define MIDA_NOM_FONT_DADES 33
// Buffer of the key list and of one value when a ".dsn" is checked.
#define MIDA_LLISTA_CLAUS_DSN 32768

namespace
{
// Pairs the start of an attribute text, '=' included, with the DRIVER_ODBC field that keeps its
// value. Reading and release run over the same table, so a field added here is handled by both.
struct ATRIBUT_DRIVER
{
    const char *prefix;
    char *DRIVER_ODBC::*membre;
};

const ATRIBUT_DRIVER kAtributsDriver[] = {
    {"APILevel=", &DRIVER_ODBC::APILevel},           {"ConnectFunctions=", &DRIVER_ODBC::ConnectFunctions},
    {"CreateDSN=", &DRIVER_ODBC::CreateDSN},         {"Driver=", &DRIVER_ODBC::Driver},
    {"DriverODBCVer=", &DRIVER_ODBC::DriverODBCVer}, {"FileExtns=", &DRIVER_ODBC::FileExtns},
    {"FileUsage=", &DRIVER_ODBC::FileUsage},         {"Setup=", &DRIVER_ODBC::Setup},
    {"SQLLevel=", &DRIVER_ODBC::SQLLevel},           {"UsageCount=", &DRIVER_ODBC::UsageCount},
};

// Attributes of a ".dsn" that make the driver manager or the driver load a library, read
// another data source or write a file.
const char *const kAtributsDSNNoPermesos[] = {"LoadExt", "FileDSN", "SaveFile", "TraceFile", "Setup"};

std::string Retalla(const std::string &text)
{
    size_t inici = text.find_first_not_of(" \t");
    if (inici == std::string::npos) return std::string();
    return text.substr(inici, text.find_last_not_of(" \t") - inici + 1);
}

// A driver name given in a ".dsn" names a registered driver: the names the driver manager lists.
bool EsDriverRegistrat(const std::string &valor)
{
    // One pair of braces is taken off with the blanks around and inside it, so " { SQLite3 } " is
    // compared as "SQLite3".
    std::string nom = Retalla(valor);
    if (nom.size() >= 2 && nom.front() == '{' && nom.back() == '}')
        nom = Retalla(nom.substr(1, nom.size() - 2));
    // A value with a slash or backslash is refused because a driver manager can take it as the
    // path of a library instead of a registered name.
    if (nom.empty() || nom.find_first_of("/\\") != std::string::npos) return false;
    std::vector<char> llista(MIDA_LLISTA_CLAUS_DSN, '\0');
    WORD longitud = 0;
    if (!SQLGetInstalledDrivers(llista.data(), static_cast<WORD>(llista.size() - 1), &longitud)) return false;
    // The list is a run of zero-ended names closed by an empty one; the zero-filled vector, one
    // byte longer than the size passed, keeps that end in place.
    for (const char *p = llista.data(); *p && p < llista.data() + llista.size(); p += strlen(p) + 1)
        if (ComparaInsensible(p, nom.c_str()) == 0) return true;
    return false;
}

} // namespace

// Frees the texts but not the row itself, which may lie in an array. The fields are set to null,
// so a second call on the same row frees nothing twice.
void AlliberaDriverODBC(DRIVER_ODBC *driver)
{
    if (!driver) return;
    free(driver->Descripcio);
    driver->Descripcio = nullptr;
    for (const ATRIBUT_DRIVER &a : kAtributsDriver)
    {
        free(driver->*a.membre);
        driver->*a.membre = nullptr;
    }
}

int LlegeixDriversODBC(BD_ODBC *bd, DRIVER_ODBC **drivers, int16_t *n_drivers)
{
    if (!bd || !drivers || *drivers)
    {
        MostraErrorMissatge(msg_general::Error_intern_objecte_ODBC);
        return 0;
    }
    char llista[MIDA_LLISTA_DRIVERS] = {0};
    WORD longitud = 0;
    if (!SQLGetInstalledDrivers(llista, MIDA_LLISTA_DRIVERS - 1, &longitud))
    {
        MostraError("No s'ha pogut determinar el nombre de Drivers en aquesta m\xE0quina.\n");
        return 0;
    }
    int16_t n = 0;
    for (const char *p = llista; *p && p < llista + MIDA_LLISTA_DRIVERS && n < INT16_MAX; p += strlen(p) + 1)
        n++;
    // With no installed driver one empty row is still allocated, because calloc of zero elements
    // may return null and would look like lack of memory.
    if (n == 0) n = 1;
    *drivers = static_cast<DRIVER_ODBC *>(calloc(static_cast<size_t>(n), sizeof **drivers));
    if (!*drivers)
    {
        MostraSenseMemoria();
        return 0;
    }
    *n_drivers = n;

    char descripcio[MIDA_LLISTA_DRIVERS] = {0}, atributs[MIDA_LLISTA_DRIVERS] = {0};
    SQLRETURN r;
    // SQL_FETCH_NEXT gives the first driver at the start and the next on each call; going on to
    // SQL_NO_DATA lets a later listing start from the first again.
    for (int16_t k = 0;; k++)
    {
        SQLSMALLINT ld = 0, la = 0;
        r = SQLDrivers(bd->henv, SQL_FETCH_NEXT, reinterpret_cast<SQLCHAR *>(descripcio),
                       MIDA_LLISTA_DRIVERS - 1, &ld, reinterpret_cast<SQLCHAR *>(atributs),
                       MIDA_LLISTA_DRIVERS - 1, &la);
        if (r != SQL_SUCCESS) break;
        // SQLDrivers may give more drivers than the installer list counted. The array then grows
        // by one zeroed row; memcpy hands the text pointers over, so only the old array is freed,
        // not its texts.
        if (k >= *n_drivers)
        {
            if (*n_drivers == INT16_MAX) break;
            DRIVER_ODBC *mes =
                static_cast<DRIVER_ODBC *>(calloc(static_cast<size_t>(*n_drivers) + 1, sizeof *mes));
            if (!mes)
            {
                MostraSenseMemoria();
                return 0;
            }
            memcpy(mes, *drivers, static_cast<size_t>(*n_drivers) * sizeof *mes);
            free(*drivers);
            *drivers = mes;
            (*n_drivers)++;
        }
        DRIVER_ODBC *driver = &(*drivers)[k];
        bool ok = (driver->Descripcio = CopiaTextDesDeODBC(descripcio)) != nullptr;
        // The attributes are zero-ended "key=value" pieces closed by an empty one: "FileUsage=2"
        // matches the prefix "FileUsage=" and stores "2". Keys outside the table are passed over.
        for (const char *p = atributs; ok && *p && p < atributs + MIDA_LLISTA_DRIVERS; p += strlen(p) + 1)
            for (const ATRIBUT_DRIVER &a : kAtributsDriver)
                if (strncmp(p, a.prefix, strlen(a.prefix)) == 0)
                {
                    free(driver->*a.membre);
                    ok = (driver->*a.membre = CopiaTextDesDeODBC(p + strlen(a.prefix))) != nullptr;
                    break;
                }
        if (!ok) return 0;
        // The lengths tell the full size of the text, which can exceed what fitted, so the count
        // is capped to the buffer. Clearing keeps pieces of a longer list from being read after a
        // shorter one.
        memset(descripcio, 0, std::min<size_t>(static_cast<size_t>(ld < 0 ? 0 : ld) + 1, sizeof descripcio));
        memset(atributs, 0, std::min<size_t>(static_cast<size_t>(la < 0 ? 0 : la) + 1, sizeof atributs));
    }
    if (r == SQL_NO_DATA) return 1;
    InformaRetornODBC(r);
    InformaErrorODBC(bd->henv, nullptr, nullptr);
    return 0;
}

int LlegeixFontsDadesODBC(BD_ODBC *bd, char **llista)
{
    if (!bd || !llista || *llista)
    {
        MostraErrorMissatge(msg_general::Error_intern_objecte_ODBC);
        return 0;
    }
    size_t longitud = 0;
    // Brings the caller's pointer back to null on failure, so no half-built list is handed out and
    // a new call meets its precondition.
    auto falla = [&]()
    {
        free(*llista);
        *llista = nullptr;
        return 0;
    };
    SQLRETURN r;
    for (;;)
    {
        char nom[MIDA_NOM_FONT_DADES] = {0}, descripcio[MIDA_LLISTA_DRIVERS] = {0};
        SQLSMALLINT ln = 0, ld = 0;
        r = SQLDataSources(bd->henv, SQL_FETCH_NEXT, reinterpret_cast<SQLCHAR *>(nom),
                           MIDA_NOM_FONT_DADES - 1, &ln, reinterpret_cast<SQLCHAR *>(descripcio),
                           MIDA_LLISTA_DRIVERS - 1, &ld);
        if (r != SQL_SUCCESS) break;
        TextDesDeODBC(nom);
        TextDesDeODBC(descripcio);
        size_t a = strlen(nom) + 1, b = strlen(descripcio) + 1;
        char *mes = static_cast<char *>(realloc(*llista, longitud + a + b));
        if (!mes)
        {
            MostraSenseMemoria();
            return falla();
        }
        *llista = mes;
        // Name and description follow each other with their zeros: "A" and "SQLite3" take 2 and 8
        // bytes, so the next pair starts 10 bytes on.
        memcpy(*llista + longitud, nom, a);
        memcpy(*llista + longitud + a, descripcio, b);
        longitud += a + b;
    }
    if (r != SQL_NO_DATA)
    {
        InformaRetornODBC(r);
        InformaErrorODBC(bd->henv, nullptr, nullptr);
        return falla();
    }
    char *mes = static_cast<char *>(realloc(*llista, longitud + 1));
    if (!mes)
    {
        MostraSenseMemoria();
        return falla();
    }
    *llista = mes;
    (*llista)[longitud] = '\0';
    return 1;
}

int CercaDriverPerExtensioODBC(const BD_ODBC *bd, const char *cami)
{
    if (!bd || !bd->Driver || !cami) return -1;
    char extensio[6];
    DonaExtensio(extensio, sizeof extensio, cami);
    // The extension is searched as a part of the driver's list and the first match in list order
    // wins, so "xls" also finds a driver that lists only "*.xlsx".
    for (int16_t i = 0; i < bd->NDrivers; i++)
        if (bd->Driver[i].FileExtns && CercaSubcadenaInsensible(bd->Driver[i].FileExtns, extensio)) return i;
    return -1;
}

// On success `*us_fitxer` is 1 for a folder or 2 for a file; on failure it stays 0. `driver` must
// not be null, and its FileUsage can be replaced.
int ComposaAtributsFitxerBDODBC(DRIVER_ODBC *driver, const char *cami, ATRIBUTS_DSN_ODBC &atributs,
                                uint32_t *us_fitxer)
{
    atributs.clear();
    *us_fitxer = 0;
    std::string descripcio = TextAODBC(driver->Descripcio);
    if (!EsValorAtributODBCSegur(descripcio))
    {
        MostraErrorMissatge(msg_general::Atribut_connexio_s_amb_punt_i_coma, "Driver");
        return 1;
    }
    std::string driver_entre_claus = "{";
    // Inside braces a closing brace is written twice, so "A}B" becomes "{A}}B}".
    for (char c : descripcio)
    {
        driver_entre_claus += c;
        if (c == '}') driver_entre_claus += '}';
    }
    atributs.emplace_back("Driver", driver_entre_claus + "}");

    char extensio[6];
    DonaExtensio(extensio, sizeof extensio, cami);
    if (ComparaInsensible(extensio, "xls") == 0 || ComparaInsensible(extensio, "xlsx") == 0)
    {
        // A workbook is always one file, whatever the driver declares.
        char *dos = strdup("2");
        if (!dos)
        {
            MostraSenseMemoria();
            return 1;
        }
        free(driver->FileUsage);
        driver->FileUsage = dos;
    }
    // FileUsage 1 means the driver takes a folder as the database and its files as tables, 2 means
    // one file is the whole database; a missing value, 0 or another number ends in the error.
    uint32_t us = driver->FileUsage ? static_cast<uint32_t>(atoi(driver->FileUsage)) : 0;
    if (us != 1 && us != 2)
    {
        MostraError("No puc determinar si \xE9s en directori/fitxer.");
        return 1;
    }
    std::string base;
    // For "/dades/clients.dbf" usage 1 gives "/dades/" and usage 2 the full path.
    if (!CamiAODBC(us == 1 ? DonaDirectoriDeCami(cami) : cami, base))
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, cami);
        return 1;
    }
    if (us == 1 && (base.empty() || base.back() != '/')) base += '/'; // the folder, with its separator
    if (!EsValorAtributODBCSegur(base))
    {
        MostraErrorMissatge(msg_general::Atribut_connexio_s_amb_punt_i_coma, "DBQ");
        atributs.clear();
        return 1;
    }
    atributs.emplace_back("DBQ", CitaValorAtributODBC(base));
    // What the SQLite driver reads here: the database, and no new one made for a missing file.
    atributs.emplace_back("Database", CitaValorAtributODBC(base));
    atributs.emplace_back("NoCreat", "1");
    if (ComprovaAccesFitxer(cami, 2) != 0) atributs.emplace_back("ReadOnly", "1");
    *us_fitxer = us;
    return 0;
}

int EscriuAtributsFitxerDSNODBC(const char *cami_dsn, const ATRIBUTS_DSN_ODBC &atributs)
{
    std::string posix;
    if (!CamiAODBC(cami_dsn, posix))
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, cami_dsn ? cami_dsn : "");
        return 1;
    }
    int resultat = 0;
    for (const auto &[clau, valor] : atributs)
    {
        // This installer library keeps the errors of earlier writes in its list; a harmless
        // query empties it, so that a refusal reports its own errors only.
        WORD mode = 0;
        SQLGetConfigMode(&mode);
        if (!SQLWriteFileDSN(posix.c_str(), "ODBC", clau.c_str(), valor.c_str()))
        {
            InformaErrorInstalladorODBC();
            resultat = 1;
        }
    }
    return resultat;
}

// Gives 1 after a message when the file is refused, else 0; a path that cannot be converted,
// reached or read also gives 0, without a message from here.
int ComprovaFitxerDSNSegurODBC(const char *cami_dsn)
{
    std::string posix;
    if (!CamiAODBC(cami_dsn, posix) || ComprovaAccesFitxer(cami_dsn, 0) != 0) return 0;
    // The section as the driver manager takes it in: "key=value;" pieces, read afresh from the
    // file (the profile reader would answer from its cache), and split at every ';' as the
    // driver manager and the driver do in the end, whatever braces say.
    std::vector<char> seccio(MIDA_LLISTA_CLAUS_DSN, '\0');
    WORD longitud = 0;
    if (!SQLReadFileDSN(posix.c_str(), "ODBC", nullptr, seccio.data(), static_cast<WORD>(seccio.size() - 1),
                        &longitud))
        return 0;
    std::string text = seccio.data();
    // A section that fills the buffer may have been cut, and a key past the cut would go
    // unchecked, so it is refused as a whole under the name "ODBC".
    if (text.size() >= seccio.size() - 2)
    {
        MostraErrorMissatge(msg_general::Fitxer_DSN_s_atribut_s_no_permes, cami_dsn, "ODBC");
        return 1;
    }
    size_t inici = 0;
    while (inici < text.size())
    {
        // "DRIVER={A;B};DBQ=x" gives "DRIVER={A", "B}" and "DBQ=x". A piece without '=' is taken
        // whole as a key with an empty value, and an empty key is skipped.
        size_t fi = text.find(';', inici);
        if (fi == std::string::npos) fi = text.size();
        std::string peca = text.substr(inici, fi - inici);
        inici = fi + 1;
        size_t igual = peca.find('=');
        std::string clau = Retalla(peca.substr(0, igual));
        if (clau.empty()) continue;
        std::string valor = igual == std::string::npos ? std::string() : peca.substr(igual + 1);
        bool refusat = false;
        for (const char *no_permes : kAtributsDSNNoPermesos)
            refusat = refusat || ComparaInsensible(clau.c_str(), no_permes) == 0;
        if (!refusat && ComparaInsensible(clau.c_str(), "DRIVER") == 0) refusat = !EsDriverRegistrat(valor);
        if (refusat)
        {
            MostraErrorMissatge(msg_general::Fitxer_DSN_s_atribut_s_no_permes, cami_dsn, clau);
            return 1;
        }
    }
    return 0;
}

int ConnectaFitxerBDODBC(BD_ODBC *bd, const char *cami)
{
    if (!bd)
    {
        MostraErrorMissatge(msg_general::Error_intern_objecte_ODBC);
        return 0;
    }
    if (!cami)
    {
        // Without a file the driver manager takes its default data source; no prompt here.
        uint16_t i_con = bd->Num_Connec;
        // The new connection is expected at the index Num_Connec had before the call, so that
        // number is saved first.
        if (!ConnectaTextODBC(bd, std::string(), "", nullptr, 0, nullptr)) return 0;
        CONNEXIO_ODBC *con = &bd->Connexio[i_con];
        if (!con->DB_Nom && !(con->DB_Nom = strdup(""))) MostraSenseMemoria();
        return 1;
    }
    // The list is read once per object, by the first database file opened on it.
    bool llista = bd->Driver || LlegeixDriversODBC(bd, &bd->Driver, &bd->NDrivers);
    ATRIBUTS_DSN_ODBC atributs;
    uint32_t us = 0;
    bool compost = false;
    int i_driver = llista ? CercaDriverPerExtensioODBC(bd, cami) : -1;
    if (i_driver >= 0) compost = ComposaAtributsFitxerBDODBC(&bd->Driver[i_driver], cami, atributs, &us) == 0;
    if (!compost)
    {
        MostraErrorFormat("%s\nNo driver list found on this machine.\n",
                          FormataMissatge(msg_general::No_puc_obrir_s, cami).c_str());
        return 0;
    }
    char *temporal = CreaNomFitxerTemporal(nullptr, ".dsn");
    if (!temporal) return 0;
    EscriuAtributsFitxerDSNODBC(temporal, atributs);
    uint16_t i_con = bd->Num_Connec;
    int resultat = ConnectaODBC(bd, temporal, nullptr, nullptr, nullptr, 0, nullptr);
    if (resultat)
    {
        CONNEXIO_ODBC *con = &bd->Connexio[i_con];
        con->FileUsage = us;
        if (!con->DB_Nom && !(con->DB_Nom = strdup(us == 1 ? DonaDirectoriDeCami(cami) : cami)))
            MostraSenseMemoria();
        // The connection keeps the path of the database file, as the temporary ".dsn" is deleted
        // just below.
        CopiaCadenaLimitada(con->szNomFitxerDSN, cami, sizeof con->szNomFitxerDSN);
    }
    EsborraFitxer(temporal);
    free(temporal);
    return resultat;
}
