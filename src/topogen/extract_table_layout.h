// The tables of an appended extract: the existing layer's table and the input's may hold the same
// fields at other widths, each sized by the values of its own layer (an extract of a shapefile
// and one of the layer the whole shapefile was imported into). They are one structure when their
// fields agree in name, type and decimals; records pass from one layout to the other field by
// field, and a field of the output is widened, values kept, where the records it takes need more.
#pragma once

#include <cstdint>
#include <vector>

struct BASE_DADES_XP;

// Where the fields of a table lie in its records (byte 0 is the deletion flag).
struct DISPOSICIO_TAULA
{
    struct CAMP
    {
        uint32_t offset, amplada;
        char tipus;
    };
    std::vector<CAMP> camps;
    uint32_t mida_registre = 0;
};

DISPOSICIO_TAULA DisposicioTaula(const BASE_DADES_XP *bd);

// The field of a layer's table that holds the geotopological role `tipus` (GEOTOPO_* of
// dbf/dbf_rel_description.h): the one the table's ".rel", read with it, gives that role (the
// graphic identifier: its IdGrafic), else the field of the role's usual name; the field count
// when there is none. The extracts find so the identifier and node fields whose numbers they
// write anew.
uint32_t CampGeoTopoTaula(const BASE_DADES_XP *bd, uint8_t tipus);

// The same fields in the same order (names, types and decimals), whatever their widths.
bool SonMateixosCampsTaules(const BASE_DADES_XP *a, const BASE_DADES_XP *b);

bool SonIgualsDisposicions(const DISPOSICIO_TAULA &a, const DISPOSICIO_TAULA &b);

// Raises each of `amplades` (one per field) to the width the value of that field in `registre`
// (laid out as `d`) takes without its padding; fields marked in `ometre` are passed over.
void AmpliaAmpladesValors(const unsigned char *registre, const DISPOSICIO_TAULA &d,
                          std::vector<uint32_t> *amplades, const std::vector<bool> &ometre = {});

// The record `font`, laid out as `df`, written into `desti` laid out as `dd`: numbers
// right-aligned, other values left-aligned, each padded with blanks. A field marked in
// `renumerats`, whose number is written afterwards, is left blank when its value does not fit.
// False, `desti` partly written, when any other value does not fit its field in `dd`.
bool CanviaDisposicioRegistre(const unsigned char *font, const DISPOSICIO_TAULA &df, unsigned char *desti,
                              const DISPOSICIO_TAULA &dd, const std::vector<bool> &renumerats = {});

// Widens every field of the table file `nom` narrower than its entry of `amplades` (0: left as it
// is) through the table's own width change, values kept and decimals unchanged. False after the
// message of the change or of the opening.
bool EixamplaCampsTaula(const char *nom, const std::vector<uint32_t> &amplades);
