/*
 * Turns typed or computed values into the fixed-width bytes of a table field and puts them in a
 * record buffer or straight into the data file. FormataValorPerCamp checks and edits a text in
 * place, while PreparaValor and Numero build the bytes that the writers store. The file writers
 * open the table only when the caller does not hold it open, and close only what they opened. The
 * sequential writer keeps its table, value and position in the shared g_seq, so there is one run
 * at a time, to be started, written and finished in that order.
 */
#include "dbf/dbf_field_values.h"

#include "dbf/dbf_dates.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_structure.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/strings.h"
#include "messages/general.h"
#include "win32/gcc_diagnostics.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// `missatge` must already be a terminated text. What does not fit in MIDA_MISSATGE_VALOR_CAMP is
// cut, so messages can be chained without checking lengths.
void Afegeix(char *missatge, const std::string &text)
{
    size_t n = strlen(missatge);
    if (n + 1 < MIDA_MISSATGE_VALOR_CAMP)
        snprintf(missatge + n, MIDA_MISSATGE_VALOR_CAMP - n, "%s", text.c_str());
}

// Writes w + 1 bytes, terminator included: for buffers of text, not for a field inside a record,
// where it would overwrite the next field.
void Espais(char *valor, uint32_t w)
{
    memset(valor, ' ', w);
    valor[w] = '\0';
}

// Fields in a record carry no terminator, so n bounds the scan; a zero byte also ends it. An empty
// text counts as blank.
bool EsBuit(const char *text, size_t n)
{
    for (size_t i = 0; i < n && text[i]; i++)
        if (!EsBlanc(text[i])) return false;
    return true;
}

// A number printed right-aligned ("%*.*f") or left-aligned in width w. A number that does not
// fit loses decimals first; one whose integer digits do not fit gives blanks rather than a
// different number.
std::string Numero(double d, uint32_t w, int decimals, bool esquerra)
{
    // The printf width is a minimum, so a short number is padded and only a longer one fails the
    // test. 123.456 in width 6 with 3 decimals takes 7 characters; with 2 it becomes "123.46" and
    // fits.
    for (int dec = decimals; dec >= 0; dec--)
    {
        char text[512];
        int n = snprintf(text, sizeof text, esquerra ? "%-*.*f" : "%*.*f", static_cast<int>(w), dec, d);
        if (n >= 0 && static_cast<uint32_t>(n) <= w) return text;
    }
    return std::string(w, ' ');
}

// Reads a stored or typed number: 1 read, 0 when it is not one number alone.
bool LlegeixNumero(const char *text, double *d)
{
    char *fi = nullptr;
    *d = strtod(text, &fi);
    // strtod leaves `fi` at the start when it finds no number, which is how empty and blank texts
    // are refused. Blanks after the number are accepted, other text is not: "12 " reads as 12, "12
    // kg" is refused.
    if (fi == text) return false;
    while (*fi && isspace(static_cast<unsigned char>(*fi)))
        fi++;
    return *fi == '\0';
}

// The w bytes to store for `valor` in the field.
std::string PreparaValor(const CAMP_BD_XP *c, const char *valor, uint8_t mante_text_numero)
{
    uint32_t w = c->BytesPerCamp;
    std::string v(valor ? valor : "");
    if (v.size() > w) v.resize(w);
    if (c->TipusCamp == 'N')
    {
        // The digits are kept as they were typed and only right-aligned: "1.50" in width 6 becomes
        // two blanks and "1.50", whatever the decimals of the field. The cut to w above keeps w -
        // t.size() from going below zero.
        if (mante_text_numero == 1)
        {
            std::string t = v;
            TreuBlancsExtrems(t.data());
            // The blanks were removed inside the string's own buffer, so its size has to be
            // brought back to the new terminator before it is used for the padding.
            t.resize(strlen(t.c_str()));
            return std::string(w - t.size(), ' ') + t;
        }
        double d;
        // A null, empty or non-numeric text is stored as blanks, not as 0.
        if (!LlegeixNumero(v.c_str(), &d)) return std::string(w, ' ');
        return Numero(d, w, c->decimals, false);
    }
    KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
    if (c->TipusCamp == 'L' && v.empty()) v = " ";
    KX_FI_SENSE_AVIS_RESTRICT
    // 'C', and shorter values of other types, are completed with blanks.
    v.resize(w, ' ');
    return v;
}

