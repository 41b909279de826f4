/*
 * Converts text between Windows-1252 and code page 850 and folds case and accents in either set,
 * byte for byte and in place, so a text keeps its length. ASCII is handled by ranges, while bytes
 * from 128 up index a 128-entry table or are searched in paired letter lists. Conversion towards
 * code page 850 goes through one shared working table, rebuilt when the variant or the replacement
 * character changes. Two writable slot tables hold pointers to these functions for callers that do
 * not know the active set, and a reset copies their initial entries back.
 */
#include "general/charsets.h"

#include <cstring>

namespace
{

// Windows-1252 to code page 850, index = byte - 128. Characters that code page 850 lacks keep
// their byte or become a look-alike.
const unsigned char TAULA_ANSI_A_OEM[128] = {
    0x80, 0x81, 0xCF, 0x9F, 0xCF, 0xCF, 0xFD, 0xFC, 0x88, 0xCF, 0xCF, 0xCF, 0xCF, 0x8D, 0x8E, 0x8F,
    0x90, 0xCF, 0xCF, 0xCF, 0xCF, 0xFA, 0xF0, 0xF0, 0x98, 0x99, 0xCF, 0xCF, 0xCF, 0x9D, 0x9E, 0xED,
    0xFA, 0xAD, 0xBD, 0x9C, 0xCF, 0xBE, 0xDD, 0xF5, 0xF9, 0xB8, 0xA6, 0xAE, 0xAA, 0xF0, 0xA9, 0xEE,
    0xF8, 0xF1, 0xFD, 0xFC, 0xEF, 0xE6, 0xF4, 0xFA, 0xF7, 0xFB, 0xA7, 0xAF, 0xAC, 0xAB, 0xF3, 0xA8,
    0xB7, 0xB5, 0xB6, 0xC7, 0x8E, 0x8F, 0x92, 0x80, 0xD4, 0x90, 0xD2, 0xD3, 0xDE, 0xD6, 0xD7, 0xD8,
    0xD1, 0xA5, 0xE3, 0xE0, 0xE2, 0xE5, 0x99, 0x9E, 0x9D, 0xEB, 0xE9, 0xEA, 0x9A, 0xED, 0xE8, 0xE1,
    0x85, 0xA0, 0x83, 0xC6, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B,
    0xD0, 0xA4, 0x95, 0xA2, 0x93, 0xE4, 0x94, 0xF6, 0x9B, 0x97, 0xA3, 0x96, 0x81, 0xEC, 0xE7, 0x98,
};

// Code page 850 to Windows-1252; box-drawing characters become the currency sign or the broken bar.
const unsigned char TAULA_OEM_A_ANSI[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xF8, 0xA3, 0xD8, 0xD7, 0x83,
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0xAE, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,
    0xA4, 0xA4, 0xA4, 0xA6, 0xA6, 0xC1, 0xC2, 0xC0, 0xA9, 0xA6, 0xA6, 0xA4, 0xA4, 0xA2, 0xA5, 0xA4,
    0xA4, 0xA4, 0xA4, 0xA4, 0xA4, 0xA4, 0xE3, 0xC3, 0xA4, 0xA4, 0xA4, 0xA4, 0xA6, 0xA4, 0xA4, 0xA4,
    0xF0, 0xD0, 0xCA, 0xCB, 0xC8, 0xB4, 0xCD, 0xCE, 0xCF, 0xA4, 0xA4, 0xA4, 0xA4, 0xA6, 0xCC, 0xA4,
    0xD3, 0xDF, 0xD4, 0xD2, 0xF5, 0xD5, 0xB5, 0xFE, 0xDE, 0xDA, 0xDB, 0xD9, 0xFD, 0xDD, 0xAF, 0xB4,
    0xAD, 0xB1, 0xA4, 0xBE, 0xB6, 0xA7, 0xF7, 0xB8, 0xB0, 0xA8, 0xB7, 0xB9, 0xB3, 0xB2, 0xA4, 0xB7,
};

// Bytes that variant 1 turns into the caller's replacement instead of the value in
// TAULA_ANSI_A_OEM: 0x80 stays 0x80 in the base table but becomes the replacement here. Entries
// must be 128 or more, because PreparaTaulaANSIaOEM subtracts 128 to find the position.
const unsigned char SUBSTITUCIONS_VARIANT_1[] = {0x80, 0x81, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8C, 0x8D,
                                                 0x8E, 0x8F, 0x90, 0x97, 0x98, 0x99, 0x9C, 0x9D, 0x9E, 0x9F};
// Contains the whole variant 1 list and ten more bytes, among them 0xD7 and 0xF7: the
// multiplication and division signs are replaced here although the base table maps them.
const unsigned char SUBSTITUCIONS_VARIANT_2[] = {0x80, 0x81, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B,
                                                 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x91, 0x92, 0x95, 0x97, 0x98,
                                                 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0xA0, 0xD7, 0xF7};

// The working table lives in a static block so that building it cannot fail.
unsigned char taula_ansi_a_oem_treball[128];
// Together with the next field, the key of the working table: what it was last built for. -1 is
// none of the variant constants, so the first conversion with one of them builds the table.
int variant_taula_treball = -1;
char substitut_taula_treball = 0;

// Copies the base table and overwrites the positions of the variant's list with the replacement. A
// variant other than 1 or 2 leaves n at 0 and so gets the plain base table. Runs before each use
// of the working table and returns at once when the key matches.
void PreparaTaulaANSIaOEM(int variant, char substitut)
{
    if (variant == variant_taula_treball && substitut == substitut_taula_treball) return;
    // Starting from the base table matters: without the copy, the replacements of the previous
    // variant or character would stay in place.
    memcpy(taula_ansi_a_oem_treball, TAULA_ANSI_A_OEM, sizeof(taula_ansi_a_oem_treball));
    const unsigned char *llista = nullptr;
    size_t n = 0;
    if (variant == VARIANT_SUBSTITUCIO_OEM_1)
    {
        llista = SUBSTITUCIONS_VARIANT_1;
        n = sizeof(SUBSTITUCIONS_VARIANT_1);
    }
    else if (variant == VARIANT_SUBSTITUCIO_OEM_2)
    {
        llista = SUBSTITUCIONS_VARIANT_2;
        n = sizeof(SUBSTITUCIONS_VARIANT_2);
    }
    for (size_t i = 0; i < n; i++)
        taula_ansi_a_oem_treball[llista[i] - 128] = (unsigned char)substitut;
    variant_taula_treball = variant;
    substitut_taula_treball = substitut;
}

// Maps the bytes above 127 and leaves the rest alone. The bytes are read as unsigned because a
// plain char may be negative, which would give an index outside the 128 entries.
void AplicaTaula(char *text, const unsigned char *taula, uint32_t longitud)
{
    // 65535 is reserved as the "up to the NUL" mark, so it cannot be used as a real count. With
    // any other value exactly that many bytes are visited and a NUL among them does not stop the
    // loop.
    if (longitud == LONGITUD_FINS_NUL)
    {
        for (unsigned char *p = (unsigned char *)text; *p; p++)
            if (*p > 127) *p = taula[*p - 128];
    }
    else
    {
        unsigned char *p = (unsigned char *)text;
        for (uint32_t i = 0; i < longitud; i++)
            if (p[i] > 127) p[i] = taula[p[i] - 128];
    }
}

// Case tables, capital and small at the same position.
const unsigned char MAJUSCULES_ANSI[27] = {0xC1, 0xC0, 0xC9, 0xC8, 0xCD, 0xCC, 0xD3, 0xD2, 0xDA,
                                           0xD9, 0xCF, 0xDC, 0xC7, 0xD1, 0xC4, 0xC3, 0xC2, 0xC5,
                                           0xCB, 0xCA, 0xCE, 0xD6, 0xD4, 0xD5, 0xDB, 0xDD, 0xD0};
// Position i must hold the small form of position i in MAJUSCULES_ANSI, since CanviaCaracter finds
// a byte in one list and takes its partner from the other. 0xE9 is at position 2, where the
// capital list has 0xC9.
const unsigned char MINUSCULES_ANSI[27] = {0xE1, 0xE0, 0xE9, 0xE8, 0xED, 0xEC, 0xF3, 0xF2, 0xFA,
                                           0xF9, 0xEF, 0xFC, 0xE7, 0xF1, 0xE4, 0xE3, 0xE2, 0xE5,
                                           0xEB, 0xEA, 0xEE, 0xF6, 0xF4, 0xF5, 0xFB, 0xFD, 0xF0};
// The same letters in the same order as the Windows-1252 lists, with their code page 850 bytes.
// Here the distance between capital and small is not constant (0xB5 and 0xA0, 0xB7 and 0x85), so
// no arithmetic can replace the search.
const unsigned char MAJUSCULES_OEM[27] = {0xB5, 0xB7, 0x90, 0xD4, 0xD6, 0xDE, 0xE0, 0xE3, 0xE9,
                                          0xEB, 0xD8, 0x9A, 0x80, 0xA5, 0x8E, 0xC7, 0xB6, 0x8F,
                                          0xD3, 0xD2, 0xD7, 0x99, 0xE2, 0xE5, 0xEA, 0xED, 0xD1};
const unsigned char MINUSCULES_OEM[27] = {0xA0, 0x85, 0x82, 0x8A, 0xA1, 0x8D, 0xA2, 0x95, 0xA3,
                                          0x97, 0x8B, 0x81, 0x87, 0xA4, 0x84, 0xC6, 0x83, 0x86,
                                          0x89, 0x88, 0x8C, 0x94, 0x93, 0xE4, 0x96, 0xEC, 0xD0};
// The small y with diaeresis has no partner in the case lists: case changes leave it as it is, and
// the letter tests must name it separately.
const unsigned char Y_DIERESI_ANSI = 0xFF;
const unsigned char Y_DIERESI_OEM = 0x98;
const unsigned char ETH_MINUSCULA_ANSI = 0xF0;

// Plain letter of each accented byte (index = byte - 128), 0 when the byte has none.
const char FORMA_PLANA_ANSI[128] = {
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   '.', 0,
    0,   0,   0,   0,   0,   0,   0,   'A', 'A', 'A', 'A', 'A', 'A', 0,   'C', 'E', 'E', 'E', 'E',
    'I', 'I', 'I', 'I', 'D', 'N', 'O', 'O', 'O', 'O', 'O', 0,   0,   'U', 'U', 'U', 'U', 'Y', 0,
    0,   'a', 'a', 'a', 'a', 'a', 'a', 0,   'c', 'e', 'e', 'e', 'e', 'i', 'i', 'i', 'i', 'd', 'n',
    'o', 'o', 'o', 'o', 'o', 0,   0,   'u', 'u', 'u', 'u', 'y', 0,   'y',
};
// Same layout and meaning of 0 as the Windows-1252 table: 0x82 is position 2 and gives 'e'. The
// middle dot, 0xFA, becomes a full stop, as 0xB7 does in the other table.
const char FORMA_PLANA_OEM[128] = {
    'C', 'u', 'e', 'a', 'a', 'a', 'a', 'c', 'e', 'e', 'e', 'i', 'i', 'i', 'A', 'A', 'E', 0,   0,
    'o', 'o', 'o', 'u', 'u', 0,   'O', 'U', 0,   0,   0,   0,   0,   'a', 'i', 'o', 'u', 'n', 'N',
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   'A', 'A', 'A', 0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   'a', 'A', 0,   0,   0,   0,
    0,   0,   0,   0,   'd', 'D', 'E', 'E', 'E', 0,   'I', 'I', 'I', 0,   0,   0,   0,   0,   'I',
    0,   'O', 0,   'O', 'O', 'o', 'O', 0,   0,   0,   'U', 'U', 'U', 'y', 'Y', 0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   '.', 0,   0,   0,   0,   0,
};

// The length 27 is fixed here, so a list that grows needs this loop changed too. The cast lets a
// negative char match the unsigned entries.
int PosicioA(const unsigned char *llista, char c)
{
    for (int i = 0; i < 27; i++)
        if (llista[i] == (unsigned char)c) return i;
    return -1;
}

// Changes one character from the case described by `de` and `asc_de` to that of `a` and `asc_a`.
// ASCII letters shift by range: 'q' is 16 after 'a' and becomes 'A' + 16, 'Q'. A byte above 127
// that is not in `de` comes back unchanged.
char CanviaCaracter(char c, const unsigned char *de, const unsigned char *a, char asc_de, char asc_a)
{
    if (c >= asc_de && c <= asc_de + 25) return (char)(c - asc_de + asc_a);
    // This test relies on plain char being signed: accented bytes are negative and go on to the
    // lists, while the remaining ASCII ends here.
    if (c >= 0) return c;
    int i = PosicioA(de, c);
    return i < 0 ? c : (char)a[i];
}

// A null text is returned as it is. The loop can stop at the first NUL because CanviaCaracter
// never turns another character into one.
char *CanviaText(char *text, const unsigned char *de, const unsigned char *a, char asc_de, char asc_a)
{
    if (!text) return text;
    for (char *p = text; *p; p++)
        *p = CanviaCaracter(*p, de, a, asc_de, asc_a);
    return text;
}

bool EsDeLlista(char c, const unsigned char *llista, char asc)
{
    return (c >= asc && c <= asc + 25) || PosicioA(llista, c) >= 0;
}

// These characters survive accent folding in both sets. NUL is not among them, so the folding
// functions for one character turn it into '_', while the text loops stop before reaching it.
bool EsCaracterPlaSempre(char c)
{
    return c == ' ' || c == '\t' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (c >= '0' && c <= '9') || c == '-' || c == '+';
}

// Tries the characters that stay, then the plain letter of a byte from 128 up, and falls back to
// '_'. In Windows-1252 0xE7 gives 'c', while '.' gives '_'.
char CaracterPla(char c, const char *taula)
{
    if (EsCaracterPlaSempre(c)) return c;
    if ((unsigned char)c >= 128 && taula[(unsigned char)c - 128]) return taula[(unsigned char)c - 128];
    return '_';
}

char *FormaPlana(char *text, char (*pla)(char))
{
    if (!text) return text;
    for (char *p = text; *p; p++)
        *p = pla(*p);
    return text;
}

char *ConverteixTextOEMaANSI(char *text)
{
    return ConverteixOEMaANSI(text);
}

// Entry i is the starting content of slot i, in the order of the CONV_JC_ numbers. Each entry must
// set the union member that the header names for its slot, because callers call through that
// member.
const FUNCIO_JOC_CARACTERS CONVERSIONS_INICIALS[N_CONVERSIONS_JOC_CARACTERS] = {
    {.text = TextSenseConversio},
    {.text = TextSenseConversio},
    {.text = ConverteixTextANSIaOEM},
    {.text_pagina = ConverteixOEMaANSISiCal},
    {.text_pagina = ConverteixANSIaOEMSiCal},
    {.text = TextSenseConversio},
    {.caracter = CaracterSenseConversio},
    {.text = TextSenseConversio},
    {.text = ConverteixTextOEMaANSI},
    {.text = ConverteixTextANSIaOEM},
    {.caracter = CaracterANSIaOEM},
    {.text = TextSenseConversio},
    {.text = TextSenseConversio},
};

const FUNCIO_JOC_CARACTERS FUNCIONS_INICIALS[N_FUNCIONS_JOC_CARACTERS] = {
    {.caracter = MajusculaANSI}, {.caracter = MinusculaANSI},  {.es = EsMajusculaANSI},
    {.es = EsMinusculaANSI},     {.text = PosaMajusculesANSI}, {.text = PosaMinusculesANSI},
    {.es = EsLletraANSI},        {.text = FormaPlanaANSI},
};

} // namespace

