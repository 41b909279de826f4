// Numbers as texts: printing with significant digits or decimals ('.' as decimal point,
// whatever the process locale), 64-bit integers, tidying and classifying typed numbers, and
// reading a number from a piece of a longer text in the "C" locale.
#pragma once

#include <cstddef>
#include <cstdint>

// Classes of ClassificaTextNumeric.
#define TEXT_NO_NUMERIC 0
#define TEXT_ENTER_16 1
#define TEXT_ENTER 2
#define TEXT_REAL 3
#define TEXT_BUIT 4

// Modes of NormalitzaComaPuntNombre: a lone ',' is a thousands separator (1) or a decimal
// comma (2).
#define COMA_SEPARADOR_MILERS 1
#define COMA_DECIMAL 2

// Printing; each returns the length written, as the C library's printing does. The caller's
// buffer holds at least 25 bytes (a 17-digit exponent form with its sign).
int FormataDoubleXifresSignificatives(char *buffer, int n, double valor);
int FormataFloatXifresSignificatives(char *buffer, int n, float valor);
char *FormataDouble9Xifres(char *buffer, double valor);
int FormataDoubleDecimals(char *buffer, int decimals, double valor);
int FormataFloatDecimals(char *buffer, int decimals, float valor);
int FormataDoubleAmpladaDecimals(char *buffer, int amplada, int decimals, double valor);
int FormataFloatAmpladaDecimals(char *buffer, int amplada, int decimals, float valor);
int FormataEnter64(char *buffer, int amplada, int64_t valor);
int FormataEnterSenseSigne64(char *buffer, int amplada, uint64_t valor);
// The texts of snprintf(buffer, mida, "%*.*f", amplada, decimals, valor) and of
// snprintf(buffer, mida, "%*" PRIu64, amplada, valor), byte for byte and with the same result,
// without going through the C library's printing: for table writers that format millions of
// fields ('.' as decimal point).
int FormataCampDecimals(char *buffer, size_t mida, int amplada, int decimals, double valor);
int FormataCampEnterSenseSigne(char *buffer, size_t mida, int amplada, uint64_t valor);
// As FormataCampDecimals for a table's number field: a value that is not finite (a measure that
// overflowed) leaves the field blank, `amplada` spaces, as a field without value.
int FormataCampNumericDecimals(char *buffer, size_t mida, int amplada, int decimals, double valor);
// Static 30-byte result, valid until the next call.
const char *ConstrueixFormatAmplada(const char *plantilla, int amplada);

// Tidying and classifying, in place unless stated.
char *TreuSeparadorsMilersBlancs(char *text);
char *TreuZerosFinalsNombre(char *text);
// Static 41-byte result, valid until the next call.
const char *CompletaXifresSignificatives(const char *text);
char *CopiaCompletantXifres(char *desti, size_t mida, const char *text);
// Static 21-byte result, valid until the next call.
const char *CompletaXifresSignificativesFloat(const char *text);
char *CopiaCompletantXifresFloat(char *desti, size_t mida, const char *text);
char *NormalitzaSeparadorsNombre(char *text, const char *separador_decimal,
                                 const char *separador_milers);
char *NormalitzaComaPuntNombre(char *text, int mode);
int ComptaDecimals(const char *text);
int ClassificaTextNumeric(char *text, int *decimals);

// Reading a number from the piece [inici, fi) of a text (it also stops at a NUL).
double LlegeixDoubleSubcadena(const char *fi, const char *inici);
long LlegeixLongSubcadena(const char *fi, const char *inici);
int LlegeixFormatSubcadena(const char *text, const char *format, void *sortida, size_t n);