// What one sequential run remembers between calls. `valor` is allocated at the start and freed by
// ReiniciaEscripturaSequencialDBF; `bd` belongs to the caller and must live until the run is
// finished or reset.
struct ESCRIPTURA_SEQUENCIAL
{
    BASE_DADES_XP *bd = nullptr;
    uint32_t camp = 0;
    bool obert_aqui = false;
    char *valor = nullptr;
    // Bytes from the end of the field to the same field of the next record: 42 for a field of 8 in
    // records of 50.
    uint64_t salt = 0;
    bool posicionat = false;
    uint64_t seguent = 0; // position of the next write once positioned
};
ESCRIPTURA_SEQUENCIAL g_seq;
} // namespace

bool ObrePerActualitzar(BASE_DADES_XP *bd, bool *obert_aqui)
{
    *obert_aqui = false;
    // A file already open is used as it is, and `obert_aqui` stays false so that TancaSiObertAqui
    // leaves it to its owner.
    if (EsFitxerBDXPObert(bd)) return true;
    char mode[sizeof bd->ModeLectura];
    CopiaCadenaLimitada(mode, bd->ModeLectura, sizeof mode);
    // The descriptor carries "r+b" only during the opening call; the table's own mode is put back
    // whether or not it succeeds.
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    uint32_t acces = bd->ModeAcces;
    bool ok = ObreFitxerBDXPInteractiu(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, 1) == 0;
    CopiaCadenaLimitada(bd->ModeLectura, mode, sizeof bd->ModeLectura);
    // The access mode is restored here only after a failure. After a good opening it keeps what
    // the opening left, and TancaSiObertAqui carries that value over the close.
    if (!ok) bd->ModeAcces = acces;
    *obert_aqui = ok;
    return ok;
}

bool TancaSiObertAqui(BASE_DADES_XP *bd, bool obert_aqui)
{
    if (!obert_aqui) return true;
    uint32_t acces = bd->ModeAcces;
    const bool ok = TancaTaulaEscritaBDXP(bd) == 1;
    bd->ModeAcces = acces;
    return ok;
}

// Opened for a field's update (ObrePerActualitzar): false, the file as it was, for a field the table lacks.
static bool ObreCampPerActualitzar(BASE_DADES_XP *bd, uint32_t camp, bool *obert_aqui)
{
    if (!ObrePerActualitzar(bd, obert_aqui)) return false;
    if (camp < bd->ncamps) return true;
    MostraErrorMissatge(msg_general::Index_camp_incorrecte);
    // The opening came first, so a refusal has to undo it. Nothing has been written, and the
    // result of the close does not matter.
    TancaSiObertAqui(bd, *obert_aqui);
    return false;
}

namespace
{
bool EscriuA(BASE_DADES_XP *bd, uint64_t posicio, const char *dades, size_t n)
{
    if (PosicionaFitxerBDXP(bd, posicio) && EscriuFitxerBDXP(bd, dades, n)) return true;
    MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
    return false;
}
} // namespace

