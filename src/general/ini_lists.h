// Lists of sections and keys of INI files, selections by prefix and suffix, families of
// numbered keys and sections ("%s%d"), copying and renaming sections, tidying a file, and the
// key and value of a "key=value" line.
#pragma once

#include <cstddef>
#include <string>

#include <cstddef>
#include <cstdint>

// Section and key names in file order. All names lie in one block owned by slot 0, so freeing
// slot 0 frees them all; with no names slot 0 is an empty text and the count 0. Null after an
// out-of-memory message.
char **DonaSeccionsINI(const char *fitxer, size_t *n);
void AlliberaSeccionsINI(char **llista);
char **DonaClausSeccioINI(const char *fitxer, const char *seccio, size_t *n);
void AlliberaClausSeccioINI(char **llista);

// Frees every text of an array of `*n` heap texts and the array; *n becomes 0.
void AlliberaVectorCadenes(char **vector, size_t *n);

// Section names that begin (end) with a text, ASCII case ignored, in file order; with `treu`
// without that text. Every slot owns its text (AlliberaVectorCadenes); no match gives one slot
// holding null and a count of 0.
char **DonaSeccionsAmbPrefixINI(const char *fitxer, size_t *n, const char *prefix, bool treu);
char **DonaSeccionsAmbSufixINI(const char *fitxer, size_t *n, const char *sufix, bool treu);
// The first such name (a heap text), null when none matches, empty when the file has no sections.
char *DonaPrimeraSeccioAmbPrefixINI(const char *fitxer, const char *prefix, bool treu);

// Keys prefix1, prefix2 ... present before the first missing one (with `flag` 1 an empty value
// counts as present).
int ComptaClausNumeradesINI(const char *seccio, const char *prefix, const char *fitxer, int flag);
int ComptaSeccionsNumeradesINI(const char *prefix, const char *fitxer);
int ComptaSeccionsNumeradesDesDeZeroINI(const char *prefix, const char *fitxer);
// Deletes prefix<first> ... prefix<last>, stopping at the first missing one. 0 done, 1 failure.
int EsborraClausNumeradesINI(const char *seccio, const char *prefix, const char *fitxer, unsigned primer,
                             unsigned darrer);
int EsborraSeccionsNumeradesINI(const char *prefix, const char *fitxer, unsigned primer, unsigned darrer);

void CopiaSeccioINI(const char *seccio, const char *fitxer_desti, const char *fitxer_font, bool esborra_font);
// The keys of section `nom_vell` under the name `nom_nou` (last in file order, or replacing the
// keys of a section of that name), then the old section deleted: a failure leaves it whole.
// 0 done (or nothing to do: no such section, no keys, the same name), 1 failure.
int CanviaNomSeccioINI(const char *nom_nou, const char *nom_vell, const char *fitxer);
void EsborraSeccionsBuidesINI(const char *fitxer);
// Removes the comment (';') and blank lines at the start of the file. 0 done, 1 failure.
int EsborraComentarisInicialsINI(const char *fitxer);
// Where the first line of an INI text that is neither a comment nor blank starts (the text's size
// when there is none).
size_t IniciSenseComentarisINI(const std::string &text);

// The part of a line before its first '=': the count copied, or 0xFFFFFFFF when the line has no
// '=' (then it is copied whole, cut to mida - 1).
uint32_t DonaClauDeLiniaINI(char *clau, const char *linia, uint32_t mida);
// The part after the first '=': the position of that '=', or -1 (nothing written).
int DonaValorDeLiniaINI(char *valor, const char *linia, int16_t mida);
