// Layers held in a spatial database (SDE, Oracle Spatial) become the suite's own vector files
// before a package lists them (kxz/gather_maps.h). Their readers and conversions are drivers that
// stand beside the packages: they register their operations here at library start
// (KxRegistraOperacionsBiblioteca). A kind with no operations cannot be opened.
#pragma once

struct ENVOLUPANT;

struct OPERACIONS_CAPA_BASE_DADES
{
    // Opens the layer that the link ".rel" describes; null when it cannot be opened.
    void *(*Obre)(const char *rel);
    // The extension of the main file the layer becomes (".pnt", ".arc", ".pol"), or null.
    const char *(*DonaExtensio)(void *capa);
    // Converts the layer into files named `arrel` plus their extensions, within `finestra` when
    // given: 0 or 2 done, any other value failed.
    int (*Converteix)(void *capa, const char *arrel, const ENVOLUPANT *finestra);
    // Reports the failed conversion of the layer named `nom`, with where the layer is held.
    void (*MostraErrorConversio)(void *capa, const char *nom);
    // Closes the layer and frees it.
    void (*Tanca)(void *capa);
};
// `sde` 1 SDE, 0 Oracle Spatial.
void RegistraOperacionsCapaBaseDades(int sde, const OPERACIONS_CAPA_BASE_DADES &operacions);