// Keep these entries equal to CONVERSIONS_INICIALS, or a reset would give another state than
// program start. The first three are also what LlegeixJocsCaracters stores for a 1252 internal
// set, 1252 text files and 850 tables; that function overwrites them later.
FUNCIO_JOC_CARACTERS TaulaConversioJocCaracters[N_CONVERSIONS_JOC_CARACTERS] = {
    {.text = TextSenseConversio},
    {.text = TextSenseConversio},
    {.text = ConverteixTextANSIaOEM},
    {.text_pagina = ConverteixOEMaANSISiCal},
    {.text_pagina = ConverteixANSIaOEMSiCal},
    {.text = TextSenseConversio},
    {.caracter = CaracterSenseConversio},
    {.text = TextSenseConversio},
    {.text = ConverteixTextOEMaANSI},
    {.text = ConverteixTextANSIaOEM},
    {.caracter = CaracterANSIaOEM},
    {.text = TextSenseConversio},
    {.text = TextSenseConversio},
};

FUNCIO_JOC_CARACTERS TaulaFuncionsJocCaracters[N_FUNCIONS_JOC_CARACTERS] = {
    {.caracter = MajusculaANSI}, {.caracter = MinusculaANSI},  {.es = EsMajusculaANSI},
    {.es = EsMinusculaANSI},     {.text = PosaMajusculesANSI}, {.text = PosaMinusculesANSI},
    {.es = EsLletraANSI},        {.text = FormaPlanaANSI},
};

