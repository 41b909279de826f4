// Reference systems built by hand, without tables: an ellipsoid, a projection by name with
// parameter values, prepared; for the tests of the formulas and projections on their own.
#pragma once

#include "refsys/projection_registry.h"
#include "refsys/refsys_object.h"
#include "refsys/refsys_types.h"
#include "refsys/transformations.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace kxsr
{
// Holds one system in place: sr.datum points back at sr.ellipsoide, and the destructor releases
// what the projection holds.
struct SistemaManual
{
    SISTEMA_REFERENCIA sr{};
    // Stays -1 when the projection name is not recognised or `prepara` is false; otherwise it is
    // the set-up's own code, which the tests expect to be 0 on success and 1 on refusal.
    int preparat = -1;

    // `valors` follow the projection's own parameter order, with angles in degrees; surplus values
    // are ignored.
    SistemaManual(const char *prj, double a, double inv_f, std::initializer_list<double> valors,
                  const ENVOLUPANT *env = nullptr, bool prepara = true)
    {
        strcpy(sr.ID_GEODES, "manual");
        sr.ellipsoide.a = a;
        sr.ellipsoide.InvF = inv_f;
        CalculaConstantsEllipsoideSR(&sr.ellipsoide);
        sr.datum.ellipsoide = &sr.ellipsoide;
        strcpy(sr.projeccio.ID_PRJ, prj);
        FUNCIO_N_PARAMETRES_PROJECCIO n;
        FUNCIO_NOM_PARAMETRE_PROJECCIO nom;
        if (AssignaFuncionsProjeccio(&sr.projeccio, &n, &nom) != 0) return;
        sr.projeccio.N_PARAMETRES = n();
        // The extra element keeps the request above zero bytes even for a projection without
        // parameters.
        sr.projeccio.PARAMETRES = static_cast<PARAMETRE_PROJECCIO *>(
            calloc(sr.projeccio.N_PARAMETRES + 1, sizeof(PARAMETRE_PROJECCIO)));
        // Names go in before the values, so whatever `nom` stores in `valor` is overridden below.
        for (uint32_t i = 0; i < sr.projeccio.N_PARAMETRES; i++)
            strcpy(sr.projeccio.PARAMETRES[i].ID_PARPRJ, nom(&sr.projeccio.PARAMETRES[i].valor, i));
        uint32_t i = 0;
        for (double v : valors)
            if (i < sr.projeccio.N_PARAMETRES) sr.projeccio.PARAMETRES[i++].valor = v;
        if (env)
            sr.projeccio.ENV_INTERES = *env;
        else
            InicialitzaEnvolupantBuit(&sr.projeccio.ENV_INTERES);
        sr.projeccio.FACTOR_UNITATS = sr.projeccio.INV_FACTOR_UNITATS = 1.0;
        sr.projeccio.PasUnitatsEntrada = sr.projeccio.PasUnitatsSortida = PasIdentitat;
        if (prepara) preparat = sr.projeccio.PreparaProjeccio(&sr);
    }
    ~SistemaManual() { AlliberaProjeccioSR(&sr.projeccio); }
    // A copy would keep pointing at the other object's ellipsoid and would release the same
    // parameters twice.
    SistemaManual(const SistemaManual &) = delete;
    SistemaManual &operator=(const SistemaManual &) = delete;

    // Takes radians. The -1 values in `out` show up in a test when the projection writes nothing.
    PUNT_3D Directa(double lambda, double fi, uint32_t *codi = nullptr)
    {
        PUNT_3D in = {lambda, fi, 7.0}, out = {-1, -1, -1};
        uint32_t c = sr.projeccio.ProjeccioDirecta(&sr, &out, &in);
        if (codi) *codi = c;
        return out;
    }
    // `in` is local, so an inverse that changes its input goes unnoticed here; tests of that call
    // ProjeccioInversa directly.
    PUNT_3D Inversa(double x, double y, uint32_t *codi = nullptr)
    {
        PUNT_3D in = {x, y, 7.0}, out = {-1, -1, -1};
        uint32_t c = sr.projeccio.ProjeccioInversa(&sr, &out, &in);
        if (codi) *codi = c;
        return out;
    }
};

const double A_WGS84 = 6378137.0;
const double INV_F_WGS84 = 298.257223563;
const double A_INTL = 6378388.0;
const double INV_F_INTL = 297.0;
} // namespace kxsr
