// The fuzz targets free thousands of small blocks per second: a 256 MiB
// quarantine would make every execution fault in fresh pages. 16 MiB still
// holds the blocks of hundreds of executions for use-after-free checks.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
