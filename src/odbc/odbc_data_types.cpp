#include "odbc/odbc_data_types.h"

#include <cstdlib>

void AlliberaTipusODBC(TIPUS_ODBC *tipus)
{
    if (!tipus) return;
    free(tipus->TYPE_NAME);
    free(tipus->LITERAL_PREFIX);
    free(tipus->LITERAL_SUFFIX);
    free(tipus->CREATE_PARAMS);
    free(tipus->LOCAL_TYPE_NAME);
    tipus->TYPE_NAME = tipus->LITERAL_PREFIX = tipus->LITERAL_SUFFIX = nullptr;
    tipus->CREATE_PARAMS = tipus->LOCAL_TYPE_NAME = nullptr;
}

void AlliberaTipusConnexioODBC(BD_ODBC *bd, uint16_t i_con)
{
    if (!bd || i_con >= bd->Num_Connec || !bd->Connexio) return;
    CONNEXIO_ODBC *con = &bd->Connexio[i_con];
    if (!con->Tipus) return;
    for (uint32_t i = 0; i < con->NTipus; i++)
        AlliberaTipusODBC(&con->Tipus[i]);
    free(con->Tipus);
    con->Tipus = nullptr;
    con->NTipus = 0;
}
