/*
 * Writes the rows already read by an ODBC query into a DBF table, and carries field attributes
 * from ODBC tables to DBF ones. EscriuDBFDeConsultaODBC first fixes the DBF fields from the column
 * definitions and the values, then writes a temporary file and puts it in the destination's place.
 * The `origen` vector links the two sides: entry k is the ODBC index behind DBF field k, as
 * columns of unknown type are left out. ExportaTaulaODBC_DBF opens the source around that step,
 * and ConverteixTaulaBDODBC_DBF also swaps the result into an open table handle. An optional
 * report collects omitted, renamed and altered fields for a final message.
 */
#include "rel/database_table_export.h"

#include "dbf/dbf_add_fields.h"
#include "dbf/dbf_cells.h"
#include "dbf/dbf_dates.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "docrel/quality_trees.h"
#include "general/file_replacement.h"
#include "general/file_state.h"
#include "general/message_boxes.h"
#include "general/multilingual_text.h"
#include "general/number_texts.h"
#include "general/paths.h"
#include "general/strings.h"
#include "general/systemtime.h"
#include "messages/general.h"
#include "odbc/field_path.h"
#include "odbc/odbc_catalog.h"
#include "odbc/odbc_connections.h"
#include "odbc/odbc_table_copy.h"
#include "odbc/sql_names.h"
#include "odbc/sql_source.h"
#include "odbc/sql_statements.h"
#include "odbc/table_handle.h"
#include "win32/codepages.h"
#include "win32/time.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The language-driver byte of the written tables: Windows-1252, the texts as ODBC gives them.
const uint8_t kJocCaracters1252 = 0x58;
// Width of a date kept with its time, "1999-12-31 23:59:59.999".
const uint32_t kAmpladaDataHora = 23;
// One below 0xFFFFFFFF, the value from which AmpladaDesconeguda takes a size as not given.
const uint32_t kAmpladaMaxima = 0xFFFFFFFEu;

// A growing list of owned texts of the report. False out of memory (message 264).
bool AfegeixNom(char ***llista, uint32_t *n, const char *nom)
{
    // Both allocations are attempted before either is tested. If realloc succeeded and strdup did
    // not, the old block is already gone, so the new one has to be stored even though the count
    // stays the same.
    char *copia = strdup(nom ? nom : "");
    auto **nova = static_cast<char **>(realloc(*llista, (*n + 1) * sizeof(char *)));
    if (!copia || !nova)
    {
        free(copia);
        if (nova) *llista = nova;
        MostraSenseMemoria();
        return false;
    }
    *llista = nova;
    nova[(*n)++] = copia;
    return true;
}

// Takes the counter by address and zeroes it, so two lists that share one counter must each be
// released with a copy of it.
void AlliberaNoms(char ***llista, uint32_t *n)
{
    for (uint32_t i = 0; *llista && i < *n; i++)
        free((*llista)[i]);
    free(*llista);
    *llista = nullptr;
    *n = 0;
}

bool EsTipusSQLFlotant(int16_t t)
{
    return t == SQL_FLOAT || t == SQL_REAL || t == SQL_DOUBLE;
}

// The driver gave no size for the column.
bool AmpladaDesconeguda(const CAMP_ODBC &c)
{
    return c.Precisio == 0 || c.Precisio >= 0xFFFFFFFFu;
}

// Decimal digits a number text shows once its trailing zeros go.
uint32_t DecimalsValor(const char *v)
{
    // "12.3400" gives 2 and "5.000" gives 0. Counting stops at the first character that is not a
    // digit, so an exponent is not counted: "1.5E3" gives 1. The point must be '.', whatever the
    // connection's separator.
    const char *p = strchr(v, '.');
    if (!p) return 0;
    uint32_t n = 0, significatius = 0;
    for (const char *c = p + 1; *c >= '0' && *c <= '9'; c++)
    {
        n++;
        if (*c != '0') significatius = n;
    }
    return significatius;
}

const char *ValorFila(const TAULA_ODBC *t, const char *fila, uint32_t i)
{
    return fila + t->Camp[i].BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles;
}

// The DBF name of ODBC field `nom` as field k of a table whose first k fields are made.
std::string NomDBF(const char *nom, const BASE_DADES_XP *bd, uint32_t k)
{
    // The buffer is larger than the name by MIDA_NOM_CAMP_DBF bytes, which leaves room for the
    // terminator and for a correction made in place.
    std::vector<char> b(MIDA_NOM_CAMP_DBF + strlen(nom ? nom : ""), '\0');
    CopiaCadenaLimitada(b.data(), nom ? nom : "", b.size());
    CorregeixNomCampDBF(b.data());
    std::string r = b.data();
    // The substitute is chosen before the duplicate test, so a second nameless column collides
    // with the first "CAMP" and gets a numeric suffix.
    if (r.empty()) r = "CAMP";
    auto existeix = [&](const std::string &n)
    {
        // Only the k fields already named are searched, ignoring case: "Codi" after "CODI" is a
        // duplicate. Fields must therefore be named in increasing order of k.
        for (uint32_t j = 0; j < k; j++)
            if (KxIgualsSenseCas1252(bd->Camp[j].NomCamp, n.c_str())) return true;
        return false;
    };
    if (existeix(r))
    {
        char *s = CreaNomAmbSufixNumeric(r.c_str(), k, MIDA_NOM_CAMP_DBF);
        if (s)
        {
            r = s;
            free(s);
        }
    }
    return r;
}

