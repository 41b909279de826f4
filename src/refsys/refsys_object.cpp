/*
 * Builds reference systems from the tables, and copies and frees them. CreaSistemaReferencia reads
 * the system's row, fills the projection, then the datum and with it the ellipsoid, and calls
 * PreparaProjeccio last, once everything it may consult is in place. Each object owns its texts
 * and arrays on the C heap, and the release functions null what they free. The datum's ellipsoid
 * pointer either aliases the system's embedded ellipsoid or owns a separate one; filling, copying
 * and freeing tell the two apart by address.
 */
#include "refsys/refsys_object.h"

#include "dbf/dbf_cells.h"
#include "general/internal_error.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "general/units.h"
#include "messages/general.h"
#include "refsys/geocentric.h"
#include "refsys/projection_formulas.h"
#include "refsys/projection_registry.h"
#include "refsys/refsys_tables.h"
#include "refsys/transformations.h"
#include "refsys/transverse_mercator.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace
{
const long LINIA_REESCRIPTURA_UTM = 1943;
// Longest field text read from a table, terminator apart.
const size_t MIDA_CAMP = 255;
const size_t MIDA_ID = 80;
// 25 times the single-precision epsilon, about 2.98e-6.
const double TOLERANCIA_FACTOR = 25.0 * 1.1920929e-07;

// A field as read. trobat separates a missing field from one that is present but empty.
struct TEXT_SR
{
    char text[MIDA_CAMP + 1];
    bool trobat;
};

// The field of the one row of the key, or nothing.
TEXT_SR Llegeix(const char *camp, const char *clau, uint32_t taula, const char *rel, uint32_t flags)
{
    TEXT_SR r;
    r.trobat = LlegeixCampSistRef(r.text, MIDA_CAMP, camp, clau ? clau : "", OCURRENCIA_SR_UNICA, taula,
                                  nullptr, rel, flags) != nullptr;
    // Several callers copy text without looking at trobat, so a failed read must leave an empty
    // string.
    if (!r.trobat) r.text[0] = '\0';
    return r;
}

bool EsBuit(const TEXT_SR &t)
{
    return !t.trobat || EsCadenaEnBlanc(t.text);
}

// The caller owns the result and frees it. The number is 0 when the field is missing.
char *Descripcio(const TEXT_SR &t, uint16_t *numero)
{
    *numero = 0;
    return t.trobat ? DonaDescripcioSTB(t.text, numero) : nullptr;
}

char *Duplica(const TEXT_SR &t)
{
    return t.trobat ? strdup(t.text) : nullptr;
}

// A number of a table, or the default when absent or not a number.
double Nombre(const TEXT_SR &t, double defecte)
{
    // sscanf takes a leading number and ignores the rest, so "297 m" reads as 297.
    double v;
    return t.trobat && sscanf(t.text, "%lf", &v) == 1 ? v : defecte;
}

// Relative comparison: 1.000002 counts as 1, 1.00001 does not.
bool EsFactorUnitat(double factor)
{
    return std::fabs(factor - 1.0) <= std::fmax(std::fabs(factor), 1.0) * TOLERANCIA_FACTOR;
}

// For magnitudes up to 1 the limit is the plain tolerance, about 2.98e-6; anything larger is not
// zero.
bool EsZeroFactor(double v)
{
    return std::fabs(v) <= std::fmax(std::fabs(v), 1.0) * TOLERANCIA_FACTOR;
}

// Zeroed memory is not a usable projection: the factors must be 1 and the unit steps must point at
// a function, even when the unit set-up is not reached.
void InicialitzaProjeccio(PROJECCIO_SR *prj)
{
    InicialitzaEnvolupantBuit(&prj->ENV_INTERES);
    prj->FACTOR_UNITATS = 1.0;
    prj->INV_FACTOR_UNITATS = 1.0;
    prj->PasUnitatsEntrada = PasIdentitat;
    prj->PasUnitatsSortida = PasIdentitat;
}

// Maps the codes "1", "2" and "3" to bits by exact comparison; any other text, one with blanks
// included, gives no property.
uint32_t PropietatPrj(const TEXT_SR &t, uint32_t u, uint32_t d, uint32_t tres)
{
    if (!t.trobat) return 0;
    if (strcmp(t.text, "1") == 0) return u;
    if (strcmp(t.text, "2") == 0) return d;
    if (strcmp(t.text, "3") == 0) return tres;
    return 0;
}

// Just the first character decides. A missing or blank field counts as false.
bool EsLogicCert(const TEXT_SR &t)
{
    return t.trobat && !EsCadenaEnBlanc(t.text) && NormalitzaValorLogic(t.text[0], 'T') != 'F';
}

// The unit factor between the system and its projection, and the two unit steps.
void FixaUnitatsProjeccio(PROJECCIO_SR *prj)
{
    // Stays 1 when either unit is blank, so such a system goes through without conversion.
    double factor = 1.0;
    if (!EsCadenaEnBlanc(prj->UnitatsSistema) && !EsCadenaEnBlanc(prj->UnitatsProjeccio))
        DonaFactorUnitatsLongitud(prj->UnitatsSistema, &factor, prj->UnitatsProjeccio);
    // A factor within the tolerance becomes exactly 1 with identity steps, so rounding noise in
    // the factor does not reach the coordinates.
    if (EsFactorUnitat(factor))
    {
        prj->FACTOR_UNITATS = prj->INV_FACTOR_UNITATS = 1.0;
        prj->PasUnitatsEntrada = prj->PasUnitatsSortida = PasIdentitat;
        return;
    }
    // The factor, its inverse and the two steps belong together; changing one alone would break
    // the round trip.
    prj->FACTOR_UNITATS = factor;
    prj->INV_FACTOR_UNITATS = 1.0 / factor;
    prj->PasUnitatsEntrada = PasUnitatsMultiplica;
    prj->PasUnitatsSortida = PasUnitatsDivideix;
}

// The shift to the hub (DELTA_X ..., S_DELTA_X ...) or from it (R_DELTA_X ..., RS_DELTA_X ...).
void LlegeixParametresDatum(PARAMETRES_DATUM *p, const char *id, const char *rel, bool des_del_hub)
{
    // Each entry ties a column to its destination and default. A missing shift is 0, whereas a
    // missing precision gets a mark, because 0 would claim an exact value.
    struct
    {
        const char *nom;
        double *valor;
        double defecte;
    } camps[] = {
        {"DELTA_X", &p->DELTA_X, 0.0},
        {"DELTA_Y", &p->DELTA_Y, 0.0},
        {"DELTA_Z", &p->DELTA_Z, 0.0},
        {"OMEGA", &p->OMEGA, 0.0},
        {"FI", &p->FI, 0.0},
        {"KAPPA", &p->KAPPA, 0.0},
        {"ESCALAT", &p->ESCALAT, 0.0},
        {"S_DELTA_X", &p->S_DELTA_X, PRECISIO_DATUM_ABSENT},
        {"S_DELTA_Y", &p->S_DELTA_Y, PRECISIO_DATUM_ABSENT},
        {"S_DELTA_Z", &p->S_DELTA_Z, PRECISIO_DATUM_ABSENT},
    };
    for (auto &c : camps)
    {
        std::string nom = c.nom;
        // Makes the column names of the way back: DELTA_X becomes R_DELTA_X, and S_DELTA_X becomes
        // RS_DELTA_X without a second underscore.
        if (des_del_hub) nom = (nom.compare(0, 2, "S_") == 0 ? "R" : "R_") + nom;
        *c.valor = Nombre(Llegeix(nom.c_str(), id, TAULA_SR_PARDTM, rel, CERCA_SR_MESTRE_USUARI), c.defecte);
    }
}

// Call once the datum's ellipsoid is filled, since InvF decides between the sphere and the
// ellipsoid formulas. A datum without an ellipsoid gets the ellipsoid ones.
void FixaPassosGeocentrics(DATUM_SR *datum)
{
    bool esfera = datum->ellipsoide && datum->ellipsoide->InvF == 0.0;
    datum->PasGeodesiquesAGeocentriques =
        esfera ? GeodesiquesAGeocentriquesEsfera : GeodesiquesAGeocentriques;
    datum->PasGeocentriquesAGeodesiques =
        esfera ? GeocentriquesAGeodesiquesEsfera : GeocentriquesAGeodesiques;
}

// Expresses a "UTM" system as a "Transverse_Mercator" one. 0 done, 1 failed (reported).
int RescriuUTMComTransversaMercator(SISTEMA_REFERENCIA *sr, const ENVOLUPANT &env, const char *rel)
{
    PROJECCIO_SR &prj = sr->projeccio;
    double valors[N_PARAMETRES_TM];
    // Computed first, while the projection still holds its UTM identifier and parameters; the
    // steps below overwrite both.
    if (DonaValorsTransversaMercatorDeUTM(&prj, env, valors)) return 1;

    CopiaCadenaLimitada(prj.ID_PRJ, "Transverse_Mercator", sizeof prj.ID_PRJ);
    FUNCIO_N_PARAMETRES_PROJECCIO dona_n;
    FUNCIO_NOM_PARAMETRE_PROJECCIO dona_nom;
    // The functions go with the identifier, so they must be assigned again after it changes.
    if (AssignaFuncionsProjeccio(&prj, &dona_n, &dona_nom) != 0)
    {
        MostraErrorMissatge(msg_general::Projeccio_s_desconeguda, prj.ID_PRJ);
        return 1;
    }
    // valors has room for exactly N_PARAMETRES_TM numbers, and the loops below count on the
    // registry giving as many.
    if (dona_n() != N_PARAMETRES_TM)
    {
        ErrorIntern(LINIA_REESCRIPTURA_UTM, MODUL_SIST_REF);
        return 1;
    }
    // The result goes into a separate variable so that on failure the projection keeps its pointer
    // for the caller's release. The old size lets the added entries be zeroed.
    void *nou = ReassignaIZera(prj.PARAMETRES, N_PARAMETRES_TM * sizeof(PARAMETRE_PROJECCIO),
                               prj.N_PARAMETRES * sizeof(PARAMETRE_PROJECCIO));
    if (!nou)
    {
        MostraSenseMemoria();
        return 1;
    }
    prj.PARAMETRES = static_cast<PARAMETRE_PROJECCIO *>(nou);
    prj.N_PARAMETRES = N_PARAMETRES_TM;
    for (uint32_t i = 0; i < N_PARAMETRES_TM; i++)
    {
        PARAMETRE_PROJECCIO &p = prj.PARAMETRES[i];
        // Drops the texts of the UTM parameter formerly in this place. Added entries need null
        // pointers here, which is why the growth is zeroed.
        AlliberaTextosParametreProjeccio(&p);
        double defecte;
        const char *nom = dona_nom(&defecte, i);
        CopiaCadenaLimitada(p.ID_PARPRJ, nom ? nom : "", sizeof p.ID_PARPRJ);
        p.estat = PARAMETRE_SENSE_FILA_PARPRJ;
        p.UNITATS[0] = '\0'; // the units of the UTM parameter that stood here do not apply
    }
    // Reads the parameter rows under the new names. The computed values are stored after this, so
    // they stand whatever the reading leaves in valor.
    LlegeixFilesParametresProjeccio(&prj, rel, false);
    for (uint32_t i = 0; i < N_PARAMETRES_TM; i++)
        prj.PARAMETRES[i].valor = valors[i];
    return 0;
}

// After a struct copy: nothing of the destination points into the source any longer.
void OblidaPunters(SISTEMA_REFERENCIA *sr)
{
    // Counts go to 0 together with their arrays. A release after a half-finished copy then frees
    // what the copy owns and nothing of the source.
    sr->DESCGEODES = nullptr;
    PROJECCIO_SR &p = sr->projeccio;
    p.DESC_PRJ = p.descriptor = p.SRC = nullptr;
    p.PARAMETRES = nullptr;
    p.N_PARAMETRES = 0;
    p.CONSTANTS = nullptr;
    p.N_CONSTANTS = 0;
    DATUM_SR &d = sr->datum;
    d.DESC_DATUM = d.LLOCS = d.SRC = nullptr;
    // The copied address was inside the source; it now points at the destination's own ellipsoid.
    d.ellipsoide = &sr->ellipsoide;
    sr->ellipsoide.DESC_ELLIP = sr->ellipsoide.SRC = nullptr;
}

// Lets the copy functions report and return their failure code in one statement.
int SenseMemoria()
{
    MostraSenseMemoria();
    return 1;
}
} // namespace

