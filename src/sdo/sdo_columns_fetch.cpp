/*
 * Turns rows of an ODBC query into records of DBF layout. AjustaCampsTaulaSDO comes first: it
 * pairs the query's columns with the fields of two descriptions, the layer's own (`bd_sdo`) and
 * the output table (`sortida`), and sets types and widths from the first rows. OmpleRegistreSDO
 * then writes one row at a time into the layer's record and widens both descriptions, the file and
 * the buffers when a value does not fit. In both, field k of `bd_sdo` is field `primer` + k of
 * `sortida`, and columns of unknown type are skipped, so the two must count columns alike. Both
 * return 1 when done and 0 on failure.
 */
#include "sdo/sdo_columns_fetch.h"

#include "dbf/dbf_field_changes.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_format.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/strings.h"
#include "general/systemtime.h"
#include "messages/general.h"
#include "odbc/odbc_catalog.h"
#include "odbc/odbc_types.h"
#include "rel/database_table_export.h"
#include "sdo/sdo_slots.h"
#include "win32/gcc_diagnostics.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char MODUL_SDO[] = "SDOTop";
// The DBF language driver of Windows-1252.
const uint8_t JOC_CARACTERS_WINDOWS_SDO = 88;

// Null when there is no source, when the index is out of range or when the query has no column
// description, so callers need a single check.
CONSULTA_SQL *Consulta(CAPA_SDO *capa, uint32_t i)
{
    BD_ODBC *bd = capa ? capa->FontODBC : nullptr;
    return bd && i < bd->NConsultesSQL && bd->ConsultaSQL[i].taula_odbc ? &bd->ConsultaSQL[i] : nullptr;
}

// FontODBC is used unchecked: call it after Consulta has given a query, which proves the source
// exists. Without connections it gives null, and the separators are then passed on as null.
const CONNEXIO_ODBC *Connexio(const CAPA_SDO *capa)
{
    return capa->FontODBC->Num_Connec ? &capa->FontODBC->Connexio[0] : nullptr;
}

// Floating types have no fixed scale, so their decimals have to be found by looking at the values.
bool EsTipusFlotant(int16_t tipus)
{
    return tipus == SQL_FLOAT || tipus == SQL_REAL || tipus == SQL_DOUBLE;
}

std::string SenseBlancs(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return std::string();
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

std::string SenseZerosFinals(std::string s)
{
    // In place: the text only shortens.
    TreuZerosFinalsNombre(s.data());
    s.resize(strlen(s.c_str()));
    return s;
}

// The column's value in row `fila`, its separators those of the connection.
std::string NombreNormalitzat(const CAPA_SDO *capa, const char *text)
{
    // Works on a copy, terminator included, so the fetched row keeps its original text for
    // OmpleRegistreSDO.
    std::vector<char> b(text, text + strlen(text) + 1);
    TreuBlancsExtrems(b.data());
    const CONNEXIO_ODBC *con = Connexio(capa);
    if (b[0])
        NormalitzaSeparadorsNombre(b.data(), con ? con->SeparadorDecimal : nullptr,
                                   con ? con->SeparadorMilers : nullptr);
    return b.data();
}

bool Redimensiona(char **bloc, uint32_t mida)
{
    // A size of 0 asks for one byte, because realloc may answer null to 0 and that would look like
    // a lack of memory. On failure the old block stays valid and still belongs to the caller.
    char *nou = static_cast<char *>(realloc(*bloc, mida ? mida : 1));
    if (!nou)
    {
        MostraSenseMemoria();
        return false;
    }
    *bloc = nou;
    return true;
}
} // namespace