void ReiniciaTaulesJocCaracters()
{
    memcpy(TaulaConversioJocCaracters, CONVERSIONS_INICIALS, sizeof(CONVERSIONS_INICIALS));
    memcpy(TaulaFuncionsJocCaracters, FUNCIONS_INICIALS, sizeof(FUNCIONS_INICIALS));
    AlliberaTaulaANSIaOEM();
}

// The other Windows-1252 to 850 functions end here. The table must be prepared before it is
// applied, since an earlier call may have left it built for another variant or replacement.
char *ConverteixANSIaOEMN(char *text, int variant, char substitut, uint32_t longitud)
{
    if (!text) return text;
    PreparaTaulaANSIaOEM(variant, substitut);
    AplicaTaula(text, taula_ansi_a_oem_treball, longitud);
    return text;
}

char *ConverteixANSIaOEM(char *text, int variant, char substitut)
{
    return ConverteixANSIaOEMN(text, variant, substitut, LONGITUD_FINS_NUL);
}

char *ConverteixTextANSIaOEM(char *text)
{
    return ConverteixANSIaOEMN(text, VARIANT_SUBSTITUCIO_OEM_1, CARACTER_SUBSTITUCIO_OEM, LONGITUD_FINS_NUL);
}

char *ConverteixTextANSIaOEMN(char *text, uint32_t longitud)
{
    return ConverteixANSIaOEMN(text, VARIANT_SUBSTITUCIO_OEM_1, CARACTER_SUBSTITUCIO_OEM, longitud);
}

