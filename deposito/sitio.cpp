/*
 * Opens a site from its site.cfg and gives the orders a small text-only way to run SQL on it. The
 * constructor loads the configuration, connects and then creates the one statement that ejecutar,
 * filas and texto share, so a TSitio that exists is connected. Because of that sharing, filas
 * reads a whole result into memory and closes it before returning. imprimirTabla stands apart and
 * lays out rows such as those filas returns.
 */
#include "deposito/sitio.h"

#include <algorithm>
#include <iostream>

#include "base/formato_numeros.h"
#include "base/texto.h"
#include "dataaccess/db_error.h"
#include "frame/registro.h"
#include "frame/zq_peticiones.h"

namespace {

// A missing key and a blank one both come back as an empty string.
std::string valorCfg(const TConfiguracionSitio& cfg, const char* clave) {
    return std::string(recortar(cfg.valor(clave).value_or("")));
}

// A value that is missing, not a number or out of range gives the default, not the nearest limit:
// with 10 and 600, both 0 and 601 give 10.
int segundosCfg(const TConfiguracionSitio& cfg, const char* clave, int porDefecto, int maximo) {
    const std::optional<long long> segundos = leerEntero(valorCfg(cfg, clave));
    return segundos && *segundos >= 1 && *segundos <= maximo ? static_cast<int>(*segundos)
                                                             : porDefecto;
}

}  // namespace

std::filesystem::path cfgJuntoAlPrograma() {
    return std::filesystem::path(directorioPrograma()) / "site.cfg";
}

TSitio::TSitio(const std::filesystem::path& cfg) {
    if (!FCfg.cargar(cfg)) {
        throw TRechazo(FCfg.problema());
    }
    FFuente = valorCfg(FCfg, "DBALIASDEPOSITO");
    if (FFuente.empty()) {
        throw TRechazo("El archivo de configuración " + cfg.string() +
                       " no nombra la base de datos del depósito (DBALIASDEPOSITO=).");
    }
    // As the programs connect (TPagina::abrirConexiones): the credentials of site.cfg, or the
    // data source's own when it has none.
    TDBParameters parametros;
    parametros.Alias = FFuente;
    // Read without valorCfg, so spaces around a user name or password are not trimmed here.
    parametros.Username = FCfg.valor("DBUSUARIO").value_or("");
    parametros.Password = FCfg.valor("DBPASSWORD").value_or("");
    parametros.Tipo = valorCfg(FCfg, "DBACCESOADATOS") == "ADO" ? BDAdo : BDFireDac;
    parametros.EsperaConexion = segundosCfg(FCfg, "ESPERACONEXION", 10, 600);
    parametros.EsperaSentencia = 0;  // checks and installs may take long on a big database
    FEsperaBloqueo = segundosCfg(FCfg, "ESPERABLOQUEO", 10, 600);
    if (!FConexion.Connect(parametros, "deposito") || !FConexion.IsConnected()) {
        throw TRechazo("No se pudo conectar con " + FFuente + ": " + FConexion.ultimoError());
    }
    FConsulta = sentencia();
}

int TSitio::diasClaves() const {
    return diasClavesDe(FCfg.valor("DIASCLAVES").value_or(""));
}

int TSitio::diasDiario() const {
    return diasDiarioDe(FCfg.valor("DIASDIARIO").value_or(""));
}

// The names must match the motor field of TPasoModulo; an engine without steps gives an empty
// string.
std::string TSitio::carpetaMotor() const {
    switch (motor()) {
        case TMotorSql::SQLite:
            return "sqlite";
        case TMotorSql::PostgreSQL:
            return "postgresql";
        case TMotorSql::MySQL:
            return "mariadb";
        default:
            return "";
    }
}

std::unique_ptr<TVelQuery> TSitio::sentencia() {
    return std::make_unique<TVelQuery>(FConexion, true);
}

void TSitio::ejecutar(const std::vector<std::string>& lineas) {
    FConsulta->Close();
    FConsulta->SQL.Clear();
    for (const std::string& linea : lineas) {
        FConsulta->SQL.Add(linea);
    }
    FConsulta->ExecSQL();
}

std::vector<std::vector<std::string>> TSitio::filas(const std::vector<std::string>& lineas,
                                                    std::vector<std::string>* columnas) {
    // An earlier call that threw may have left the shared statement open.
    FConsulta->Close();
    FConsulta->SQL.Clear();
    for (const std::string& linea : lineas) {
        FConsulta->SQL.Add(linea);
    }
    FConsulta->SetActive(true);
    if (columnas != nullptr) {
        columnas->clear();
        FConsulta->GetFieldNames(*columnas);
    }
    std::vector<std::vector<std::string>> resultado;
    while (!FConsulta->Eof()) {
        std::vector<std::string> fila;
        for (int i = 0; i < FConsulta->FieldCount(); ++i) {
            const TCampo& campo = FConsulta->Fields(i);
            // A null becomes the word NULL, which callers can't tell from a text that reads the
            // same.
            fila.push_back(campo.IsNull() ? "NULL" : campo.AsString());
        }
        resultado.push_back(std::move(fila));
        FConsulta->Next();
    }
    FConsulta->Close();
    return resultado;
}

// Selects no rows, so the size of the table doesn't matter. Any DBError counts as a missing table,
// a lost connection included.
bool TSitio::hayTabla(const std::string& tabla) {
    try {
        filas({"SELECT * FROM " + tabla, "WHERE 1 = 0"});
        return true;
    } catch (const DBError&) {
        return false;
    }
}

std::string TSitio::texto(const std::string& valor) {
    return FConsulta->StrQuoted(valor, true, true);
}

// Each row needs as many values as columnas. Widths come from the header and the rows shown; with
// 25 rows and a maximo of 20, the last line says 5 more.
void imprimirTabla(const std::vector<std::string>& columnas,
                   const std::vector<std::vector<std::string>>& filas, int sangria, size_t maximo) {
    const size_t mostradas = std::min(filas.size(), maximo);
    std::vector<size_t> anchos(columnas.size());
    for (size_t i = 0; i < columnas.size(); ++i) {
        anchos[i] = columnas[i].size();
        for (size_t f = 0; f < mostradas; ++f) {
            anchos[i] = std::max(anchos[i], filas[f][i].size());
        }
    }
    const auto linea = [&anchos, sangria](const std::vector<std::string>& valores) {
        std::string texto(static_cast<size_t>(sangria), ' ');
        for (size_t i = 0; i < valores.size(); ++i) {
            texto += valores[i];
            if (i + 1 < valores.size()) {
                // Pads to the column width plus two: a value of 3 in a column of 8 gets 7 spaces.
                // The last column gets none.
                texto += std::string(anchos[i] + 2 - valores[i].size(), ' ');
            }
        }
        std::cout << texto << "\n";
    };
    linea(columnas);
    for (size_t f = 0; f < mostradas; ++f) {
        linea(filas[f]);
    }
    if (filas.size() > mostradas) {
        std::cout << std::string(static_cast<size_t>(sangria), ' ') << "... y "
                  << filas.size() - mostradas << " filas más\n";
    }
}
