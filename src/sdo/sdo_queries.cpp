/*
 * Composes the SQL by which the rows of a spatial layer are selected and read. Object names pass
 * through NomObjecteSDO, which takes its delimiters from the layer's first connection, and values
 * become literals through LiteralTextSQL. A caller first has ConstrueixWhereSDO join its criteria
 * into one clause and then hands that clause to a SELECT builder. The two halves meet in the alias
 * KK: the clause qualifies its columns with it, and the SELECT gives it to the source. The
 * builders clear the output text before their checks, so a return of 1 leaves it empty.
 */
#include "sdo/sdo_queries.h"

#include "general/charsets.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/printf_text.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/condition_texts.h"
#include "odbc/odbc_types.h"
#include "odbc/sql_names.h"
#include "vector/layer_extents.h"
#include "win32/global_memory.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace
{
// Null means that no connection can be consulted; each link of the chain is tested before element
// 0 is taken.
const CONNEXIO_ODBC *Connexio(const CAPA_SDO *capa)
{
    if (!capa || !capa->FontODBC || capa->FontODBC->Num_Connec == 0 || !capa->FontODBC->Connexio)
        return nullptr;
    return &capa->FontODBC->Connexio[0];
}

// The connection whose delimiters the names take: the layer's, or one that gives none ('"').
const CONNEXIO_ODBC *ConnexioNoms(const CAPA_SDO *capa)
{
    // Static, because its address is returned and has to outlive the call.
    static const CONNEXIO_ODBC sense_connexio{};
    const CONNEXIO_ODBC *con = Connexio(capa);
    return con ? con : &sense_connexio;
}

std::string Majuscules(const char *text)
{
    // The copy includes the terminating null, so the buffer can be converted in place and read
    // back as a C string. `text` must not be null.
    std::vector<char> b(text, text + strlen(text) + 1);
    PosaMajusculesANSI(b.data());
    return b.data();
}

bool EsBlanc(const char *text)
{
    // Null counts as blank, and the test order keeps it from reaching EsCadenaEnBlanc.
    return !text || EsCadenaEnBlanc(text);
}

std::string AfegeixWhere(const char *where)
{
    // The space keeps the clause apart from the word before it; a clause that already begins with
    // one merely gets two.
    return EsBlanc(where) ? std::string() : std::string(" ") + where;
}

// The SRID of the window: digits only, else the word NULL.
std::string SRIDFinestra(const char *srid)
{
    if (EsBlanc(srid)) return "NULL";
    std::string s = srid;
    // Outer blanks are cut before the digit test: " 25831 " gives a = 1 and b = 5, hence the five
    // characters "25831".
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    s = s.substr(a, b - a + 1);
    // The digits go into the statement as a bare number, so any other character turns the whole
    // SRID into NULL. The cast is needed because isdigit is undefined for negative char values.
    for (char c : s)
        if (!isdigit(static_cast<unsigned char>(c))) return "NULL";
    return s;
}

// The first bound of the window that is not a finite number, or null.
const double *LimitNoFinit(const ENVOLUPANT *f)
{
    for (const double *v : {&f->MinX, &f->MaxX, &f->MinY, &f->MaxY})
        if (!std::isfinite(*v)) return v;
    return nullptr;
}

// Each field ends in ", ", so the caller must append at least one more column. A null `bd` gives
// an empty text, which leaves the coordinates as the only columns.
std::string CampsKK(const CAPA_SDO *capa, const BASE_DADES_XP *bd)
{
    std::string t;
    for (uint32_t i = 0; bd && i < bd->ncamps; i++)
        t += "KK." + NomObjecteSDO(capa, bd->Camp[i].NomCamp) + ", ";
    return t;
}
} // namespace

std::string NomObjecteSDO(const CAPA_SDO *capa, const char *nom)
{
    const CONNEXIO_ODBC *con = Connexio(capa);
    if (con) return DelimitaNomSQL(nom ? nom : "", con);
    return DelimitaIdentificadorSQL(nom ? nom : "", '"', '"');
}

std::string TaulaObjecteSDO(const CAPA_SDO *capa, bool majuscules)
{
    std::string taula = capa && capa->Taula ? capa->Taula : "";
    if (majuscules) taula = Majuscules(taula.c_str());
    // The name is split at its last dot, and only when NomTaula is set: GIS.ROADS becomes
    // "GIS"."ROADS" with '"' as delimiter. Without NomTaula a dot stays inside one delimited name.
    size_t punt = taula.rfind('.');
    if (capa && capa->NomTaula && punt != std::string::npos)
        return NomObjecteSDO(capa, taula.substr(0, punt).c_str()) + "." +
               NomObjecteSDO(capa, taula.substr(punt + 1).c_str());
    return NomObjecteSDO(capa, taula.c_str());
}

std::string FontSQLSDO(const CAPA_SDO *capa)
{
    // Passed on unchanged, so the statement must already have a form that can stand between FROM
    // and the alias.
    if (capa->SentenciaSQL) return capa->SentenciaSQL;
    return TaulaObjecteSDO(capa, false);
}