// Sets the name of a DBF field: the long name, and its classic form when it is not classic.
void AssignaNomCampDBF(CAMP_BD_XP *c, const std::string &nom)
{
    CopiaCadenaLimitada(c->NomCamp, nom.c_str(), sizeof c->NomCamp);
    c->NomCampClassic[0] = '\0';
    // The classic name and these five reserved bytes are cleared before the name is classified, so
    // a field that had an extended name and now gets a classic one keeps nothing of the old one.
    memset(c->reserved_2 + RESERVAT2_OFFSET_NOM_LLARG, 0, 5);
    if (ClasseNomCampDBF(c->NomCamp) == NOM_CAMP_DBF_ESTES)
    {
        FixaLongitudNomLlargCamp(c);
        char classic[MIDA_NOM_CAMP_DBF];
        CopiaCadenaLimitada(classic, c->NomCamp, sizeof classic);
        CorregeixNomCampDBFClassic(classic);
        CopiaCadenaLimitada(c->NomCampClassic, classic, sizeof c->NomCampClassic);
    }
}

// Removes the connection's separators from a number and leaves a '.' decimal point. This and the
// trimming below work in place: the text never grows, and a short one needs no heap copy (every
// value of a table passes here).
void NormalitzaNombre(std::string &text, const char *decimal, const char *milers)
{
    // A null or empty decimal separator is taken as a point. The text is edited inside the
    // string's own buffer, so its length has to be set again from the terminator afterwards.
    NormalitzaSeparadorsNombre(text.data(), decimal && *decimal ? decimal : ".", milers);
    text.resize(strlen(text.c_str()));
}

std::string Retalla(const std::string &s)
{
    std::string r(s);
    TreuBlancsExtrems(r.data());
    r.resize(strlen(r.c_str()));
    return r;
}

// Writes the record's text into its field: exactly the field's width, padded with blanks (a
// number on the left, anything else on the right).
void PosaValor(char *registre, const CAMP_BD_XP &c, const std::string &valor)
{
    // With a width of 5, the number "12" becomes "   12" and the text "ab" becomes "ab   ". A
    // longer value is cut to its first BytesPerCamp bytes, so it can't run into the next field.
    // DefineixCamps sets the widths but not BytesAcumulats, which must be filled in before records
    // are composed.
    char *p = registre + c.BytesAcumulats;
    memset(p, ' ', c.BytesPerCamp);
    size_t n = valor.size() < c.BytesPerCamp ? valor.size() : c.BytesPerCamp;
    if (c.TipusCamp == 'N')
        memcpy(p + (c.BytesPerCamp - n), valor.data(), n);
    else
        memcpy(p, valor.data(), n);
}

