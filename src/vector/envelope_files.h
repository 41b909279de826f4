// Envelope files: a binary index ("ENV", version 2.1) of the envelopes of the members of a
// layer, kept beside the layer (its name with the last character replaced by '{') and trusted
// while its last-write time stays within 60 seconds of the layer's. Built for list files (one
// data file a line); the symbols of a point layer get their envelopes computed instead. Also
// the envelope of a whole list and rectangles written as ".vec" text with their ".dvc".
//
// Layout, little-endian: the 48-byte vector header (kind "ENV", the union of all envelopes, the
// count n); n envelopes sorted by minimum y; n running maxima of maximum y; u32 W; n names of W
// bytes (relative to the file's folder when they can be); n u32 list positions (2.1 only).
//
// Results: an array of n envelopes (free), and a names array of n pointers whose element 0 owns
// one block of equal slots (free element 0, then the array).
#pragma once

#include "refsys/envelope.h"

#include <cstdint>

// Queries over more elements than this use the range search of the sorted file.
#define MAX_ELEMENTS_ENV_SENSE_CERCA 100

// The ENV name of a layer (heap; the caller frees), or null for an empty path, a path that ends
// in '{' (no message) or no memory (message 264).
char *DonaNomFitxerEnv(const char *cami);
// The envelopes of a current ENV file, all of them or (above 100 elements) those that may meet
// `consulta` in y. Null when there is no current file or it is damaged (message 20), with the
// names null and the count 0.
ENVOLUPANT *LlegeixFitxerEnv(const char *cami, char ***noms, uint32_t *n, const ENVOLUPANT *consulta);
// The current ENV file, else built: symbols of a ".pnt", an ENV file for anything else (a list).
ENVOLUPANT *ObteEnvolupantsCapa(const char *cami, char ***noms, uint32_t *n, const ENVOLUPANT *consulta,
                                double mida_pixel_x, double mida_pixel_y);
// The extents of the list's members in list order; writes the ENV file beside the list (under a
// temporary name, renamed when complete) and gives it the list's times. Null on failure.
ENVOLUPANT *ConstrueixFitxerEnv(const char *llista, char ***noms, uint32_t *n);
// 0 when the ENV file was built, else 1.
int ActualitzaFitxerEnv(const char *llista);
// The envelopes of the symbols of a point layer; writes nothing.
ENVOLUPANT *CreaEnvolupantsSimbolsPunts(const char *cami, char ***noms, uint32_t *n, double mida_pixel_x,
                                        double mida_pixel_y);
// 0 when a current ENV file gave the layer's envelope, 1 otherwise (no message).
int LlegeixEnvolupantFitxerEnv(ENVOLUPANT *env, const char *cami);
// A ".pnt" from its metadata; else the ENV header, or the union of the list's members. 0 or 1.
int LlegeixEnvolupantLlistaFitxers(ENVOLUPANT *env, const char *cami);
// The union of n (at least 1) envelopes.
void CalculaEnvolupantEnvolupants(ENVOLUPANT *env, const ENVOLUPANT *envolupants, uint32_t n);

// One closed rectangle as a ".vec" (label "ENV" when null) with its ".dvc". 0, or 1 when the
// file cannot be created (message 51).
int EscriuRectanglesVec(const char *cami, const ENVOLUPANT *env, const char *etiqueta,
                        const char *tipus_objecte, const char *sistema_referencia, const char *unitats);
// The frames of a list's members in "<list>_list.vec" with its ".dvc". 0 or 1.
int EscriuEnvolupantsLlistaVec(const char *llista);
// The ".dvc" of a rectangle file ("polygon", "plane" and "pixels" for texts null or empty).
// 0, or 1 (message 51 or 264).
int EscriuDocRectanglesVec(const char *cami, const ENVOLUPANT *env, const char *tipus_objecte,
                           const char *sistema_referencia, const char *unitats);
