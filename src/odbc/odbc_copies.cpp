/*
 * Makes deep copies of the ODBC descriptions and compares them, walking the same tree in both
 * cases: the object, its connections with their catalogue tables and fields, its queries with
 * their table, and its drivers. Copies carry the description but no live handles, statements or
 * rows. Each copy clears the owned pointers before duplicating anything, so a copy that stops
 * halfway can still be released. Copies give 0 when done and 1 on failure; comparisons give 0 for
 * equal and 1 for different, with flags that leave out groups of properties or ask for messages.
 */
#include "odbc/odbc_copies.h"

#include "general/message_boxes.h"
#include "general/strings.h"
#include "odbc/odbc_catalog.h"
#include "odbc/odbc_connections.h"
#include "odbc/odbc_file_sources.h"
#include "odbc/odbc_queries.h"
#include "odbc/table_handle.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

namespace
{
// A heap copy of an optional text; false after message 264.
bool Duplica(char **desti, const char *font)
{
    *desti = nullptr;
    // A null source is a valid result, not a failure, so an absent text stays absent in the copy.
    if (!font) return true;
    *desti = strdup(font);
    if (*desti) return true;
    MostraSenseMemoria();
    return false;
}

// Copies an array of records element by element into a new array of the destination; the count
// follows the elements copied completely. The element that failed is released again.
template <typename T, typename N, typename Copia, typename Allibera>
bool CopiaArray(T **desti, N *n_desti, const T *font, N n, Copia copia, Allibera allibera)
{
    *desti = nullptr;
    *n_desti = 0;
    // An empty source gives a null array with count 0, even when the source had a block allocated.
    if (!font || n == 0) return true;
    *desti = static_cast<T *>(calloc(static_cast<size_t>(n), sizeof(T)));
    if (!*desti) return false;
    for (N i = 0; i < n; i++)
    {
        // With 5 elements and a failure in the third, the count stays at 2. That third element is
        // released here because a later release that follows the count would not reach it.
        if (copia(&(*desti)[i], &font[i]) != 0)
        {
            allibera(&(*desti)[i]);
            return false;
        }
        *n_desti = static_cast<N>(i + 1);
    }
    return true;
}

// Serves connections made by CopiaConnexioODBC, which have no handles, statements or data types to
// close. DesconnectaODBC would not do, as it finds the record through its object and index, and a
// half-copied connection is not yet in the count.
void AlliberaConnexioCopiada(CONNEXIO_ODBC *con)
{
    for (uint16_t i = con->NTaulesCataleg; con->TaulaCataleg && i > 0; i--)
        AlliberaTaulaODBC(&con->TaulaCataleg[i - 1]);
    free(con->TaulaCataleg);
    free(con->DB_Nom);
    free(con->DBMS_Nom);
    free(con->Usuari);
    free(con->SeparadorDecimal);
    free(con->SeparadorMilers);
    memset(con, 0, sizeof *con);
}

// 0 equal, 1 different: both set and different, or exactly one set.
int TextsDiferents(const char *a, const char *b)
{
    // Null and an empty text are different here: a source that gave no name does not match one
    // holding "".
    if (a && b) return strcmp(a, b) != 0;
    return (a == nullptr) != (b == nullptr);
}

// The same for separators, by their first character.
int SeparadorsDiferents(const char *a, const char *b)
{
    // Only the first character counts, so "," and ", " are the same separator.
    if (a && b) return a[0] != b[0];
    return (a == nullptr) != (b == nullptr);
}

// The result is 1 whether or not a message is shown, which lets callers report and return in one
// expression.
int DiferenciaCamp(uint8_t flags, const char *text)
{
    if (flags & COMPARA_ODBC_INFORMA) MostraError(text);
    return 1;
}

// Names both tables in the message, so that a difference can be located among many tables.
int DiferenciaTaula(const TAULA_ODBC *a, const TAULA_ODBC *b, uint8_t flags, const char *text)
{
    if (flags & COMPARA_ODBC_INFORMA) InformaDiferenciaTaulaODBC(a, b, text);
    return 1;
}

// A text of both fields: its first text when both are set and differ, its second when exactly
// one is set; 0 when equal.
int TextCamp(const char *a, const char *b, uint8_t flags, const char *diferent, const char *nul)
{
    if (a && b) return strcmp(a, b) != 0 ? DiferenciaCamp(flags, diferent) : 0;
    if (a || b) return DiferenciaCamp(flags, nul);
    return 0;
}

// Follows the same rules as TextCamp, but takes the two tables as well so the message can identify
// them.
int TextTaula(const TAULA_ODBC *ta, const TAULA_ODBC *tb, const char *a, const char *b, uint8_t flags,
              const char *diferent, const char *nul)
{
    if (a && b) return strcmp(a, b) != 0 ? DiferenciaTaula(ta, tb, flags, diferent) : 0;
    if (a || b) return DiferenciaTaula(ta, tb, flags, nul);
    return 0;
}

// Two arrays of `n` elements each: different when one is missing or an element differs.
template <class T, class N, class F> bool VectorsDiferents(const T *a, const T *b, N n, F compara)
{
    // The caller must have found both counts equal, as n applies to both arrays. Two missing
    // arrays are equal, while a missing one differs from an allocated one even when n is 0.
    if (!a || !b) return a || b;
    for (N i = 0; i < n; i++)
        if (compara(&a[i], &b[i]) != 0) return true;
    return false;
}

// The texts of a driver's description, which copies and comparisons take one by one.
char *DRIVER_ODBC::*const TEXTOS_DRIVER[] = {
    &DRIVER_ODBC::Descripcio, &DRIVER_ODBC::APILevel,  &DRIVER_ODBC::ConnectFunctions,
    &DRIVER_ODBC::CreateDSN,  &DRIVER_ODBC::Driver,    &DRIVER_ODBC::DriverODBCVer,
    &DRIVER_ODBC::FileExtns,  &DRIVER_ODBC::FileUsage, &DRIVER_ODBC::Setup,
    &DRIVER_ODBC::SQLLevel,   &DRIVER_ODBC::UsageCount};
} // namespace

