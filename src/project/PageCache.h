#pragma once
// The page cache of every project connection. Each page read from a project
// file is deciphered, so a cache that holds a typical teaching database whole
// deciphers each page about once per connection. The size is a setting
// ("Database/PageCacheMiB", default 64); a process may override it.

// The cache size in KiB, for PRAGMA cache_size=-N (the setting's range: 1 to 4096 MiB).
int pageCacheKiB();
// Overrides the setting for this process (MiB); 0 or less drops the override.
void setPageCacheOverride(int mib);
// The cache for a file of `fileBytes`: the setting, or less for a file smaller
// than it. SQLite takes cache memory as pages are read, but a connection that
// reads a small file whole needs no more than the file and room to grow; a
// scan of a file larger than any cache is as quick with a small cache as with
// a large one.
int pageCacheKiBFor(long long fileBytes);
