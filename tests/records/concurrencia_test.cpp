// Several processes reserving numbers on the same document at the same moment.

#include <fstream>
#include <set>

#include "registros_fixture.h"
#include "support/cgi.h"

namespace {

namespace fs = std::filesystem;

constexpr int kProcesos = 4;
constexpr int kVeces = 25;

class ConcurrenciaTest : public RegistrosTest {
  protected:
    // Runs kProcesos reservers at once and returns every number they printed.
    std::vector<std::string> correr(const std::string& modo, int documento) {
        const fs::path carpeta = carpetaTemporalNueva("concurrencia");
        const std::string programa = (fs::path(DEPOSITO_BIN_DIR) / "records_concurrencia").string();
        std::string comando;
        for (int i = 0; i < kProcesos; ++i) {
            comando += programa + " " + base().dsn() + " " + modo + " " +
                       std::to_string(documento) + " " + std::to_string(kVeces) + " > " +
                       (carpeta / std::to_string(i)).string() + " & ";
        }
        comando += "wait";
        EXPECT_EQ(std::system(("bash -c '" + comando + "'").c_str()), 0);
        std::vector<std::string> numeros;
        for (int i = 0; i < kProcesos; ++i) {
            std::ifstream salida(carpeta / std::to_string(i));
            for (std::string linea; std::getline(salida, linea);) {
                numeros.push_back(linea);
            }
        }
        fs::remove_all(carpeta);
        return numeros;
    }

    static std::size_t distintos(const std::vector<std::string>& numeros) {
        return std::set<std::string>(numeros.begin(), numeros.end()).size();
    }
};

TEST_P(ConcurrenciaTest, StockMovementKeys) {
    const int antes = entero("SELECT COUNT(*) FROM ZQM00014");
    const auto claves = correr("claves", 0);
    ASSERT_EQ(claves.size(), static_cast<std::size_t>(kProcesos * kVeces));
    EXPECT_EQ(distintos(claves), claves.size());
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZQM00014"), antes + kProcesos * kVeces);
}

TEST_P(ConcurrenciaTest, PickLinesOfOneDocument) {
    const auto lineas = correr("lineas", 950001);
    ASSERT_EQ(lineas.size(), static_cast<std::size_t>(kProcesos * kVeces));
    EXPECT_EQ(distintos(lineas), lineas.size());
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZQM00006 WHERE codigo = 950001"), kProcesos * kVeces);
    EXPECT_EQ(entero("SELECT MAX(orden) FROM ZQM00006 WHERE codigo = 950001"), kProcesos * kVeces);
}

TEST_P(ConcurrenciaTest, DeviceOperationsOfOneDocument) {
    const auto operaciones = correr("operaciones", 950002);
    ASSERT_EQ(operaciones.size(), static_cast<std::size_t>(kProcesos * kVeces));
    EXPECT_EQ(distintos(operaciones), operaciones.size());
    // Every call wrote its own row, completed with its own operation.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ZQM00040 WHERE codigo = 950002"), kProcesos * kVeces);
    EXPECT_EQ(entero("SELECT COUNT(DISTINCT operacion) FROM ZQM00040 WHERE codigo = 950002"),
              kProcesos * kVeces);
    EXPECT_EQ(entero("SELECT MAX(orden) FROM ZQM00040 WHERE codigo = 950002"), kProcesos * kVeces);
}

PROBAR_EN_MOTORES(ConcurrenciaTest, kMotoresDemo);

}  // namespace
