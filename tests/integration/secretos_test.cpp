// The database password never leaves the programs, on SQLite and PostgreSQL: with site.cfg's
// DBPASSWORD and a data source's own password set to distinctive texts, no request of any kind
// that logs its connection step (actions that succeed, a data source that does not exist, a
// password the server refuses, a statement that fails, the failure page of status 500) shows
// them in its answer, its log member, the request log or any diagnostic copy in DIRTEMP.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "reservas_fixture.h"
#include "support/cifras.h"
#include "support/odbc_test_env.h"

namespace {

namespace fs = std::filesystem;

// site.cfg's DBPASSWORD, and on PostgreSQL the password of the test's role.
constexpr char kClave[] = "ClaveZq7Kd9Wm";
// A password the PostgreSQL server refuses.
constexpr char kClaveErrada[] = "ErradaQv5Js2Hx";

std::string minusculas(std::string texto) {
    std::ranges::transform(texto, texto.begin(), [](unsigned char c) { return std::tolower(c); });
    return texto;
}

std::string leerArchivo(const fs::path& archivo) {
    std::ifstream entrada(archivo, std::ios::binary);
    std::ostringstream texto;
    texto << entrada.rdbuf();
    return texto.str();
}

// Runs SQL on the PostgreSQL server's own database (roles are not part of a test's database).
void psqlServidor(const std::string& sentencia) {
    const std::string comando = "psql -q -X -v ON_ERROR_STOP=1 -h 127.0.0.1 -p " +
                                puertoDe(MotorPrueba::PostgreSQL) +
                                " -U postgres -d postgres -c \"" + sentencia + "\" >/dev/null";
    if (std::system(comando.c_str()) != 0) {
        throw std::runtime_error("failed: " + comando);
    }
}

// One request and what it must show, so that it did what the case names.
struct TCasoSecreto {
    const char* nombre;
    std::string credenciales;  // lines of site.cfg with the credentials
    std::string alias;         // the warehouse data source; the test's when empty
    std::string ruta;
    std::string cuerpo;
    int status;
    std::string muestra;  // a text the answer holds
    std::function<void()> antes{};
};

class SecretosTest : public ProgramaTest {
  protected:
    SecretosTest(std::string programa, std::string dispositivo)
        : ProgramaTest(std::move(programa), std::move(dispositivo)) {}

    void SetUp() override {
        ProgramaTest::SetUp();
        if (IsSkipped() || GetParam() == MotorPrueba::SQLite) {
            return;
        }
        static std::atomic<int> contador{0};
        if (GetParam() == MotorPrueba::MariaDB) {
            rol_ = "clave_" + std::to_string(::getpid()) + "_" + std::to_string(contador++);
            sql("CREATE USER '" + rol_ + "'@'%' IDENTIFIED BY '" + kClave +
                "';\nGRANT ALL ON *.* TO '" + rol_ + "'@'%';");
            return;
        }
        // A role of the test's own that must give its password (scripts/pg-test-server.sh).
        if (valor("SELECT COUNT(*) FROM pg_roles WHERE rolname = 'deposito_con_clave'") != "1") {
            GTEST_SKIP() << "the PostgreSQL server has no password logins; start it with "
                            "scripts/pg-test-server.sh";
        }
        rol_ = "clave_" + std::to_string(::getpid()) + "_" + std::to_string(contador++);
        psqlServidor("CREATE ROLE " + rol_ + " LOGIN SUPERUSER PASSWORD '" + kClave +
                     "' IN ROLE deposito_con_clave");
    }

    void TearDown() override {
        ProgramaTest::TearDown();
        if (!rol_.empty() && GetParam() == MotorPrueba::MariaDB) {
            std::system(("mariadb --no-defaults -h 127.0.0.1 -P " + puertoDe(MotorPrueba::MariaDB) +
                         " -u root -e \"DROP USER IF EXISTS '" + rol_ + "'@'%'\" >/dev/null 2>&1")
                            .c_str());
        } else if (!rol_.empty()) {
            psqlServidor("DROP ROLE IF EXISTS " + rol_);
        }
        TCifras cifras;
        cifras.peticiones = peticiones_;
        cifras.fallasInyectadas = fallas_;
        cifras.violaciones = fugas_;
        escribirCifras(cifras);
    }

    // The site.cfg lines that give the password (and on a server the user it belongs to).
    std::string credenciales(const std::string& clave) const {
        return (rol_.empty() ? std::string() : "DBUSUARIO=" + rol_ + "\r\n") +
               "DBPASSWORD=" + clave + "\r\n";
    }

    // A data source of the test's database that carries the password itself.
    std::string fuenteConClave() {
        const std::string nombre = dsn() + "_clave";
        if (esPostgres()) {
            agregarFuenteDatos(TAmbitoFuente::Sistema, nombre,
                               {{"Driver", "PostgreSQL Unicode"},
                                {"Servername", "127.0.0.1"},
                                {"Port", puertoDe(MotorPrueba::PostgreSQL)},
                                {"Database", dsn()},
                                {"Username", rol_},
                                {"Password", kClave},
                                {"ConnSettings", "SET client_encoding TO 'UTF8'"}});
        } else if (GetParam() == MotorPrueba::MariaDB) {
            agregarFuenteDatos(TAmbitoFuente::Sistema, nombre,
                               {{"Driver", "MariaDB Unicode"},
                                {"Server", "127.0.0.1"},
                                {"Port", puertoDe(MotorPrueba::MariaDB)},
                                {"Database", dsn()},
                                {"User", rol_},
                                {"Password", kClave},
                                {"Charset", "utf8mb4"}});
        } else {
            agregarFuenteDatos(TAmbitoFuente::Sistema, nombre,
                               {{"Driver", "SQLite3"},
                                {"Database", valor("SELECT file FROM pragma_database_list")},
                                {"Password", kClave}});
        }
        return nombre;
    }

