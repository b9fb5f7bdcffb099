/*
 * Gives each test a live connection to the engine it is run for and drops the tables it named when
 * it ends.
 */
#include "support/base_datos_prueba.h"

#include <unistd.h>

#include "base/texto.h"
#include "dataaccess/db_error.h"

void BaseDatosPrueba::SetUp() {
    // Comes before the connection, so an engine without a server skips the test and does not fail
    // it.
    SALTAR_SIN_SERVIDOR(GetParam());
    const std::string dsn = dsnDe(GetParam());
    TDBParameters parametros;
    parametros.Alias = dsn;
    parametros.Tipo = BDFireDac;
    ASSERT_TRUE(conexion.Connect(parametros, "")) << dsn << ": " << conexion.ultimoError();
    consulta = std::make_unique<TVelQuery>(conexion, true);
}

void BaseDatosPrueba::TearDown() {
    for (const std::string& tabla : FTablas) {
        try {
            ejecutar("drop table " + tabla);
        } catch (const DBError&) {
            // never created
        }
    }
}

std::string BaseDatosPrueba::tablaNueva(const std::string& prefijo) {
    static int contador = 0;
    // The process id separates parallel runs and the static counter separates tests: prefix
    // "stock" in process 4321 gives T_STOCK_4321_1, then T_STOCK_4321_2 for the next such call.
    std::string nombre = mayusculas("t_" + prefijo + "_" + std::to_string(::getpid()) + "_" +
                                    std::to_string(++contador));
    FTablas.push_back(nombre);
    return nombre;
}

void BaseDatosPrueba::ejecutar(const std::string& sql) {
    TVelQuery q(conexion, true);
    q.SQL.Add(sql);
    q.ExecSQL();
}
