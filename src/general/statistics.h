// Summary records of numeric series (counts, sums, extremes), correlation, regression,
// covariances, and the goodness of fit of an estimate (R squared, RMS error).
#pragma once

#include <cstdint>

struct MATRIU;

struct ESTADISTIQUES_BASIQUES
{
    uint32_t n_valors;       // length of the series; set by the caller before filling
    uint32_t n_valors_usats; // values that are not no-data
    double suma;
    double suma_quadrats;
    double minim; // 2.9e+301 while no value is used
    double maxim; // -2.9e+301 while no value is used
};

ESTADISTIQUES_BASIQUES *InicialitzaEstadistiquesBasiques(ESTADISTIQUES_BASIQUES *e);
void CalculaEstadistiquesBasiques(ESTADISTIQUES_BASIQUES *e, const double *valors);
void CalculaEstadistiquesBasiquesAmbNoDada(ESTADISTIQUES_BASIQUES *e, const double *valors,
                                           const double *no_dada);
// 1 differ, 0 equal.
int ComparaEstadistiquesBasiques(const ESTADISTIQUES_BASIQUES *a, const ESTADISTIQUES_BASIQUES *b);
double DonaSuma(uint32_t n, const double *valors);
double DonaSumaQuadrats(uint32_t n, const double *valors);

// r, or 2.9e+301.
double CalculaCorrelacio(const ESTADISTIQUES_BASIQUES *ex, const double *x, const ESTADISTIQUES_BASIQUES *ey,
                         const double *y);
// The no-data variants make a pair no-data in both series when it is in one (the caller's
// series and records change) and give -2.9e+301 when they cannot compute.
double CalculaCorrelacioAmbNoDada(ESTADISTIQUES_BASIQUES *ex, double *x, ESTADISTIQUES_BASIQUES *ey,
                                  double *y, const double *no_dada_x, const double *no_dada_y);
double CalculaPendentRegressio(const ESTADISTIQUES_BASIQUES *ex, const double *x,
                               const ESTADISTIQUES_BASIQUES *ey, const double *y);
double CalculaPendentRegressioAmbNoDada(ESTADISTIQUES_BASIQUES *ex, double *x, ESTADISTIQUES_BASIQUES *ey,
                                        double *y, const double *no_dada_x, const double *no_dada_y);
double CalculaOrdenadaOrigenRegressio(const ESTADISTIQUES_BASIQUES *ex, const ESTADISTIQUES_BASIQUES *ey,
                                      double pendent);
// Population covariance. 0 done, 1 n is 0.
int CalculaCovariancia(uint32_t n, const double *x, const double *y, double *covariancia, double mitjana_x,
                       double mitjana_y);
// series: k arrays of n values; covariancies k x k; mitjanes k x 1 holding the means.
int CalculaMatriuCovariancies(uint32_t n, double **series, MATRIU *covariancies, const MATRIU *mitjanes);

// 0 done; 1 n is 0; 2 the observed values do not vary; 3, 4 or 5 the weights were ignored.
int CalculaR2(double *r2, uint32_t n, const double *estimats, const double *observats, const double *pesos);
// Errors are second minus first. 0 done; 1 n is 0; 3, 4 or 5 the weights were ignored.
int CalculaRMS(double *rms, double *error_mitja, uint32_t n, const double *primera, const double *segona,
               const double *pesos);