uint32_t FormataValorPerCamp(char *valor, const CAMP_BD_XP *camp, char *missatge, uint8_t mode,
                             uint8_t informa)
{
    if (!valor || !camp) return 0;
    uint32_t w = camp->BytesPerCamp;
    // In these two modes a refused value is replaced by w blanks. In the others the text stays for
    // the user to correct, cut to the width if it was too long.
    bool desa = mode == FORMATA_VALOR_DESA || mode == FORMATA_VALOR_PORTA_RETALLS;
    bool explica = informa && missatge;
    if (explica) missatge[0] = '\0';
    TreuSaltsLiniaFinals(valor);
    char tipus = camp->TipusCamp;
    bool massa_llarg;
    uint32_t limit = w;
    if (tipus == 'D')
    {
        // A date is typed with two separators that are not stored: a field of 8 takes 10
        // characters, as in "31/12/1999".
        limit = w + 2;
        TreuBlancsDreta(valor);
        massa_llarg = false;
        if (strlen(valor) > limit)
        {
            const char *p = valor;
            while (*p == ' ')
                p++;
            // Leading blanks are dropped only when what remains has exactly the full length; the
            // extra byte moved is the terminator. Any other long text is refused.
            if (strlen(p) == limit)
                memmove(valor, p, limit + 1);
            else
                massa_llarg = true;
        }
    }
    else
    {
        TreuBlancsExtrems(valor);
        massa_llarg = strlen(valor) > w;
    }
    if (massa_llarg)
    {
        size_t longitud = strlen(valor);
        if (explica)
        {
            Afegeix(missatge,
                    FormataMissatge(msg_general::Camp_nomes_admet_d_caracters, static_cast<int>(limit)));
            // For dates and logical values the limit is explanation enough; for the other types
            // the length of the text is given too.
            if (tipus != 'D' && tipus != 'L')
            {
                std::string no_copiats = DonaTextMissatge(msg_general::Registres_massa_amples_no_copiats);
                if (mode == FORMATA_VALOR_PORTA_RETALLS)
                    Afegeix(missatge,
                            "   " +
                                FormataMissatge(msg_general::Amplada_necessaria_enganxar_porta_retalls,
                                                static_cast<unsigned>(longitud)) +
                                "   " + no_copiats);
                else
                {
                    // Outside the clipboard mode only what follows the first full stop of the
                    // message is used, or nothing of it when there is no full stop.
                    size_t punt = no_copiats.find('.');
                    char cua[256];
                    snprintf(cua, sizeof cua, "   (%s: %d)",
                             DonaTextMissatge(msg_general::Nombre_caracters).c_str(),
                             static_cast<int>(longitud));
                    Afegeix(missatge,
                            "   " + (punt == std::string::npos ? "" : no_copiats.substr(punt + 1)) + cua);
                }
            }
        }
        if (desa)
            Espais(valor, w);
        else
            valor[w] = '\0';
        return 0;
    }
    // An empty value is valid for every type and becomes blanks. It has to be handled before the
    // switch, where the number check would refuse it.
    if (valor[0] == '\0')
    {
        Espais(valor, w);
        return 1;
    }
    switch (tipus)
    {
    case 'C':
    {
        // The length check above guarantees n <= w, so the padding cannot wrap round.
        size_t n = strlen(valor);
        memset(valor + n, ' ', w - n);
        valor[w] = '\0';
        return 1;
    }
    case 'D':
        // `informa` is handed on to NormalitzaTextData; `missatge` stays empty for a refused date.
        if (NormalitzaTextData(valor, informa) == 1) return 1;
        if (explica) missatge[0] = '\0';
        if (desa) Espais(valor, w);
        return 0;
    case 'L':
        valor[0] = static_cast<char>(toupper(static_cast<unsigned char>(valor[0])));
        // valor[0] is not zero here, since empty values have already returned; strchr would
        // otherwise match the terminator of the list and accept it.
        if (strchr("TYSFN", valor[0])) return 1;
        if (explica) Afegeix(missatge, DonaTextMissatge(msg_general::Caracters_invalids_camp_L));
        if (desa) Espais(valor, w);
        return 0;
    case 'N':
    {
        // Has to come before the parse, which would stop at a separator, and before the length is
        // taken for the alignment.
        TreuSeparadorsMilersBlancs(valor);
        double d;
        if (!LlegeixNumero(valor, &d))
        {
            if (explica) Afegeix(missatge, DonaTextMissatge(msg_general::Caracters_invalids_camp_N));
            if (desa) Espais(valor, w);
            return 0;
        }
        size_t n = strlen(valor);
        // Only the alignment changes: "12.5" in width 8 gets four blanks in front. The number is
        // not rewritten with the decimals of the field.
        if (desa && n < w)
        {
            memmove(valor + (w - n), valor, n + 1);
            memset(valor, ' ', w - n);
        }
        return 1;
    }
    default:
        // Unlike the other reasons, this one is written even without `informa`, whenever there is
        // a buffer. The value is left untouched.
        if (missatge)
        {
            missatge[0] = '\0';
            Afegeix(missatge,
                    DonaTextMissatge(msg_general::Programa_no_admet_tipus_camp) + " (" + tipus + ")");
        }
        return 0;
    }
}