// ---------------------------------------------------------------- copies

int CopiaDriverODBC(DRIVER_ODBC *desti, const DRIVER_ODBC *font)
{
    if (!desti || !font) return 1;
    memset(desti, 0, sizeof *desti);
    // The list drives both copying and ComparaDriverODBC, so a text added to DRIVER_ODBC has to be
    // added there too, or it would be null in copies and ignored in comparisons. Texts not reached
    // because of a failure remain null from the memset.
    for (char *DRIVER_ODBC::*t : TEXTOS_DRIVER)
        if (!Duplica(&(desti->*t), font->*t)) return 1;
    return 0;
}

int CopiaCampODBC(CAMP_ODBC *desti, const CAMP_ODBC *font)
{
    if (!desti || !font) return 1;
    // Brings over all the plain values at once, but also the source's pointers. They are cleared
    // before the first step that can fail; otherwise releasing a partial copy would free memory
    // that the source still uses.
    memcpy(desti, font, sizeof *desti);
    // Nothing owned is shared with the source: what is not copied yet is null.
    desti->nom = nullptr;
    desti->descripcio = {};
    desti->TipusOriginal = nullptr;
    desti->separador = {};
    desti->ValorDefecte = nullptr;
    // The count is cleared with its pointer, so that a release after an early return does not walk
    // a missing array.
    desti->NTaulesAssociades = 0;
    desti->TaulaAssociada = nullptr;
    desti->ParametresQualitat = {};
    if (!Duplica(&desti->nom, font->nom)) return 1;
    for (int i = 0; i < N_IDIOMES_CADENA_MULTIIDIOMA; i++)
        if (!Duplica(&desti->descripcio.text[i], font->descripcio.text[i])) return 1;
    if (!Duplica(&desti->TipusOriginal, font->TipusOriginal)) return 1;
    if (DuplicaCadenaMultiidioma(&desti->separador, &font->separador) != 0) return 1;
    if (!Duplica(&desti->ValorDefecte, font->ValorDefecte)) return 1;
    // Associated tables are copied just for fields whose visible is 3, the same condition under
    // which ComparaCampODBC looks at them. For other values the copy has none.
    if (font->visible == 3 && CopiaTaulesAssociades(&desti->TaulaAssociada, &desti->NTaulesAssociades,
                                                    font->TaulaAssociada, font->NTaulesAssociades) != 0)
        return 1;
    return AfegeixArbreQualitatCamp(&desti->ParametresQualitat, &font->ParametresQualitat) != 0 ? 1 : 0;
}