// The definitions of the DBF fields from the known ODBC fields and the rows. False after a
// message.
bool DefineixCamps(BASE_DADES_XP *bd, const CONSULTA_SQL *q, std::vector<uint32_t> &origen,
                   INFORME_CANVIS_ODBC_DBF *informe)
{
    const TAULA_ODBC *t = q->taula_odbc;
    // `i` walks the ODBC columns and `k` the DBF fields, and k falls behind at each unknown type.
    // The caller sizes `bd` and `origen` by counting with the same test, so k stays within both.
    uint32_t k = 0;
    for (uint32_t i = 0; i < t->ncamps; i++)
    {
        const CAMP_ODBC &o = t->Camp[i];
        if (!EsTipusCampODBCConegut(t, i)) continue;
        CAMP_BD_XP &c = bd->Camp[k];
        AssignaNomCampDBF(&c, NomDBF(o.nom, bd, k));
        CopiaCadenaLimitada(c.descripcio[0], o.nom ? o.nom : "", sizeof c.descripcio[0]);
        c.TipusCamp = DonaTipusDBFDeCampODBC(&o);
        c.decimals = static_cast<uint8_t>(o.Escala > 255 ? 255 : o.Escala);
        c.visible = CAMP_DBF_VISIBLE;
        c.simbolitzable = 1;
        uint64_t amplada = DonaAmpladaCampODBC(&o);
        if (AmpladaDesconeguda(o))
        {
            // With no declared size, the width is the longest value among the rows read, starting
            // from AmpladaReal. From AmpladaReal 2 and values of 3 and 7 characters it becomes 7.
            // A column with nothing to measure still gets width 1.
            amplada = o.AmpladaReal;
            for (uint32_t f = 0; f < q->NFilesLlegides; f++)
            {
                size_t l = strlen(ValorFila(t, q->fila[f], i));
                if (l > amplada) amplada = l;
            }
            if (amplada == 0) amplada = 1;
        }
        // This must come before the date branch, which would otherwise read the column as dates
        // and give it a date's width.
        if (o.TipusDadaSQL == SQL_TYPE_TIME)
            c.TipusCamp = 'C'; // a time of day alone is no DBF date: kept as its text
        if (c.TipusCamp == 'D')
        {
            // A single row with a time of day turns the whole column into text, because a DBF date
            // field holds just year, month and day. A time of 00:00:00 counts as no time, so a
            // column with midnight alone stays a date of width 8.
            bool amb_hora = false;
            for (uint32_t f = 0; !amb_hora && f < q->NFilesLlegides; f++)
            {
                SYSTEMTIME st{};
                LlegeixSystemTimeISO(&st, ValorFila(t, q->fila[f], i), false);
                amb_hora = (st.wHour >= 1 && st.wHour <= 24) || (st.wMinute >= 1 && st.wMinute <= 60) ||
                           (st.wSecond >= 1 && st.wSecond <= 60);
            }
            if (amb_hora)
            {
                c.TipusCamp = 'C';
                amplada = kAmpladaDataHora;
                if (informe && !AfegeixNom(&informe->NomsDatesText, &informe->NDatesText, o.nom))
                    return false;
            }
            else
                amplada = 8;
            c.decimals = 0;
        }
        else if (c.TipusCamp == 'N' && EsTipusSQLFlotant(o.TipusDadaSQL))
        {
            // A floating column takes its decimals from its values and not from the declared
            // scale: "1.50" and "2.125" give 3. With no rows it gets 0.
            uint32_t d = 0;
            for (uint32_t f = 0; f < q->NFilesLlegides; f++)
            {
                uint32_t n = DecimalsValor(ValorFila(t, q->fila[f], i));
                if (n > d) d = n;
            }
            c.decimals = static_cast<uint8_t>(d > 255 ? 255 : d);
        }
        else if (c.TipusCamp != 'N')
            c.decimals = 0;
        // Leaves room for a leading digit and the point: 5 decimals in a width of 4 widen the
        // field to 7.
        if (c.TipusCamp == 'N' && c.decimals > 0 && amplada < c.decimals + 2u) amplada = c.decimals + 2u;
        c.BytesPerCamp = static_cast<uint32_t>(amplada > kAmpladaMaxima ? kAmpladaMaxima : amplada);
        origen[k++] = i;
    }
    return true;
}

// The value of DBF field k in a row. False after a message.
bool ValorCamp(BASE_DADES_XP *bd, uint32_t k, TAULA_ODBC *t, uint32_t i, const char *valor,
               const char *decimal, const char *milers, std::string &text)
{
    // Chooses a route from the DBF type and the source column's own type, which differ where
    // DefineixCamps turned a date into text.
    const CAMP_BD_XP &c = bd->Camp[k];
    text = valor;
    const char lletra = DonaTipusDBFDeCampODBC(&t->Camp[i]);
    // A blank value leaves an empty text, which PosaValor turns into a field full of blanks,
    // whatever its type.
    if (EsCadenaEnBlanc(valor))
    {
        text.clear();
        return true;
    }
    // A DBF text field whose source letter is 'D' is a date kept with its time, so it is rewritten
    // as an ISO date and time. Plain times of day are excluded because DefineixCamps made them
    // text too, and they keep their own form.
    if (c.TipusCamp == 'C' && lletra == 'D' && t->Camp[i].TipusDadaSQL != SQL_TYPE_TIME)
    {
        char b[MIDA_TEXT_SYSTEMTIME + 8];
        ReformataTextDataISO(valor, b, 1);
        text = b;
        return true;
    }
    if (c.TipusCamp == 'D')
    {
        // Dates are converted as ODBC values, with the source table and column `i`, because the
        // text still has the driver's form. The second step then brings the normal date to the
        // form that is stored. Passing `bd` and `k` here would read the text as a DBF date.
        if (ConverteixValorCampBD(t, i, VALOR_CAMP_BD_ODBC, decimal, milers, text) != 0) return false;
        std::vector<char> b(text.begin(), text.end());
        // Gives the in-place conversion 16 spare bytes, all zero, which also supply the terminator
        // that the vector's copy of the text lacks.
        b.resize(b.size() + 16, '\0');
        if (!NormalitzaTextData(b.data(), 1)) return false;
        text = b.data();
        return true;
    }
    return ConverteixValorCampBD(bd, k, VALOR_CAMP_BD_DBF, decimal, milers, text) == 0;
}