// Derives the missing one of b and 1/f from a. The inverse flattening wins when both are given: a
// = 6378388 and 297 give b = 6378388 - 21476.054 = 6356911.946. With neither, the result is a
// sphere.
void CompletaEllipsoide(double *a, double *b, double *inv_f)
{
    if (*inv_f != 0.0)
        *b = *a - *a / *inv_f;
    else if (*b != 0.0)
        *inv_f = *a == *b ? 0.0 : *a / (*a - *b);
    else
    {
        *b = *a;
        *inv_f = 0.0;
    }
}

// Needs a and InvF set beforehand and recomputes everything else, b included. With InvF = 297, f
// is 0.003367, e2 is 0.00672267 and ep2 is 0.00676817.
void CalculaConstantsEllipsoideSR(ELLIPSOIDE_SR *el)
{
    // A sphere is handled apart because the formulas below divide by InvF. The constants are
    // zeroed explicitly, as the structure may hold those of an earlier ellipsoid.
    if (el->InvF == 0.0)
    {
        el->b = el->a;
        el->f = el->e = el->e2 = el->e4 = el->e6 = el->e8 = el->ep2 = 0.0;
        return;
    }
    el->b = el->a - el->a / el->InvF;
    el->f = 1.0 / el->InvF;
    el->e2 = (el->a * el->a - el->b * el->b) / (el->a * el->a);
    el->e = std::sqrt(el->e2);
    el->e4 = el->e2 * el->e2;
    el->e6 = el->e4 * el->e2;
    el->e8 = el->e4 * el->e4;
    el->ep2 = el->e2 / (1.0 - el->e2);
}

