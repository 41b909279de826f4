// Lists of texts: double-NUL lists (texts one after another, each NUL-terminated, ended by an
// empty text) and heap arrays of text pointers with a separate count.
#pragma once

#include <cstddef>

// Double-NUL lists.
char *FiLlistaDobleNul(const char *llista);
size_t DonaMidaLlistaDobleNul(const char *llista);
int ComptaLlistaDobleNul(const char *llista);
char *DonaElementLlistaDobleNul(const char *llista, int n);
char *DuplicaLlistaDobleNul(const char *llista);
// Heap array (freed by the caller with free) of pointers into the list; null for a null or empty
// list or when memory runs out.
char **DonaVectorLlistaDobleNul(int *n, const char *llista);
// In place; the buffer has one spare byte after the text's NUL.
int ParteixALlistaDobleNul(char *text, char separador);
int UneixLlistaDobleNul(char *llista, char separador);
char *RecorreLlistaDobleNul(char *llista, void (*funcio)(char *text));

// Text arrays.
// Splits a copy of the text at the delimiter characters; element 0 owns the copy (release with
// BuidaVectorTokens). Null when memory runs out or a token is missing (",a", "a,,b").
char **ParteixEnTokens(int *n, const char *text, const char *delimitadors);
// Releases every element and the array of an array of heap texts.
void BuidaVectorCadenes(char ***vector, int *n);
// Releases the shared text (element 0) and the array of a token array.
void BuidaVectorTokens(char ***vector, int *n);
// Sorts an array of heap texts by byte value and keeps one text of each run of equal ones.
// 1 done; 0 when the array cannot shrink (message 264).
int OrdenaCadenesSenseRepetir(char ***vector, int *n);
