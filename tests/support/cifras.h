#pragma once

// The figures of a test that counts things, for the table the test command prints at the end
// of a run (scripts/pruebas/cifras.sh).

struct TCifras {
    long long peticiones = 0;        // requests sent to the programs
    long long entradasHostiles = 0;  // hostile inputs tried
    long long fallasInyectadas = 0;  // faults injected
    long long filasRevisadas = 0;    // rows checked by invariants
    long long violaciones = 0;       // invariant violations
};

// When DEPOSITO_CIFRAS names a folder, writes <folder>/<test>.txt, <test> being the running
// GoogleTest test's full name with every character other than a letter, a digit, "-" or "_"
// made "_" (and "_fastcgi" appended when DEPOSITO_MODO_PROGRAMAS is "fastcgi"), one line "clave
// valor" per figure. Does nothing when it is unset or empty. Throws std::runtime_error when the
// file cannot be written.
void escribirCifras(const TCifras& cifras);
