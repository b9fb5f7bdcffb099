#include "unidades_fixture.h"

#include <filesystem>

void UnidadesTest::SetUp() {
    ReservasTest::SetUp();
    if (IsSkipped()) {
        return;
    }
    ingresos_ = std::make_unique<TCarpetaPrograma>("ingresos");
    std::filesystem::create_directory(ingresos_->carpeta() / "tmp");
}

void UnidadesTest::TearDown() {
    ingresos_.reset();
    ReservasTest::TearDown();
}

void UnidadesTest::siteCfgDeAmbos(const std::string& extra, const std::string& fuente) {
    siteCfg(extra, fuente);
    ingresos_->escribirSiteCfg(
        "DBALIASDEPOSITO=" + (fuente.empty() ? dsn() : fuente) + "\r\nDBALIAS=" + dsn() +
        "\r\nDIRTEMP=" + (ingresos_->carpeta() / "tmp").string() + "\r\n" + extra);
}

TRespuestaCgi UnidadesTest::pedirA(const std::string& programa, const std::string& ruta,
                                   const std::string& cuerpo, const std::string& dispositivo) {
    if (programa == "reservas") {
        return pedir(ruta, cuerpo, dispositivo);
    }
    return pedirPrograma(*ingresos_, {.ruta = ruta, .cuerpo = cuerpo, .dispositivo = dispositivo});
}

TRespuestaCgi UnidadesTest::pedirA(const std::string& programa, const std::string& ruta,
                                   const std::string& cuerpo, const std::string& dispositivo,
                                   const std::map<std::string, std::string>& otras) {
    const TPeticion peticion{
        .ruta = ruta, .cuerpo = cuerpo, .dispositivo = dispositivo, .otras = otras};
    if (programa == "reservas") {
        return enviar(peticion);
    }
    return pedirPrograma(*ingresos_, peticion);
}

std::vector<std::string> UnidadesTest::escrito() {
    std::vector<std::string> todo;
    for (const char* consulta :
         {"SELECT * FROM ZQM00005 ORDER BY codigo", "SELECT * FROM ZQM00006 ORDER BY codigo, orden",
          "SELECT * FROM ZQM00014 ORDER BY codigo", "SELECT * FROM ZQM00002 ORDER BY codigo",
          "SELECT * FROM ZQM00003 ORDER BY codigo, orden",
          "SELECT * FROM ZQM00040 ORDER BY codigo, tipo, estado, orden"}) {
        for (const auto& fila : filas(consulta)) {
            todo.push_back(std::string(consulta).substr(14, 8) + " " + fila);
        }
    }
    return todo;
}