    // The cases every program goes through: its connection step refused, and the failure page.
    std::vector<TCasoSecreto> casosDeConexion(const std::string& ruta,
                                              const std::string& cuerpo) const {
        std::vector<TCasoSecreto> casos = {
            {"a data source that does not exist", credenciales(kClave), "NO_EXISTE", ruta, cuerpo,
             200, "\"codigo\": 404\r\n"},
            {"the failure page", credenciales(kClave), "NO-VALIDO", ruta, cuerpo, 500, "NO-VALIDO"},
        };
        if (GetParam() != MotorPrueba::SQLite) {
            casos.push_back({"a password the server refuses", credenciales(kClaveErrada), "", ruta,
                             cuerpo, 200, "\"codigo\": 404\r\n"});
        }
        return casos;
    }

    // Sends each case's request and looks for the passwords in everything it left.
    void revisar(const std::vector<TCasoSecreto>& casos) {
        for (const TCasoSecreto& caso : casos) {
            SCOPED_TRACE(caso.nombre);
            if (caso.antes) {
                caso.antes();
                ++fallas_;
            }
            siteCfg(caso.credenciales, caso.alias);
            const TRespuestaCgi r = pedir(caso.ruta, caso.cuerpo);
            ++peticiones_;
            EXPECT_EQ(r.status, caso.status) << r.cuerpo;
            EXPECT_NE(r.crudo.find(caso.muestra), std::string::npos) << r.crudo;
            sinClave("the answer", r.crudo);
            ASSERT_TRUE(fs::exists(dirTemp() / "log.txt"));
            for (const auto& entrada : fs::recursive_directory_iterator(dirTemp())) {
                if (entrada.is_regular_file()) {
                    sinClave(entrada.path().string(), leerArchivo(entrada.path()));
                }
            }
        }
    }

  private:
    void sinClave(const std::string& donde, const std::string& texto) {
        for (const char* clave : {kClave, kClaveErrada}) {
            if (minusculas(texto).find(minusculas(clave)) != std::string::npos) {
                ++fugas_;
                ADD_FAILURE() << donde << " holds the password " << clave << ":\n" << texto;
            }
        }
    }

    std::string rol_;
    long long peticiones_ = 0;
    long long fallas_ = 0;
    long long fugas_ = 0;
};

class SecretosReservasTest : public SecretosTest {
  protected:
    SecretosReservasTest() : SecretosTest("reservas", "PDA1") {}

    std::string filasDePrueba() const override {
        return filas_reserva::documento(90001, "R-1") +
               filas_reserva::articulo(9001, "P-1", "Uno", "BC1") +
               filas_reserva::linea(90001, 1, 9001, 10) +
               filas_reserva::stock(900001, 9001, "A-01", 20);
    }
};

class SecretosIngresosTest : public SecretosTest {
  protected:
    SecretosIngresosTest() : SecretosTest("ingresos", "PDA1") {}
};

TEST_P(SecretosReservasTest, NoRequestShowsThePassword) {
    const std::string pick = "codigo=90001&articuloCodigo=9001&cantidad=1&ubicacion=A-01";
    std::vector<TCasoSecreto> casos = {
        {"a pick saved", credenciales(kClave), "", "/resSalvoLineaPickeo", pick, 200,
         "\"codigo\": 0\r\n"},
        {"the lines load, with its diagnostic copy", credenciales(kClave), "", "/cargo",
         "codigo=90001", 200, "\"codigo\": 0\r\n"},
        {"the data source's own password", "", fuenteConClave(), "/resSalvoLineaPickeo", pick, 200,
         "\"codigo\": 0\r\n"},
        {"a statement that fails: error 400", credenciales(kClave), "", "/resSalvoLineaPickeo",
         pick, 200, "\"codigo\": 400\r\n",
         [this] { hacerFallar("ZQM00006", "INSERT", "NEW.codigo = 90001"); }},
        {"a statement that fails: status 500", credenciales(kClave), "", "/cargo",
         "codigo=90001&orderBy=" + std::string(64, 'a'), 500, "Error interno del servidor"},
    };
    const auto conexion = casosDeConexion("/resSalvoLineaPickeo", pick);
    casos.insert(casos.end(), conexion.begin(), conexion.end());
    revisar(casos);
}

TEST_P(SecretosIngresosTest, NoRequestShowsThePassword) {
    std::vector<TCasoSecreto> casos = {
        {"the document list, with its statement copy", credenciales(kClave), "", "/cargoDocumentos",
         "", 200, "\"codigo\": 0\r\n"},
    };
    const auto conexion = casosDeConexion("/cargoDocumentos", "");
    casos.insert(casos.end(), conexion.begin(), conexion.end());
    revisar(casos);
}

PROBAR_EN_MOTORES(SecretosReservasTest, kMotoresDemo);
PROBAR_EN_MOTORES(SecretosIngresosTest, kMotoresDemo);

}  // namespace
