// The metric of the suite's settings: the reference system and units in which lengths and areas
// are shown, with the factors and unit names of the measures.
#pragma once

struct PARAMETRES_GENERALS;

// Fills the record's metric reference system ([Metrica] RefSystem, default "plane") and units
// (RefUnits; empty: the system's units, else "pixels"), then its measure factors and unit
// names. `fitxer_parametres` null: the suite's parameter file.
void LlegeixSistRefMetrica(const char *fitxer_parametres, PARAMETRES_GENERALS *parametres);
// Reads ConversorLong, UnitLong, ConversorArea and UnitArea of [Metrica] (or of [KeraXon] when
// [Metrica] has no ConversorLong) into the settings record; the record's values are the defaults.
void LlegeixParametresMetrica(const char *fitxer_parametres, PARAMETRES_GENERALS *parametres);