char *ConverteixOEMaANSIN(char *text, uint32_t longitud)
{
    if (text) AplicaTaula(text, TAULA_OEM_A_ANSI, longitud);
    return text;
}

char *ConverteixOEMaANSI(char *text)
{
    return ConverteixOEMaANSIN(text, LONGITUD_FINS_NUL);
}

// Wraps the character in a text of length one to reuse the text conversion. The result is read
// before `treball` goes out of scope, and a NUL comes back as NUL.
char CaracterANSIaOEMVariant(char c, int variant, char substitut)
{
    char treball[2] = {c, '\0'};
    return *ConverteixANSIaOEM(treball, variant, substitut);
}

char CaracterANSIaOEM(char c)
{
    return CaracterANSIaOEMVariant(c, VARIANT_SUBSTITUCIO_OEM_1, CARACTER_SUBSTITUCIO_OEM);
}

char CaracterOEMaANSI(char c)
{
    char treball[2] = {c, '\0'};
    return *ConverteixOEMaANSI(treball);
}

// Nothing is freed, as the table is static: resetting the key only makes the next conversion build
// it again.
void AlliberaTaulaANSIaOEM()
{
    variant_taula_treball = -1;
    substitut_taula_treball = 0;
}

// Fills slots that need no conversion, so callers can call through the table without testing for
// an empty entry.
char *TextSenseConversio(char *text)
{
    return text;
}