// Writes the rows of the query after the header. False after a message.
bool EscriuFiles(BASE_DADES_XP *bd, CONSULTA_SQL *q, const std::vector<uint32_t> &origen, const char *decimal,
                 const char *milers)
{
    // The header was written when the file was created, so the records start at the offset it
    // reserves. The file must be open by now.
    if (!PosicionaFitxerBDXP(bd, bd->OffsetPrimerRegistre))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return false;
    }
    std::vector<char> registre(bd->BytesPerRegistre, ' ');
    std::string text;
    for (uint32_t f = 0; q->fila && f < q->NFilesLlegides; f++)
    {
        // Blanking the whole record clears the previous row and leaves the bytes outside the
        // fields blank. In a DBF record the first byte is the deletion mark, and a blank there
        // means a live record.
        memset(registre.data(), ' ', registre.size());
        for (uint32_t k = 0; k < bd->ncamps; k++)
        {
            uint32_t i = origen[k];
            if (!ValorCamp(bd, k, q->taula_odbc, i, ValorFila(q->taula_odbc, q->fila[f], i), decimal, milers,
                           text))
                return false;
            PosaValor(registre.data(), bd->Camp[k], text);
        }
        if (!EscriuFitxerBDXP(bd, registre.data(), registre.size()))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
            return false;
        }
        // Counted after a successful write; EscriuFitxer later stores this total in the header.
        bd->nregistres++;
    }
    // 0x1A is the end-of-file mark that closes a DBF table's records. It is written even when
    // there are no rows.
    const char fi = 0x1A;
    if (!EscriuFitxerBDXP(bd, &fi, 1))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return false;
    }
    return true;
}

// Makes the file of the table under the temporary name and writes it. False after a message.
bool EscriuFitxer(BASE_DADES_XP *bd, CONSULTA_SQL *q, const std::vector<uint32_t> &origen,
                  const char *temporal, const char *decimal, const char *milers)
{
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    if (CreaNouFitxerDBF(bd, temporal, g_ModeInteraccio == 1) != 1) return false;
    // Set again after the creation, so the mode used to open the file doesn't depend on what the
    // creation left in the field.
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    if (ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0) return false;
    // The record count goes last because EscriuFiles builds it up row by row. If the rows fail,
    // the header's count is not written.
    bool ok = EscriuFiles(bd, q, origen, decimal, milers) && EscriuNRegistresDBF(bd) == 1;
    // The close comes first in the condition, so it runs after a failed write as well. A failed
    // close is an error because buffered data may be lost, but it shows a message only if nothing
    // failed before, which avoids a second one.
    if (!TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) && ok)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        ok = false;
    }
    return ok;
}

void AfegeixSeccio(std::string &text, uint16_t titol, const std::string &cap, char **noms, uint32_t n)
{
    // `cap` follows the title directly, so the callers begin it with a line break.
    text += DonaTextMissatge(titol) + cap;
    for (uint32_t i = 0; i < n; i++)
        text += std::string(noms[i]) + "\n";
}
} // namespace

void AlliberaInformeCanvisODBC_DBF(INFORME_CANVIS_ODBC_DBF *informe)
{
    if (!informe) return;
    // The ODBC and DBF name lists run in parallel under one counter. AlliberaNoms zeroes the
    // counter it is given, so each list gets a copy; passing NCampsEscrits itself would leave the
    // second list's texts unreleased.
    uint32_t n = informe->NCampsEscrits;
    AlliberaNoms(&informe->NomsODBC, &n);
    n = informe->NCampsEscrits;
    AlliberaNoms(&informe->NomsDBF, &n);
    informe->NCampsEscrits = 0;
    AlliberaNoms(&informe->NomsOmesos, &informe->NCampsOmesos);
    AlliberaNoms(&informe->NomsDatesText, &informe->NDatesText);
    AlliberaNoms(&informe->NomsAmpladesDesconegudes, &informe->NAmpladesDesconegudes);
}

int ConverteixValorCampBD(void *objecte, uint32_t camp, uint8_t mode, const char *separador_decimal,
                          const char *separador_milers, std::string &text)
{
    if (!objecte) return 1;
    char lletra;
    uint32_t amplada = 0;
    uint8_t decimals = 0;
    // `mode` tells what `objecte` points to: a DBF table for VALOR_CAMP_BD_DBF, an ODBC table for
    // any other value. Nothing checks the pointer against it, so a mismatched pair would be read
    // as the wrong structure.
    if (mode == VALOR_CAMP_BD_DBF)
    {
        const auto *bd = static_cast<const BASE_DADES_XP *>(objecte);
        if (camp >= bd->ncamps) return 1;
        lletra = bd->Camp[camp].TipusCamp;
        amplada = bd->Camp[camp].BytesPerCamp;
        decimals = bd->Camp[camp].decimals;
    }
    else
    {
        const auto *t = static_cast<const TAULA_ODBC *>(objecte);
        if (camp >= t->ncamps) return 1;
        lletra = DonaTipusDBFDeCampODBC(&t->Camp[camp]);
        amplada = DonaAmpladaCampODBC(&t->Camp[camp]);
        decimals = static_cast<uint8_t>(t->Camp[camp].Escala);
    }
    switch (lletra)
    {
    case 'C':
        if (mode == VALOR_CAMP_BD_DBF)
        {
            // A DBF text is trimmed at both ends and padded on the right to the field's width; a
            // longer one is not cut here. An ODBC text is returned as it came.
            text = Retalla(text);
            if (text.size() < amplada) text.append(amplada - text.size(), ' ');
        }
        return 0;
    case 'D':
    {
        std::vector<char> b(text.begin(), text.end());
        b.resize(b.size() + 16, '\0');
        if (mode == VALOR_CAMP_BD_DBF)
            FormataDataDBF_a_Normal(b.data());
        else
            FormataDataODBC_a_Normal(static_cast<TAULA_ODBC *>(objecte)->Camp + camp, b.data(), 0);
        text = b.data();
        return 0;
    }
    case 'L':
    {
        char c = NormalitzaValorLogic(text.empty() ? ' ' : text[0], ' ');
        text = std::string(1, c);
        return 0;
    }
    case 'N':
    {
        text = Retalla(text);
        // An empty number becomes blanks across the field's width and not a zero, so a missing
        // value stays distinct from 0.
        if (text.empty())
        {
            text.assign(amplada, ' ');
            return 0;
        }
        NormalitzaNombre(text, separador_decimal, separador_milers);
        // Applies where the field declares no decimals but the text has a point: "12.500" becomes
        // "12.5" and "3.000" becomes "3", then padded on the left to the width. Without the test
        // for a point, the trimming would turn "500" into "5". Numbers with declared decimals keep
        // their zeros and get no padding.
        if (text.find('.') != std::string::npos && decimals == 0)
        {
            while (!text.empty() && text.back() == '0')
                text.pop_back();
            if (!text.empty() && text.back() == '.') text.pop_back();
            if (text.size() < amplada) text.insert(0, amplada - text.size(), ' ');
        }
        return 0;
    }
    default:
        return 0;
    }
}

