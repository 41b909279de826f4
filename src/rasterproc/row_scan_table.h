// The attribute table of a row scan's layer read directly: the table described by the layer's
// ".rel" with its associated tables, its data files open, and its records indexed per graphic
// identifier, so that the text of a field for one object (the record chosen by the record
// selector among the object's records) is one read.
#pragma once

#include "rasterproc/row_scan_context.h"

#include "dbf/dbf_descriptors.h"
#include "vector/graphic_element_records.h"

#include <cstdint>
#include <string>

struct TAULA_TIRAFILA
{
    BASE_DADES_XP *bd = nullptr;
    INDEX_REGISTRES_ELEMENT *index = nullptr;
    uint32_t enllacos[4] = {0, 0, 0, 0}; // link fields whose associated file was opened
    uint32_t n_enllacos = 0;
    bool obert = false;
};

// The description file of the layer's table: the absolute layer name followed by the suffix of
// the layer extension ("P.rel"...).
std::string NomRelTaulaTiraFila(const CONTEXT_TIRAFILA *ctx);
// Opens the table of `rel` with its associated tables and data file, the associated file of each
// link given (-1: none), and indexes the records of the objects in file. 0, or 1 after a message.
int ObreTaulaTiraFila(TAULA_TIRAFILA *t, const CONTEXT_TIRAFILA *ctx, const std::string &rel, int32_t enllac1,
                      int32_t enllac2);
// The field's text (right part of the record selector's record) for object number `objecte`
// through link `enllac` (-1: a field of the table itself); false when the object has no such
// record or the read fails.
bool TextCampTiraFila(TAULA_TIRAFILA *t, uint32_t objecte, int32_t enllac, int32_t camp, int16_t selector,
                      std::string *text);
// The type letter of a field, through a link when given.
char TipusCampTiraFila(const TAULA_TIRAFILA *t, int32_t enllac, int32_t camp);
void TancaTaulaTiraFila(TAULA_TIRAFILA *t);