std::string LiteralTaulaSDO(const CAPA_SDO *capa)
{
    if (capa->NomTaula) return LiteralTextSQL(capa->NomTaula);
    // Comparing literals is case-sensitive, and Oracle stores names created without quotes in
    // capitals.
    return LiteralTextSQL(Majuscules(capa->Taula ? capa->Taula : ""));
}

std::string LiteralPropietariSDO(const CAPA_SDO *capa)
{
    return capa->Propietari ? LiteralTextSQL(capa->Propietari) : std::string();
}

int ConstrueixWhereSDO(CAPA_SDO *capa, const ENVOLUPANT *finestra, CONDICIONS_SELECCIO *seleccio,
                       TAULA_BD *taula, BASE_DADES_XP *bd, const LLISTA_CLAUS_SDO *claus,
                       const char *condicio, std::string &text)
{
    text.clear();
    if (!capa) return 1;
    std::string c;
    bool hi_ha_c = false;
    if (seleccio)
    {
        if (!taula && !bd) return 1;
        // A selection without conditions adds nothing to the clause and is not a failure.
        if (DonaNCondicions(seleccio, 0) > 0)
        {
            char *bloc = nullptr;
            uint32_t capacitat = 0;
            const char *r =
                ConstrueixWhereSQLCondicionsConnexio(&bloc, &capacitat, seleccio, bd, taula, nullptr, "KK",
                                                     ESTIL_CONDICIONS_SQL_SDE, ConnexioNoms(capa));
            // The text is copied before the block is released; afterwards `r` is only compared
            // with null.
            if (r) c = r;
            AlliberaGlobal(bloc);
            if (!r) return 1;
            hi_ha_c = !c.empty();
        }
    }
    if (claus && claus->n > 0)
    {
        if (!bd || bd->IdEntitat >= bd->ncamps) return 1;
        // Keys widen the selection: an object qualifies by the conditions or by its key. Two keys
        // give two equalities with one OR between them.
        if (hi_ha_c) c += " OR ";
        for (uint32_t i = 0; i < claus->n; i++)
        {
            c += "KK." + NomObjecteSDO(capa, capa->AssociatRel) + "=" +
                 LiteralTextSQL(claus->valor[i] ? claus->valor[i] : "");
            if (i + 1 < claus->n) c += " OR ";
        }
        hi_ha_c = true;
    }

    // The server defines the window by its lower-left and upper-right corners.
    std::string w;
    if (const double *v = finestra ? LimitNoFinit(finestra) : nullptr)
    {
        // "nan" or "inf" in the text would make the server refuse it, or filter nothing.
        MostraErrorMissatge(msg_general::Limit_finestra_s_no_finit, FormataTextPrintf("%g", *v).c_str());
        return 1;
    }
    // A finite bound that EsValorDefinit rejects is no error: the window is left out and the other
    // criteria apply alone.
    if (finestra && EsValorDefinit(finestra->MinX) && EsValorDefinit(finestra->MaxX) &&
        EsValorDefinit(finestra->MinY) && EsValorDefinit(finestra->MaxY))
        w = "MDSYS.SDO_GEOMETRY(2003, " + SRIDFinestra(capa->SRID) +
            ", NULL,MDSYS.SDO_ELEM_INFO_ARRAY(1,1003,3),MDSYS.SDO_ORDINATE_ARRAY(" +
            FormataTextPrintf("%f,%f,%f,%f", finestra->MinX, finestra->MinY, finestra->MaxX,
                                 finestra->MaxY) +
            "))";
    std::string filtre;
    if (!w.empty())
        filtre = "SDO_FILTER(KK." + NomObjecteSDO(capa, capa->CampGeometria) + ", " + w +
                 ", 'querytype = WINDOW') = 'TRUE'";

    // The further condition bounds the whole selection.
    const bool f = condicio != nullptr;
    // A std::string must not be built from a null pointer, hence the separate flag.
    const std::string fc = f ? condicio : "";
    // Conditions, keys and window are alternatives. AND binds tighter than OR in SQL, so without
    // the outer parentheses `c OR filtre AND fc` would apply the further condition to the window
    // alone.
    if (hi_ha_c && !w.empty() && f)
        text = " WHERE ((" + c + ") OR " + filtre + ") AND (" + fc + ")";
    else if (hi_ha_c && !w.empty())
        text = " WHERE (" + c + ") OR " + filtre;
    else if (hi_ha_c && f)
        text = " WHERE ((" + c + ") AND (" + fc + "))";
    else if (hi_ha_c)
        text = " WHERE (" + c + ")";
    else if (!w.empty() && f)
        text = " WHERE " + filtre + " AND (" + fc + ")";
    else if (!w.empty())
        text = " WHERE " + filtre;
    else if (f)
        text = " WHERE " + fc;
    return 0;
}

