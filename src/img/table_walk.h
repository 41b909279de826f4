// One walk over the tree of tables below a table handle: the handle, the fields of a DBF table
// with the sub-fields of their link blocks, the columns of every query of an ODBC source, the
// bands of a band set, and, depth first, every table associated with a field, a sub-field, a
// column or a band. The language re-arrangement, the hierarchy levels and the origin marks of
// inherited tables are visits of this walk.
#pragma once

struct TAULA_BD;
struct CAMP_BD_XP;
struct CAMP_ODBC;
struct BANDA_RASTER;

// Each visit returns 0 to go on; anything else ends the walk with 1. A null visit is skipped.
struct VISITA_TAULA_BD
{
    int (*taula)(TAULA_BD *taula, void *context);      // every handle, before what it holds
    int (*camp_bdxp)(CAMP_BD_XP *camp, void *context); // DBF fields and link sub-fields
    int (*camp_odbc)(CAMP_ODBC *camp, void *context);
    // Band sets are walked, with the tables joined to their bands, only when this is given.
    int (*banda)(BANDA_RASTER *banda, void *context);
    void *context;
};

// 0 done; 1 for a null handle or when a visit ended the walk.
int RecorreTaulaBD(TAULA_BD *taula, const VISITA_TAULA_BD *visita);