// On failure desti keeps what was copied so far and must still be released; CopiaArray does this
// for tables that it copies as elements.
int CopiaTaulaODBC(TAULA_ODBC *desti, const TAULA_ODBC *font)
{
    if (!desti || !font) return 1;
    memcpy(desti, font, sizeof *desti);
    // All owned texts become null together, because the chain of copies below stops at the first
    // failure and leaves the rest untouched.
    desti->directori = desti->propietari = desti->taula = desti->tipus_taula = desti->remarks = nullptr;
    desti->Camp = nullptr;
    desti->ncamps = 0;
    if (!Duplica(&desti->directori, font->directori) || !Duplica(&desti->propietari, font->propietari) ||
        !Duplica(&desti->taula, font->taula) || !Duplica(&desti->tipus_taula, font->tipus_taula) ||
        !Duplica(&desti->remarks, font->remarks))
        return 1;
    // CopiaArray sets ncamps as fields are completed, so after a failure it counts the whole
    // fields and not those of the source.
    return CopiaArray(&desti->Camp, &desti->ncamps, font->Camp, font->ncamps, CopiaCampODBC, AlliberaCampODBC)
               ? 0
               : 1;
}

int CopiaConsultaODBC(CONSULTA_SQL *desti, const CONSULTA_SQL *font)
{
    if (!desti || !font) return 1;
    // Rows, row status and the table of origin belong to the live source.
    memset(desti, 0, sizeof *desti);
    // A query without a table is copied as an empty record and counts as done, which keeps the
    // query indexes aligned with the source.
    if (!font->taula_odbc) return 0;
    desti->taula_odbc = static_cast<TAULA_ODBC *>(calloc(1, sizeof(TAULA_ODBC)));
    if (!desti->taula_odbc) return 1;
    // The table is already attached to desti when its copy may fail, so releasing the query also
    // reaches a partial table.
    return CopiaTaulaODBC(desti->taula_odbc, font->taula_odbc);
}

// Yields a description of the connection that is not connected. The DSN path, SQL delimiter, file
// usage and ODBC version come with the byte copy, and the catalogue tables and texts are
// duplicated.
int CopiaConnexioODBC(CONNEXIO_ODBC *desti, const CONNEXIO_ODBC *font)
{
    if (!desti || !font) return 1;
    memcpy(desti, font, sizeof *desti);
    // Handles belong to the source. With a shared hdbc, releasing the copy would disconnect the
    // original, so the handle, the statements and the data types all start out empty.
    desti->hdbc = SQL_NULL_HDBC;
    desti->NSentencies = 0;
    desti->hstmt = nullptr;
    desti->NTipus = 0;
    desti->Tipus = nullptr;
    desti->TaulaCataleg = nullptr;
    desti->NTaulesCataleg = 0;
    desti->DB_Nom = desti->DBMS_Nom = desti->Usuari = desti->SeparadorDecimal = desti->SeparadorMilers =
        nullptr;
    if (!CopiaArray(&desti->TaulaCataleg, &desti->NTaulesCataleg, font->TaulaCataleg, font->NTaulesCataleg,
                    CopiaTaulaODBC, AlliberaTaulaODBC))
        return 1;
    if (!Duplica(&desti->DB_Nom, font->DB_Nom) || !Duplica(&desti->DBMS_Nom, font->DBMS_Nom) ||
        !Duplica(&desti->Usuari, font->Usuari) ||
        !Duplica(&desti->SeparadorDecimal, font->SeparadorDecimal) ||
        !Duplica(&desti->SeparadorMilers, font->SeparadorMilers))
        return 1;
    return 0;
}

