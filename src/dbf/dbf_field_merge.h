// Two definitions of one field merged, as tables from different sources are joined into one result.
#pragma once

struct CAMP_BD_XP;

// Into `a`: a type that differs from b's becomes character ('C', no decimals); the width is the
// larger; a numeric field gets the larger number of decimals and widens by the decimals it gains.
void FusionaTipusIAmpladaCamp(CAMP_BD_XP *a, const CAMP_BD_XP *b);
