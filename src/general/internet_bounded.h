// Documents on web servers read within limits, for readers whose document names come from
// outside (a style file, the values of a table): only http and https addresses are fetched, only
// the body of a 200 answer is kept, and a server that sends more than the size allowed, or takes
// longer than the time allowed, is not waited for.
#pragma once

#include <cstdint>

// True for a name that begins "http://" or "https://" (without regard to case).
bool EsAdrecaHttpOHttps(const char *nom);

// A new temporary file (heap name, from `prefix` and `extensio`) holding the body of `url`;
// null after the message: 9592 for an address that is not http or https, 9593 for a body larger
// than `mida_maxima` bytes, 3 for any other failure (nothing is left behind).
char *CopiaTemporalURLLimitada(const char *url, const char *prefix, const char *extensio,
                               uint32_t mida_maxima, uint32_t temps_maxim_ms);