char CaracterSenseConversio(char c)
{
    return c;
}

// Converts only for page 850; any other value, 0 included, leaves the text as it is.
char *ConverteixOEMaANSISiCal(char *text, int pagina_codis)
{
    return pagina_codis == PAGINA_CODIS_OEM ? ConverteixOEMaANSI(text) : text;
}

char *ConverteixANSIaOEMSiCal(char *text, int pagina_codis)
{
    return pagina_codis == PAGINA_CODIS_OEM ? ConverteixTextANSIaOEM(text) : text;
}

// Reverses the condition of ConverteixOEMaANSISiCal: it suits texts held in code page 850, which
// need converting for a 1252 table and none for an 850 one.
char *ConverteixOEMaANSISi1252(char *text, int pagina_codis)
{
    return pagina_codis == PAGINA_CODIS_ANSI ? ConverteixOEMaANSI(text) : text;
}

char *ConverteixANSIaOEMSi1252(char *text, int pagina_codis)
{
    return pagina_codis == PAGINA_CODIS_ANSI ? ConverteixTextANSIaOEM(text) : text;
}

bool EsDriverIdiomaANSI(uint8_t driver)
{
    return driver == 3 || driver == 87 || driver == 88 || driver == 89;
}

bool EsDriverIdiomaOEM(uint8_t driver)
{
    static const uint8_t drivers[] = {2, 10, 14, 16, 18, 20, 22, 26, 29, 37, 55};
    for (uint8_t d : drivers)
        if (d == driver) return true;
    return false;
}