// Fills the given ellipsoid, or a new one when el is null. The text pointers are overwritten
// without being freed, so a given structure must not own texts. Returns null when the identifier
// is not in the table, and then frees just what it allocated itself.
ELLIPSOIDE_SR *OmpleEllipsoideSR(ELLIPSOIDE_SR *el, const char *id, const char *rel, uint32_t flags)
{
    bool nou = !el;
    if (nou && !(el = static_cast<ELLIPSOIDE_SR *>(calloc(1, sizeof(ELLIPSOIDE_SR)))))
    {
        MostraSenseMemoria();
        return nullptr;
    }
    // Without an identifier it comes from the related row, so the master and user search is taken
    // out for that read; the reads by key below put it back.
    const uint32_t flags_rel = flags & ~CERCA_SR_MESTRE_USUARI;
    if (id)
        CopiaCadenaLimitada(el->ID_ELLIP, id, sizeof el->ID_ELLIP);
    else
        CopiaCadenaLimitada(el->ID_ELLIP, Llegeix("ID_ELLIP", "", TAULA_SR_ELLIP, rel, flags_rel).text,
                            sizeof el->ID_ELLIP);
    ObreTaulaSistRef(TAULA_SR_ELLIP);
    const uint32_t f = flags | CERCA_SR_MESTRE_USUARI;
    // Reading the key field by itself is the test that the row exists.
    if (!Llegeix("ID_ELLIP", el->ID_ELLIP, TAULA_SR_ELLIP, rel, f).trobat)
    {
        MostraErrorTaulaSistRef(msg_general::s_no_trobat_taula_s,
                                DonaTextMissatge(msg_general::T_Identificador_ellipsoide).c_str(),
                                TAULES_SIST_REF[TAULA_SR_ELLIP].NomFitxer);
        if (nou) free(el);
        return nullptr;
    }
    el->DESC_ELLIP =
        Descripcio(Llegeix("DESC_ELLIP", el->ID_ELLIP, TAULA_SR_ELLIP, rel, f), &el->NumDESC_ELLIP);
    // The semi-major axis decides for both numbers: if it is missing or unreadable, the table's
    // flattening is not read either, so values of two ellipsoids do not mix.
    TEXT_SR semieix = Llegeix("SMAJORAXIS", el->ID_ELLIP, TAULA_SR_ELLIP, rel, f);
    double a;
    if (semieix.trobat && sscanf(semieix.text, "%lf", &a) == 1)
    {
        el->a = a;
        // A missing flattening gives 0, that is, a sphere of radius a.
        el->InvF = Nombre(Llegeix("RECFLATT", el->ID_ELLIP, TAULA_SR_ELLIP, rel, f), 0.0);
    }
    else
    {
        // The International 1924 ellipsoid stands in for a missing one.
        sscanf("6378388.0", "%lf", &el->a);
        sscanf("297", "%lf", &el->InvF);
    }
    el->SRC = Duplica(Llegeix("SRC", el->ID_ELLIP, TAULA_SR_ELLIP, rel, f));
    // Must follow the assignment of a and InvF in both branches.
    CalculaConstantsEllipsoideSR(el);
    return el;
}

