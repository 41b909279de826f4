// The package that a program carries in its own image.
//
// Layout of the image: the archive name in a 16-byte field (zero-padded), then the archive cut
// into ten consecutive pieces, each a u32 little-endian byte count followed by that many bytes.
// Joined in order, the pieces give the archive byte for byte. The build writes the image with
// EscriuImatgeArxiuIncrustat and links it into the program, which hands it over at start with
// EstableixArxiuIncrustat.
#pragma once

#include <cstddef>
#include <cstdint>

#define MIDA_NOM_ARXIU_INCRUSTAT 16
#define N_TROSSOS_ARXIU_INCRUSTAT 10

// Records the image (not copied: it lives as long as the program). 0, or 1 when it does not
// follow the layout.
int EstableixArxiuIncrustat(const void *imatge, size_t mida);
// The archive name of the image, or null when none is recorded.
const char *DonaNomArxiuIncrustat();
// Writes the ten pieces, in order and unchanged, to the file. 0, or 1 after message 51 (the file
// cannot be created) or 40 (a piece was not written whole; the partial file is left).
int EscriuArxiuIncrustat(const char *nom_fitxer);
// Cuts a package into an image: nine pieces of a tenth of its size and a last one with the
// rest. 0, or 1 after message 3, 20, 51 or 40.
int EscriuImatgeArxiuIncrustat(const char *paquet, const char *nom_arxiu, const char *imatge);
// Forgets the recorded image (tests).
void ReiniciaArxiuIncrustat();
