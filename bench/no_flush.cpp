// A preloaded library that makes every flush to the disk a no-op: fsync, fdatasync, syncfs and
// sync_file_range (a write to the disk started without waiting) return 0 at once. Run a command as `LD_PRELOAD=build/release/bench/libkx_no_flush.so COMMAND` to
// time it as if flushes cost nothing, beside the same command with them (README.md, the rollback
// journal's costs). Nothing it skips reaches the disk before the system writes it back of itself.
extern "C"
{
int fsync(int)
{
    return 0;
}
int fdatasync(int)
{
    return 0;
}
int syncfs(int)
{
    return 0;
}
int sync_file_range(int, long, long, unsigned)
{
    return 0;
}
}