// The result columns are the fields in the order of `bd`, then X, Y and, from three dimensions on,
// Z. With 4 fields X is column 4, counted from 0.
int ConstrueixSQLPuntsSDO(const CAPA_SDO *capa, const char *where, const BASE_DADES_XP *bd, std::string &text)
{
    text.clear();
    if (!capa) return 1;
    const std::string g = NomObjecteSDO(capa, capa->CampGeometria);
    text = "SELECT " + CampsKK(capa, bd) + "KK." + g + ".sdo_point.X, KK." + g + ".sdo_point.Y";
    if (capa->NDimensions >= 3) text += ", KK." + g + ".sdo_point.Z";
    text += " FROM " + FontSQLSDO(capa) + " KK";
    // Rows whose geometry has no sdo_point member would give null coordinates, so they are
    // excluded whatever the caller's clause.
    const std::string no_nul = "KK." + g + ".sdo_point IS NOT NULL";
    if (EsBlanc(where))
    {
        text += " WHERE " + no_nul;
        return 0;
    }
    // The caller's conditions stay together, whatever their ORs.
    std::string w = where;
    size_t p = w.find_first_not_of(" \t");
    // The word WHERE is taken off so that the parenthesis can open after it: " WHERE a OR b" has p
    // = 1, the rest starts at 7, and the result is "WHERE (a OR b) AND" plus the null test.
    // Unbracketed, that test would bind to b only.
    if (p != std::string::npos && w.compare(p, 6, "WHERE ") == 0)
        text += "  WHERE (" + w.substr(p + 6) + ") AND " + no_nul;
    else
        text += " (" + w + ") AND " + no_nul;
    return 0;
}

int ConstrueixSQLElemInfoSDO(const CAPA_SDO *capa, const char *where, std::string &text)
{
    text.clear();
    if (!capa) return 1;
    // TABLE unnests the element array of each KK row, so the key is repeated once per array entry.
    text = "SELECT KK." + NomObjecteSDO(capa, capa->ClauPrimaria) + ", X.* FROM " + FontSQLSDO(capa) +
           " KK, TABLE(KK." + NomObjecteSDO(capa, capa->CampGeometria) + ".SDO_ELEM_INFO) X" +
           AfegeixWhere(where);
    return 0;
}

int ConstrueixSQLClausSDO(const CAPA_SDO *capa, const char *where, std::string &text)
{
    text.clear();
    if (!capa) return 1;
    const std::string k = NomObjecteSDO(capa, capa->ClauPrimaria);
    // Of the statements that return the key, this is the only one that sorts; the others leave the
    // row order to the server.
    text = "SELECT KK." + k + " FROM " + FontSQLSDO(capa) + " KK" + AfegeixWhere(where) + " ORDER BY " + k;
    return 0;
}

int ConstrueixSQLVertexsClauSDO(const CAPA_SDO *capa, const char *where, std::string &text)
{
    text.clear();
    if (!capa) return 1;
    // GETVERTICES gives one row per vertex, with the key repeated in front. The Z column exists
    // only from three dimensions on, so a reader must decide by the same NDimensions.
    text = "SELECT  KK." + NomObjecteSDO(capa, capa->ClauPrimaria) + ", T.X, T.Y" +
           (capa->NDimensions >= 3 ? ", T.Z" : "") + " FROM " + FontSQLSDO(capa) +
           " KK, TABLE(SDO_UTIL.GETVERTICES(KK." + NomObjecteSDO(capa, capa->CampGeometria) + ")) T" +
           AfegeixWhere(where);
    return 0;
}

int ConstrueixSQLVertexsCampsSDO(const CAPA_SDO *capa, const char *where, const BASE_DADES_XP *bd,
                                 std::string &text)
{
    text.clear();
    if (!capa) return 1;
    // Attributes are repeated on each vertex row, and the coordinates follow the last field.
    text = "SELECT " + CampsKK(capa, bd) + " T.X, T.Y" + (capa->NDimensions >= 3 ? ", T.Z" : "") + " FROM " +
           FontSQLSDO(capa) + " KK, TABLE(SDO_UTIL.GETVERTICES(KK." +
           NomObjecteSDO(capa, capa->CampGeometria) + ")) T" + AfegeixWhere(where);
    return 0;
}

int ConstrueixSQLCampsSDO(const CAPA_SDO *capa, const char *where, const BASE_DADES_XP *bd, std::string &text)
{
    text.clear();
    if (!capa || !bd || bd->ncamps == 0) return 1;
    text = "SELECT ";
    // No column follows the fields here, so the comma goes only between them, and a description
    // without fields is refused above.
    for (uint32_t i = 0; i < bd->ncamps; i++)
        text += "KK." + NomObjecteSDO(capa, bd->Camp[i].NomCamp) + (i + 1 < bd->ncamps ? ", " : "");
    text += " FROM " + TaulaObjecteSDO(capa, false) + " KK" + AfegeixWhere(where);
    return 0;
}