// Chooses the cheapest step that does the datum change, and for a Helmert step converts the
// parameters in place. Call it once for each set read: a second call would scale the rotations
// again. Direction 0 is towards the hub, any other value away from it.
FUNCIO_PAS_SIST_REF TriaPasCanviDatum(PARAMETRES_DATUM *p, const char *id_datum, int direccio)
{
    // WGS 1984 is the hub itself, so there is nothing to shift, whatever the table holds.
    if (ComparaInsensible(id_datum, "WGS 1984") == 0) return PasIdentitat;
    // Tested on the values as read, before conversion. ESCALAT stays near 0 here rather than 1,
    // which the translation steps have to allow for.
    if (EsZeroFactor(p->OMEGA) && EsZeroFactor(p->FI) && EsZeroFactor(p->KAPPA) && EsZeroFactor(p->ESCALAT))
        return direccio == 0 ? PasTranslacioAlHub : PasTranslacioDesDelHub;
    // Arc seconds to radians: one second is about 4.8481e-6. The scale comes in parts per million,
    // so 1.2 becomes the factor 1.0000012.
    const double segons = 1.0 / 3600.0 * PI_SIST_REF / 180.0;
    p->OMEGA *= segons;
    p->FI *= segons;
    p->KAPPA *= segons;
    p->ESCALAT = 1.0 + p->ESCALAT * 1e-6;
    return direccio == 0 ? PasHelmertAlHub : PasHelmertDesDelHub;
}

// Fills the datum and, when ellipsoide_sistema is given, that ellipsoid too. As with the
// ellipsoid, a given structure must not own texts, because the pointers are overwritten. The
// identifier is null when it has to be read from the related row.
DATUM_SR *OmpleDatumSR(DATUM_SR *datum, ELLIPSOIDE_SR *ellipsoide_sistema, const char *id_datum,
                       const char *id_ell_alt, const char *rel)
{
    bool nou = !datum;
    if (nou && !(datum = static_cast<DATUM_SR *>(calloc(1, sizeof(DATUM_SR)))))
    {
        MostraSenseMemoria();
        return nullptr;
    }
    if (id_datum)
        CopiaCadenaLimitada(datum->ID_DATUM, id_datum, sizeof datum->ID_DATUM);
    else
        CopiaCadenaLimitada(datum->ID_DATUM, Llegeix("ID_DATUM", "", TAULA_SR_GEODES, rel, 0).text,
                            sizeof datum->ID_DATUM);
    const char *id = datum->ID_DATUM;
    ObreTaulaSistRef(TAULA_SR_PARDTM);
    datum->LLOCS =
        Descripcio(Llegeix("LLOCS", id, TAULA_SR_PARDTM, rel, CERCA_SR_MESTRE_USUARI), &datum->NumLLOCS);
    // The two directions are read from separate columns; neither is computed by inverting the
    // other.
    LlegeixParametresDatum(&datum->AlHub, id, rel, false);
    LlegeixParametresDatum(&datum->DesDelHub, id, rel, true);
    TEXT_SR n_sat = Llegeix("N_SAT", id, TAULA_SR_PARDTM, rel, CERCA_SR_MESTRE_USUARI);
    unsigned long n = 0;
    datum->N_SAT = n_sat.trobat && sscanf(n_sat.text, "%lu", &n) == 1 ? static_cast<uint32_t>(n) : 0;
    datum->SRC = Duplica(Llegeix("SRC", id, TAULA_SR_PARDTM, rel, CERCA_SR_MESTRE_USUARI));
    CopiaCadenaLimitada(datum->ID_GRUP,
                        Llegeix("ID_GRUP", id, TAULA_SR_PARDTM, rel, CERCA_SR_MESTRE_USUARI).text,
                        sizeof datum->ID_GRUP);

    ObreTaulaSistRef(TAULA_SR_DATUM);
    // This table is keyed by the datum's group, so ID_GRUP must have been read from the parameters
    // table before.
    datum->DESC_DATUM =
        Descripcio(Llegeix("DESC_DATUM", datum->ID_GRUP, TAULA_SR_DATUM, rel, CERCA_SR_MESTRE_USUARI),
                   &datum->NumDESC_DATUM);
    TEXT_SR id_ellip = Llegeix("ID_ELLIP", datum->ID_GRUP, TAULA_SR_DATUM, rel, CERCA_SR_MESTRE_USUARI);
    // A null makes OmpleEllipsoideSR read the identifier from the related row.
    const char *ellip_grup = EsBuit(id_ellip) ? nullptr : id_ellip.text;
    bool alternatiu = id_ell_alt && !EsCadenaEnBlanc(id_ell_alt);
    // The usual case: system and datum share one ellipsoid, and the datum's pointer is an alias
    // that must not be freed.
    if (ellipsoide_sistema && !alternatiu)
    {
        OmpleEllipsoideSR(ellipsoide_sistema, ellip_grup, rel, 0);
        datum->ellipsoide = ellipsoide_sistema;
    }
    else
    {
        // With an alternative ellipsoid the system takes that one, while the datum keeps its
        // group's in a separate block that it owns.
        if (ellipsoide_sistema) OmpleEllipsoideSR(ellipsoide_sistema, id_ell_alt, rel, CERCA_SR_ALT);
        datum->ellipsoide = static_cast<ELLIPSOIDE_SR *>(calloc(1, sizeof(ELLIPSOIDE_SR)));
        if (!datum->ellipsoide)
        {
            MostraSenseMemoria();
            // The system's ellipsoid belongs to the caller and is not released here.
            AlliberaDatumSR(datum, ellipsoide_sistema);
            if (nou) free(datum);
            return nullptr;
        }
        OmpleEllipsoideSR(datum->ellipsoide, ellip_grup, rel, 0);
    }
    // After the parameters are read, because the choice depends on them and may convert them.
    datum->PasAlHub = TriaPasCanviDatum(&datum->AlHub, id, 0);
    datum->PasDesDelHub = TriaPasCanviDatum(&datum->DesDelHub, id, 1);
    // Looks at the datum's ellipsoid, so it comes after either branch above has filled it.
    FixaPassosGeocentrics(datum);
    return datum;
}

