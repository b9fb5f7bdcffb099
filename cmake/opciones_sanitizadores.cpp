// The default settings of the sanitizer runtimes, linked into every program of a build with
// DEPOSITO_SANITIZE (cmake/sanitizadores.cmake). The runtimes ask for them at start-up, before
// they read ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS, which still override them.
//
// Reports go to files <DEPOSITO_INFORMES_SANITIZADORES>/informe.<pid> instead of standard
// error: a program started by a test or by a web server with a clean environment still reports
// where the test command looks. LeakSanitizer skips what DEPOSITO_SUPRESIONES_LSAN lists, and
// writes nothing about what it skipped, so that a file there always means a finding.

extern "C" {

const char* __asan_default_options() {
    return "log_path=" DEPOSITO_INFORMES_SANITIZADORES "/informe:detect_leaks=1";
}

const char* __ubsan_default_options() {
    return "log_path=" DEPOSITO_INFORMES_SANITIZADORES
           "/informe:print_stacktrace=1:halt_on_error=1";
}

const char* __lsan_default_options() {
    return "suppressions=" DEPOSITO_SUPRESIONES_LSAN ":print_suppressions=0";
}

}  // extern "C"
