// Writers of a user's file exclude one another, and a reader waits for a writer at work, across
// the processes of this user on this machine. A writer that reads a file, changes it and writes it
// back holds the file's lock from before its read until its change stands, so that no other writer
// works from what it read meanwhile; a second writer waits for it a bounded time, then is refused
// with message 9868. A reader waits for a writer a bounded time too, then is refused with the same
// message, or, for a file that is only ever replaced whole (a settings or ".rel" file), reads it as
// it stands.
//
// A file's lock is one byte of a file of the user's own (win32/durable_files.h), never a lock on
// the user's file: other programs read it as ever. Every file of one folder with the same name
// before its extension shares one lock, and so do the files named as it with one letter more of
// T, A, N or P (its tables: "xA.dbf", "xA.rel" beside "x.arc"), so that a table and its ".rel",
// or the files of one layer and of its tables, change under one. Locks are taken without blocking
// and tried again until the wait runs out; a thread holds a lock it already holds at once
// (counted), and a lock dies with the process that held it. A writer's lock is its thread's: the
// process's other threads wait for it as another process would, so that two threads changing one
// file follow one another (a reader of the process is not kept waiting). Where the lock file
// cannot be had, only the threads of the process exclude one another (the lock file's unit says
// so once).
//
// One bound per call: once a wait for a lock ran out, a later wait of the same thread for that lock
// ends by the bound counted from the first one's start, until the thread finds the lock free (or
// a minute has gone by). A call that reads a file and writes it back waits the writer's bound in
// all, and one that opens several files of one layer the reader's.
#pragma once

#include <cstdint>
#include <vector>

// The writer's lock of the files named, held until the object goes or Deixa.
class BLOQUEIG_ESCRIPTURA
{
  public:
    BLOQUEIG_ESCRIPTURA() = default;
    BLOQUEIG_ESCRIPTURA(const BLOQUEIG_ESCRIPTURA &) = delete;
    BLOQUEIG_ESCRIPTURA &operator=(const BLOQUEIG_ESCRIPTURA &) = delete;
    ~BLOQUEIG_ESCRIPTURA() { Deixa(); }
    // Takes the lock of `nom` (a Windows name), waiting while another process holds it for reading
    // or writing, or another thread of this one for writing. False after message 9868 naming `nom`
    // when the wait ran out.
    bool Pren(const char *nom);
    void Deixa();

  private:
    std::vector<uint32_t> claus_;
};

// A reader's hold of the lock of a file, for as long as the object lives: a writer of another
// process is waited for (bounded), and none begins while it is held.
class BLOQUEIG_LECTURA
{
  public:
    BLOQUEIG_LECTURA() = default;
    BLOQUEIG_LECTURA(const BLOQUEIG_LECTURA &) = delete;
    BLOQUEIG_LECTURA &operator=(const BLOQUEIG_LECTURA &) = delete;
    ~BLOQUEIG_LECTURA() { Deixa(); }
    // Takes the hold of `nom`. False when the wait ran out: the file is not to be read now, and
    // message 9868 naming `nom` said so when `avisa`.
    bool Pren(const char *nom, bool avisa = true);
    // The same for a file that a writer only ever replaces whole: when the wait runs out the reader
    // goes on without the hold and reads the file as it stands (false, nothing said).
    bool PrenOSegueix(const char *nom);
    void Deixa();

  private:
    std::vector<uint32_t> claus_;
};

// How long a writer waits for a lock before it is refused, and a reader before it reads the file
// as it stands (tests shorten them); the reset puts the defaults back.
void FixaEsperesBloqueigsFitxers(int escriptor_ms, int lector_ms);
void ReiniciaEsperesBloqueigsFitxers();
// How many times this process began to wait for a lock since the reset (tests).
unsigned DonaEsperesBloqueigsFitxers();