// The two driver lists share no value, so the order of the tests does not matter. A driver in
// neither list, such as 0, gives the caller's default.
int DonaPaginaCodisDBF(uint8_t driver, int pagina_defecte)
{
    if (EsDriverIdiomaANSI(driver)) return PAGINA_CODIS_ANSI;
    if (EsDriverIdiomaOEM(driver)) return PAGINA_CODIS_OEM;
    return pagina_defecte;
}

// The bytes written here read back to the same page in DonaPaginaCodisDBF: 88 gives 1252 and 20
// gives 850. Any other page writes 0, which leaves the choice to the reader's default.
uint8_t DonaDriverIdiomaDBF(int pagina_codis)
{
    if (pagina_codis == PAGINA_CODIS_ANSI) return DRIVER_IDIOMA_DBF_ANSI;
    if (pagina_codis == PAGINA_CODIS_OEM) return DRIVER_IDIOMA_DBF_OEM;
    return 0;
}

char MajusculaANSI(char c)
{
    return CanviaCaracter(c, MINUSCULES_ANSI, MAJUSCULES_ANSI, 'a', 'A');
}

// Compares folded characters one at a time, so 0xE9 equals 0xC9. Neither text may be null.
bool IgualsSenseCasANSIN(const char *a, const char *b, size_t n)
{
    for (size_t i = 0; n == 0 || i < n; i++)
    {
        if (MajusculaANSI(a[i]) != MajusculaANSI(b[i])) return false;
        // The characters already compared equal, so a NUL in `a` means that `b` ends here too.
        // This is also what ends the loop when n is 0.
        if (a[i] == '\0') return true;
    }
    return true;
}

char MinusculaANSI(char c)
{
    return CanviaCaracter(c, MAJUSCULES_ANSI, MINUSCULES_ANSI, 'A', 'a');
}

bool EsMajusculaANSI(char c)
{
    return EsDeLlista(c, MAJUSCULES_ANSI, 'A');
}

bool EsMinusculaANSI(char c)
{
    return EsDeLlista(c, MINUSCULES_ANSI, 'a');
}

char *PosaMajusculesANSI(char *text)
{
    return CanviaText(text, MINUSCULES_ANSI, MAJUSCULES_ANSI, 'a', 'A');
}

char *PosaMinusculesANSI(char *text)
{
    return CanviaText(text, MAJUSCULES_ANSI, MINUSCULES_ANSI, 'A', 'a');
}

