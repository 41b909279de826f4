// Small shapefiles for the walks, written through shapelib: starting an interpreter for each would
// cost more than the walk's own rounds.
#pragma once

#include <shapefil.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kxassignacions
{
// One shape: its parts, each a list of (x, y, z) vertices; none for a null shape. Its record:
// the integer field K and, when the file has it, the text field NOM.
struct FORMA_PROVA
{
    std::vector<std::vector<std::vector<double>>> parts;
    int k;
    const char *nom = nullptr;
};

// Writes `base`.shp, .shx and .dbf with the shapes of type `tipus` (shapelib's SHPT_*); true when
// written.
inline bool EscriuShapefileProva(const std::filesystem::path &base, int tipus, const std::vector<FORMA_PROVA> &formes,
                                 bool amb_nom)
{
    const std::string b = base.string();
    SHPHandle shp = SHPCreate(b.c_str(), tipus);
    DBFHandle dbf = DBFCreate((b + ".dbf").c_str());
    bool ok = shp && dbf && DBFAddField(dbf, "K", FTInteger, 6, 0) >= 0 &&
              (!amb_nom || DBFAddField(dbf, "NOM", FTString, 8, 0) >= 0);
    // Points and multipoints are vertices alone.
    const bool te_parts = tipus != SHPT_POINT && tipus != SHPT_POINTZ && tipus != SHPT_MULTIPOINT &&
                          tipus != SHPT_MULTIPOINTZ;
    for (size_t i = 0; ok && i < formes.size(); i++)
    {
        const FORMA_PROVA &f = formes[i];
        std::vector<int> inicis;
        std::vector<double> x, y, z;
        for (const auto &part : f.parts)
        {
            inicis.push_back(static_cast<int>(x.size()));
            for (const auto &v : part)
            {
                x.push_back(v[0]);
                y.push_back(v[1]);
                z.push_back(v.size() > 2 ? v[2] : 0.0);
            }
        }
        SHPObject *o = f.parts.empty()
                           ? SHPCreateObject(SHPT_NULL, -1, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr)
                           : SHPCreateObject(tipus, -1, te_parts ? static_cast<int>(inicis.size()) : 0,
                                             te_parts ? inicis.data() : nullptr, nullptr, static_cast<int>(x.size()),
                                             x.data(), y.data(), z.data(), nullptr);
        ok = o && SHPWriteObject(shp, -1, o) >= 0;
        if (o) SHPDestroyObject(o);
        const int r = static_cast<int>(i);
        ok = ok && DBFWriteIntegerAttribute(dbf, r, 0, f.k) && (!amb_nom || DBFWriteStringAttribute(dbf, r, 1, f.nom));
    }
    if (shp) SHPClose(shp);
    if (dbf) DBFClose(dbf);
    return ok;
}
} // namespace kxassignacions