// What desti held before is overwritten without being released, so it has to be an empty object.
// After a failure it keeps the parts already copied, and the caller has to release them.
int CopiaBDODBC(BD_ODBC *desti, const BD_ODBC *font)
{
    if (!desti || !font) return 1;
    memcpy(desti, font, sizeof *desti);
    // Without an environment the copy cannot open connections: ConnectaODBC and ConnectaTextODBC
    // refuse it until one is created for it.
    desti->henv = SQL_NULL_HENV;
    desti->Connexio = nullptr;
    desti->Num_Connec = 0;
    desti->ConsultaSQL = nullptr;
    desti->NConsultesSQL = 0;
    desti->Driver = nullptr;
    desti->NDrivers = 0;
    // Elements keep their positions, so a connection or query index valid in the source means the
    // same one in the copy.
    if (!CopiaArray(&desti->Connexio, &desti->Num_Connec, font->Connexio, font->Num_Connec, CopiaConnexioODBC,
                    AlliberaConnexioCopiada))
        return 1;
    if (!CopiaArray(&desti->ConsultaSQL, &desti->NConsultesSQL, font->ConsultaSQL, font->NConsultesSQL,
                    CopiaConsultaODBC, AlliberaConsultaODBC))
        return 1;
    // NDrivers is signed. A negative count would turn into an enormous size when cast to size_t
    // for calloc, so it is treated as no drivers.
    int16_t n_drivers = font->NDrivers > 0 ? font->NDrivers : 0;
    if (!CopiaArray(&desti->Driver, &desti->NDrivers, font->Driver, n_drivers, CopiaDriverODBC,
                    AlliberaDriverODBC))
        return 1;
    return 0;
}

// ---------------------------------------------------------------- comparisons

void InformaDiferenciaTaulaODBC(const TAULA_ODBC *a, const TAULA_ODBC *b, const char *motiu)
{
    // Tables are identified by their remarks. A null table shows as NULL and a null remark as an
    // empty text, so the format never receives a null pointer.
    auto remarca = [](const TAULA_ODBC *t) { return t ? (t->remarks ? t->remarks : "") : "NULL"; };
    MostraErrorFormat("Comparing\n\t%s\nand\n\t%s\n\n-> %s", remarca(a), remarca(b), motiu ? motiu : "");
}