// Fills a projection in dependent steps: the identifier gives the functions, these give the
// parameter names, and the names allow the values to be read. seccio is the key of the values,
// "projection:values", or null to read it from the related row.
PROJECCIO_SR *OmpleProjeccioSR(PROJECCIO_SR *prj, const char *id_prj, const char *seccio, const char *rel,
                               const char *unitats_sistema)
{
    bool nou = !prj;
    if (nou && !(prj = static_cast<PROJECCIO_SR *>(calloc(1, sizeof(PROJECCIO_SR)))))
    {
        MostraSenseMemoria();
        return nullptr;
    }
    InicialitzaProjeccio(prj);
    // Frees just a projection allocated here. One passed in keeps what it has got so far, and its
    // owner must release it.
    auto falla = [&]() -> PROJECCIO_SR *
    {
        if (nou)
        {
            AlliberaProjeccioSR(prj);
            free(prj);
        }
        return nullptr;
    };
    if (!id_prj || EsCadenaEnBlanc(id_prj))
    {
        MostraErrorMissatge(msg_general::Projeccio_s_desconeguda, " ");
        return falla();
    }
    CopiaCadenaLimitada(prj->ID_PRJ, id_prj, sizeof prj->ID_PRJ);
    FUNCIO_N_PARAMETRES_PROJECCIO dona_n;
    FUNCIO_NOM_PARAMETRE_PROJECCIO dona_nom;
    if (AssignaFuncionsProjeccio(prj, &dona_n, &dona_nom) != 0)
    {
        MostraErrorMissatge(msg_general::Projeccio_s_desconeguda, prj->ID_PRJ);
        return falla();
    }
    ObreTaulaSistRef(TAULA_SR_PRJ);
    prj->DESC_PRJ =
        Descripcio(Llegeix("DESC_PRJ", prj->ID_PRJ, TAULA_SR_PRJ, rel, CERCA_SR_MESTRE), &prj->NumDESC_PRJ);
    CopiaCadenaLimitada(prj->UnitatsProjeccio,
                        Llegeix("UNITATS", prj->ID_PRJ, TAULA_SR_PRJ, rel, CERCA_SR_MESTRE).text,
                        sizeof prj->UnitatsProjeccio);
    CopiaCadenaLimitada(prj->UnitatsSistema, unitats_sistema ? unitats_sistema : "",
                        sizeof prj->UnitatsSistema);
    // Needs both unit texts, copied just above.
    FixaUnitatsProjeccio(prj);

    // Code "3" sets both bits for EQUIVALENT and EQUIDISTAN, but for CONFORME it means the same as
    // "2".
    prj->propietats = PropietatPrj(Llegeix("EQUIVALENT", prj->ID_PRJ, TAULA_SR_PRJ, rel, CERCA_SR_MESTRE),
                                   PROP_PRJ_EQUIVALENT_1, PROP_PRJ_EQUIVALENT_2,
                                   PROP_PRJ_EQUIVALENT_1 | PROP_PRJ_EQUIVALENT_2) |
                      PropietatPrj(Llegeix("EQUIDISTAN", prj->ID_PRJ, TAULA_SR_PRJ, rel, CERCA_SR_MESTRE),
                                   PROP_PRJ_EQUIDISTANT_1, PROP_PRJ_EQUIDISTANT_2,
                                   PROP_PRJ_EQUIDISTANT_1 | PROP_PRJ_EQUIDISTANT_2) |
                      PropietatPrj(Llegeix("CONFORME", prj->ID_PRJ, TAULA_SR_PRJ, rel, CERCA_SR_MESTRE),
                                   PROP_PRJ_CONFORME_1, PROP_PRJ_CONFORME_2, PROP_PRJ_CONFORME_2);
    if (EsLogicCert(Llegeix("ESFERICA", prj->ID_PRJ, TAULA_SR_PRJ, rel, CERCA_SR_MESTRE)))
        prj->propietats |= PROP_PRJ_ESFERICA;
    if (EsLogicCert(Llegeix("ELLIPSDAL", prj->ID_PRJ, TAULA_SR_PRJ, rel, CERCA_SR_MESTRE)))
        prj->propietats |= PROP_PRJ_ELLIPSOIDAL;

    // Without its parameters (memory ran out, told) the projection cannot be prepared.
    if (OmpleParametresProjeccio(prj, dona_n, dona_nom, rel) != 0) return falla();

    // A projection without parameters has no values row to look for.
    if (dona_n() > 0)
    {
        if (seccio)
            CopiaCadenaLimitada(prj->ID_VALPRJ, seccio, sizeof prj->ID_VALPRJ);
        else
            CopiaCadenaLimitada(prj->ID_VALPRJ, Llegeix("ID_VALPRJ", "", TAULA_SR_GEODES, rel, 0).text,
                                sizeof prj->ID_VALPRJ);
        // A blank key is still useful when there is a related table, whose own row can then supply
        // the values.
        if (!EsCadenaEnBlanc(prj->ID_VALPRJ) || (rel && *rel))
        {
            ObreTaulaSistRef(TAULA_SR_VALPRJ);
            prj->descriptor = Descripcio(
                Llegeix("descriptor", prj->ID_VALPRJ, TAULA_SR_VALPRJ, rel, CERCA_SR_MESTRE_USUARI),
                &prj->NumDescriptor);
            prj->SRC = Duplica(Llegeix("SRC", prj->ID_VALPRJ, TAULA_SR_VALPRJ, rel, CERCA_SR_MESTRE_USUARI));
            // Needs the parameter list prepared by OmpleParametresProjeccio, since it fills in
            // values for those entries.
            LlegeixValorsParametresProjeccio(prj, prj->ID_VALPRJ, rel);
        }
    }
    return prj;
}