// Writes exactly the field's bytes, without a terminator, because the next field starts right
// after them. A longer text is cut and a shorter one completed with blanks; any null argument
// leaves the record as it was.
void EscriuValorEnRegistre(char *registre, const CAMP_BD_XP *camp, const void *valor)
{
    if (!registre || !camp || !valor) return;
    uint32_t w = camp->BytesPerCamp;
    std::string text;
    if (camp->TipusCamp == 'N')
        text = Numero(*static_cast<const double *>(valor), w, camp->decimals, false);
    else
    {
        text = static_cast<const char *>(valor);
        text.resize(w, ' ');
    }
    memcpy(registre + camp->BytesAcumulats, text.data(), w);
}

uint32_t CopiaValorEntreRegistres(char *desti, const CAMP_BD_XP *cd, const char *font, const CAMP_BD_XP *cf)
{
    if (!desti || !cd || !font || !cf) return 0;
    uint32_t ws = cf->BytesPerCamp, wt = cd->BytesPerCamp;
    const char *f = font + cf->BytesAcumulats;
    char *t = desti + cd->BytesAcumulats;
    // A terminated copy of the source field: strtod on the record itself would run on into the
    // digits of the next field.
    std::string text(f, ws);
    if (cd->TipusCamp == 'C')
    {
        if (cf->TipusCamp == 'N')
        {
            double d;
            // A number going to text is left-aligned with the decimals of its source field. Blank
            // or unreadable contents are copied as they are.
            if (!EsBuit(f, ws) && LlegeixNumero(text.c_str(), &d)) text = Numero(d, ws, cf->decimals, true);
        }
        else if (cf->TipusCamp == 'C')
        {
            // Whatever follows a zero byte in the source is replaced by blanks.
            text = std::string(f, strnlen(f, ws));
            text.resize(ws, ' ');
        }
        text.resize(wt, ' ');
        memcpy(t, text.data(), wt);
        return 0;
    }
    if (cd->TipusCamp == 'N')
    {
        double d;
        // A blank source stays blank in the numeric field, so that a missing value does not turn
        // into 0.
        if (EsBuit(f, ws) || !LlegeixNumero(text.c_str(), &d))
            memset(t, ' ', wt);
        else
            memcpy(t, Numero(d, wt, cd->decimals, false).data(), wt);
        return 0;
    }
    // Byte for byte, never reading past the source field.
    text.resize(wt, ' ');
    memcpy(t, text.data(), wt);
    return 0;
}

uint32_t EscriuValorCampDBF(BASE_DADES_XP *bd, uint32_t camp, uint32_t registre, const char *valor,
                            uint8_t mante_text_numero)
{
    if (!bd) return 0;
    // A file opened here is changed as one change: kept in the journal before the cell is written,
    // and put back when it does not close well. One the caller holds open is the caller's.
    CANVI_TAULA canvi;
    bool obert_aqui = false;
    if (!ObreCampPerActualitzar(bd, camp, &obert_aqui)) return 0;
    if (obert_aqui && !ProtegeixTaulaCanvi(canvi, bd->NomFitxer))
    {
        TancaSiObertAqui(bd, obert_aqui);
        return 0;
    }
    const CAMP_BD_XP *c = &bd->Camp[camp];
    std::string v = PreparaValor(c, valor, mante_text_numero);
    // Records count from 0. With data from byte 321, records of 50 and the field at 10, record 2
    // is written at 321 + 100 + 10 = 431. The product is made in 64 bits so that it does not wrap
    // in large files.
    uint64_t posicio =
        bd->OffsetPrimerRegistre + static_cast<uint64_t>(registre) * bd->BytesPerRegistre + c->BytesAcumulats;
    bool ok = EscriuA(bd, posicio, v.data(), c->BytesPerCamp);
    if (!TancaSiObertAqui(bd, obert_aqui)) ok = false;
    // The close comes first because it can still fail; Confirma is reached only when both the
    // write and the close went well.
    return ok && canvi.Confirma() ? 1 : 0;
}

