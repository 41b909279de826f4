// The comment lines of an old documentation file: the log of the programs that made the layer
// (numbered command lines with their date, the command itself and the tolerances that the
// topology builder printed) becomes lineage processes with their TOLERANCE parameters, and the
// other lines the record's technical comments. Also the quality measures that the position and
// value error texts of an old documentation stand for.
#pragma once

#include <cstdint>

struct METADADES_CAPA;
struct ARBRE_QUALITAT;
struct LLINATGE;

// Tolerance that keeps the record's comments and lineage and only appends to them.
#define TOLERANCIA_DOC_MANTE (-1.0)

// Reads the comment text (null: nothing) into the record. A tolerance of -1 keeps what the
// record holds and appends; any other value starts from empty comments and lineage and is the
// precision of a layer that logged no topology run. Always 0.
int LlegeixComentarisDoc(METADADES_CAPA *md, const char *comentari, double tolerancia, const char *separador,
                         const char *organisme);

// The positional (or values) accuracy measure of a documentation error text, added to the tree
// when the text reads as a number of 0 or more. 0 done or nothing to add, 1 out of memory
// (message 264).
int AfegeixPrecisioPosicional(ARBRE_QUALITAT *arbre, const char *valor, const char *unitats);
int AfegeixPrecisioValors(ARBRE_QUALITAT *arbre, const char *valor, const char *unitats);

// Replaces the TOLERANCE list of the lineage's last process by the single entry "Precision".
// 0 done (also with no processes), 1 out of memory (message 264).
int DesaPrecisioTopologica(LLINATGE *llinatge, double tolerancia);
