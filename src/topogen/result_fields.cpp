/*
 * Merges a donor field into an existing result field, or keeps the two apart by appending a copy
 * of the donor field under a name with a suffix letter. The appending functions build the copy in
 * the slot just past the last counted field and raise ncamps only at the end, so name searches do
 * not see an unfinished copy. Nothing here enlarges the field array: the caller must have left a
 * free slot. Letters run in sequence: with suffix S the older field carries S - 1 and the new one
 * S, in the name and in the descriptions.
 */
#include "topogen/result_fields.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_field_merge.h"
#include "dbf/table_handle_types.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "odbc/associated_tables.h"
#include "win32/codepages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
bool TeCampAmbNom(const BASE_DADES_XP *taula, const char *nom)
{
    for (uint32_t i = 0; i < taula->ncamps; i++)
        if (KxIgualsSenseCas1252(taula->Camp[i].NomCamp, nom))
            return true;
    return false;
}

const char MODUL[] = "topogen/result_fields.cpp";
const uint32_t MAX_SUFIX_ALIES = 100000;
const size_t MIDA_ALIES = 512;

// Gives each associated table of the copy an alias that no table of the result, nor an earlier
// table of the copy, has. false after message 264 or 486.
bool FesUnicsAliesCopia(BASE_DADES_XP *resultat, CAMP_BD_XP *copia, const CAMP_BD_XP *font)
{
    // A temporary descriptor on the stack wraps the result table, because the alias search takes a
    // TAULA_BD.
    TAULA_BD arrel{};
    arrel.tipus = TAULA_BD_DBF;
    arrel.taula = resultat; // not owned: never released
    arrel.opcions = 6;
    for (uint32_t i = 0; i < copia->NTaulesAssociades && i < font->NTaulesAssociades; i++)
    {
        const char *alies_font = font->TaulaAssociada[i].alies;
        if (!alies_font)
            continue;
        const std::string base(alies_font, strnlen(alies_font, MIDA_ALIES - 1));
        auto ocupat = [&](const std::string &a)
        {
            if (ExisteixAliesTaulaBD(&arrel, a.c_str()))
                return true;
            // The copy is not yet counted among the result's fields, so aliases given to its
            // earlier tables have to be compared separately.
            for (uint32_t m = 0; m < i; m++)
                if (copia->TaulaAssociada[m].alies && a == copia->TaulaAssociada[m].alies)
                    return true;
            return false;
        };
        std::string alies = base;
        // Numbering starts at 2: if "MUNI" is taken, "MUNI_2" is tried, then "MUNI_3".
        for (uint32_t n = 2; ocupat(alies); n++)
        {
            if (n >= MAX_SUFIX_ALIES)
            {
                ErrorIntern(2138, MODUL);
                return false;
            }
            alies = base + "_" + std::to_string(n);
        }
        // Duplicated before the old alias is freed, so that on failure the copy still holds a
        // valid one and can be released normally.
        char *nou = strdup(alies.c_str());
        if (!nou)
        {
            MostraSenseMemoria();
            return false;
        }
        free(copia->TaulaAssociada[i].alies);
        copia->TaulaAssociada[i].alies = nou;
    }
    return true;
}
} // namespace

int FusionaDefinicioCamp(CAMP_BD_XP *a, const CAMP_BD_XP *b)
{
    FusionaTipusIAmpladaCamp(a, b);
    // Languages the donor leaves empty keep the text the result field already had.
    for (int i = 0; i < N_IDIOMES_DESCRIPCIO_CAMP_DBF; i++)
        if (b->descripcio[i][0])
            memcpy(a->descripcio[i], b->descripcio[i], MIDA_DESCRIPCIO_CAMP_DBF);
    if (!a->visible && b->visible)
        a->visible = 1;
    return 0;
}

int AfegeixSufixDescripcio(CAMP_BD_XP *camp, char lletra)
{
    if (!lletra)
        return 0;
    for (int i = 0; i < N_IDIOMES_DESCRIPCIO_CAMP_DBF; i++)
    {
        char *d = camp->descripcio[i];
        size_t n = strnlen(d, MIDA_DESCRIPCIO_CAMP_DBF);
        // The suffix takes 4 characters and the terminator one more; a description without room is
        // left whole rather than cut.
        if (n == 0 || n + 4 >= MIDA_DESCRIPCIO_CAMP_DBF)
            continue;
        snprintf(d + n, MIDA_DESCRIPCIO_CAMP_DBF - n, " (%c)", lletra);
    }
    return 0;
}

char FesUnicNomCampAmbLletra(const BASE_DADES_XP *taula, char *nom, char lletra_sufix)
{
    size_t n = strlen(nom);
    const char c = n ? nom[n - 1] : '\0';
    if (!TeCampAmbNom(taula, nom))
        return c;
    // Only the first split, A against B, moves on through the alphabet: if "NOM_A" is taken,
    // "NOM_B" is tried, up to Z. The changed letter is returned so that the description can match
    // the name.
    if (lletra_sufix == 'B' && n)
    {
        // The test l > c stops the loop from starting if adding 1 to the character wraps to a
        // negative value.
        for (char l = (char)(c + 1); l > c && l <= 'Z'; l++)
        {
            nom[n - 1] = l;
            if (!TeCampAmbNom(taula, nom))
                return l;
        }
    }
    for (unsigned k = 0; k <= 255; k++)
    {
        snprintf(nom, MIDA_NOM_CAMP_DBF, "Z%03u_%c", k, (char)(lletra_sufix - 1));
        if (!TeCampAmbNom(taula, nom))
            break;
    }
    return c;
}

