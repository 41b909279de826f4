/*
 * Describes a layer's table as DBF fields from Oracle's ALL_TAB_COLUMNS. CreaTaulaAtributsSDO
 * queries the dictionary over the layer's open connection, counts the columns, then maps each type
 * through DonaTipusCampOracle and fills the fields. Nothing reaches the caller until the whole
 * description is complete.
 */
#include "sdo/sdo_columns.h"

#include "dbf/dbf_fields.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"
#include "sdo/sdo_layer_link.h"
#include "sdo/sdo_queries.h"
#include "win32/codepages.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
std::string SenseBlancs(std::string s)
{
    // Line ends are trimmed as well as spaces and tabs.
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return std::string();
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// A whole non-negative integer of the server (a blank one is 0); false for anything else.
bool LlegeixEnterNoNegatiu(const std::string &text, unsigned long *valor)
{
    std::string t = SenseBlancs(text);
    *valor = 0;
    if (t.empty()) return true;
    // strtoul would accept a sign and turn "-1" into a huge value, so the first character has to
    // be a digit.
    if (!isdigit(static_cast<unsigned char>(t[0]))) return false;
    // strtoul sets errno on overflow but does not clear it, so an old error would be taken for a
    // new one.
    errno = 0;
    char *fi = nullptr;
    *valor = strtoul(t.c_str(), &fi, 10);
    // The number must reach the end of the text: "10a" and "12.5" are refused.
    return errno == 0 && fi && *fi == '\0';
}
} // namespace

char DonaTipusCampOracle(const char *tipus)
{
    static const struct
    {
        const char *nom;
        char tipus;
    } taula[] = {
        {"CHAR", 'C'},
        {"CHARACTER", 'C'},
        {"VARCHAR", 'C'},
        {"VARCHAR2", 'C'},
        {"NCHAR", 'C'},
        {"NVARCHAR", 'C'},
        {"NVARCHAR2", 'C'},
        {"LONG", 'C'},
        {"CLOB", 'C'},
        {"NCLOB", 'C'},
        {"TIMESTAMP", 'C'},
        {"DATE", 'D'},
        {"TIME", 'D'},
        {"NUMBER", 'N'},
        {"NUMERIC", 'N'},
        {"DECIMAL", 'N'},
        {"DEC", 'N'},
        {"INTEGER", 'N'},
        {"INT", 'N'},
        {"SMALLINT", 'N'},
        {"FLOAT", 'N'},
        {"REAL", 'N'},
        {"DOUBLE PRECISION", 'N'},
        {"DOUBLE", 'N'},
        {"BIT", 'L'},
    };
    if (!tipus) return '-';
    // Whole names are compared, without regard to case. A type missing from the table, such as
    // BLOB, gives '-' and its column is left out.
    for (const auto &t : taula)
        if (KxIgualsSenseCas1252(tipus, t.nom)) return t.tipus;
    return '-';
}

int CreaTaulaAtributsSDO(CAPA_SDO *capa, BASE_DADES_XP **taula)
{
    if (!capa || !taula || !capa->FontODBC || !capa->Taula || !capa->Taula[0]) return 1;
    std::string sql =
        "SELECT COLUMN_NAME, DATA_TYPE, DATA_SCALE, DATA_LENGTH FROM ALL_TAB_COLUMNS WHERE TABLE_NAME=" +
        LiteralTaulaSDO(capa);
    if (capa->Propietari) sql += " AND OWNER=" + LiteralPropietariSDO(capa);
    if (ConsultaSDO(capa, sql.c_str(), 0) != 0) return 1;
    const uint32_t files = NFilesConsultaSDO(capa);
    // A table the dictionary shows no columns for is a failure, not an empty description.
    if (files == 0) return 1;
    uint32_t n = 0;
    // First pass: an upper bound for the fields, since columns of types without a field are still
    // counted here. The second pass lowers ncamps to those really filled.
    for (uint32_t f = 0; f < files; f++)
        if (!KxIgualsSenseCas1252(SenseBlancs(ValorConsultaSDO(capa, f, 0)), capa->CampGeometria)) n++;
    BASE_DADES_XP *bd = CreaBDXPBuida(n);
    if (!bd) return 1;
    uint32_t k = 0;
    for (uint32_t f = 0; f < files; f++)
    {
        std::string columna = SenseBlancs(ValorConsultaSDO(capa, f, 0));
        if (KxIgualsSenseCas1252(columna, capa->CampGeometria)) continue;
        char tipus = DonaTipusCampOracle(SenseBlancs(ValorConsultaSDO(capa, f, 1)).c_str());
        if (tipus == '-') continue;
        // The server's answers are checked before they are used.
        unsigned long escala = 0, longitud = 0;
        // The limits guard the conversions below: the scale has to fit in 8 bits and the length in
        // 16. One bad column gives up the whole description.
        if (!LlegeixEnterNoNegatiu(ValorConsultaSDO(capa, f, 2), &escala) ||
            !LlegeixEnterNoNegatiu(ValorConsultaSDO(capa, f, 3), &longitud) || escala > 255 ||
            longitud > 65535)
        {
            MostraErrorFormat("%s (%s)", DonaTextMissatge(msg_general::Camp_indicat_erroni).c_str(),
                              columna.c_str());
            AlliberaBDXP(bd);
            return 1;
        }
        uint32_t amplada = static_cast<uint32_t>(longitud);
        // Server lengths are cut to DBF widths: a NUMBER of length 22 becomes 21, a VARCHAR2 of
        // 4000 becomes 254.
        if (tipus == 'N' && amplada > 21) amplada = 21;
        if (tipus != 'N' && amplada > 254) amplada = 254;
        char nom[MIDA_NOM_CAMP_DBF];
        // The name is shortened to the DBF size before it is corrected; AjustaCampsTaulaSDO
        // repeats the same two steps and compares the results.
        CopiaCadenaLimitada(nom, columna.c_str(), sizeof nom);
        CorregeixNomCampDBF(nom);
        if (!AssignaCampBDXP(&bd->Camp[k], nom, "", tipus, amplada, static_cast<uint8_t>(escala), 0))
        {
            MostraErrorFormat("%s (%s)", DonaTextMissatge(msg_general::Camp_indicat_erroni).c_str(),
                              columna.c_str());
            AlliberaBDXP(bd);
            return 1;
        }
        k++;
    }
    bd->ncamps = k;
    std::string cami = std::string(capa->Taula) + ".dbf";
    CopiaCadenaLimitada(bd->NomFitxer, cami.c_str(), sizeof bd->NomFitxer);
    *taula = bd;
    return 0;
}
