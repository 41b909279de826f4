// Command-line switches, the argument array of the process, and argument files for long
// command lines.
//
// A switch is a fixed word beginning with '/' followed at once by its value; taking it out of
// the command line blanks it there, so that what is left after all known switches have been
// taken is the rest of the command.
#pragma once

#include <cstdint>

// Value of "/SKX=", a number handed between programs; 0 = none.
extern int32_t VALOR_OPCIO_SKX;

// Takes `opcio` and its value out of `linia` (changed in place). 1 found, 0 not found (the value
// buffer is then left as it was; a null command line empties it). A size of 0 or less takes no
// value. With `dobles`, a single switch character ends the value and a doubled one stands for
// one; with `nomes_digits` the value ends at the first character that is not a digit.
int ExtreuOpcioLiniaOrdres(char *linia, const char *opcio, int sensible_majuscules, int dobles, char *valor,
                           int mida, int nomes_digits);
// The common switches: "/DT=", "/MUT", "/LOG=", "/LOG", "/SAC". Returns 0.
int ProcessaOpcionsLiniaOrdres(char *linia);
// "/DT=" (or "/DT"): the working folder, made current. 0 success, 1 failure.
int ProcessaOpcioDT(char *linia);
void LlegeixOpcioSKX(char *linia);
int HiHaOpcioSKX();
// "/SKX=n" for a child program's command line, or the empty text when there is no value.
char *EscriuOpcioSKX(char *buffer);

// The argument array of the process (ARGUMENTS_LINIA_ORDRES), built once.
// 1 split now, 0 already split, 2 failure. A null line means the process's own command line.
int SeparaArgumentsLiniaOrdres(const char *linia);
int DonaNombreArguments();
// The argument, or the empty text when not split or out of range.
const char *DonaArgument(int index);
// 0 done; 1 not split, out of range, null text or out of memory (message 264).
int CanviaArgument(int index, const char *text);
void AlliberaArguments();
// Splits a text into a new array of arguments (each a separate heap text, the array ended by a
// null); null after message 264.
char **SeparaArguments(const char *text, int *nombre);

// Moves what follows `tall` of an allocated command line into a temporary argument file when the
// line is longer than `maxim`, leaving " @file" in its place. 1 success or nothing to do,
// 0 failure (the command line unchanged).
int CompactaLiniaOrdres(char **linia, int tall, int maxim);

// End of a program: frees DIRECTORI_TREBALL and NOM_FITXER_LOG.
void AlliberaOpcionsLiniaOrdres();
// Tests: the folder that was current before "/DT=" is made current again, the argument array
// and VALOR_OPCIO_SKX are cleared.
void ReiniciaOpcionsLiniaOrdres();
