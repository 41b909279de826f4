/*
 * Turns the columns of an SDE table into DBF fields and writes fetched values into DBF records. A
 * table is described in two passes over its column definitions: the first finds the shape column
 * and counts the attributes, the second builds one field per attribute and gives it its offset in
 * the record. OmpleCampValorSDE relies later on those offsets and widths, and on the column's SDE
 * type passed by its caller. EsColumnaAtributSDE decides in both passes what counts, so a change
 * there moves field numbers, the shape position and the type array together. Reading the
 * definitions needs an open connection.
 */
#include "sde/sde_columns.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_settings.h"
#include "general/charsets.h"
#include "general/encodings.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "general/systemtime.h"
#include "messages/general.h"
#include "sde/sde_connection.h"
#include "sde/sde_layer_info.h"
#include "sde/sde_layer_link.h"
#include "sde/sde_library.h"
#include "win32/codepages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>

namespace
{
const char *const MODUL = "SDETop";

// The column definitions of a table, released with the holder.
struct DescripcioTaula
{
    // Allocated by the library and given back by the destructor. The holder must not be copied, as
    // both copies would release the same array, and pointers into it die with the holder.
    SE_COLUMN_DEF *columnes = nullptr;
    int16_t n = 0;
    ~DescripcioTaula()
    {
        if (columnes && TaulaFuncionsSDE.pSE_table_free_descriptions)
            TaulaFuncionsSDE.pSE_table_free_descriptions(columnes);
    }
    // The connection must already be open, since nothing here opens it. Call it once per holder: a
    // second call would overwrite the pointer to the first array.
    int32_t Llegeix(const CAPA_SDE *capa)
    {
        return TaulaFuncionsSDE.pSE_table_describe(capa->Connexio.Connexio, capa->Taula, &n, &columnes);
    }
};

// The name may fill its array with no terminator, so the length is bounded by the array's size.
std::string NomColumna(const SE_COLUMN_DEF &c)
{
    return std::string(c.column_name, strnlen(c.column_name, sizeof c.column_name));
}

// Writes `text` as the field's `amplada` bytes, left-aligned and blank-padded, never past it.
void EscriuTextCamp(char *desti, uint32_t amplada, const char *text)
{
    const size_t n = std::min<size_t>(strlen(text), amplada);
    memcpy(desti, text, n);
    memset(desti + n, ' ', amplada - n);
}

// A number right-aligned in the field; one wider than the field fills it with asterisks.
void EscriuNombreCamp(char *desti, uint32_t amplada, uint8_t decimals, double valor)
{
    // Width 5 with 2 decimals writes 3.14159 as " 3.14". 12345.678 gives "12345.68", 8 characters,
    // and the field becomes "*****". snprintf pads up to the width, so a result that is not too
    // long has exactly `amplada` characters and the copy fills the field.
    char text[400];
    const int n =
        snprintf(text, sizeof text, "%*.*f", static_cast<int>(amplada), static_cast<int>(decimals), valor);
    if (n < 0 || static_cast<uint32_t>(n) > amplada)
        memset(desti, '*', amplada);
    else
        memcpy(desti, text, amplada);
}
} // namespace

// Decides which columns become fields. The counting pass and DefineixCampDeColumnaSDE both ask
// here, which keeps the number of counted attributes equal to the number of defined fields.
uint8_t EsColumnaAtributSDE(const SE_COLUMN_DEF *columna)
{
    if (!columna) return 0;
    // A date may come with size 0, as its field width is fixed elsewhere; for the other types size
    // 0 leaves nothing to store.
    if (columna->size == 0 && columna->sde_type != SE_DATE_TYPE) return 0;
    if (!columna->column_name[0]) return 0;
    const int32_t t = columna->sde_type;
    // The range test relies on the numeric order of the library's type constants. A type let
    // through here also needs a case in DefineixCampDeColumnaSDE, or it is counted as an attribute
    // and yields no field.
    return (t >= SE_SMALLINT_TYPE && t <= SE_DATE_TYPE) || t == SE_INT64_TYPE || t == SE_NSTRING_TYPE ? 1 : 0;
}

