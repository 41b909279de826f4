// The types the editing operations take by pointer, declared once for the operations' headers so
// that they need not include the readers and indexes that define them.
#pragma once

struct BASE_DADES_XP;
struct INDEX_PUNTS;
struct INDEX_TOPOLOGIC;
struct OPCIONS_EDICIO;
struct RESUM_ARC;
struct RESUM_POLIGON;
struct TRANSFORMACIO_SR;
