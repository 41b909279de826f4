// Object values of a burning row scan: where each object's value comes from (the layer's
// attribute table read directly, the labels of a text layer, a constant), the record conditions
// that choose the objects, categories made from the distinct texts of a field, comparisons with a
// reference text, the linear rescaling and the fitting to the output data type.
#pragma once

#include "dbf/table_handle_types.h"
#include "odbc/field_path.h"
#include "odbc/join_values.h"
#include "rasterproc/row_scan_context.h"
#include "rasterproc/row_scan_table.h"

#include <cstdint>
#include <string>
#include <vector>

// One category: its class number and its text.
struct PARELL_CATEGORIA_TIRAFILA
{
    uint32_t classe;
    const char *text;
};

// One field's values per graphic identifier, read through the table handle of a version 4
// description.
struct LLISTA_VALORS_TIRAFILA
{
    ACCES_A_CAMP_BD4 acces{0, nullptr};
    PARELLES_VALORS *parelles = nullptr;
    INDEX_IDENTIFICADOR_PARELLES *index = nullptr;
    uint32_t amplada = 0; // the longest text taken, terminator included
};

// What the set-up keeps while it reads the objects' values.
struct FONT_VALORS_TIRAFILA
{
    TAULA_TIRAFILA taula;
    bool amb_taula = false;
    // The route through the table handle (a table described by a version 4 ".rel").
    bool rel4 = false;
    TAULA_BD taula4{};
    LLISTA_VALORS_TIRAFILA valors, valors2;
    double referencia = VALOR_SENSE_VALOR_TIRAFILA;
    double guany = 1, offset = 0;
    char tipus_valor2 = 'N';
    std::vector<std::string> textos_categories;
    std::vector<PARELL_CATEGORIA_TIRAFILA> categories; // sorted by text
    std::vector<uint32_t> seleccionats;                 // value mode 'r', ascending
};

// Prepares the value source of a topological or point layer (its table, the conditions, the
// categories, the reference value); the polygon 0 test of value mode 'q'. 0, or 1 after a message.
int PreparaValorsTiraFila(CONTEXT_TIRAFILA *ctx, FONT_VALORS_TIRAFILA *f);
// The same for a text layer (its labels): reference value and categories.
int PreparaValorsVecTiraFila(CONTEXT_TIRAFILA *ctx, FONT_VALORS_TIRAFILA *f);
// Whether object i takes part (value mode 'r': selected by the conditions).
bool ObjecteSeleccionatTiraFila(const CONTEXT_TIRAFILA *ctx, const FONT_VALORS_TIRAFILA *f, uint32_t i);
// The value (unless constant) and the second value of object number i into the entry: 0 kept,
// 1 dropped (to be counted without value), 2 failed after a message, 3 dropped for its second
// value (counted already).
int ValorObjecteTiraFila(CONTEXT_TIRAFILA *ctx, FONT_VALORS_TIRAFILA *f, OBJECTE_TIRAFILA *obj, uint32_t i);
// The value of an element of a text layer from its label: 0 kept, 1 dropped, 2 failed.
int ValorElementVecTiraFila(CONTEXT_TIRAFILA *ctx, FONT_VALORS_TIRAFILA *f, OBJECTE_TIRAFILA *obj,
                            const char *etiqueta);
void AlliberaValorsTiraFila(FONT_VALORS_TIRAFILA *f);

// The route through the table handle, shared with the documentation of the burnt raster.
// The table of a version 4 description, a DBF table with a graphic identifier: 0, or 1 after a
// message (the handle stays for AlliberaTaulaBD).
int ObreTaulaREL4TiraFila(const std::string &rel, TAULA_BD *t);
// The values of a field path (null: the graphic identifier's field) per graphic identifier of the
// objects in file; a second value's texts cut to 255 characters. 0, or 1 after a message.
int FesLlistaValorsTiraFila(const CONTEXT_TIRAFILA *ctx, TAULA_BD *t, LLISTA_VALORS_TIRAFILA *l, const char *cami,
                            bool segon);
// The text of record k of object i (k < 0 from its last record): false when the object has too
// few records; the empty text for an empty list.
bool TextLlistaValorsTiraFila(const LLISTA_VALORS_TIRAFILA &l, uint32_t i, int16_t k, std::string *text);
void AlliberaLlistaValorsTiraFila(LLISTA_VALORS_TIRAFILA *l);

// The number of one object from its text: 0 set, 1 no usable value, 2 failed after a message.
// The rescaling and the value adjuster act on the first value only (`primer`).
int DonaValorObjecteTiraFila(CONTEXT_TIRAFILA *ctx, uint32_t objecte, const char *text, double *valor,
                             const PARELL_CATEGORIA_TIRAFILA *categories, uint32_t n_categories, char tipus,
                             double referencia, int reescala, double guany, double offset, bool primer = true);