// Works out name, type, width and decimals of the field for one column, and appends it by raising
// *n_camps. On any result but 0 the counter stays as it was, so a skipped column takes no field
// number. `stream` and `columna` matter for blobs alone, whose width can follow the value in the
// current row.
int DefineixCampDeColumnaSDE(uint16_t *n_camps, uint16_t columna, uint32_t *tipus, SE_STREAM stream,
                             SE_COLUMN_DEF definicio, CAMP_COLUMNA_SDE *camp, uint32_t *amplada_text)
{
    if (!n_camps || !camp) return 1;
    if (!EsColumnaAtributSDE(&definicio)) return 2;
    if (CarregaDLLSDE() != 0) return 1;
    // A negative size counts as 0, because the cast to unsigned would otherwise make it an
    // enormous width.
    const uint32_t mida = definicio.size > 0 ? static_cast<uint32_t>(definicio.size) : 0;
    switch (definicio.sde_type)
    {
    case SE_SMALLINT_TYPE:
    case SE_INTEGER_TYPE:
    case SE_INT64_TYPE:
        camp->Tipus = 'N';
        camp->Amplada = std::min<uint32_t>(mida, 20);
        camp->Decimals = 0;
        break;
    case SE_FLOAT_TYPE:
    case SE_DOUBLE_TYPE:
        camp->Tipus = 'N';
        camp->Amplada = std::min<uint32_t>(mida, 20);
        // Brings the declared digits into 0 to 18: -1 becomes 0 and 25 becomes 18.
        camp->Decimals = static_cast<uint8_t>(std::clamp<int>(definicio.decimal_digits, 0, 18));
        break;
    case SE_STRING_TYPE:
    case SE_NSTRING_TYPE:
        camp->Tipus = 'C';
        camp->Amplada = mida;
        camp->Decimals = 0;
        break;
    case SE_BLOB_TYPE:
    {
        camp->Tipus = 'C';
        camp->Decimals = 0;
        // Without a current row the column's size stands for the value's length.
        camp->Amplada = std::min<uint32_t>(mida, AMPLADA_MAXIMA_BLOB_SDE);
        if (stream)
        {
            SE_BLOB_INFO blob{};
            const int32_t r =
                TaulaFuncionsSDE.pSE_stream_get_blob(stream, static_cast<int16_t>(columna), &blob);
            if (r != SE_SUCCESS && r != SE_NULL_VALUE)
            {
                MostraErrorSDE(r);
                return 1;
            }
            // A NULL or empty blob is no failure: it gives a field of width 0.
            camp->Amplada =
                r == SE_SUCCESS && blob.blob_length > 0 ? static_cast<uint32_t>(blob.blob_length) : 0;
            free(blob.blob_buffer);
        }
        break;
    }
    case SE_DATE_TYPE:
        camp->Tipus = 'D';
        // The constant counts the terminator, which a DBF field does not store.
        camp->Amplada = MIDA_TEXT_SYSTEMTIME - 1;
        camp->Decimals = 0;
        break;
    default:
        return 2;
    }
    // Raises the caller's maximum and never resets it, so the caller must set it before the first
    // column. Numbers are left out because they are not fetched through the text buffer.
    if (amplada_text && camp->Tipus != 'N') *amplada_text = std::max(*amplada_text, camp->Amplada);
    // Stored at the field's index, before the counter goes up, so tipus[k] belongs to field k even
    // when earlier columns were skipped.
    if (tipus) tipus[*n_camps] = static_cast<uint32_t>(definicio.sde_type);
    CopiaCadenaLimitada(camp->Nom, NomColumna(definicio).c_str(), sizeof camp->Nom);
    (*n_camps)++;
    ConverteixEntradaSDE(camp->Nom);
    return 0;
}