int EscriuDBFDeConsultaODBC(CONSULTA_SQL *consulta, const char *cami, BASE_DADES_XP **taula,
                            INFORME_CANVIS_ODBC_DBF *informe, const char *separador_decimal,
                            const char *separador_milers)
{
    // Cleared first, so the caller finds null after any failure. This function returns 1 when done
    // and 0 on failure, the reverse of the exporters that call it.
    if (taula) *taula = nullptr;
    if (!consulta || !consulta->taula_odbc || !cami)
    {
        MostraErrorMissatge(msg_general::Error_intern_objecte_ODBC);
        return 0;
    }
    char desti[MIDA_CAMI];
    CopiaCadenaLimitada(desti, cami, sizeof desti);
    AfegeixExtensioSiCal(desti, "dbf");
    TAULA_ODBC *t = consulta->taula_odbc;
    if (t->ncamps == 0 || !t->Camp)
    {
        MostraErrorMissatge(msg_general::Consulta_sense_camps);
        return 0;
    }
    uint32_t coneguts = 0;
    // Counts the columns that will become fields, and notes the omitted ones and those without a
    // size. Names are appended to the report, which must therefore be zeroed before its first use.
    // A column of unknown type and unknown size enters both lists.
    for (uint32_t i = 0; i < t->ncamps; i++)
    {
        bool conegut = EsTipusCampODBCConegut(t, i);
        if (conegut) coneguts++;
        if (informe && !conegut && !AfegeixNom(&informe->NomsOmesos, &informe->NCampsOmesos, t->Camp[i].nom))
            return 0;
        if (informe && AmpladaDesconeguda(t->Camp[i]) &&
            !AfegeixNom(&informe->NomsAmpladesDesconegudes, &informe->NAmpladesDesconegudes, t->Camp[i].nom))
            return 0;
    }
    if (coneguts == 0)
    {
        MostraErrorMissatge(msg_general::Consulta_sense_camps);
        return 0;
    }
    BASE_DADES_XP *bd = CreaBDXP(coneguts);
    if (!bd) return 0;
    bd->JocCaracters = kJocCaracters1252;
    std::vector<uint32_t> origen(coneguts);
    if (!DefineixCamps(bd, consulta, origen, informe))
    {
        AlliberaBDXP(bd);
        return 0;
    }
    // Rows go to a temporary file beside the destination, so a table already there stays as it was
    // until the new one is complete.
    std::string temporal = CreaFitxerTemporalGerma(desti);
    if (temporal.empty())
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        AlliberaBDXP(bd);
        return 0;
    }
    bool ok = EscriuFitxer(bd, consulta, origen, temporal.c_str(), separador_decimal, separador_milers);
    // EscriuFitxer can return before its own close. A file still open is closed here, since
    // Windows normally refuses to delete or replace an open file.
    if (bd->pf || bd->FitxerMemoria) TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    if (!ok)
    {
        DescartaFitxerTemporal(temporal.c_str());
        AlliberaBDXP(bd);
        return 0;
    }
    if (!SubstitueixFitxerPerTemporal(temporal.c_str(), desti))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        AlliberaBDXP(bd);
        return 0;
    }
    // The table was created under the temporary name. Its name and file state are taken again
    // after the replacement, so that they describe the final file.
    CopiaCadenaLimitada(bd->NomFitxer, desti, sizeof bd->NomFitxer);
    DonaEstatFitxer(bd->NomFitxer, &bd->EstatFitxer, 1);
    if (informe)
        for (uint32_t k = 0; k < bd->ncamps; k++)
        {
            // Both lists share NCampsEscrits, so the ODBC name is added through the copy `n` and
            // the DBF name advances the real counter. If the second addition fails, n is one ahead
            // and the unpaired ODBC name is freed; if the first fails, they are equal and there is
            // nothing to undo.
            uint32_t n = informe->NCampsEscrits;
            if (!AfegeixNom(&informe->NomsODBC, &n, t->Camp[origen[k]].nom) ||
                !AfegeixNom(&informe->NomsDBF, &informe->NCampsEscrits, bd->Camp[k].NomCamp))
            {
                if (n > informe->NCampsEscrits) free(informe->NomsODBC[--n]);
                AlliberaBDXP(bd);
                return 0;
            }
        }
    // With `taula` given, the table passes to the caller, who must release it; otherwise just the
    // file remains.
    if (taula)
        *taula = bd;
    else
        AlliberaBDXP(bd);
    return 1;
}

