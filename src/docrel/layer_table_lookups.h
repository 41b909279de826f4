// The tables that a layer's ".rel" joins to its main table: the main table itself and the
// tables joined to its fields ID_FULL and ID_TEMA, and to ID_TALL of the table joined to
// ID_FULL. A multiseries finds its Sheets and Series Tables through them.
//
// Each look-up returns a static buffer of its own (MIDA_CAMI bytes) holding an absolute path or
// the empty text, valid until the next call of the same look-up; none shows a message, and the
// callers check that the file exists.
#pragma once

#include <cstddef>
#include <cstdint>

// The data file of the layer's main table: [TAULA_PRINCIPAL] NomFitxer made absolute against
// the folder of the ".rel"; without it, the ".rel" path without its extension plus ".dbf".
const char *DonaTaulaPrincipalREL(const char *rel);

// The table joined to ID_FULL of the main table. With `segueix`, a joined table given by its
// own ".rel" is followed to that ".rel"'s main table. `seccio` (or null) receives the section
// that describes the table found: "TAULA_PRINCIPAL" when the table is named by a ".rel", else
// "TAULA_" and its identifier; empty when none is found.
const char *DonaTaulaJoinIdFull(const char *rel, uint8_t segueix, char *seccio, size_t mida);
// The table joined to ID_TEMA of the main table.
const char *DonaTaulaJoinIdTema(const char *rel, uint8_t segueix);
// The table joined to ID_TALL of the table that ID_FULL joins to (read from that table's own
// ".rel" when it is named by one).
const char *DonaTaulaJoinIdTall(const char *rel, uint8_t segueix);
