// Character sets: Windows-1252 ("ANSI") and code page 850 ("OEM") conversions, case and accent
// folding for both, the slot tables through which the library converts and folds texts without
// knowing the active set, and the language-driver byte of DBF headers.
#pragma once

#include <cstddef>
#include <cstdint>

// Code pages.
#define PAGINA_CODIS_ANSI 1252
#define PAGINA_CODIS_OEM 850

// Length that means "up to the NUL" in the conversions that take a length.
#define LONGITUD_FINS_NUL 65535

// Replacement variants of the Windows-1252 to 850 conversion and the standard replacement.
#define VARIANT_SUBSTITUCIO_OEM_CAP 0
#define VARIANT_SUBSTITUCIO_OEM_1 1
#define VARIANT_SUBSTITUCIO_OEM_2 2
#define CARACTER_SUBSTITUCIO_OEM ((char)207)

// Language-driver bytes written for a new DBF table.
#define DRIVER_IDIOMA_DBF_ANSI 88
#define DRIVER_IDIOMA_DBF_OEM 20

// One slot of the character-set tables. Text slots convert a NUL-terminated text in place and
// return it; character slots take and return one character; slots 3 and 4 of the conversion
// table also take a code page.
union FUNCIO_JOC_CARACTERS
{
    char *(*text)(char *text);
    char *(*text_pagina)(char *text, int pagina_codis);
    char (*caracter)(char c);
    bool (*es)(char c);
};

// Slots of TaulaConversioJocCaracters.
#define CONV_JC_INTERN_A_TXT 0               // .text
#define CONV_JC_TXT_A_INTERN 1               // .text
#define CONV_JC_INTERN_A_DBF 2               // .text
#define CONV_JC_DBF_A_INTERN_PAGINA 3        // .text_pagina
#define CONV_JC_INTERN_A_DBF_PAGINA 4        // .text_pagina
#define CONV_JC_INTERN_A_WINDOWS 5           // .text
#define CONV_JC_CARACTER_INTERN_A_WINDOWS 6  // .caracter
#define CONV_JC_WINDOWS_A_INTERN 7           // .text
#define CONV_JC_OEM_A_INTERN 8               // .text
#define CONV_JC_INTERN_A_OEM 9               // .text
#define CONV_JC_CARACTER_INTERN_A_OEM 10     // .caracter
#define CONV_JC_NOM_WINDOWS_A_INTERN 11      // .text
#define CONV_JC_NOM_INTERN_A_WINDOWS 12      // .text
#define N_CONVERSIONS_JOC_CARACTERS 13

// Slots of TaulaFuncionsJocCaracters (the active set).
#define FUNC_JC_MAJUSCULA 0       // .caracter
#define FUNC_JC_MINUSCULA 1       // .caracter
#define FUNC_JC_ES_MAJUSCULA 2    // .es
#define FUNC_JC_ES_MINUSCULA 3    // .es
#define FUNC_JC_POSA_MAJUSCULES 4 // .text
#define FUNC_JC_POSA_MINUSCULES 5 // .text
#define FUNC_JC_ES_LLETRA 6       // .es
#define FUNC_JC_FORMA_PLANA 7     // .text
#define N_FUNCIONS_JOC_CARACTERS 8

extern FUNCIO_JOC_CARACTERS TaulaConversioJocCaracters[N_CONVERSIONS_JOC_CARACTERS];
extern FUNCIO_JOC_CARACTERS TaulaFuncionsJocCaracters[N_FUNCIONS_JOC_CARACTERS];

// Puts the initial members back in both slot tables and forgets the working table (tests).
void ReiniciaTaulesJocCaracters();

// Windows-1252 to code page 850, in place.
char *ConverteixANSIaOEMN(char *text, int variant, char substitut, uint32_t longitud);
char *ConverteixANSIaOEM(char *text, int variant, char substitut);
char *ConverteixTextANSIaOEM(char *text);
char *ConverteixTextANSIaOEMN(char *text, uint32_t longitud);
// Code page 850 to Windows-1252, in place.
char *ConverteixOEMaANSIN(char *text, uint32_t longitud);
char *ConverteixOEMaANSI(char *text);
char CaracterANSIaOEMVariant(char c, int variant, char substitut);
char CaracterANSIaOEM(char c);
char CaracterOEMaANSI(char c);
void AlliberaTaulaANSIaOEM();

char *TextSenseConversio(char *text);
char CaracterSenseConversio(char c);

// By the code page of a table.
char *ConverteixOEMaANSISiCal(char *text, int pagina_codis);
char *ConverteixANSIaOEMSiCal(char *text, int pagina_codis);
char *ConverteixOEMaANSISi1252(char *text, int pagina_codis);
char *ConverteixANSIaOEMSi1252(char *text, int pagina_codis);

// DBF language drivers.
bool EsDriverIdiomaANSI(uint8_t driver);
bool EsDriverIdiomaOEM(uint8_t driver);
int DonaPaginaCodisDBF(uint8_t driver, int pagina_defecte);
uint8_t DonaDriverIdiomaDBF(int pagina_codis);

// Case and accent folding, Windows-1252.
char MajusculaANSI(char c);
char MinusculaANSI(char c);
bool EsMajusculaANSI(char c);
bool EsMinusculaANSI(char c);
// The first n characters of the two texts (the whole texts when n is 0) equal without regard to
// case, Windows-1252 letters folded; a text that ends there must end in the other too.
bool IgualsSenseCasANSIN(const char *a, const char *b, size_t n);
char *PosaMajusculesANSI(char *text);
char *PosaMinusculesANSI(char *text);
bool EsLletraANSI(char c);
char CaracterPlaANSI(char c);
char *FormaPlanaANSI(char *text);
char CaracterPlaNomANSI(char c);
char *FormaPlanaNomANSI(char *text);
char *TreuAccentsIMajuscules(char *text);
char *PosaMajusculaInicialANSI(char *text);
char *PosaMinusculaInicialANSI(char *text);

// Case and accent folding, code page 850.
char MajusculaOEM(char c);
char MinusculaOEM(char c);
bool EsMajusculaOEM(char c);
bool EsMinusculaOEM(char c);
char *PosaMajusculesOEM(char *text);
char *PosaMinusculesOEM(char *text);
bool EsLletraOEM(char c);
char CaracterPlaOEM(char c);
char *FormaPlanaOEM(char *text);