// Returns a system that the caller releases with AlliberaSistemaReferencia, or null.
// CREA_SR_INFORMA governs the messages raised directly in this function; the functions it calls
// show their own. env_interes may be null, which stands for an empty envelope.
SISTEMA_REFERENCIA *CreaSistemaReferencia(const char *id, const ENVOLUPANT *env_interes, const char *rel,
                                          uint32_t flags)
{
    const bool informa = (flags & CREA_SR_INFORMA) != 0;
    SISTEMA_REFERENCIA *sr = static_cast<SISTEMA_REFERENCIA *>(calloc(1, sizeof(SISTEMA_REFERENCIA)));
    if (!sr)
    {
        if (informa) MostraSenseMemoria();
        return nullptr;
    }
    // Set before the first failure exit, so that the release sees an alias and not a block to
    // free.
    sr->datum.ellipsoide = &sr->ellipsoide;
    InicialitzaProjeccio(&sr->projeccio);
    auto falla = [&]() -> SISTEMA_REFERENCIA *
    {
        AlliberaSistemaReferencia(sr);
        return nullptr;
    };
    // Memory running out below goes on as std::bad_alloc: the system made so far goes with it.
    struct SORTIDA_EXCEPCIONAL
    {
        SISTEMA_REFERENCIA *sr;
        // Counted on entry and compared in the destructor: a higher count means that an exception
        // is leaving this function. On a plain return the counts match and nothing is freed, so
        // falla does not lead to a second release and a finished system survives.
        const int excepcions = std::uncaught_exceptions();
        ~SORTIDA_EXCEPCIONAL()
        {
            if (std::uncaught_exceptions() != excepcions) AlliberaSistemaReferencia(sr);
        }
    } sortida{sr};

    // Without an identifier the related row has to supply it; if it cannot, ID_GEODES stays empty.
    if (id)
        CopiaCadenaLimitada(sr->ID_GEODES, id, sizeof sr->ID_GEODES);
    else
    {
        char text[MIDA_ID + 1];
        if (LlegeixCampSistRef(text, MIDA_ID, "ID_GEODES", "", OCURRENCIA_SR_UNICA, TAULA_SR_GEODES, nullptr,
                               rel, 0))
            CopiaCadenaLimitada(sr->ID_GEODES, text, sizeof sr->ID_GEODES);
    }
    ObreTaulaSistRef(TAULA_SR_GEODES);
    const TAULA_SIST_REF &geodes = TAULES_SIST_REF[TAULA_SR_GEODES];
    // With neither a master table, nor a user table, nor a related one there is nowhere to read
    // from.
    if (!geodes.CamiMestre && !geodes.CamiUsuari && !(rel && *rel))
    {
        if (informa) MostraSenseTaulaSistRef(TAULA_SR_GEODES);
        return falla();
    }

    const char *ident = sr->ID_GEODES;
    sr->DESCGEODES = Descripcio(Llegeix("DESCGEODES", ident, TAULA_SR_GEODES, rel, CERCA_SR_ID_GEODES),
                                &sr->NumDESCGEODES);
    TEXT_SR id_prj = Llegeix("ID_PRJ", ident, TAULA_SR_GEODES, rel, CERCA_SR_ID_GEODES);
    if (EsBuit(id_prj))
    {
        if (informa) MostraErrorMissatge(msg_general::Projeccio_s_desconeguda, ident);
        return falla();
    }
    // Trimmed because this text is compared with "UTM" below and becomes part of the values key,
    // where stray blanks would spoil the match.
    TreuBlancsExtrems(id_prj.text);
    TEXT_SR unitats = Llegeix("UNITATS", ident, TAULA_SR_GEODES, rel, CERCA_SR_ID_GEODES);
    // A system that gives no units works in those of its projection, so the later unit factor
    // comes out as 1.
    if (EsBuit(unitats))
    {
        ObreTaulaSistRef(TAULA_SR_PRJ);
        unitats = Llegeix("UNITATS", id_prj.text, TAULA_SR_PRJ, rel, CERCA_SR_MESTRE);
    }
    TEXT_SR id_valprj = Llegeix("ID_VALPRJ", ident, TAULA_SR_GEODES, rel, CERCA_SR_ID_GEODES);
    std::string seccio;
    // For example, projection "Transverse_Mercator" with values "T1" gives the key
    // "Transverse_Mercator:T1".
    if (!EsBuit(id_valprj)) seccio = std::string(id_prj.text) + ":" + id_valprj.text;

    if (!OmpleProjeccioSR(&sr->projeccio, id_prj.text, seccio.empty() ? nullptr : seccio.c_str(), rel,
                          unitats.text))
        return falla();

    TEXT_SR id_datum = Llegeix("ID_DATUM", ident, TAULA_SR_GEODES, rel, CERCA_SR_ID_GEODES);
    TEXT_SR id_ell_alt = Llegeix("ID_ELL_ALT", ident, TAULA_SR_GEODES, rel, CERCA_SR_ID_GEODES);
    // An absent identifier goes as null, which tells OmpleDatumSR to look in the related row; an
    // empty string would be taken as the identifier.
    if (!OmpleDatumSR(&sr->datum, &sr->ellipsoide, id_datum.trobat ? id_datum.text : nullptr,
                      id_ell_alt.trobat ? id_ell_alt.text : nullptr, rel))
        return falla();

    ENVOLUPANT env;
    if (env_interes)
        env = *env_interes;
    else
        InicialitzaEnvolupantBuit(&env);
    // Must come before PreparaProjeccio, which has to see the final projection and parameters. The
    // envelope is handed over separately because the projection still holds an empty one.
    if ((flags & CREA_SR_UTM_COM_TRANSVERSA) && strcmp(id_prj.text, "UTM") == 0 &&
        RescriuUTMComTransversaMercator(sr, env, rel) != 0)
        return falla();
    // Stored after OmpleProjeccioSR, which resets it, and before the set-up below, which may need
    // it.
    sr->projeccio.ENV_INTERES = env;

    // A failed set-up has shown its message and leaves the system without projection steps.
    sr->projeccio.PreparaProjeccio(sr);
    return sr;
}