void ReiniciaEscripturaSequencialDBF()
{
    if (g_seq.bd) TancaSiObertAqui(g_seq.bd, g_seq.obert_aqui);
    free(g_seq.valor);
    g_seq = ESCRIPTURA_SEQUENCIAL();
}

uint32_t EscriuValorCampSequencial(BASE_DADES_XP *bd, uint32_t camp, uint32_t registre, const char *valor,
                                   uint8_t mante_text_numero, uint8_t fase)
{
    if (fase == ESCRIU_SEQUENCIAL_ACABA)
    {
        // What was written is only sure once a file opened here closes well.
        const bool ok = !g_seq.bd || TancaSiObertAqui(g_seq.bd, g_seq.obert_aqui);
        // The file has just been closed; clearing `bd` keeps the reset from closing it a second
        // time.
        g_seq.bd = nullptr;
        ReiniciaEscripturaSequencialDBF();
        return ok ? 1 : 0;
    }
    if (!bd) return 0;
    if (fase == ESCRIU_SEQUENCIAL_INICIA || fase == ESCRIU_SEQUENCIAL_INICIA_I_PREPARA)
    {
        // Starting again drops any unfinished run, closing the file it had opened, before g_seq is
        // filled anew.
        ReiniciaEscripturaSequencialDBF();
        bool obert_aqui = false;
        if (!ObreCampPerActualitzar(bd, camp, &obert_aqui)) return 0;
        g_seq.valor = static_cast<char *>(calloc(bd->Camp[camp].BytesPerCamp + 1, 1));
        if (!g_seq.valor)
        {
            MostraErrorMissatge(msg_general::No_mem);
            TancaSiObertAqui(bd, obert_aqui);
            return 0;
        }
        g_seq.bd = bd;
        g_seq.camp = camp;
        g_seq.obert_aqui = obert_aqui;
        g_seq.salt = bd->BytesPerRegistre - bd->Camp[camp].BytesPerCamp;
        g_seq.posicionat = false;
        // The value buffer still holds zero bytes at this point, so the first write after this
        // phase must be ESCRIU_SEQUENCIAL_PREPARA_I_ESCRIU. After
        // ESCRIU_SEQUENCIAL_INICIA_I_PREPARA the plain writing phase can repeat the prepared
        // value.
        if (fase == ESCRIU_SEQUENCIAL_INICIA) return 1;
    }
    else if (fase != ESCRIU_SEQUENCIAL_ESCRIU && fase != ESCRIU_SEQUENCIAL_PREPARA_I_ESCRIU)
        return 0;
    // Refuses a write before a start, or for another table than the one started. From here the
    // field is the one given at the start; `camp` is no longer looked at.
    if (!g_seq.valor || g_seq.bd != bd) return 0;
    const CAMP_BD_XP *c = &bd->Camp[g_seq.camp];
    uint32_t w = c->BytesPerCamp;
    if (fase != ESCRIU_SEQUENCIAL_ESCRIU)
        memcpy(g_seq.valor, PreparaValor(c, valor, mante_text_numero).data(), w);
    if (fase == ESCRIU_SEQUENCIAL_INICIA_I_PREPARA) return 1;
    // The first write goes to the given record; each later one to the same field of the next.
    if (!g_seq.posicionat)
    {
        g_seq.seguent = bd->OffsetPrimerRegistre + static_cast<uint64_t>(registre) * bd->BytesPerRegistre +
                        c->BytesAcumulats;
        g_seq.posicionat = true;
    }
    bool ok = EscriuA(bd, g_seq.seguent, g_seq.valor, w);
    // Field width plus `salt` is one whole record. The position moves on even when the write
    // failed, so each call stands for one record.
    g_seq.seguent += w + g_seq.salt;
    return ok ? 1 : 0;
}