// Needs an open connection. With `crea_taula` false it still yields the shape position, the types
// and the widest text. *taula is set before the fields are filled, so after a later failure it can
// hold a partly built description that the caller has to release; *tipus is set on success alone.
int DescriuColumnesTaulaSDE(CAPA_SDE *capa, BASE_DADES_XP **taula, int32_t *posicio_forma, uint32_t **tipus,
                            uint32_t *amplada_text, bool crea_taula)
{
    if (!capa || (crea_taula && !taula) || CarregaDLLSDE() != 0) return 1;
    DescripcioTaula d;
    if (int32_t r = d.Llegeix(capa); r != SE_SUCCESS)
    {
        MostraErrorSDE(r);
        return 1;
    }
    uint32_t *tipus_columnes = nullptr;
    if (tipus)
    {
        // At least one element is asked for, since calloc of zero elements may return null and
        // would pass for lack of memory.
        tipus_columnes =
            static_cast<uint32_t *>(calloc(static_cast<size_t>(std::max<int16_t>(d.n, 1)), sizeof(uint32_t)));
        if (!tipus_columnes)
        {
            MostraSenseMemoria();
            return 1;
        }
    }
    // The position counts from 1 and leaves out the ignored columns before the shape. With an
    // attribute, an ignored column and then the shape, i is 2 and ignorades 1, which gives 2 + 1 -
    // 1 = 2. If there were several shape columns the last would win.
    int32_t posicio = -1;
    uint16_t ignorades = 0, atributs = 0;
    for (int16_t i = 0; i < d.n; i++)
    {
        if (d.columnes[i].sde_type == SE_SHAPE_TYPE)
            posicio = i + 1 - ignorades;
        else if (!EsColumnaAtributSDE(&d.columnes[i]))
            ignorades++;
        else
            atributs++;
    }
    if (posicio == -1)
    {
        free(tipus_columnes);
        MostraErrorMissatge(msg_general::No_camp_geometria_SDO);
        return 1;
    }
    if (posicio_forma) *posicio_forma = posicio;
    BASE_DADES_XP *bd = nullptr;
    if (crea_taula)
    {
        // Room for exactly the attributes counted above; the second pass fills them in column
        // order.
        bd = CreaBDXP(atributs);
        if (!bd)
        {
            free(tipus_columnes);
            MostraSenseMemoria();
            return 1;
        }
        // A DBF record begins with its one-byte deletion mark, so the first field starts at offset
        // 1.
        bd->BytesPerRegistre = 1;
        bd->ncamps = 0;
        *taula = bd;
    }
    // Stays empty when the layer has no output file, and then the geometric fields below match no
    // extension and are hidden.
    char extensio[8] = "";
    if (!EsCadenaEnBlanc(capa->NomFitxerSortida)) DonaExtensio(extensio, 7, capa->NomFitxerSortida);
    CAMP_COLUMNA_SDE camp{};
    uint16_t n_camps = 0;
    for (int16_t i = 0; i < d.n; i++)
    {
        if (d.columnes[i].sde_type == SE_SHAPE_TYPE) continue;
        const int r = DefineixCampDeColumnaSDE(&n_camps, static_cast<uint16_t>(i + 1), tipus_columnes,
                                               nullptr, d.columnes[i], &camp, amplada_text);
        if (r == 1)
        {
            free(tipus_columnes);
            return 1;
        }
        if (r == 2 || !bd) continue;
        if (n_camps > atributs) return ErrorIntern(__LINE__, MODUL);
        CAMP_BD_XP &c = bd->Camp[n_camps - 1];
        const char *especial = nullptr;
        uint16_t descripcio = 0;
        // These three names, compared without regard to case, get a translated description and the
        // extension of the output they belong to. Other fields are described by their own name.
        for (auto [nom, missatge, ext] :
             {std::make_tuple("AREA", msg_general::Descripcio_camp_AREA, "pol"),
              std::make_tuple("PERIMETER", msg_general::Descripcio_camp_PERIMETER, "pol"),
              std::make_tuple("LENGTH", msg_general::Descripcio_camp_LENGTH, "arc")})
            if (KxIgualsSenseCas1252(camp.Nom, nom))
            {
                especial = ext;
                descripcio = missatge;
            }
        const std::string text_descripcio = especial ? DonaTextMissatge(descripcio) : std::string(camp.Nom);
        // A column name the DBF layer refuses keeps the field's own name; the field is still made.
        if (!AssignaCampBDXP(&c, camp.Nom, text_descripcio.c_str(), camp.Tipus, camp.Amplada, camp.Decimals, 1))
            AssignaCampBDXP(&c, nullptr, text_descripcio.c_str(), camp.Tipus, camp.Amplada, camp.Decimals, 1);
        if (especial)
        {
            // A measure shows only in the kind of output it fits: with a "pol" output AREA and
            // PERIMETER are visible and LENGTH is hidden, with "arc" the reverse.
            c.visible = c.simbolitzable = KxIgualsSenseCas1252(extensio, especial) ? 1 : 0;
            c.MostrarUnitats = 0;
        }
        else
        {
            c.visible = c.simbolitzable = 1;
            if (c.TipusCamp == 'N')
            {
                c.unitats[0] = '\0';
                c.MostrarUnitats = 0;
            }
        }
        // Capped before the cast to one byte: a width of 300 would otherwise wrap to 44.
        if (c.AmpladaDesitjada == 0)
            c.AmpladaDesitjada = c.AmpladaOriginalDesitjada =
                static_cast<uint8_t>(std::min<uint32_t>(CalculaAmpladaVisualCamp(&c), UINT8_MAX));
        // The offset is taken before the record grows. Fields of 10 and 20 bytes get offsets 1 and
        // 11, and the record ends up 31 bytes long. OmpleCampValorSDE writes at these offsets.
        c.BytesAcumulats = bd->BytesPerRegistre;
        bd->BytesPerRegistre += c.BytesPerCamp;
        bd->ncamps = n_camps;
    }
    if (bd) CopiaCadenaLimitada(bd->ModeLectura, "wb", sizeof bd->ModeLectura);
    // The array passes to the caller here; every ordinary early return before this point frees it.
    if (tipus)
        *tipus = tipus_columnes;
    else
        free(tipus_columnes);
    return 0;
}