int AfegeixCampSufixSeguent(BASE_DADES_XP *resultat, uint32_t k, const BASE_DADES_XP *donant, uint32_t j,
                            char lletra_sufix)
{
    const CAMP_BD_XP &font = donant->Camp[j];
    char nom[MIDA_NOM_CAMP_DBF];
    // A long name gives way to the suffix, which must stay whole.
    snprintf(nom, sizeof nom, "%.*s_%c", MIDA_NOM_CAMP_DBF - 3, font.NomCamp, (char)(lletra_sufix - 1));
    // Only a field already renamed by an earlier split matches. With suffix C, donor field "NOM"
    // needs result field k to be "NOM_B", and the copy then becomes "NOM_C".
    if (strcmp(resultat->Camp[k].NomCamp, nom) != 0)
        return 0;
    char referencia[MIDA_DESCRIPCIO_CAMP_DBF + 8];
    snprintf(referencia, sizeof referencia, "%s (%c)", font.descripcio[0], (char)(lletra_sufix - 1));
    nom[strlen(nom) - 1] = lletra_sufix;
    for (unsigned n = 1;;)
    {
        bool pres = false;
        for (uint32_t i = 0; i < resultat->ncamps && !pres; i++)
        {
            // Once extended, a description no longer equals the reference, so repeating the scan
            // for another candidate name does not add the letter twice.
            if (strcmp(resultat->Camp[i].descripcio[0], referencia) == 0)
                AfegeixSufixDescripcio(&resultat->Camp[i], lletra_sufix);
            pres = KxIgualsSenseCas1252(resultat->Camp[i].NomCamp, nom);
        }
        if (!pres || n >= 256)
            break;
        snprintf(nom, sizeof nom, "Z%3u_%c", n++, lletra_sufix);
    }
    CAMP_BD_XP *copia = &resultat->Camp[resultat->ncamps];
    if (CopiaCampBDXP(copia, &font) != 0)
        return 0;
    snprintf(copia->NomCamp, sizeof copia->NomCamp, "%s", nom);
    AfegeixSufixDescripcio(copia, lletra_sufix);
    resultat->ncamps++;
    return 1;
}

int DesdoblaCampsHomonims(BASE_DADES_XP *resultat, uint32_t k, const BASE_DADES_XP *donant, uint32_t j,
                          char lletra_sufix)
{
    CAMP_BD_XP &camp_k = resultat->Camp[k];
    char nom_k[MIDA_NOM_CAMP_DBF];
    char desc_k[N_IDIOMES_DESCRIPCIO_CAMP_DBF][MIDA_DESCRIPCIO_CAMP_DBF];
    // Saved before any change so that desfes can restore field k if the copy or its aliases fail.
    memcpy(nom_k, camp_k.NomCamp, sizeof nom_k);
    memcpy(desc_k, camp_k.descripcio, sizeof desc_k);

    std::string llarg = std::string(camp_k.NomCamp) + "_" + (char)(lletra_sufix - 1);
    // Cut from the front so the suffix survives: "MUNICIPIS_A" has 11 characters and becomes
    // "UNICIPIS_A".
    if (llarg.size() > 10)
        llarg = llarg.substr(llarg.size() - 10);
    char nom[MIDA_NOM_CAMP_DBF];
    snprintf(nom, sizeof nom, "%s", llarg.c_str());
    char lletra = FesUnicNomCampAmbLletra(resultat, nom, lletra_sufix);
    memcpy(camp_k.NomCamp, nom, sizeof nom);
    AfegeixSufixDescripcio(&camp_k, lletra);

    auto desfes = [&]()
    {
        memcpy(camp_k.NomCamp, nom_k, sizeof nom_k);
        memcpy(camp_k.descripcio, desc_k, sizeof desc_k);
        return 0;
    };
    const CAMP_BD_XP &font = donant->Camp[j];
    CAMP_BD_XP *copia = &resultat->Camp[resultat->ncamps];
    if (CopiaCampBDXP(copia, &font) != 0)
    {
        MostraSenseMemoria();
        return desfes();
    }
    size_t n = strlen(nom);
    // The copy starts from the name field k finally received, with its last letter replaced. Field
    // k is already renamed in the table, so the search also avoids its new name.
    if (n)
        nom[n - 1] = lletra_sufix;
    lletra = FesUnicNomCampAmbLletra(resultat, nom, lletra_sufix);
    memcpy(copia->NomCamp, nom, sizeof nom);
    AfegeixSufixDescripcio(copia, lletra);
    if (!FesUnicsAliesCopia(resultat, copia, &font))
    {
        // The copy is complete here and owns memory, so it is released before field k is restored;
        // the message has already been shown.
        AlliberaCampBDXP(copia);
        return desfes();
    }
    resultat->ncamps++;
    return 1;
}