// Frees the texts and not the entry, which is an element of the projection's array. The nulls make
// a repeated call harmless.
void AlliberaTextosParametreProjeccio(PARAMETRE_PROJECCIO *parametre)
{
    free(parametre->DESCPARPRJ);
    parametre->DESCPARPRJ = nullptr;
    free(parametre->N_ISO19115);
    parametre->N_ISO19115 = nullptr;
}

// Releases the contents but not the structure, which may be embedded in a system; whoever
// allocated it frees it.
void AlliberaProjeccioSR(PROJECCIO_SR *prj)
{
    if (!prj) return;
    free(prj->DESC_PRJ);
    free(prj->descriptor);
    free(prj->SRC);
    prj->DESC_PRJ = prj->descriptor = prj->SRC = nullptr;
    // The texts of each parameter go first, since freeing the array loses their pointers.
    for (uint32_t i = 0; prj->PARAMETRES && i < prj->N_PARAMETRES; i++)
        AlliberaTextosParametreProjeccio(&prj->PARAMETRES[i]);
    free(prj->PARAMETRES);
    prj->PARAMETRES = nullptr;
    prj->N_PARAMETRES = 0;
    free(prj->CONSTANTS);
    prj->CONSTANTS = nullptr;
    prj->N_CONSTANTS = 0;
}

void AlliberaTextosEllipsoideSR(ELLIPSOIDE_SR *el)
{
    if (!el) return;
    free(el->DESC_ELLIP);
    free(el->SRC);
    el->DESC_ELLIP = el->SRC = nullptr;
}

// ellipsoide_sistema must be the ellipsoid that the datum was filled with. With another address an
// aliased ellipsoid would pass for an owned one, and free would get a pointer into the middle of a
// system.
void AlliberaDatumSR(DATUM_SR *datum, const ELLIPSOIDE_SR *ellipsoide_sistema)
{
    if (!datum) return;
    free(datum->DESC_DATUM);
    free(datum->LLOCS);
    free(datum->SRC);
    datum->DESC_DATUM = datum->LLOCS = datum->SRC = nullptr;
    if (datum->ellipsoide && datum->ellipsoide != ellipsoide_sistema)
    {
        AlliberaTextosEllipsoideSR(datum->ellipsoide);
        free(datum->ellipsoide);
    }
    datum->ellipsoide = nullptr;
}

void AlliberaSistemaReferencia(SISTEMA_REFERENCIA *sr)
{
    if (!sr) return;
    free(sr->DESCGEODES);
    AlliberaProjeccioSR(&sr->projeccio);
    // Uses the address of the embedded ellipsoid to recognise the alias, so the system itself has
    // to be freed last.
    AlliberaDatumSR(&sr->datum, &sr->ellipsoide);
    AlliberaTextosEllipsoideSR(&sr->ellipsoide);
    free(sr);
}

