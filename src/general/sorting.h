// Searches in sorted arrays, reordering helpers and the comparison functions callers pass to
// them and to the C library's sort.
#pragma once

#include <cstddef>

// Comparison of a key (or element) with an element: negative, 0 or positive as a sorts before,
// equal to or after b. Searches call cmp(key, element).
typedef int (*FUNCIO_COMPARACIO)(const void *a, const void *b);

// "Not found" as an element index (all ones), also "no hint".
#define KX_INDEX_NO_TROBAT ((size_t)-1)

// Marks a missing number (the selection beyond the end, an unreadable number text).
#define KX_VALOR_NUMERIC_ABSENT 2.9e+301

// Searches.

// Classic halving search for an element equal to the key; null when absent.
void *CercaBinaria(const void *clau, const void *base, size_t n, size_t mida, FUNCIO_COMPARACIO cmp);
// Index of an equal element, else of the last element smaller than the key, else
// KX_INDEX_NO_TROBAT when the key sorts before all.
size_t CercaPosicioOrdenada(const void *clau, const void *base, size_t n, size_t mida, FUNCIO_COMPARACIO cmp);
// The same result, found by galloping from `pista` (an earlier result, or KX_INDEX_NO_TROBAT),
// so that neighbouring searches cost a few comparisons.
size_t CercaBinariaDesDePista(const void *clau, const void *base, size_t n, size_t mida,
                              FUNCIO_COMPARACIO cmp, size_t pista);
// The same over records of `mida_registre` bytes: the key is compared with a NUL-terminated copy
// of each record's field (`longitud_camp` bytes at `desplacament_camp`). Out of memory: message
// 264 and KX_INDEX_NO_TROBAT.
size_t CercaBinariaCampDesDePista(const void *clau, const void *base, size_t n, size_t mida_registre,
                                  size_t longitud_camp, size_t desplacament_camp, FUNCIO_COMPARACIO cmp,
                                  size_t pista);
// CercaBinariaDesDePista, then KX_INDEX_NO_TROBAT unless the element found equals the key.
size_t CercaBinariaExacta(const void *clau, const void *base, size_t n, size_t mida, FUNCIO_COMPARACIO cmp,
                          size_t pista);
// The element of CercaBinariaExacta, or null.
void *CercaBinariaPunter(const void *clau, const void *base, size_t n, size_t mida, FUNCIO_COMPARACIO cmp,
                         size_t pista);
// First index of the run of elements equal to the key (KX_INDEX_NO_TROBAT when absent) and, in
// `n_iguals` when given, the run's length (0 when absent).
size_t CercaBinariaIguals(const void *clau, const void *base, size_t n, size_t mida, FUNCIO_COMPARACIO cmp,
                          size_t pista, size_t *n_iguals);
size_t IndexONoTrobat(size_t index);

// Reordering.

// Moves `element` (inside an otherwise sorted array) to its sorted place through `temporal`, a
// work element of `mida` bytes; returns its new address.
void *InsereixOrdenat(void *element, void *temporal, void *base, size_t n, size_t mida,
                      FUNCIO_COMPARACIO cmp);
// Removes every element equal to the one before it, keeping the first of each run; updates *n.
void EliminaRepetitsOrdenats(void *base, size_t *n, size_t mida, FUNCIO_COMPARACIO cmp);
void InverteixVector(void *base, size_t mida, size_t n, void *temporal);
// Sorts both arrays and copies into `sortida` each element of a that some element of b equals.
size_t InterseccioOrdenant(void *sortida, size_t mida, void *a, size_t n_a, void *b, size_t n_b,
                           FUNCIO_COMPARACIO cmp);
size_t InterseccioOrdenats(void *sortida, size_t mida, const void *a, size_t n_a, const void *b, size_t n_b,
                           FUNCIO_COMPARACIO cmp);
// The k-th smallest value (k from 0), reordering the array; KX_VALOR_NUMERIC_ABSENT when k is
// not below n.
double SeleccionaKEssim(size_t n, double *valors, size_t k);

// Neighbour scans: cmp(element, previous) == 0 means "the same".
int TrobaParellaConsecutiva(const void *base, size_t n, size_t mida, FUNCIO_COMPARACIO cmp);
int TrobaRepeticio(const void *base, size_t n, size_t mida, FUNCIO_COMPARACIO cmp, const void *clau,
                   const void **element, size_t *n_repetits);
int TrobaRepeticioSenseMida(const void *base, size_t n, size_t mida, FUNCIO_COMPARACIO cmp, const void *clau,
                            const void **element);

// Comparison functions. The ANSI, OEM and active-set ones take bytes as signed values after
// case folding, so accented letters sort before every ASCII character.
int ComparaInici(const void *a, const void *b);
int ComparaIniciDesc(const void *a, const void *b);
int ComparaIniciInsensible(const void *a, const void *b);
int ComparaIniciInsensibleDesc(const void *a, const void *b);
int ComparaIniciANSI(const void *a, const void *b);
int ComparaIniciANSIDesc(const void *a, const void *b);
int ComparaIniciOEM(const void *a, const void *b);
int ComparaIniciOEMDesc(const void *a, const void *b);
int ComparaIniciActiu(const void *a, const void *b);
int ComparaIniciActiuDesc(const void *a, const void *b);
int ComparaInsensible(const void *a, const void *b);
// strnicmp: at most n characters without regard to case, by the C library's rules.
int ComparaInsensibleN(const char *a, const char *b, size_t n);
int ComparaInsensibleDesc(const void *a, const void *b);
int ComparaANSI(const void *a, const void *b);
int ComparaANSIDesc(const void *a, const void *b);
int ComparaOEM(const void *a, const void *b);
int ComparaOEMDesc(const void *a, const void *b);
int ComparaActiu(const void *a, const void *b);
int ComparaActiuDesc(const void *a, const void *b);
// Texts compared byte by byte as unsigned values: exactly -1, 0 or 1.
int ComparaCadenes(const void *a, const void *b);
int ComparaCadenesDesc(const void *a, const void *b);
int ComparaPunterCadenes(const void *a, const void *b);
int ComparaPunterCadenesInsensible(const void *a, const void *b);
int ComparaDouble(const void *a, const void *b);
int ComparaDoubleDesc(const void *a, const void *b);
int ComparaTextNumeric(const void *a, const void *b);
int ComparaEnter(const void *a, const void *b);
int ComparaEnterSenseSigne(const void *a, const void *b);