int ExportaTaulaODBC_DBF(const char *cami, INFORME_CANVIS_ODBC_DBF *informe, const char *cami_dsn,
                         const char *fitxer_bd, const char *taula, const char *sql, BASE_DADES_XP **taula_dbf)
{
    if (taula_dbf) *taula_dbf = nullptr;
    BD_ODBC *bd = nullptr;
    // A DSN path takes precedence over a database file, and below an SQL sentence takes precedence
    // over a table name. The arguments passed over are ignored.
    if (cami_dsn ? ObreFontDadesODBC(&bd, cami_dsn, nullptr, nullptr, nullptr, 0, nullptr) != 0
                 : ObreFitxerBDODBC(&bd, fitxer_bd) != 0)
        return 1;
    std::string text;
    if (sql)
        text = sql;
    else if (taula)
        text = TextSelectTaulaAliesODBC(taula, &bd->Connexio[0]);
    else
    {
        MostraErrorMissatge(msg_general::Error_intern_objecte_ODBC);
        AlliberaBDODBC(bd);
        return 1;
    }
    int r = ObreTaulaDeFontODBC(&bd, nullptr, nullptr, nullptr, text.c_str(), 0, 0, 1);
    // An opening that succeeds but leaves no query is turned into a failure, as the next step
    // reads the first query.
    if (r == 0 && (!bd->ConsultaSQL || bd->NConsultesSQL == 0)) r = 1;
    if (r == 0)
    {
        // The separators belong to the connection inside `bd`, so the writing must end before `bd`
        // is released. The writer's 1 for success becomes this function's 0.
        const CONNEXIO_ODBC *con = &bd->Connexio[0];
        r = EscriuDBFDeConsultaODBC(&bd->ConsultaSQL[0], cami, taula_dbf, informe, con->SeparadorDecimal,
                                    con->SeparadorMilers)
                ? 0
                : 1;
    }
    AlliberaBDODBC(bd);
    return r;
}

std::string TextInformeCanvisODBC_DBF(const INFORME_CANVIS_ODBC_DBF *i)
{
    std::string text;
    if (!i) return text;
    // Changes of case are not reported: "Codi" written as "CODI" counts as the same name. Both
    // lists must have NCampsEscrits entries, as they are read at the same index.
    std::vector<uint32_t> canviats;
    for (uint32_t k = 0; k < i->NCampsEscrits; k++)
        if (!KxIgualsSenseCas1252(i->NomsDBF[k], i->NomsODBC[k])) canviats.push_back(k);
    if (!canviats.empty())
    {
        text += DonaTextMissatge(msg_general::Noms_camps_DBF_canviats) + "\n" +
                DonaTextMissatge(msg_general::Reviseu_taula_resultant) + "\n";
        for (uint32_t k : canviats)
            text +=
                FormataMissatge(msg_general::Camp_DBF_s_de_camp_ODBC_s, i->NomsDBF[k], i->NomsODBC[k]) + "\n";
    }
    const std::string camps = DonaTextMissatge(msg_general::Camps_afectats);
    // Sections with no names are skipped, so a report without changes gives an empty text, which
    // ExportaTaulaODBC_DBFAmbInforme takes as nothing to show.
    if (i->NCampsOmesos)
        AfegeixSeccio(text, msg_general::Camps_ODBC_tipus_desconegut_omesos, "\n" + camps + ":\n",
                      i->NomsOmesos, i->NCampsOmesos);
    if (i->NDatesText)
        AfegeixSeccio(text, msg_general::Camps_data_amb_hora_com_text,
                      "\n" + DonaTextMissatge(msg_general::Valors_conserven_data_hora) + "\n" + camps + ":\n",
                      i->NomsDatesText, i->NDatesText);
    if (i->NAmpladesDesconegudes)
        AfegeixSeccio(text, msg_general::Camps_ODBC_amplada_desconeguda,
                      "\n" + DonaTextMissatge(msg_general::Reviseu_taula_resultant) + "\n" + camps + ":\n",
                      i->NomsAmpladesDesconegudes, i->NAmpladesDesconegudes);
    return text;
}

