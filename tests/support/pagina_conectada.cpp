/*
 * Opens a page context on a test database: it writes a configuration file into a new folder and
 * initialises a page from there, with a request that carries the device cookie. A second
 * connection to the same data source serves valor and ejecutar.
 */
#include "support/pagina_conectada.h"

#include <fstream>
#include <stdexcept>

#include "support/cgi.h"

namespace fs = std::filesystem;

TPaginaConectada::TPaginaConectada(const std::string& dsn, const std::string& dispositivo)
    : carpeta_(carpetaTemporalNueva("pagina")) {
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // page is initialised.
    std::ofstream(carpeta_ / "site.cfg", std::ios::binary)
        << "DBALIASDEPOSITO=" << dsn << "\r\nDBALIAS=" << dsn << "\r\nDIRTEMP=" << carpeta_.string()
        << "\r\n";
    request_ = std::make_unique<TWebRequest>(
        TEntornoCgi{{"HTTP_COOKIE", "dispositivo=" + dispositivo}}, "");
    pagina_ = std::make_unique<TPagina>(carpeta_.string() + "/");
    pagina_->inicializar(*request_, kCamposQuery, true);
    if (!pagina_->isConnected()) {
        throw std::runtime_error("cannot connect to " + dsn);
    }
    // A connection of its own to look at the database after each operation.
    conexion_ = std::make_unique<DBConn>();
    TDBParameters parametros;
    parametros.Alias = dsn;
    conexion_->Connect(parametros, "");
    consulta_ = std::make_unique<TVelQuery>(*conexion_, true);
}

TPaginaConectada::~TPaginaConectada() {
    // The query goes before the connection it was built on, and the folder last.
    consulta_.reset();
    conexion_.reset();
    pagina_.reset();
    std::error_code ec;
    fs::remove_all(carpeta_, ec);
}

std::string TPaginaConectada::valor(const std::string& sql) {
    nuevaSentencia(*consulta_, {sql});
    consulta_->SetActive(true);
    // The text is taken before the query closes, which leaves it ready for the next statement.
    const std::string texto = consulta_->Eof() ? "" : consulta_->Fields(0).AsString();
    consulta_->SetActive(false);
    return texto;
}

void TPaginaConectada::ejecutar(const std::string& sql) {
    nuevaSentencia(*consulta_, {sql});
    consulta_->ExecSQL();
}
