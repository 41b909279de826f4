// Deleting every file of a layer, whatever its kind, chosen by the extension of its path.
#pragma once

#include <cstdint>

// By the extension (any case): ".pnt", ".arc" (with its nodes), ".pol" (first, with
// `tambe_arcs`, the arc layer its polygons are built on), ".vec", ".img", ".jpg"/".jpeg",
// ".png", ".jp2", ".j2c", ".sid" and ".gif": the deleting function's result. Any other
// extension: message 480 and 1. Each ".rel" is dropped from the settings cache first.
int EsborraFitxersCapaPerExtensio(const char *cami, uint8_t tambe_arcs);