int ExportaTaulaODBC_DBFAmbInforme(const char *cami, const char *font, const char *sql_o_taula)
{
    // Each of the two texts serves two purposes and is sorted by its content: `font` is a DSN file
    // or a database file, and `sql_o_taula` is a SELECT sentence or a table name. The unused
    // argument goes as null, which is how the export tells them apart.
    const bool dsn = EsCamiFitxerDSNODBC(font);
    const bool sql = sql_o_taula && EsSentenciaSELECT(sql_o_taula);
    INFORME_CANVIS_ODBC_DBF informe{};
    int r = ExportaTaulaODBC_DBF(cami, &informe, dsn ? font : nullptr, dsn ? nullptr : font,
                                 sql ? nullptr : sql_o_taula, sql ? sql_o_taula : nullptr, nullptr);
    if (r == 0)
    {
        std::string text = TextInformeCanvisODBC_DBF(&informe);
        if (!text.empty()) MostraInformacio(text.c_str());
    }
    // Released after a failure too, because names may have been collected before the export
    // stopped.
    AlliberaInformeCanvisODBC_DBF(&informe);
    return r;
}

int CopiaCampODBC_CampBDXP(CAMP_BD_XP *d, const CAMP_ODBC *o, uint8_t parts)
{
    if (!d || !o) return 0;
    // The definition part works from the column's declaration alone: no rows are measured and the
    // name isn't compared with the table's other fields, as DefineixCamps and NomDBF do.
    if (parts & COPIA_CAMP_ODBC_DEFINICIO)
    {
        std::vector<char> nom(MIDA_NOM_CAMP_DBF + strlen(o->nom ? o->nom : ""), '\0');
        CopiaCadenaLimitada(nom.data(), o->nom ? o->nom : "", nom.size());
        CorregeixNomCampDBF(nom.data());
        AssignaNomCampDBF(d, nom.data());
        d->TipusCamp = DonaTipusDBFDeCampODBC(o);
        uint32_t amplada = DonaAmpladaCampODBC(o);
        d->BytesPerCamp = amplada > kAmpladaMaxima ? kAmpladaMaxima : amplada;
        d->decimals = static_cast<uint8_t>(o->Escala > 255 ? 255 : o->Escala);
    }
    if (!(parts & COPIA_CAMP_ODBC_ATRIBUTS)) return 0;
    for (int l = 0; l < N_IDIOMES_DESCRIPCIO_CAMP_DBF; l++)
        CopiaCadenaLimitada(d->descripcio[l], o->descripcio.text[l] ? o->descripcio.text[l] : "",
                            sizeof d->descripcio[l]);
    // The field's own texts are released before the duplicate replaces them, or they would leak.
    // The destination must therefore be an initialised field.
    AlliberaCadenaMultiidioma(&d->separador);
    if (DuplicaCadenaMultiidioma(&d->separador, &o->separador) != 0) return 1;
    d->visible = o->visible;
    d->simbolitzable = o->simbolitzable;
    d->CampDescripcioLink = o->CampDescripcioLink;
    d->EsLink = o->EsLink;
    d->EsEmbed = o->EsEmbed;
    d->EsExpressio = o->EsExpressio;
    d->NivellJerarquic = o->NivellJerarquic;
    // The old associated tables are released one by one and then their array. Pointer and count
    // are cleared because the copy below is skipped when the source has none.
    if (d->TaulaAssociada)
    {
        for (uint32_t i = 0; i < d->NTaulesAssociades; i++)
            AlliberaTaulaBD(&d->TaulaAssociada[i]);
        free(d->TaulaAssociada);
        d->TaulaAssociada = nullptr;
        d->NTaulesAssociades = 0;
    }
    if (o->TaulaAssociada && o->NTaulesAssociades &&
        CopiaTaulesAssociades(&d->TaulaAssociada, &d->NTaulesAssociades, o->TaulaAssociada,
                              o->NTaulesAssociades) != 0)
        return 1;
    d->TractamentVariable = o->TractamentVariable;
    CopiaCadenaLimitada(d->unitats, o->unitats, sizeof d->unitats);
    d->MostrarUnitats = o->MostrarUnitats;
    d->TipusCampGeoTopo = o->TipusCampGeoTopo;
    if (AfegeixArbreQualitat(&d->ParametresQualitat, &o->ParametresQualitat, nullptr) != 0) return 1;
    d->AmpladaDesitjada = o->AmpladaDesitjada;
    d->AmpladaOriginalDesitjada = o->AmpladaOriginalDesitjada;
    d->estadistiques = o->estadistiques;
    return 0;
}