// Works in three layers. Name, types, precision, length, nullability, display sizes and default
// value are always compared; presentation properties are skipped under COMPARA_ODBC_ESTRUCTURA;
// and quality, statistics, widths, offsets and scale are skipped under either structure flag. It
// stops at the first difference, so at most one is reported per field.
int ComparaCampODBC(const CAMP_ODBC *a, const CAMP_ODBC *b, uint8_t flags)
{
    if (!a && !b) return 0;
    if (!a || !b) return DiferenciaCamp(flags, "Null field pointer");
    if (TextCamp(a->nom, b->nom, flags, "Different field name", "Null field name pointer")) return 1;
    if (a->TipusDadaSQL != b->TipusDadaSQL) return 1;
    if (TextCamp(a->TipusOriginal, b->TipusOriginal, flags, "Different original type",
                 "Null original type pointer"))
        return 1;
    // The lax flag is not tested here: with COMPARA_ODBC_ESTRUCTURA_LAXA alone, descriptions and
    // visibility still count, and just the next block is skipped.
    if (!(flags & COMPARA_ODBC_ESTRUCTURA))
    {
        for (int i = 0; i < N_IDIOMES_CADENA_MULTIIDIOMA; i++)
        {
            if (TextCamp(a->separador.text[i], b->separador.text[i], flags, "Different field separator",
                         "Null field separator") ||
                TextCamp(a->descripcio.text[i], b->descripcio.text[i], flags, "Different field description",
                         "Null field description"))
                return 1;
        }
        if (a->visible != b->visible) return DiferenciaCamp(flags, "Different visible");
        if (a->simbolitzable != b->simbolitzable) return DiferenciaCamp(flags, "Different symbolizable");
        if (a->CampDescripcioLink != b->CampDescripcioLink)
            return DiferenciaCamp(flags, "Different field description of link");
        if (a->EsLink != b->EsLink) return DiferenciaCamp(flags, "Different field is link");
        if (a->EsEmbed != b->EsEmbed) return DiferenciaCamp(flags, "Different field is embed");
        if (a->EsExpressio != b->EsExpressio) return DiferenciaCamp(flags, "Different field is expression");
        if (a->NivellJerarquic != b->NivellJerarquic)
            return DiferenciaCamp(flags, "Different field is jerarquic level");
        // Both fields have the same visible by now, so testing one of them is enough.
        if (a->visible == 3)
        {
            // The counts are checked before the arrays because the loop runs on the count of a for
            // both.
            if (a->NTaulesAssociades != b->NTaulesAssociades)
                return DiferenciaCamp(flags, "Different number of associated tables");
            if (a->TaulaAssociada && b->TaulaAssociada)
            {
                for (uint32_t i = 0; i < a->NTaulesAssociades; i++)
                    if (ComparaTaulaBD(&a->TaulaAssociada[i], &b->TaulaAssociada[i], flags) != 0) return 1;
            }
            else if (a->TaulaAssociada || b->TaulaAssociada)
                return DiferenciaCamp(flags, "Null table pointer");
        }
        if (a->TractamentVariable != b->TractamentVariable)
            return DiferenciaCamp(flags, "Different variable treatment");
        if (strcmp(a->unitats, b->unitats) != 0) return DiferenciaCamp(flags, "Different field units");
        if (a->MostrarUnitats != b->MostrarUnitats) return DiferenciaCamp(flags, "Different show units");
        if (a->TipusCampGeoTopo != b->TipusCampGeoTopo)
            return DiferenciaCamp(flags, "Different GeoTopo field type");
    }
    // Either flag skips this block, which holds values that depend on the data or on the layout of
    // the record, such as statistics and accumulated bytes.
    if (!(flags & (COMPARA_ODBC_ESTRUCTURA | COMPARA_ODBC_ESTRUCTURA_LAXA)))
    {
        if (!SonIgualsQualitatsCamp(&a->ParametresQualitat, &b->ParametresQualitat))
            return DiferenciaCamp(flags, "Different quality parameters");
        if (ComparaEstadistiquesBasiques(&a->estadistiques, &b->estadistiques) != 0)
            return DiferenciaCamp(flags, "Different statistics");
        if (a->AmpladaReal != b->AmpladaReal) return DiferenciaCamp(flags, "Different Real width");
        if (a->AmpladaDesitjada != b->AmpladaDesitjada)
            return DiferenciaCamp(flags, "Different desired width");
        if (a->AmpladaOriginalDesitjada != b->AmpladaOriginalDesitjada)
            return DiferenciaCamp(flags, "Different desired original width");
        if (a->BytesAcumulats != b->BytesAcumulats)
            return DiferenciaCamp(flags, "Different accumulated bytes");
        if (a->BytesAcumulats2 != b->BytesAcumulats2)
            return DiferenciaCamp(flags, "Different accumulated bytes");
        if (a->Escala != b->Escala) return DiferenciaCamp(flags, "Different scale");
        if (a->Escala_Original != b->Escala_Original)
            return DiferenciaCamp(flags, "Different original scale");
        if (a->Radix != b->Radix) return DiferenciaCamp(flags, "Different radius");
    }
    // Reached whatever the flags are, so a different length or precision makes two fields differ
    // even in the structure modes.
    if (a->Precisio != b->Precisio) return DiferenciaCamp(flags, "Different precision");
    if (a->Longitud != b->Longitud) return DiferenciaCamp(flags, "Different length");
    if (a->Nullable != b->Nullable) return DiferenciaCamp(flags, "Different nullable");
    if (a->Display_Size != b->Display_Size) return DiferenciaCamp(flags, "Different Display_Size");
    if (a->BytesAcumulatsDisplay_Size != b->BytesAcumulatsDisplay_Size)
        return DiferenciaCamp(flags, "Different BytesAcumulatsDisplay_Size");
    if (a->BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles !=
        b->BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles)
        return DiferenciaCamp(flags, "Different BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles");
    return TextCamp(a->ValorDefecte, b->ValorDefecte, flags, "Different default value",
                    "Null default value pointer");
}

