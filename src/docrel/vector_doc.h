// The old documentation of a vector file: ".dvt" beside a points file, ".dva" beside an arcs
// file (with the polygon files built from it), ".dvn" beside a nodes file, ".dvp" beside a
// polygons file (with the arc file it was built from) and ".dvc" beside an ASCII vector file,
// held in memory as one DOC_VECTOR record.
#pragma once

#include "general/paths.h"

#include <cstdint>

struct DOC_VECTOR
{
    char file_title[255];
    char id_type[12];     // "integer", "long", "real" or "string"
    int16_t id_type_code; // 2 integer and long, 4 real, 0 string
    int16_t file_type;    // 1 binary, 2 ascii, 3 TopPolBinary
    char object_type[12];
    char ref_system[80];
    char ref_units[66];
    float unit_dist;
    double min_X; // the no-value number and its negative for an empty layer
    double max_X;
    double min_Y;
    double max_Y;
    char posn_error[20];
    char resolution[20];
    char tolerance[20];
    char ARC_source[MIDA_CAMI]; // polygons: the arc file, relative to the polygon file's folder
    int16_t Nr_Ciclats;         // arcs: the polygon files built from them
    char (*Ciclats)[MIDA_CAMI]; // used only while Nr_Ciclats is above 0
    char *comment;
};

// The documentation extension of a kind extension (with or without its point, any case):
// ".dvt", ".dva", ".dvn", ".dvp" or ".dvc"; null for any other.
const char *DonaExtensioDocVectorDeTipus(const char *tipus);

// A new record from the documentation of the path (data or documentation file); the kind comes
// from `tipus` when given and not blank, else from the path's extension (none: ".dvc"). Null after
// a message, or silently when the file does not exist. `flags` has no effect.
DOC_VECTOR *LlegeixDocVector(const char *cami, const char *tipus, uint8_t flags);
// 0 written, 1 empty path or unknown kind, 3 the file cannot be created, 4 write error or unknown
// file type. The previous file stays until the new one is complete.
int EscriuDocVector(DOC_VECTOR *doc, const char *cami, const char *tipus);
DOC_VECTOR *DuplicaDocVector(const DOC_VECTOR *doc);
void AlliberaCiclatsDocVector(DOC_VECTOR *doc);
void AlliberaComentariDocVector(DOC_VECTOR *doc);
void AlliberaDocVector(DOC_VECTOR *doc);
void PosaTitolDocVector(DOC_VECTOR *doc, const char *text);
int AfegeixComentariDocVector(DOC_VECTOR *doc, const char *text);
// The comment of a process that changes the layer, as the topology tools add it to the comment
// of a vector documentation file: the command line (message 8045, date and time) and the
// program's line, unless they are already the comment's last two lines and this run has
// registered a process (ProcesJaRegistrat), which it then is. 0, or 1 when memory runs out (the
// comment is then null).
int AfegeixComentariProces(char **comentari);
// 1 once this run has registered a process in a lineage (process_registration.h sets it too).
extern uint8_t ProcesJaRegistrat;
// 0 added or already listed (same file), 1 out of memory (message 264).
int AfegeixCiclatDocVector(DOC_VECTOR *doc, const char *cami_sense_extensio);
// Removes entry i (inside the list); 0.
int EsborraCiclatDocVector(DOC_VECTOR *doc, int i);
