/*
 * Decides whether a freshly made connection may be kept, from the texts SQLGetInfo gives for it.
 * ComprovaVersioDriverODBC runs the steps in order: the driver manager's version, the driver's
 * file name looked up in a fixed table, then in general the driver's version against that row's
 * minimum. The first step that fails shows its message and leaves the result at 0. A driver
 * outside the table is accepted with a notice once its database system's name has been read.
 */
#include "odbc/odbc_driver_versions.h"

#include "general/message_boxes.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/odbc_diagnostics.h"
#include "odbc/odbc_texts.h"
#include "odbc/odbc_types.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// `versio_minima` must begin with two digits, a point and two digits, because
// ComparaVersioDriverConegutODBC reads it at those fixed positions.
struct DRIVER_CONEGUT_ODBC
{
    const char *fitxer;
    const char *versio_minima;
};

const DRIVER_CONEGUT_ODBC kDriversConeguts[] = {
    {"ODBCJT32.DLL", "04.00.4028"},     {"MSORCL32.DLL", "02.573.3711.00"}, {"VFPODBC.DLL", "06.00.8428"},
    {"SQORA32.DLL", "08.00.05.00"},     {"SQLSRV32.DLL", "03.70.06.23"},    {"IVINF17.DLL", "04.00.00.00"},
    {"ICLIT09B.DLL", "03.34.00.10841"}, {"ACEODBC.DLL", "12.00.6606.1000"},
};
const int kNDriversConeguts = sizeof kDriversConeguts / sizeof kDriversConeguts[0];

const char *kVersioMinimaGestor = "03.52";

// The numbers of the first two pieces of a version text cut at its points.
void LlegeixPecesVersio(const char *text, long *major, long *minor)
{
    // A null text counts as empty and a missing piece as 0: "03.52.0000" gives 3 and 52, "4" gives
    // 4 and 0, null gives 0 and 0.
    std::string t = text ? text : "";
    size_t punt = t.find('.');
    *major = atol(t.substr(0, punt).c_str());
    *minor =
        punt == std::string::npos ? 0 : atol(t.substr(punt + 1, t.find('.', punt + 1) - punt - 1).c_str());
}

// SQLGetInfo of a text into the work text; false after the connection's diagnostics.
bool LlegeixInfoText(SQLHDBC connexio, SQLUSMALLINT tipus, char *text, size_t mida)
{
    memset(text, 0, mida);
    SQLSMALLINT longitud = 0;
    SQLRETURN r = SQLGetInfo(connexio, tipus, text, static_cast<SQLSMALLINT>(mida), &longitud);
    if (!SQL_SUCCEEDED(r))
    {
        InformaErrorODBC(nullptr, connexio, nullptr);
        return false;
    }
    TextDesDeODBC(text);
    return true;
}
} // namespace

int ComprovaVersioGestorODBC(const char *versio_gestor)
{
    long major, minor;
    LlegeixPecesVersio(versio_gestor, &major, &minor);
    if (major < 3)
    {
        MostraErrorMissatge(msg_general::Gestor_ODBC_antic_cal_versio_s, kVersioMinimaGestor);
        return 0;
    }
    return 1;
}

int CercaDriverConegutODBC(const char *nom_driver)
{
    for (int i = 0; nom_driver && i < kNDriversConeguts; i++)
        if (ComparaInsensible(kDriversConeguts[i].fitxer, nom_driver) == 0) return i;
    return -1;
}

int ComparaVersioDriverConegutODBC(int fila, const char *versio_driver)
{
    // An index outside the table, such as the -1 of a failed search, gives 0 without a message.
    if (fila < 0 || fila >= kNDriversConeguts) return 0;
    // Only the two characters of the major version and the two after the first point count.
    const char *minima = kDriversConeguts[fila].versio_minima;
    long major_minim = atol(std::string(minima, 2).c_str());
    long minor_minim = atol(std::string(minima + 3, 2).c_str());
    long major, minor;
    LlegeixPecesVersio(versio_driver, &major, &minor);
    // A higher major version settles it before the minor is looked at; otherwise 4.00 would fail
    // against 3.70.
    if (major > major_minim) return 1;
    if (major < major_minim || minor < minor_minim)
    {
        MostraErrorMissatge(msg_general::Driver_ODBC_antic_cal_versio_s, minima);
        return 0;
    }
    return 1;
}

int ComprovaVersioDriverODBC(SQLHDBC connexio)
{
    if (!connexio)
    {
        MostraErrorMissatge(msg_general::Connexio_ODBC_inexistent);
        return 0;
    }
    char *text = static_cast<char *>(malloc(MIDA_TEXT_TREBALL_ODBC));
    if (!text)
    {
        MostraSenseMemoria();
        return 0;
    }
    // The result starts as 0, so a failing branch needs only its message to end in a refusal, and
    // all roads meet at the one free.
    int resultat = 0;
    if (!LlegeixInfoText(connexio, SQL_DM_VER, text, MIDA_TEXT_TREBALL_ODBC))
        MostraErrorMissatge(msg_general::No_puc_llegir_versio_gestor_ODBC);
    else if (ComprovaVersioGestorODBC(text))
    {
        if (!LlegeixInfoText(connexio, SQL_DRIVER_NAME, text, MIDA_TEXT_TREBALL_ODBC))
            MostraErrorMissatge(msg_general::No_puc_llegir_driver_ODBC);
        else
        {
            // The one buffer serves each query in turn, so the row is found before the version
            // text overwrites the driver name.
            int fila = CercaDriverConegutODBC(text);
            if (fila >= 0)
            {
                // This one is accepted as it comes, when it gives its name exactly so.
                if (strcmp(text, "ACEODBC.DLL") == 0)
                    resultat = 1;
                else if (!LlegeixInfoText(connexio, SQL_DRIVER_VER, text, MIDA_TEXT_TREBALL_ODBC))
                    MostraErrorMissatge(msg_general::No_puc_llegir_driver_ODBC);
                else
                    resultat = ComparaVersioDriverConegutODBC(fila, text);
            }
            else if (!LlegeixInfoText(connexio, SQL_DBMS_NAME, text, MIDA_TEXT_TREBALL_ODBC))
                MostraErrorMissatge(msg_general::No_puc_llegir_driver_ODBC);
            else
            {
                MostraInformacioMissatge(msg_general::Driver_ODBC_de_s_no_provat, text);
                resultat = 1;
            }
        }
    }
    free(text);
    return resultat;
}
