// The link fields of a layer's main table: the field that holds the graphic identifier of each
// record (IdGrafic) and the one that holds the entity identifier (IdEntitat).
#pragma once

struct TAULA_BD;

// The first numeric ('N') field of that name (without regard to case) becomes the IdGrafic link
// and is marked as the graphic-identifier field: 0. Without one the link is "none" (the field
// count), messages 128 (with the file name) and 359 are shown, and the result is -1.
int AssignaCampIdGrafic(const char *nom_camp, const char *fitxer, TAULA_BD *taula);
// The field of that name (any type, without regard to case) becomes the IdEntitat field: 0.
// Without one it is "none" (-1 for a DBF table, 2147483647 for the other kinds): 1.
int AssignaCampIdEntitat(const char *nom_camp, TAULA_BD *taula);