int ComparaTaulaODBC(const TAULA_ODBC *a, const TAULA_ODBC *b, uint8_t flags)
{
    // Two null tables are equal; a single null one is a difference, and the message shows it as
    // NULL.
    if (!a && !b) return 0;
    if (!a || !b) return DiferenciaTaula(a, b, flags, "Null pointer");
    // Under either structure flag, names, remarks, record count and record size are left out, so
    // two tables with the same fields match even if they come from different places.
    if (!(flags & (COMPARA_ODBC_ESTRUCTURA | COMPARA_ODBC_ESTRUCTURA_LAXA)))
    {
        if (TextTaula(a, b, a->directori, b->directori, flags, "Different directory",
                      "Null directory pointer") ||
            TextTaula(a, b, a->propietari, b->propietari, flags, "Different proprietary",
                      "Null proprietary pointer") ||
            TextTaula(a, b, a->taula, b->taula, flags, "Different table", "Null table pointer") ||
            TextTaula(a, b, a->tipus_taula, b->tipus_taula, flags, "Different table types",
                      "Null table type pointer") ||
            TextTaula(a, b, a->remarks, b->remarks, flags, "Different remark", "Null remark pointer"))
            return 1;
        if (a->nregistres != b->nregistres)
            return DiferenciaTaula(a, b, flags, "Different number of records");
        if (a->BytesPerRegistre != b->BytesPerRegistre)
            return DiferenciaTaula(a, b, flags, "Different bytes per record");
    }
    if (a->ncamps != b->ncamps) return DiferenciaTaula(a, b, flags, "Different number of fields");
    if (a->Camp && b->Camp)
    {
        // Fields are compared by position: the same fields in another order make the tables
        // different. The equal counts checked above keep the index valid in both arrays.
        for (uint32_t i = 0; i < a->ncamps; i++)
            if (ComparaCampODBC(&a->Camp[i], &b->Camp[i], flags) != 0)
            {
                // The text takes at most 29 bytes: 17 characters before the number, up to 10
                // digits, the closing bracket and the terminator. With messages on, it may follow
                // one from the field itself, and it adds the position.
                char text[64];
                snprintf(text, sizeof text, "Different field (%" PRIu32 ")", i);
                return DiferenciaTaula(a, b, flags, text);
            }
    }
    else if (a->Camp || b->Camp)
        return DiferenciaTaula(a, b, flags, "Null table pointer");
    // These field references are compared under every flag, since they are part of how the table
    // is used and not just of its appearance.
    if (a->CampRelacional != b->CampRelacional)
        return DiferenciaTaula(a, b, flags, "Different relational field");
    if (a->IdGrafic != b->IdGrafic) return DiferenciaTaula(a, b, flags, "Different IdGrafic field");
    if (a->IdEntitat != b->IdEntitat) return DiferenciaTaula(a, b, flags, "Different IdEntity field");
    return 0;
}

