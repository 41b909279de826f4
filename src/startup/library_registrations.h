// The operations of the metadata layers that the floors below them call without including them:
// the edits of a table's ".rel" when its DBF fields change, and the reader of the parameter
// file's organisation. Every program (and test program) makes this one call as it starts,
// before any other call of the library.
#pragma once

void KxRegistraOperacionsBiblioteca();
