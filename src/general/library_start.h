// The library's start: the operations that its upper floors lend to the floors below (message
// boxes, table handles, band sets, image adapters, database readers...) are registered once, by
// the library itself, when a program starts the message tables (IniciaStb), so that no caller has
// to know of an extra call. The registration is defined by the start-up floor, the one unit that
// sees every floor; this floor only calls it, as a database's start calls its operating-system
// layer. A program may still make the call itself first (tests do): the start then leaves the
// registrations as they are.
#pragma once

// Registers every operation of the upper floors with the floors below (startup/).
void KxRegistraOperacionsBiblioteca();

// Makes the registration when neither it nor an explicit call has been made in this process.
void AsseguraOperacionsBiblioteca();

// Called by the registration as it begins: later starts leave the registrations alone.
void MarcaOperacionsBibliotecaRegistrades();