int AjustaCampsTaulaSDO(CAPA_SDO *capa, uint32_t i_consulta, BASE_DADES_XP *bd_sdo, BASE_DADES_XP *sortida,
                        uint32_t primer, uint32_t n_finals)
{
    if (!bd_sdo) return 0;
    CONSULTA_SQL *q = Consulta(capa, i_consulta);
    if (!q || q->taula_odbc->ncamps == 0)
    {
        MostraErrorMissatge(msg_general::Consulta_sense_camps);
        return 0;
    }
    TAULA_ODBC *t = q->taula_odbc;
    // The last `n_finals` columns of the query are not attributes: with 12 columns and 2 final
    // ones, columns 0 to 9 are used. The comparison keeps the subtraction from going below zero.
    const uint32_t ultima = t->ncamps > n_finals ? t->ncamps - n_finals : 0;
    uint32_t conegudes = 0;
    for (uint32_t c = 0; c < ultima; c++)
        if (EsTipusCampODBCConegut(t, c)) conegudes++;
    // The known columns must match the layer's fields in number and fit in the output from
    // `primer` on. This is checked before a field is touched, as the loop below indexes both
    // arrays without further checks.
    if (conegudes != bd_sdo->ncamps || !sortida || primer + conegudes > sortida->ncamps)
    {
        MostraErrorFormat("%s (%" PRIu32 ")", DonaTextMissatge(msg_general::Camp_indicat_erroni).c_str(),
                          conegudes);
        return 0;
    }
    sortida->JocCaracters = JOC_CARACTERS_WINDOWS_SDO;
    uint32_t k = 0;
    for (uint32_t c = 0; c < ultima; c++)
    {
        if (!EsTipusCampODBCConegut(t, c)) continue;
        CAMP_ODBC &col = t->Camp[c];
        CAMP_BD_XP &f1 = bd_sdo->Camp[k];
        CAMP_BD_XP &f2 = sortida->Camp[primer + k];
        k++;
        char nom[MIDA_NOM_CAMP_DBF];
        CopiaCadenaLimitada(nom, col.nom ? col.nom : "", sizeof nom);
        CorregeixNomCampDBF(nom);
        // The column's name, shortened and corrected as for a DBF field, must equal both fields'
        // names. A difference means the columns and fields are out of step and values would land
        // in the wrong field.
        if (strcmp(nom, f1.NomCamp) != 0 || strcmp(nom, f2.NomCamp) != 0)
        {
            ErrorIntern(2901, MODUL_SDO);
            return 0;
        }
        const char tipus = DonaTipusCampODBC(t, c);
        // The scale is limited to 255 because the field keeps its decimals in 8 bits.
        const uint8_t decimals = static_cast<uint8_t>(std::min<uint16_t>(col.Escala, 255));
        f1.TipusCamp = f2.TipusCamp = tipus;
        f1.decimals = f2.decimals = decimals;
        const uint32_t amplada_columna = DonaAmpladaCampODBC(&col);
        if (tipus == 'D')
        {
            // Dates are kept as text of fixed width. OmpleRegistreSDO recognises them later by a
            // 'C' field over a 'D' column.
            f1.TipusCamp = f2.TipusCamp = 'C';
            f1.BytesPerCamp = f2.BytesPerCamp = AMPLADA_DATA_TEXT_SDO;
            f1.decimals = f2.decimals = 0;
        }
        else if (tipus == 'N' && EsTipusFlotant(col.TipusDadaSQL))
        {
            // The decimals the rows fetched so far need, and room for a leading zero.
            uint32_t creixement = 0;
            uint8_t d_max = 0;
            for (uint32_t r = 0; q->fila && r < q->NFilesLlegides; r++)
            {
                char *valor = q->fila[r] + col.BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles;
                std::string v = SenseZerosFinals(NombreNormalitzat(capa, valor));
                int d = ComptaDecimals(v.c_str());
                if (d > d_max) d_max = static_cast<uint8_t>(std::min(d, 255));
                // A value such as ".1234" is to be written "0.1234" and needs one more character
                // if it already fills the column. With a width of 5 it has 5 characters, so the
                // growth becomes 1; a second value of the same length no longer reaches 5 + 1 and
                // adds nothing.
                if (v.find('.') != std::string::npos && (v[0] == '.' || v[0] == '-') &&
                    v.size() >= amplada_columna + creixement)
                    creixement++;
            }
            f1.decimals = f2.decimals = d_max;
            f1.BytesPerCamp = f2.BytesPerCamp = amplada_columna + creixement;
            // A width smaller than the number of decimals cannot hold them, so the field is left
            // without decimals.
            if (f1.BytesPerCamp < f1.decimals) f1.decimals = f2.decimals = 0;
        }
        else if (tipus == 'N')
            f1.BytesPerCamp = f2.BytesPerCamp = amplada_columna;
        // ROWID takes the full width of its column whatever its type; other text fields keep the
        // width they came with.
        if (KxIgualsSenseCas1252(f1.NomCamp, "ROWID")) f1.BytesPerCamp = f2.BytesPerCamp = amplada_columna;
    }
    PreparaEstructuraDBF(bd_sdo);
    PreparaEstructuraDBF(sortida);
    // A DBF record begins with a one-byte deletion mark, but the layer's record is built without
    // it. Offsets and record length therefore go down by one here, for `bd_sdo` alone; this must
    // follow PreparaEstructuraDBF and be done once for each call of it.
    for (uint32_t i = 0; i < bd_sdo->ncamps; i++)
        bd_sdo->Camp[i].BytesAcumulats--;
    bd_sdo->BytesPerRegistre--;
    return 1;
}