// Returns 1 when a text cannot be duplicated. The pointers are then null or owned by the copy, so
// the destination can still be released.
int CopiaParametreProjeccio(PARAMETRE_PROJECCIO *desti, const PARAMETRE_PROJECCIO *font)
{
    *desti = *font;
    // Cleared before the first duplication: if that failed with the copied pointers in place, a
    // release would free the source's texts.
    desti->DESCPARPRJ = desti->N_ISO19115 = nullptr;
    if (!DuplicaText(&desti->DESCPARPRJ, font->DESCPARPRJ) ||
        !DuplicaText(&desti->N_ISO19115, font->N_ISO19115))
        return 1;
    return 0;
}

int CopiaEllipsoideSR(ELLIPSOIDE_SR *desti, const ELLIPSOIDE_SR *font)
{
    *desti = *font;
    desti->DESC_ELLIP = desti->SRC = nullptr;
    if (!DuplicaText(&desti->DESC_ELLIP, font->DESC_ELLIP) || !DuplicaText(&desti->SRC, font->SRC))
        return 1;
    return 0;
}

// Overwrites the destination without freeing, so it must own nothing on entry. After a failure the
// partial copy can be released with AlliberaProjeccioSR.
int CopiaProjeccioSR(PROJECCIO_SR *desti, const PROJECCIO_SR *font)
{
    *desti = *font;
    desti->DESC_PRJ = desti->descriptor = desti->SRC = nullptr;
    desti->PARAMETRES = nullptr;
    desti->N_PARAMETRES = 0;
    desti->CONSTANTS = nullptr;
    desti->N_CONSTANTS = 0;
    if (!DuplicaText(&desti->DESC_PRJ, font->DESC_PRJ) ||
        !DuplicaText(&desti->descriptor, font->descriptor) || !DuplicaText(&desti->SRC, font->SRC))
        return 1;
    if (font->N_PARAMETRES && font->PARAMETRES)
    {
        desti->PARAMETRES =
            static_cast<PARAMETRE_PROJECCIO *>(calloc(font->N_PARAMETRES, sizeof(PARAMETRE_PROJECCIO)));
        if (!desti->PARAMETRES) return SenseMemoria();
        for (uint32_t i = 0; i < font->N_PARAMETRES; i++)
        {
            // Counts the entry before copying it. If the third one fails, N_PARAMETRES is 3, and
            // the release also reaches the text that entry had already got.
            desti->N_PARAMETRES = i + 1;
            if (CopiaParametreProjeccio(&desti->PARAMETRES[i], &font->PARAMETRES[i]) != 0) return 1;
        }
    }
    if (font->N_CONSTANTS && font->CONSTANTS)
    {
        desti->CONSTANTS = static_cast<double *>(malloc(font->N_CONSTANTS * sizeof(double)));
        if (!desti->CONSTANTS) return SenseMemoria();
        memcpy(desti->CONSTANTS, font->CONSTANTS, font->N_CONSTANTS * sizeof(double));
        // Set once the numbers are in place; until then the copy reports no constants.
        desti->N_CONSTANTS = font->N_CONSTANTS;
    }
    return 0;
}

// Keeps the source's sharing: a datum that points at its system's ellipsoid gives a copy that
// points at the destination system's, and one with its own gives a separate duplicate.
int CopiaDatumSR(DATUM_SR *desti, const DATUM_SR *font, const ELLIPSOIDE_SR *ellipsoide_font,
                 ELLIPSOIDE_SR *ellipsoide_sistema)
{
    *desti = *font;
    desti->DESC_DATUM = desti->LLOCS = desti->SRC = nullptr;
    desti->ellipsoide = ellipsoide_sistema;
    if (!DuplicaText(&desti->DESC_DATUM, font->DESC_DATUM) || !DuplicaText(&desti->LLOCS, font->LLOCS) ||
        !DuplicaText(&desti->SRC, font->SRC))
        return 1;
    if (font->ellipsoide && font->ellipsoide != ellipsoide_font)
    {
        ELLIPSOIDE_SR *el = static_cast<ELLIPSOIDE_SR *>(calloc(1, sizeof(ELLIPSOIDE_SR)));
        if (!el) return SenseMemoria();
        // Attached before its texts are copied, so that a failure there leaves it reachable for
        // the release.
        desti->ellipsoide = el;
        return CopiaEllipsoideSR(el, font->ellipsoide);
    }
    return 0;
}

// Makes a deep copy over a destination that must own nothing yet. On 1 the copy is incomplete, but
// its pointers are its own or null, so its parts can be released.
int CopiaSistemaReferencia(SISTEMA_REFERENCIA *desti, const SISTEMA_REFERENCIA *font)
{
    *desti = *font;
    // Needed before the first early return, for until then both systems share every pointer.
    OblidaPunters(desti);
    if (!DuplicaText(&desti->DESCGEODES, font->DESCGEODES)) return 1;
    if (CopiaEllipsoideSR(&desti->ellipsoide, &font->ellipsoide) != 0) return 1;
    if (CopiaProjeccioSR(&desti->projeccio, &font->projeccio) != 0) return 1;
    // Takes both ellipsoid addresses: the source's to detect sharing, the destination's to
    // recreate it.
    return CopiaDatumSR(&desti->datum, &font->datum, &font->ellipsoide, &desti->ellipsoide);
}