// Narrower than EsMinusculaANSI, which accepts 0xF0 because it is in the small list. 0xFF is in
// neither list and is added by hand.
bool EsLletraANSI(char c)
{
    // The letter list of this set leaves out the small eth.
    if ((unsigned char)c == ETH_MINUSCULA_ANSI) return false;
    return EsMajusculaANSI(c) || EsMinusculaANSI(c) || (unsigned char)c == Y_DIERESI_ANSI;
}

char CaracterPlaANSI(char c)
{
    return CaracterPla(c, FORMA_PLANA_ANSI);
}

char *FormaPlanaANSI(char *text)
{
    return FormaPlana(text, CaracterPlaANSI);
}

// A milder folding than CaracterPlaANSI: it also keeps common punctuation, so "a.b" stays whole.
// The NUL test is needed because strchr finds the terminator of its own list and would report a
// match.
char CaracterPlaNomANSI(char c)
{
    if (EsCaracterPlaSempre(c) || (c != '\0' && strchr("/\\().:,;'", c))) return c;
    unsigned char u = (unsigned char)c;
    if (u >= 128 && FORMA_PLANA_ANSI[u - 128]) return FORMA_PLANA_ANSI[u - 128];
    // The acute accent, the backquote, the double quote and the curly quotes 0x91 to 0x94 all
    // become a plain apostrophe.
    if (u == 0xB4 || c == '`' || c == '"' || (u >= 0x91 && u <= 0x94)) return '\'';
    return '_';
}

char *FormaPlanaNomANSI(char *text)
{
    return FormaPlana(text, CaracterPlaNomANSI);
}

// Folds accents first, so that only ASCII is left and a range test is enough for the capitals.
// Punctuation is folded too: "a.b" gives "A_B".
char *TreuAccentsIMajuscules(char *text)
{
    if (!text) return text;
    FormaPlanaANSI(text);
    for (char *p = text; *p; p++)
        if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');
    return text;
}

static char *CanviaInicial(char *text, char (*canvi)(char))
{
    if (!text || !*text) return text;
    // A leading '&', the access key mark of Windows menu texts, is stepped over: "&obre" becomes
    // "&Obre" with MajusculaANSI. A text of just "&" has only the NUL after it and is left alone.
    char *p = text[0] == '&' ? text + 1 : text;
    if (*p) *p = canvi(*p);
    return text;
}

char *PosaMajusculaInicialANSI(char *text)
{
    return CanviaInicial(text, MajusculaANSI);
}

char *PosaMinusculaInicialANSI(char *text)
{
    return CanviaInicial(text, MinusculaANSI);
}

char MajusculaOEM(char c)
{
    return CanviaCaracter(c, MINUSCULES_OEM, MAJUSCULES_OEM, 'a', 'A');
}

char MinusculaOEM(char c)
{
    return CanviaCaracter(c, MAJUSCULES_OEM, MINUSCULES_OEM, 'A', 'a');
}

bool EsMajusculaOEM(char c)
{
    return EsDeLlista(c, MAJUSCULES_OEM, 'A');
}

bool EsMinusculaOEM(char c)
{
    return EsDeLlista(c, MINUSCULES_OEM, 'a');
}

char *PosaMajusculesOEM(char *text)
{
    return CanviaText(text, MINUSCULES_OEM, MAJUSCULES_OEM, 'a', 'A');
}

char *PosaMinusculesOEM(char *text)
{
    return CanviaText(text, MAJUSCULES_OEM, MINUSCULES_OEM, 'A', 'a');
}

// Unlike EsLletraANSI, this accepts the small eth, 0xD0 in this set, through the small list.
bool EsLletraOEM(char c)
{
    return EsMajusculaOEM(c) || EsMinusculaOEM(c) || (unsigned char)c == Y_DIERESI_OEM;
}

char CaracterPlaOEM(char c)
{
    return CaracterPla(c, FORMA_PLANA_OEM);
}

char *FormaPlanaOEM(char *text)
{
    return FormaPlana(text, CaracterPlaOEM);
}
