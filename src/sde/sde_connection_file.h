// ".sds" SDE connection files: section "SDE" of a settings file of the INI layer with the server,
// instance, database, user and the layer list of one connection. Passwords are not written: a
// password stored masked by an older writer (letters A to P, two per byte, XOR with the user
// name, which the same file holds) is still read so that existing connections open.
#pragma once

#include "rel/layer_descriptor_sde.h"

#include <cstddef>
#include <cstdint>

// 1 a valid connection file (the record filled unless `nomes_comprova`), 0 unreadable or a
// version above 1.1. The layer list is left alone.
int LlegeixFitxerSDS(CONNEXIO_SDE *connexio, bool nomes_comprova);
// 1 written, 0 not. With `pregunta` the user is asked before an existing file is replaced. The
// password is never written ("DesarContrasenya" "0", an old "Contrasenya" removed); the file is
// left readable and writable by its owner only.
int DesaFitxerSDS(const char *fitxer, CONNEXIO_SDE *connexio, bool pregunta);
// Replaces the record's layer list by the file's. 0 done, 1 failure (shown).
int LlegeixCapesFitxerSDS(CONNEXIO_SDE *connexio);

// out[i] = in[i] XOR clau[i mod length of clau] for n bytes, then out[n] = 0 (out has n + 1
// bytes); an empty key leaves the bytes as they are.
char *EmmascaraContrasenya(char *out, const char *in, size_t n, const char *clau);
// Each byte as two letters 'A' + high nibble, 'A' + low nibble; out has 2n + 1 bytes.
char *BytesALletres(char *out, const unsigned char *in, size_t n);
// Pairs of letters A to P back into bytes, then a 0; out has `mida` bytes. The number of bytes,
// or -1 (out empty) for an odd count, a letter outside A to P or more bytes than fit.
int32_t LletresABytes(char *out, size_t mida, const char *lletres);

// Wipes a secret so that the compiler cannot drop the wipe.
void EsborraSecret(void *p, size_t n);
