// Result descriptions and data sources built by hand, for the tests of the table handle and of
// the copies and comparisons, where what matters is the records and not what a driver gives.
#pragma once

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_format.h"
#include "odbc/odbc_c.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace kxodbc
{
struct CAMP_PROVA
{
    const char *nom;
    int16_t tipus_sql;
    uint32_t display;
};

// A result description on the heap with the statement as its remark.
inline TAULA_ODBC *NovaTaulaODBC(const char *remarks, const std::vector<CAMP_PROVA> &camps)
{
    auto *t = static_cast<TAULA_ODBC *>(calloc(1, sizeof(TAULA_ODBC)));
    if (remarks) t->remarks = strdup(remarks);
    t->ncamps = static_cast<uint32_t>(camps.size());
    t->Camp = static_cast<CAMP_ODBC *>(calloc(camps.size() + 1, sizeof(CAMP_ODBC)));
    for (size_t i = 0; i < camps.size(); i++)
    {
        CAMP_ODBC &c = t->Camp[i];
        c.nom = strdup(camps[i].nom);
        c.descripcio.text[0] = strdup(camps[i].nom);
        c.TipusDadaSQL = camps[i].tipus_sql;
        c.Display_Size = camps[i].display;
        c.CampDescripcioLink = -1;
        c.visible = 1;
    }
    t->IdGrafic = t->ncamps;
    return t;
}

// A data source object on the heap with one connection record (no live handle) and one query
// whose result description is `t`.
inline BD_ODBC *NovaBDODBC(TAULA_ODBC *t, const char *dsn = "c:\\dades\\font.dsn")
{
    auto *bd = static_cast<BD_ODBC *>(calloc(1, sizeof(BD_ODBC)));
    bd->Num_Connec = 1;
    bd->Connexio = static_cast<CONNEXIO_ODBC *>(calloc(1, sizeof(CONNEXIO_ODBC)));
    if (dsn) strcpy(bd->Connexio[0].szNomFitxerDSN, dsn);
    bd->Connexio[0].DelimitadorCampSQL = '"';
    if (t)
    {
        bd->NConsultesSQL = 1;
        bd->ConsultaSQL = static_cast<CONSULTA_SQL *>(calloc(1, sizeof(CONSULTA_SQL)));
        bd->ConsultaSQL[0].taula_odbc = t;
    }
    return bd;
}

struct CAMP_DBF_PROVA
{
    const char *nom;
    char tipus;
    uint32_t amplada;
    uint8_t decimals;
};

// A DBF table descriptor in memory, laid out but not written.
inline BASE_DADES_XP *NovaBDXP(const std::vector<CAMP_DBF_PROVA> &camps,
                               const char *cami = "c:\\dades\\t.dbf")
{
    BASE_DADES_XP *bd = CreaBDXP(static_cast<uint32_t>(camps.size()));
    for (size_t i = 0; i < camps.size(); i++)
        AssignaCampBDXP(&bd->Camp[i], camps[i].nom, nullptr, camps[i].tipus, camps[i].amplada,
                        camps[i].decimals, 1);
    PreparaEstructuraDBF(bd);
    strcpy(bd->NomFitxer, cami);
    return bd;
}
} // namespace kxodbc
