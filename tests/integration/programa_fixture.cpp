// The fixture shared by the programs' integration tests.

#include "programa_fixture.h"

#include <ctime>
#include <utility>

namespace fs = std::filesystem;

namespace filas_comunes {

std::string insertar(const std::string& tabla, const std::string& columnas,
                     const std::string& fila) {
    return "INSERT INTO " + tabla + " (" + columnas + ") VALUES (" + fila + ");\n";
}

std::string cliente(int codigo, const std::string& nombre) {
    return insertar("PXD00004", "cod,nombre", valores(codigo, nombre));
}

std::string dispositivo(int codigo, const std::string& nombre) {
    return insertar("ZQM00001", "codigo,nombre", valores(codigo, nombre));
}

std::string articulo(int codigo, const std::string& codCli, const std::string& nombre,
                     const std::string& barcode, const std::string& cliente) {
    return insertar("BELKO061", "codigo,codartclia,nombrea,barcode,cliente",
                    valores(codigo, codCli, nombre, barcode, cliente));
}

std::string asignar(int documento, int dispositivo, int tipoOperativa) {
    return insertar("ZQM00009", "codigo,dispositivo,tipo_operativa",
                    valores(documento, dispositivo, tipoOperativa));
}

std::string limitesCliente(const std::string& cliente, TLimites limites) {
    return "CREATE TABLE IF NOT EXISTS ZQM00041 (cliente varchar(200), cantidading integer, "
           "cantidadres integer, cantidadsal integer);\n" +
           insertar("ZQM00041", "cliente,cantidading,cantidadres,cantidadsal",
                    valores(cliente, limites.ingresos, limites.reservas, limites.salidas));
}

}  // namespace filas_comunes

ProgramaTest::ProgramaTest(std::string programa, std::string dispositivo)
    : nombrePrograma_(std::move(programa)), dispositivo_(std::move(dispositivo)) {}

void ProgramaTest::SetUp() {
    SALTAR_SIN_SERVIDOR(GetParam());
    base_ = std::make_unique<TBaseDemo>(GetParam());
    sql(filas_comunes::cliente(9, "Cliente Prueba") + filas_comunes::dispositivo(9, "PDA9") +
        filasDePrueba());
    programa_ = std::make_unique<TCarpetaPrograma>(nombrePrograma_);
    fs::create_directory(dirTemp());
    siteCfg();
}

void ProgramaTest::TearDown() {
    programa_.reset();
    base_.reset();
}

void ProgramaTest::siteCfg(const std::string& extra, const std::string& alias) {
    const std::string deposito = alias.empty() ? base_->dsn() : alias;
    programa_->escribirSiteCfg("DBALIASDEPOSITO=" + deposito + "\r\nDBALIAS=" + base_->dsn() +
                               "\r\nDIRTEMP=" + dirTemp().string() + "\r\n" + extra);
}

TRespuestaCgi ProgramaTest::pedir(const std::string& ruta, const std::string& cuerpo,
                                  const std::optional<std::string>& dispositivo,
                                  const std::string& query) {
    return pedirPrograma(*programa_,
                         {.ruta = ruta,
                          .cuerpo = cuerpo,
                          .query = query,
                          .dispositivo = dispositivo.value_or(dispositivo_)},
                         entornoOdbc_);
}

TRespuestaCgi ProgramaTest::consultar(const std::string& ruta, const std::string& query,
                                      const std::optional<std::string>& dispositivo) {
    return pedirPrograma(*programa_,
                         {.metodo = "GET",
                          .ruta = ruta,
                          .query = query,
                          .dispositivo = dispositivo.value_or(dispositivo_)},
                         entornoOdbc_);
}

TRespuestaCgi pedirPrograma(const TCarpetaPrograma& programa, const TPeticion& peticion,
                            const std::map<std::string, std::string>& entornoOdbc) {
    auto entorno = entornoOdbc.empty() ? TBaseDemo::entornoOdbc() : entornoOdbc;
    entorno["REQUEST_METHOD"] = peticion.metodo;
    entorno["PATH_INFO"] = peticion.ruta;
    entorno["QUERY_STRING"] = peticion.query;
    if (peticion.metodo == "POST") {
        entorno["CONTENT_TYPE"] = peticion.tipoContenido.empty()
                                      ? "application/x-www-form-urlencoded"
                                      : peticion.tipoContenido;
    }
    if (!peticion.cookies.empty()) {
        entorno["HTTP_COOKIE"] = peticion.cookies;
    } else if (!peticion.dispositivo.empty()) {
        entorno["HTTP_COOKIE"] = "dispositivo=" + peticion.dispositivo;
    }
    return ejecutarCgi(programa.programa(), entorno, peticion.cuerpo);
}

std::string erroresJson(int codigo, const std::string& detalle, const std::string& redireccionar,
                        bool conComa) {
    const bool detener = codigo != 0;
    return std::string(conComa ? "," : "") + "\"codigo\": " + std::to_string(codigo) +
           "\r\n,\"detalle\": \"" + detalle +
           "\"\r\n,\"detener\": " + (detener ? "true" : "false") + "\r\n,\"redireccionar\": \"" +
           redireccionar + "\"\r\n";
}

std::string sinError(bool conComa) {
    return erroresJson(0, "", "", conComa);
}

std::string hoy() {
    const std::time_t ahora = std::time(nullptr);
    std::tm t{};
    localtime_r(&ahora, &t);
    char texto[16];
    std::strftime(texto, sizeof texto, "%Y%m%d", &t);
    return texto;
}
