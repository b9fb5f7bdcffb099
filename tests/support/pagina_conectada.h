#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "frame/objetos_ws.h"

// A page context connected to a demo database, as an action has it after
// inicializar: the device cookie is `dispositivo`.
class TPaginaConectada {
  public:
    explicit TPaginaConectada(const std::string& dsn, const std::string& dispositivo = "PDA1");
    ~TPaginaConectada();

    TPaginaConectada(const TPaginaConectada&) = delete;
    TPaginaConectada& operator=(const TPaginaConectada&) = delete;

    TPagina& pagina() { return *pagina_; }
    TVelQuery& cons1() { return *pagina_->cons1; }

    // The first column of the first row of `sql` as text; "" without rows.
    std::string valor(const std::string& sql);

    // Runs a statement that returns no rows.
    void ejecutar(const std::string& sql);

  private:
    std::filesystem::path carpeta_;
    std::unique_ptr<TWebRequest> request_;
    std::unique_ptr<TPagina> pagina_;
    std::unique_ptr<DBConn> conexion_;
    std::unique_ptr<TVelQuery> consulta_;
};
