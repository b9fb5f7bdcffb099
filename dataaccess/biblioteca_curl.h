#pragma once

// libcurl, loaded at run time by the first HTTP client of the process. The programs do not link
// it: libcurl and the thirty-odd libraries it needs (TLS, Kerberos, LDAP, SSH, ...) would be
// mapped and resolved at every start, although only the remote data service uses them.

#include <curl/curl.h>

#include <memory>

// The libcurl functions the HTTP client calls, resolved from one loaded copy of the library.
// Loading it also runs libcurl's process-wide set-up (curl_global_init); dropping it undoes the
// set-up and unloads the library. Every member is fixed once built. Not copyable.
class TBibliotecaCurl {
  public:
    // Loads `archivo` (a name the dynamic loader looks up, or a path), resolves every function
    // below and runs the set-up. Throws DBError (SQLSTATE 08001) naming the file, and the
    // function missing or the loader's own message, when the file cannot be loaded, lacks one of
    // the functions or the set-up fails.
    explicit TBibliotecaCurl(const char* archivo);
    ~TBibliotecaCurl();
    TBibliotecaCurl(const TBibliotecaCurl&) = delete;
    TBibliotecaCurl& operator=(const TBibliotecaCurl&) = delete;

  private:
    struct TCerrarBiblioteca {
        void operator()(void* biblioteca) const;
    };
    // Declared first: the functions below are resolved from it.
    std::unique_ptr<void, TCerrarBiblioteca> FBiblioteca;

  public:
    decltype(&curl_global_init) const global_init;
    decltype(&curl_global_cleanup) const global_cleanup;
    decltype(&curl_easy_init) const easy_init;
    decltype(&curl_easy_cleanup) const easy_cleanup;
    decltype(&curl_easy_setopt) const easy_setopt;
    decltype(&curl_easy_perform) const easy_perform;
    decltype(&curl_easy_getinfo) const easy_getinfo;
    decltype(&curl_slist_append) const slist_append;
    decltype(&curl_slist_free_all) const slist_free_all;
    decltype(&curl_version_info) const version_info;
};

// The file the process loads libcurl from.
constexpr const char* kArchivoCurl = "libcurl.so.4";

// The process's libcurl (kArchivoCurl), loaded and set up on the first call and kept, unchanged,
// until the process ends; it is never written after loading, so any thread may use it. The
// first call is thread-safe (a function-local static); a failed load throws as
// TBibliotecaCurl's constructor says, and the next call tries again.
const TBibliotecaCurl& bibliotecaCurl();