int CopiaAtributsTaulaODBC_BDXP(BASE_DADES_XP *bd, const TAULA_ODBC *t, uint8_t parts)
{
    if (!bd || !t) return 0;
    // Which ODBC field each DBF field comes from.
    std::vector<uint32_t> origen;
    // Rebuilds the mapping the export used. With four ODBC fields and the second of unknown type,
    // `origen` is {0, 2, 3}.
    for (uint32_t i = 0; i < t->ncamps; i++)
        if (EsTipusCampODBCConegut(t, i)) origen.push_back(i);
    // A different count means the DBF table doesn't follow that rule, so fields are paired by
    // position up to the shorter of the two tables.
    if (origen.size() != bd->ncamps)
    {
        origen.clear();
        for (uint32_t i = 0; i < t->ncamps && i < bd->ncamps; i++)
            origen.push_back(i);
    }
    // Finds the DBF position of an ODBC field: with {0, 2, 3}, field 2 becomes 1. A field that was
    // left out, such as 1, gives `cap`, the value for no such field.
    auto desti = [&](uint32_t i, uint32_t cap)
    {
        for (uint32_t k = 0; k < origen.size(); k++)
            if (origen[k] == i) return k;
        return cap;
    };
    // These special fields are translated whatever `parts` says. The first two use the field count
    // to mean none, and the entity identifier uses MAX_TIPUS_NUMERADOR_CAMP_DBF.
    bd->CampRelacional = desti(t->CampRelacional, bd->ncamps);
    bd->IdGrafic = desti(t->IdGrafic, bd->ncamps);
    bd->IdEntitat = desti(t->IdEntitat, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    for (uint32_t k = 0; k < origen.size(); k++)
        if (CopiaCampODBC_CampBDXP(&bd->Camp[k], &t->Camp[origen[k]], parts) != 0) return 1;
    return 0;
}

int ConverteixTaulaBDODBC_DBF(const char *cami, TAULA_BD *h)
{
    if (!h || h->tipus != TAULA_BD_ODBC || !h->taula) return 1;
    auto *odbc = static_cast<BD_ODBC *>(h->taula);
    if (!odbc->Connexio || odbc->Num_Connec == 0 || !odbc->ConsultaSQL || odbc->NConsultesSQL == 0 ||
        !odbc->ConsultaSQL[0].taula_odbc)
    {
        MostraErrorMissatge(msg_general::Error_intern_objecte_ODBC);
        return 1;
    }
    // `font` and `remarks` point into the open ODBC database, so the export that uses them must
    // come before its release. The export opens the source again by itself and leaves this one as
    // it is.
    const char *font = odbc->Connexio[0].szNomFitxerDSN;
    const bool dsn = EsCamiFitxerDSNODBC(font);
    const char *remarks = odbc->ConsultaSQL[0].taula_odbc->remarks;
    const bool sql = remarks && EsSentenciaSELECT(remarks);
    INFORME_CANVIS_ODBC_DBF informe{};
    BASE_DADES_XP *bd = nullptr;
    if (ExportaTaulaODBC_DBF(cami, &informe, dsn ? font : nullptr, dsn ? nullptr : font,
                             sql ? nullptr : remarks, sql ? remarks : nullptr, &bd) != 0 ||
        !bd)
    {
        AlliberaInformeCanvisODBC_DBF(&informe);
        return 1;
    }
    // Just the attributes are copied: the export has already fixed names, types and widths from
    // the rows, and the file is written with them. Copying the definition part too would make the
    // fields in memory disagree with the file.
    if (CopiaAtributsTaulaODBC_BDXP(bd, odbc->ConsultaSQL[0].taula_odbc, COPIA_CAMP_ODBC_ATRIBUTS) != 0)
    {
        AlliberaInformeCanvisODBC_DBF(&informe);
        AlliberaBDXP(bd);
        return 1;
    }
    // The steps that can fail are behind, so the ODBC database can go. Until here a failure leaves
    // the handle with its original table.
    AlliberaBDODBC(odbc);
    for (uint32_t k = 0; k < bd->ncamps; k++)
    {
        // The attribute copy may have replaced the description set during the export with a blank
        // one. Such a field gets its ODBC name back, found in the report through its DBF name.
        if (!EsCadenaEnBlanc(bd->Camp[k].descripcio[0])) continue;
        for (uint32_t j = 0; j < informe.NCampsEscrits; j++)
            if (strcmp(informe.NomsDBF[j], bd->Camp[k].NomCamp) == 0)
            {
                CopiaCadenaLimitada(bd->Camp[k].descripcio[0], informe.NomsODBC[j],
                                    sizeof bd->Camp[k].descripcio[0]);
                break;
            }
    }
    h->tipus = TAULA_BD_DBF;
    h->taula = bd;
    AlliberaInformeCanvisODBC_DBF(&informe);
    return 0;
}

int CopiaCampAccesBD4(CAMP_BD_XP *desti, const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces)
{
    if (!desti || !taula || !acces) return 1;
    uint32_t camp = 0;
    // The access may lead to a table other than `taula`, so the field index is checked against the
    // table returned and the field is taken from it.
    const TAULA_BD *t = ResolAccesACampBD4(taula, acces, &camp);
    if (!t || !t->taula || camp >= DonaNCampsBD(t)) return 1;
    // An ODBC field is translated with both its definition and its attributes, since the
    // destination has no earlier export to take them from. Tables that are neither ODBC nor DBF
    // give 1.
    if (t->tipus == TAULA_BD_ODBC)
        return CopiaCampODBC_CampBDXP(desti, static_cast<const CAMP_ODBC *>(DonaPunterCampBD(t, camp)),
                                      COPIA_CAMP_ODBC_DEFINICIO | COPIA_CAMP_ODBC_ATRIBUTS);
    if (t->tipus == TAULA_BD_DBF)
        return CopiaCampBDXP(desti, static_cast<const CAMP_BD_XP *>(DonaPunterCampBD(t, camp)));
    return 1;
}
