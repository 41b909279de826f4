// What the point, line and polygon conversions of the shapefile import share: the copy of the
// shapefile's attribute table after the topological fields, the selection checks and the
// metadata of a new layer.
#pragma once

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_open.h"
#include "shp/shapefile_import.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

struct METADADES_CAPA;

namespace shp_importacio
{
struct TAULA_SHAPEFILE
{
    BASE_DADES_XP *font = nullptr;
    BASE_DADES_XP *bd = nullptr;
    char *registre_font = nullptr;
    char *registre = nullptr;
    std::string nom, rel, nom_font;
    int pagina_font = 0;
    uint32_t llegits = 0; // source records read so far
    std::vector<char> pendents; // records not yet written, written in large blocks
    bool obert = false;

    ~TAULA_SHAPEFILE()
    {
        free(registre_font);
        free(registre);
        if (bd) TancaIAlliberaBDXP(bd, nullptr, 0);
        if (font) TancaIAlliberaBDXP(font, nullptr, 0);
    }
};

// The new table: the first `n_topologics` fields made by `crea`, then every source field, then
// with `extra` a copy of the graphic identifier under a name of its own.
BASE_DADES_XP *CreaEstructuraTaula(const BASE_DADES_XP *font, uint32_t n_topologics,
                                   uint32_t (*crea)(BASE_DADES_XP *, void *), void *dades, bool extra);
bool ObreFont(TAULA_SHAPEFILE &t, const char *shapefile);
bool ComencaTaulaShapefile(TAULA_SHAPEFILE &t, const char *base, const char *sufix);
bool LlegeixFontFinsA(TAULA_SHAPEFILE &t, uint32_t shape);
void CopiaCampsFont(TAULA_SHAPEFILE &t, uint32_t primer);
void PosaEnter(char *registre, const CAMP_BD_XP &c, uint64_t valor);
void PosaReal(char *registre, const CAMP_BD_XP &c, double valor);
bool EscriuRegistre(TAULA_SHAPEFILE &t);
bool AcabaTaulaShapefile(TAULA_SHAPEFILE &t, uint32_t n, const char *unitats);

bool EsSenseAlcada(double z);
bool RangValid(double a, double b);
// Makes ready the deletion of the temporary heights file `nom` just made, while memory is at hand:
// EsborraPreparat on `esborrat` then never fails for want of it. False after the message.
bool PreparaEsborratAlcades(const char *nom, std::string &esborrat);
// Deletes the temporary heights file: by its deletion made ready, else by its name (null: none).
void EsborraAlcades(const std::string &esborrat, const char *nom);
void ErrorCasNoPrevist(uint16_t missatge);
// One object of the layer, read on construction and destroyed with the holder; `o` null after
// message FormatIncorrecte_s.
struct OBJECTE_SHAPEFILE
{
    SHPObject *o;
    OBJECTE_SHAPEFILE(CAPA_SHAPEFILE *capa, int shape);
    ~OBJECTE_SHAPEFILE()
    {
        if (o) SHPDestroyObject(o);
    }
    OBJECTE_SHAPEFILE(const OBJECTE_SHAPEFILE &) = delete;
    OBJECTE_SHAPEFILE &operator=(const OBJECTE_SHAPEFILE &) = delete;
};
bool SeleccioAscendent(const SELECCIO_OBJECTES *s, int32_t n_shapes);
uint32_t NombreAConvertir(const CAPA_SHAPEFILE *capa, const SELECCIO_OBJECTES *s);
uint32_t ShapeNumero(const SELECCIO_OBJECTES *s, uint32_t i);
METADADES_CAPA *CreaMetaDadesImportacio(const CAPA_SHAPEFILE *capa, const ENVOLUPANT &env, uint8_t objectes,
                                        const std::string &fitxer_capa);
bool DesaMetaDadesImportacio(METADADES_CAPA *md, const std::string &temporal, const char *base,
                             const char *ext, const char *sufix_rel);
} // namespace shp_importacio