// Keeps a name already in AssociatRel without checking it against the table. Otherwise it opens
// the layer if needed and looks for a key in two rounds, the second only if the first finds none.
// Success is 1 here, unlike in DescriuColumnesTaulaSDE.
int TrobaColumnaIdentificadorSDE(CAPA_SDE *capa)
{
    if (!capa) return 0;
    if (capa->AssociatRel[0]) return 1;
    if (!capa->Connexio.Connexio && ObreCapaVectorSDE(capa) != 0) return 0;
    if (CarregaDLLSDE() != 0) return 0;
    DescripcioTaula d;
    if (int32_t r = d.Llegeix(capa); r != SE_SUCCESS)
    {
        MostraErrorSDE(r);
        return 0;
    }
    const SE_COLUMN_DEF *trobada = nullptr;
    // The column registered as the row identifier maintained by SDE comes first, whatever its
    // name.
    for (int16_t i = 0; i < d.n && !trobada; i++)
        if (EsColumnaAtributSDE(&d.columnes[i]) &&
            d.columnes[i].row_id_type == SE_REGISTRATION_ROW_ID_COLUMN_TYPE_SDE)
            trobada = &d.columnes[i];
    // Fallback by name, with an exact, case-sensitive match.
    for (int16_t i = 0; i < d.n && !trobada; i++)
        if (NomColumna(d.columnes[i]) == "OBJECTID") trobada = &d.columnes[i];
    if (!trobada)
    {
        MostraErrorMissatge(msg_general::No_clau_primaria_SDO);
        return 0;
    }
    CopiaCadenaLimitada(capa->AssociatRel, NomColumna(*trobada).c_str(), sizeof capa->AssociatRel);
    ConverteixEntradaSDE(capa->AssociatRel);
    return 1;
}

