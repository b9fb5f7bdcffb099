// Reserves, many times over, one kind of number on a data source and prints
// each number it got, one per line. The records tests start several of these
// at once on the same document to show that no two get the same number and
// none is lost.
//
// Usage: records_concurrencia <data source> claves|lineas|operaciones <document> <times>
// The ODBC settings come from ODBCSYSINI and ODBCINI.

#include <unistd.h>

#include <iostream>
#include <string>

#include "records/zq_cabezal.h"
#include "records/zq_dispositivos.h"
#include "support/pagina_conectada.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: " << argv[0]
                  << " <data source> claves|lineas|operaciones <document> <times>\n";
        return 2;
    }
    const std::string modo = argv[2];
    const int documento = std::stoi(argv[3]);
    const int veces = std::stoi(argv[4]);
    try {
        TPaginaConectada conectada(argv[1]);
        TPagina& pagina = conectada.pagina();
        for (int i = 0; i < veces; ++i) {
            if (modo == "claves") {
                std::cout << pagina.cons1->ProximoCodigo("ZQM00014", 0, "codigo") << "\n";
            } else if (modo == "lineas") {
                std::cout << nuevaLineaPickeo(*pagina.cons1, documento, TTipoOperacion::Reserva)
                          << "\n";
            } else {
                // An operation code of this process and call, so every call writes a row.
                const int ope = static_cast<int>(::getpid()) * 1000 + i;
                std::cout << setDispositivoOper(pagina,
                                                {.secuencia = {.documento = documento,
                                                               .tipo = TTipoOperacion::Reserva,
                                                               .estado = 3,
                                                               .dispositivo = "PDA1"},
                                                 .operacion = ope})
                          << "\n";
            }
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
