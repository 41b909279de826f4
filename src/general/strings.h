// Small text operations on NUL-terminated byte texts. Almost all work in place on the caller's
// buffer and return it, so calls nest; where a text grows, the caller guarantees the room, and
// operations that take a size never write beyond it.
#pragma once

#include <cstddef>
#include <cstdint>

// An owned copy of `font` in `*desti`, null for a null text. False, with `*desti` null, after
// message 264.
bool DuplicaText(char **desti, const char *font);

// Blanks (space, tab) and trimming.
bool EsBlanc(char c);
bool EsCadenaEnBlanc(const char *text);
bool EsCadenaDigits(const char *text);
char *TreuBlancsExtrems(char *text);
char *TreuBlancsEsquerra(char *text);
char *TreuBlancsEsquerraN(char *text, size_t n);
char *TreuBlancsDreta(char *text);
char *TreuBlancsDretaN(char *text, size_t longitud);
bool ComencaOAcabaEnBlanc(const char *text);
int ComptaParaules(const char *text);
char *TreuDarreraParaula(char *text);
char *NormalitzaBlancs(char *text);

// Line ends.
bool TreuSaltsLiniaFinals(char *text);
bool TreuSaltsLiniaFinalsN(char *text, size_t longitud);
// Puts a CR before every LF; the buffer must have room. Returns the length with the NUL.
int ConverteixLFaCRLF(char *text);
char *ConverteixCRLFaLF(char *text);
// Lines of a text. With `linies`, a locked global block (released with AlliberaGlobal) whose
// entry i is the start of line i and entry `result` the end of the text.
int DivideixTextEnLinies(char *text, char ***linies, int *mes_llarga);

// Characters and substrings.
char *CanviaCaracter(char *text, char vell, char nou);
int DonaPosicioCaracter(const char *text, char c);
int ComptaCaracter(const char *text, char c);
int ComptaSubcadena(const char *text, const char *patro);
char *CercaSubcadenaInsensible(const char *text, const char *patro);
char *CercaDarreraSubcadena(const char *text, const char *patro);
char *CercaSufix(const char *text, const char *sufix);
char *CercaSufixInsensible(const char *text, const char *sufix);
char *TallaCadenaAlCaracter(char *text, char c);
char *TallaCadenaASubcadena(char *text, const char *separador);
char *TreuCaracterFinal(char *text, char c);
char *CopiaSenseCaracterFinal(char *desti, const char *text, char c);
char *CopiaSensePuntsSuspensius(char *desti, const char *text);
char *TreuMarcaMenu(char *desti, const char *text);
char *SubstitueixSubcadena(char *text, const char *patro, const char *substitut);
size_t LongitudDespresSubstituir(const char *text, const char *patro, const char *substitut);
char *SubstitueixXifres(char *text, const char *substitut);
unsigned char XorCaracters(const char *text);
unsigned char LlegeixParellHex(const char *dos_caracters);

// Quoting and delimiting.
char *PosaCometesDobles(char *text, int longitud);
char *PosaCometesSiBlancExtrem(char *text);
char *PosaCometesSiComencaCometa(char *text);
char *PosaCometesSiBlancExtremHeap(char **text);
char *PosaCometesSiComencaCometaHeap(char **text);
char *PosaCometesArgument(char *desti, const char *text);
char *TreuCometesDobles(char *text);
char *TreuCometesSimples(char *text);
char *DelimitaCadenaDuplicant(char *text, char obertura, char tancament);
char *DelimitaCadenaSiCal(char *text, char obertura, char tancament);

// Bounded copies and heap texts.
char *CopiaCadenaLimitada(char *desti, const char *font, size_t mida);
char *AfegeixCadenaLimitada(char *desti, const char *font, size_t mida);
char *AfegeixCadenaMaxim(char *desti, const char *font, size_t mida);
char *InsereixPrefix(char *text, const char *prefix);
char *RedimensionaCadena(char *text, size_t n);
char *DuplicaCadenaAmbCaracterInicial(const char *text, char c);
char *DuplicaCadenaMidaMinima(const char *text, size_t minim);
int AfegeixCadenaMalloc(char **text, const char *afegit);

// C escapes and layout.
char *InterpretaEscapesC(char *text);
char *InterpretaTotsEscapesC(char *text);
char *PosaEscapesC(char *text, size_t mida);
char *ParteixTextAmplada(const char *text, int amplada, char *desti, size_t mida, bool sagnat);
int ComptaCaractersSignificatius(const char *text);
char *LletresPosicioParaules(const char *text, int k, char *desti, size_t mida);
int CreaAbreviatura(const char *text, char *desti, int n);
