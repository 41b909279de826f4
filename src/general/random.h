// Random numbers: the process-wide standard generator (31-bit draws) with its seeding, and three
// generators with their own state for numerical work. Seeds of the numerical generators belong
// to the caller; a seed of 0 or below restarts the generator.
#pragma once

#include <cstdint>

// Value kept by InicialitzaAtzarUnic between calls; 0 at start.
extern uint32_t LLAVOR_ATZAR_GUARDADA;

// State of DonaUniformeAtzar (iy 0 forces the initialisation).
struct ESTAT_ATZAR_MINIM
{
    int32_t taula[32];
    int32_t iy;
};

// State of DonaUniformeAtzarLEcuyer.
struct ESTAT_ATZAR_LECUYER
{
    int32_t segon; // value of the second generator
    int32_t taula[32];
    int32_t iy;
};

// State of DonaGaussianaAtzar.
struct ESTAT_ATZAR_GAUSSIANA
{
    int hi_ha_desviacio;
    float desviacio;
};

// The standard generator: a 64-bit state that the seeding sets to the seed (1 before any
// seeding); each draw takes the state to state x (346 x 2^32 + 20021) + 1 modulo 2^64 and gives
// bits 32 to 62 of the new state. The sequence of a seed is the same on every platform.
void FixaLlavorAtzar(uint32_t llavor);
// Seeds the standard generator with the time in seconds.
void InicialitzaAtzar();
// Seeds the standard generator so that two processes started in the same second differ; returns
// the value kept for the next call.
uint32_t InicialitzaAtzarUnic(uint32_t extra);
// 0 for n = 0 (no draw); otherwise a draw modulo n.
int32_t DonaEnterAtzar(int32_t n);
// A double in [a, b).
double DonaDoubleAtzar(double a, double b);
// n random digits and capital letters and a NUL.
char *OmpleCadenaAtzar(char *cadena, int32_t n);

// Minimal-standard generator of Park and Miller with a Bays-Durham shuffle: a float in (0, 1).
float DonaUniformeAtzar(int32_t *llavor);
// L'Ecuyer's combined generator with a Bays-Durham shuffle: a float in (0, 1).
float DonaUniformeAtzarLEcuyer(int32_t *llavor);
// A normal deviate of mean 0 and variance 1 (polar method over DonaUniformeAtzar).
double DonaGaussianaAtzar(int32_t *llavor);

// Puts every generator state of this unit back to its start values (tests).
void ReiniciaEstatAtzar();