int ComparaConsultaODBC(const CONSULTA_SQL *a, const CONSULTA_SQL *b, uint8_t flags)
{
    if (!a && !b) return 0;
    if (!a || !b) return 1;
    // A query is judged by its table alone; the fields that CopiaConsultaODBC leaves empty are not
    // looked at, so they do not make a copy differ from its source.
    if (a->taula_odbc && b->taula_odbc) return ComparaTaulaODBC(a->taula_odbc, b->taula_odbc, flags);
    return (a->taula_odbc == nullptr) != (b->taula_odbc == nullptr) ? 1 : 0;
}

int ComparaDriverODBC(const DRIVER_ODBC *a, const DRIVER_ODBC *b)
{
    if (!a && !b) return 0;
    if (!a || !b) return 1;
    // The comparison is exact and case sensitive, and a text present in just one of the drivers
    // makes them different.
    for (char *DRIVER_ODBC::*t : TEXTOS_DRIVER)
        if (TextsDiferents(a->*t, b->*t)) return 1;
    return 0;
}

int ComparaConnexioODBC(const CONNEXIO_ODBC *a, const CONNEXIO_ODBC *b, uint8_t flags)
{
    if (!a && !b) return 0;
    if (!a || !b) return 1;
    // The table counts have to match before VectorsDiferents runs, as it receives a single count
    // for both arrays.
    if (a->FileUsage != b->FileUsage || a->NTaulesCataleg != b->NTaulesCataleg) return 1;
    if (VectorsDiferents(a->TaulaCataleg, b->TaulaCataleg, a->NTaulesCataleg,
                         [flags](const TAULA_ODBC *x, const TAULA_ODBC *y)
                         { return ComparaTaulaODBC(x, y, flags); }))
        return 1;
    // Compared as text, so two spellings of the same path count as different connections.
    if (strcmp(a->szNomFitxerDSN, b->szNomFitxerDSN) != 0) return 1;
    if (TextsDiferents(a->DB_Nom, b->DB_Nom) || TextsDiferents(a->DBMS_Nom, b->DBMS_Nom) ||
        TextsDiferents(a->Usuari, b->Usuari))
        return 1;
    if (a->Versio_ODBC_suportada != b->Versio_ODBC_suportada ||
        a->DelimitadorCampSQL != b->DelimitadorCampSQL)
        return 1;
    // Separators come last and by their first character, unlike the names above, which must match
    // in full. Handles, statements and data types are not compared, as a copy has none.
    return SeparadorsDiferents(a->SeparadorDecimal, b->SeparadorDecimal) ||
                   SeparadorsDiferents(a->SeparadorMilers, b->SeparadorMilers)
               ? 1
               : 0;
}

// Compares connections, queries and drivers in that order and stops at the first difference. The
// environment is left out, because a copy has none. Each count is tested before its array, and
// elements are paired by index.
int ComparaBDODBC(const BD_ODBC *a, const BD_ODBC *b, uint8_t flags)
{
    if (!a && !b) return 0;
    if (!a || !b) return 1;
    // VectorsDiferents calls its comparison with two pointers, so these lambdas carry the flags
    // along. Drivers need none, as ComparaDriverODBC takes no flags and is passed directly.
    auto compara_connexio = [flags](const CONNEXIO_ODBC *x, const CONNEXIO_ODBC *y)
    { return ComparaConnexioODBC(x, y, flags); };
    auto compara_consulta = [flags](const CONSULTA_SQL *x, const CONSULTA_SQL *y)
    { return ComparaConsultaODBC(x, y, flags); };
    if (a->Num_Connec != b->Num_Connec ||
        VectorsDiferents(a->Connexio, b->Connexio, a->Num_Connec, compara_connexio))
        return 1;
    if (a->NConsultesSQL != b->NConsultesSQL ||
        VectorsDiferents(a->ConsultaSQL, b->ConsultaSQL, a->NConsultesSQL, compara_consulta))
        return 1;
    if (a->NDrivers != b->NDrivers || VectorsDiferents(a->Driver, b->Driver, a->NDrivers, ComparaDriverODBC))
        return 1;
    return 0;
}