// `registre` is the start of the whole record; the field's offset is added here. Each case that
// writes returns by itself, while a failed fetch breaks out of the switch to the common error
// message, before any byte of the field has changed.
int OmpleCampValorSDE(uint32_t camp, int32_t tipus_sde, SE_STREAM stream, int16_t columna,
                      const BASE_DADES_XP *bd, char *registre, char *text, SE_WCHAR *wide, uint8_t a_oem)
{
    if (!bd || !registre || !text || camp >= bd->ncamps || !bd->Camp) return ErrorIntern(__LINE__, MODUL);
    if (CarregaDLLSDE() != 0) return 1;
    const TAULA_FUNCIONS_SDE &f = TaulaFuncionsSDE;
    const CAMP_BD_XP &c = bd->Camp[camp];
    char *desti = registre + c.BytesAcumulats;
    const uint32_t amplada = c.BytesPerCamp;
    int32_t r = SE_SUCCESS;
    // NULL is an ordinary result and each type gives it a value of its own: 0 for numbers, blanks
    // for the rest. The lambda reads `r` by reference, so it judges the latest fetch.
    auto error = [&]() { return r != SE_SUCCESS && r != SE_NULL_VALUE; };
    auto a_oem_si_cal = [&]()
    {
        // Order matters: the text goes first to the program's internal character set, and only
        // then, if asked, to the DBF's OEM code page.
        ConverteixEntradaSDE(text);
        if (a_oem)
            ConverteixANSIaOEMSiCal(text,
                                    DonaPaginaCodisDBF(bd->JocCaracters, DonaPaginaCodisDBFPerDefecte()));
    };
    switch (tipus_sde)
    {
    case SE_SMALLINT_TYPE:
    case SE_INTEGER_TYPE:
    case SE_INT64_TYPE:
    case SE_FLOAT_TYPE:
    case SE_DOUBLE_TYPE:
    {
        double valor = 0;
        if (tipus_sde == SE_SMALLINT_TYPE)
        {
            int16_t v = 0;
            r = f.pSE_stream_get_smallint(stream, columna, &v);
            valor = v;
        }
        else if (tipus_sde == SE_INTEGER_TYPE)
        {
            int32_t v = 0;
            r = f.pSE_stream_get_integer(stream, columna, &v);
            valor = v;
        }
        else if (tipus_sde == SE_INT64_TYPE)
        {
            int64_t v = 0;
            r = f.pSE_stream_get_int64(stream, columna, &v);
            valor = static_cast<double>(v);
        }
        else if (tipus_sde == SE_FLOAT_TYPE)
        {
            float v = 0;
            r = f.pSE_stream_get_float(stream, columna, &v);
            valor = v;
        }
        else
            r = f.pSE_stream_get_double(stream, columna, &valor);
        if (error()) break;
        // The record keeps no trace of the NULL: a missing number reads back as 0.
        if (r == SE_NULL_VALUE) valor = 0;
        // Integer columns are written without decimals even if the field declares some.
        const bool enter =
            tipus_sde == SE_SMALLINT_TYPE || tipus_sde == SE_INTEGER_TYPE || tipus_sde == SE_INT64_TYPE;
        EscriuNombreCamp(desti, amplada, enter ? 0 : c.decimals, valor);
        return 0;
    }
    case SE_STRING_TYPE:
    {
        text[0] = '\0';
        r = f.pSE_stream_get_string(stream, columna, text);
        if (error()) break;
        if (r == SE_NULL_VALUE) text[0] = '\0';
        a_oem_si_cal();
        // Measured after the conversions, as those are the bytes to be stored. A text that is too
        // long brings up a message but no failure: its first `amplada` bytes are written and the
        // result is 0.
        const size_t longitud = strlen(text);
        if (longitud > amplada)
            MostraErrorFormat("Bytes per Camp (%d) i long (%d)", static_cast<int>(amplada),
                              static_cast<int>(longitud));
        EscriuTextCamp(desti, amplada, text);
        return 0;
    }
    case SE_NSTRING_TYPE:
    {
        if (!wide) return ErrorIntern(__LINE__, MODUL);
        wide[0] = 0;
        text[0] = '\0';
        r = f.pSE_stream_get_nstring(stream, columna, wide);
        if (error()) break;
        if (r == SE_SUCCESS && wide[0])
        {
            static_assert(sizeof(SE_WCHAR) == sizeof(WCHAR));
            // The limit includes the terminator, which is why `text` must hold the field's width
            // plus one. A NULL or empty value skips the conversion and leaves the field blank.
            const int conv = ConverteixWideAANSI(reinterpret_cast<const WCHAR *>(wide), text, amplada + 1,
                                                 WIDE_A_ANSI_BUFFER_PETIT);
            if (conv == 2)
            {
                // The caller decides what to do; the field is left blank, not half-written.
                memset(desti, ' ', amplada);
                return 2;
            }
            if (conv != 0) return 1;
            a_oem_si_cal();
        }
        EscriuTextCamp(desti, amplada, text);
        return 0;
    }
    case SE_BLOB_TYPE:
    {
        SE_BLOB_INFO blob{};
        r = f.pSE_stream_get_blob(stream, columna, &blob);
        if (error()) break;
        // The blob's own bytes, the rest of the field blank.
        const uint32_t n = r == SE_SUCCESS && blob.blob_length > 0 && blob.blob_buffer
                               ? std::min<uint32_t>(static_cast<uint32_t>(blob.blob_length), amplada)
                               : 0;
        if (n) memcpy(desti, blob.blob_buffer, n);
        memset(desti + n, ' ', amplada - n);
        free(blob.blob_buffer);
        return 0;
    }
    case SE_DATE_TYPE:
    {
        struct tm data
        {
        };
        r = f.pSE_stream_get_date(stream, columna, &data);
        if (error()) break;
        // Stays empty for a NULL date, so the field is filled with blanks.
        char data_text[MIDA_TEXT_SYSTEMTIME] = "";
        if (r == SE_SUCCESS)
        {
            SYSTEMTIME st{};
            ConverteixTmASystemTime(&st, &data);
            // Kept as day-first date and time: the DBF layer's normaliser would cut it to the
            // eight-character day and lose the time.
            FormataSystemTime(&st, data_text, 0);
        }
        EscriuTextCamp(desti, amplada, data_text);
        return 0;
    }
    case SE_CLOB_TYPE:
        return 0;
    default:
        return ErrorIntern(__LINE__, MODUL);
    }
    MostraErrorSDE(r);
    return 1;
}