int OmpleRegistreSDO(CAPA_SDO *capa, uint32_t i_consulta, BASE_DADES_XP *sortida, uint32_t primer,
                     BASE_DADES_XP *bd_sdo, uint32_t fila, char **registre, char **registre_sortida,
                     char **valor, uint32_t *mida_valor)
{
    if (!bd_sdo) return 0;
    CONSULTA_SQL *q = Consulta(capa, i_consulta);
    if (!q || !q->fila || fila >= q->NFilesLlegides || !registre || !*registre || !valor || !mida_valor)
        return 0;
    TAULA_ODBC *t = q->taula_odbc;
    const CONNEXIO_ODBC *con = Connexio(capa);
    const char *sep_dec = con ? con->SeparadorDecimal : nullptr;
    const char *sep_mil = con ? con->SeparadorMilers : nullptr;
    // Field k of bd_sdo (and its field of `sortida`) made `creixement` bytes wider: the records
    // already written are rewritten and the record buffers follow.
    auto eixampla = [&](uint32_t k, uint32_t creixement, uint8_t decimals) -> bool
    {
        CAMP_BD_XP &camp = bd_sdo->Camp[k];
        const uint32_t i_sortida = primer + k;
        MostraEstatSDO(capa->hDlgEstat, capa->IdCtrlEstat, DonaTextMissatge(msg_general::Eixamplant_camp_taula).c_str());
        // This precedes the change of width, which works on the records already in the file.
        EscriuNRegistresDBF(sortida);
        if (i_sortida >= sortida->ncamps ||
            CanviaMidaCampDBF(sortida, i_sortida, sortida->Camp[i_sortida].BytesPerCamp + creixement, decimals, 0,
                              MIDA_CAMP_REFORMATA) != 0)
            return false;
        camp.decimals = decimals;
        // The width is copied from the output field rather than added up, so both descriptions
        // agree on what was really set.
        camp.BytesPerCamp = sortida->Camp[i_sortida].BytesPerCamp;
        bd_sdo->BytesPerRegistre += creixement;
        // Fields after k move to the right: if k stands at 10 with 5 bytes and grows by 2, the
        // next one goes from 15 to 17. Fields before k keep their offsets, so the values already
        // placed in this record stay valid.
        for (uint32_t j = k + 1; j < bd_sdo->ncamps; j++)
            bd_sdo->Camp[j].BytesAcumulats += creixement;
        // Puts the file back at the end of its records, reckoned with the new record length, so
        // that the next one is appended there. With a first record at 97 and 3 records of 20
        // bytes, the position is 157.
        if (sortida->pf)
            fseek(sortida->pf,
                  static_cast<long>(sortida->OffsetPrimerRegistre +
                                    static_cast<uint64_t>(sortida->BytesPerRegistre) * sortida->nregistres),
                  SEEK_SET);
        // realloc keeps the contents, so the fields of this row written before the widening are
        // not lost, but the block may move and *registre has to be read again afterwards.
        if (!Redimensiona(registre, bd_sdo->BytesPerRegistre)) return false;
        if (registre_sortida && !Redimensiona(registre_sortida, sortida->BytesPerRegistre)) return false;
        MostraEstatSDO(capa->hDlgEstat, capa->IdCtrlEstat, "");
        return true;
    };
    uint32_t c = 0;
    for (uint32_t k = 0; k < bd_sdo->ncamps; k++, c++)
    {
        // Skips the same unknown columns that AjustaCampsTaulaSDO left out, which keeps c and k in
        // step. Running out of columns before fields is a failure.
        while (c < t->ncamps && !EsTipusCampODBCConegut(t, c))
            c++;
        if (c >= t->ncamps) return 0;
        CAMP_ODBC &col = t->Camp[c];
        CAMP_BD_XP &camp = bd_sdo->Camp[k];
        const uint32_t necessari = std::max(col.Display_Size, camp.BytesPerCamp) + 2;
        if (*mida_valor < necessari || !*valor)
        {
            if (!Redimensiona(valor, necessari)) return 0;
            memset(*valor, 0, necessari);
            *mida_valor = necessari;
        }
        // A copy, since the conversions below change the text and the fetched row has to stay as
        // it was.
        std::string text = q->fila[fila] + col.BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles;
        const char tipus_columna = DonaTipusCampODBC(t, c);
        if (camp.TipusCamp == 'C' && tipus_columna == 'D')
        {
            char data[64] = "";
            // An empty date is not converted and leaves the field blank.
            if (!text.empty()) ReformataTextDataISO(text.c_str(), data, 1);
            text = data;
        }
        else if (camp.TipusCamp == 'N')
        {
            ConverteixValorCampBD(t, c, VALOR_CAMP_BD_ODBC, sep_dec, sep_mil, text);
            text = SenseZerosFinals(SenseBlancs(text));
            const int d = ComptaDecimals(text.c_str());
            // True for ".5" and "-.5", which lack the zero before the point.
            const bool zero =
                !text.empty() && (text[0] == '.' || (text[0] == '-' && text.size() > 1 && text[1] == '.'));
            uint32_t creixement = 0;
            // Room for the missing decimals, plus one for the point when the field had none so
            // far: from 0 to 2 decimals the growth is 3, from 1 to 3 it is 2.
            if (d > camp.decimals)
                creixement = static_cast<uint32_t>(d - camp.decimals) + (camp.decimals == 0 ? 1 : 0);
            if (zero)
            {
                // Measured before the zero goes in: ".5" in a field of 2 needs one byte more, in a
                // field of 3 it does not.
                if (camp.BytesPerCamp <= text.size()) creixement++;
                KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
                text.insert(text[0] == '-' ? 1 : 0, "0");
                KX_FI_SENSE_AVIS_RESTRICT
            }
            // A number longer than the field fitted on the first rows widens it too: cut, it
            // would be another number.
            if (camp.BytesPerCamp + creixement < text.size())
                creixement = static_cast<uint32_t>(text.size()) - camp.BytesPerCamp;
            // A field of width 3 without decimals that meets "12345" grows by 2, to 5. The
            // decimals never go down, so values written earlier keep theirs.
            if (creixement)
            {
                if (!eixampla(k, creixement, static_cast<uint8_t>(std::max<int>(d, camp.decimals)))) return 0;
                text = SenseZerosFinals(text);
            }
        }
        else if (camp.TipusCamp != 'C' || tipus_columna != 'D')
        {
            // Other values are converted with the connection's separators first, because the
            // converted length is what decides on widening.
            ConverteixValorCampBD(t, c, VALOR_CAMP_BD_ODBC, sep_dec, sep_mil, text);
            // A text longer than the field fitted on the first rows widens it: cut, it would
            // be another value (a key, a name).
            if (camp.TipusCamp == 'C' && text.size() > camp.BytesPerCamp &&
                !eixampla(k, static_cast<uint32_t>(text.size()) - camp.BytesPerCamp, camp.decimals))
                return 0;
        }
        // Numbers stand to the right of their field, other values to the left.
        if (text.size() > camp.BytesPerCamp) text.resize(camp.BytesPerCamp);
        // Taken after the widening, which may have moved the record and changed the width. By now
        // numbers and plain texts fit, so the cut above can only shorten dates and the remaining
        // types.
        char *desti = *registre + camp.BytesAcumulats;
        // The field is filled with blanks first, so a short value carries nothing over from the
        // previous row and an empty one leaves it blank.
        memset(desti, ' ', camp.BytesPerCamp);
        if (camp.TipusCamp == 'N')
            memcpy(desti + camp.BytesPerCamp - text.size(), text.data(), text.size());
        else
            memcpy(desti, text.data(), text.size());
        memset(*valor, 0, *mida_valor);
    }
    return 1;
}
