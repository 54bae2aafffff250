// libpq (under libpqxx 6.4) leaks one error result when the database goes away under a waiting
// notification receiver, which the PostgreSQL restart here does on purpose. The leak is theirs
// and bounded (one result per lost connection); the rest of the leak check stays on.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpq.so\n"; }