// Renews the layer's coordinate reference as well as listing its fields, so any copy of the old
// CoordRef handle is invalid after the call. Asking for neither names nor description returns 1 at
// once; a null layer returns 0.
int LlistaCampsCapaSDE(CAPA_SDE *capa, char ***noms, uint16_t *n, BASE_DADES_XP **taula)
{
    if (!noms && !taula) return 1;
    if (!capa) return 0;
    BASE_DADES_XP *propia = nullptr;
    // With no `taula` the description lives in `propia` and is released on every way out;
    // otherwise it belongs to the caller, and `propia` stays null.
    BASE_DADES_XP **titular = taula ? taula : &propia;
    if (!AsseguraInfoCapaSDE(capa)) return 0;
    const TAULA_FUNCIONS_SDE &f = TaulaFuncionsSDE;
    // A new coordinate reference for the layer's shapes; the old handle goes first.
    if (capa->CoordRef) f.pSE_coordref_free(capa->CoordRef);
    // Cleared at once, so that a failed creation cannot leave the freed handle in the layer.
    capa->CoordRef = nullptr;
    if (int32_t r = f.pSE_coordref_create(&capa->CoordRef); r != SE_SUCCESS)
    {
        capa->CoordRef = nullptr;
        MostraErrorSDE(r);
        return 0;
    }
    if (int32_t r = f.pSE_layerinfo_get_coordref(capa->InfoCapa, capa->CoordRef); r != SE_SUCCESS)
    {
        f.pSE_coordref_free(capa->CoordRef);
        capa->CoordRef = nullptr;
        MostraErrorSDE(r);
        return 0;
    }
    *titular = nullptr;
    if (DescriuColumnesTaulaSDE(capa, titular, nullptr, nullptr, nullptr, true) != 0)
    {
        if (propia) AlliberaBDXP(propia);
        return 0;
    }
    BASE_DADES_XP *bd = *titular;
    // A table with no attribute columns counts as a failure here.
    if (!bd || bd->ncamps == 0)
    {
        if (propia) AlliberaBDXP(propia);
        return 0;
    }
    if (noms)
    {
        char **llista = static_cast<char **>(calloc(bd->ncamps, sizeof(char *)));
        bool be = llista != nullptr;
        for (uint32_t i = 0; be && i < bd->ncamps; i++)
        {
            llista[i] = static_cast<char *>(calloc(MIDA_TAULA_SDE - 1, 1));
            if (!llista[i])
                be = false;
            else
                CopiaCadenaLimitada(llista[i], bd->Camp[i].NomCamp, MIDA_COLUMNA_SDE);
        }
        if (!be)
        {
            // The list came zeroed from calloc, so the entries not reached are null and freeing
            // the full count is harmless.
            uint16_t quants = static_cast<uint16_t>(bd->ncamps);
            if (llista) AlliberaLlistaCampsSDE(&llista, &quants);
            if (propia) AlliberaBDXP(propia);
            MostraSenseMemoria();
            return 0;
        }
        *noms = llista;
        if (n) *n = static_cast<uint16_t>(bd->ncamps);
    }
    if (propia) AlliberaBDXP(propia);
    return 1;
}

// Takes the count written by LlistaCampsCapaSDE; without it nothing is released. Pointer and count
// are cleared, so a second call does nothing.
void AlliberaLlistaCampsSDE(char ***noms, uint16_t *n)
{
    if (!noms || !*noms || !n) return;
    for (uint16_t i = 0; i < *n; i++)
        free((*noms)[i]);
    free(*noms);
    *noms = nullptr;
    *n = 0;
}

// Opens the layer when it has no connection, and turns LlistaCampsCapaSDE's 1 for success into 0.
// After a failure *taula may still hold a description to release.
int DonaTaulaCapaSDE(CAPA_SDE *capa, BASE_DADES_XP **taula)
{
    if (!capa || !taula) return 1;
    if (!capa->Connexio.Connexio && ObreCapaVectorSDE(capa) != 0) return 1;
    if (LlistaCampsCapaSDE(capa, nullptr, nullptr, taula) != 1) return 1;
    CopiaCadenaLimitada((*taula)->NomFitxer, capa->Taula, sizeof(*taula)->NomFitxer);
    return 0;
}
