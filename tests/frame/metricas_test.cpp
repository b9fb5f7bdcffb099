/*
 * Checks the request counters kept in files of a folder and the scrape text made from them. Tests
 * count through contarPeticion, or through TCuentasGuardadas where a kept mapping matters, and
 * read back with textoMetricas. Each test starts from an empty folder, so the expected numbers are
 * absolute. Most comparisons use whole lines, labels and value together, so a count under the
 * wrong label fails too.
 */
#include "frame/metricas.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A request names its action by position in this table: .accion = 1 is counted under "dos".
const std::vector<std::string> kAcciones = {"uno", "dos", "tres"};

// Gives each test a folder of its own, named after the process and the test, so that test programs
// running at once do not add to each other's counts.
class MetricasTest : public ::testing::Test {
  protected:
    void SetUp() override {
        carpeta_ = fs::temp_directory_path() /
                   ("metricas-test-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids come round again: a folder left by an interrupted run could have this name,
        // and its counts would be added to the new ones.
        fs::remove_all(carpeta_);
        fs::create_directories(carpeta_);
    }
    void TearDown() override { fs::remove_all(carpeta_); }

    // The lines of the scrape that begin with `prefijo`.
    std::set<std::string> lineas(const std::string& prefijo) const {
        // The order of the lines in the scrape is lost here on purpose. Callers end their prefix
        // with "{", which leaves out the "# TYPE" lines and metrics with longer names.
        std::set<std::string> salida;
        std::istringstream texto(textoMetricas(carpeta_));
        for (std::string linea; std::getline(texto, linea);) {
            if (linea.starts_with(prefijo)) {
                salida.insert(linea);
            }
        }
        return salida;
    }

    fs::path carpeta_;
};

// Builds the exact line expected for one label set: ("dos", 200, 0, 2) gives the line with
// accion="dos", estado="200", codigo="0" and the value 2.
std::string peticiones(const std::string& accion, int estado, int codigo, long cuenta) {
    return "deposito_peticiones_total{programa=\"prueba\",accion=\"" + accion + "\",estado=\"" +
           std::to_string(estado) + "\",codigo=\"" + std::to_string(codigo) + "\"} " +
           std::to_string(cuenta);
}

// Processes that count at once into one file, each into label sets of its own and into shared
// ones, and the slots the first requests of each label set claim: no count is lost.
TEST_F(MetricasTest, ProcessesCountingAtOnceLoseNoCount) {
    constexpr int kProcesos = 4;
    constexpr int kVeces = 1500;
    std::vector<pid_t> hijos;
    for (int p = 0; p < kProcesos; ++p) {
        const pid_t hijo = ::fork();
        // The child inherits carpeta_, already named with the parent's id, so all children count
        // in the same folder. It leaves through _exit, so it never goes back into the test
        // framework, whose TearDown would remove the folder while the others still count.
        if (hijo == 0) {
            TCuentasGuardadas guardadas;
            for (int i = 0; i < kVeces; ++i) {
                // The code 100 + p belongs to one process alone, while the label sets of `comun`
                // are contended by all of them.
                const TPeticionServida propia{.accion = 0, .estado = 200, .codigo = 100 + p};
                const TPeticionServida comun{.accion = i % 3, .estado = 200, .codigo = 0};
                // Half through the kept mapping, half mapped anew, as CGI processes count.
                if (i % 2 == 0) {
                    guardadas.contar(carpeta_, "prueba", kAcciones, propia, {});
                } else {
                    contarPeticion(carpeta_, "prueba", kAcciones, propia, {});
                }
                contarPeticion(carpeta_, "prueba", kAcciones, comun,
                               {.reconexiones = 1, .esperasBloqueo = {0.002}});
            }
            ::_exit(0);
        }
        hijos.push_back(hijo);
    }
    for (const pid_t hijo : hijos) {
        int estado = -1;
        ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
        // A child that crashed is reported as such, not as a wrong count further down.
        ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
    }
    std::set<std::string> esperadas;
    for (int p = 0; p < kProcesos; ++p) {
        esperadas.insert(peticiones("uno", 200, 100 + p, kVeces));
    }
    // Each process sends 1500 / 3 = 500 shared requests to each action, so four make 2000. This is
    // exact only while kVeces is a multiple of 3.
    esperadas.insert(peticiones("uno", 200, 0, kProcesos * kVeces / 3));
    esperadas.insert(peticiones("dos", 200, 0, kProcesos * kVeces / 3));
    esperadas.insert(peticiones("tres", 200, 0, kProcesos * kVeces / 3));
    EXPECT_EQ(lineas("deposito_peticiones_total{"), esperadas);
    // Each shared request carries one reconnection and one lock wait, so both totals are 4 * 1500
    // = 6000.
    const std::string total = std::to_string(kProcesos * kVeces);
    EXPECT_EQ(lineas("deposito_reconexiones_total{"),
              std::set<std::string>{"deposito_reconexiones_total{programa=\"prueba\"} " + total});
    EXPECT_EQ(lineas("deposito_espera_bloqueo_segundos_count{"),
              std::set<std::string>{"deposito_espera_bloqueo_segundos_count{programa=\"prueba\"} " +
                                    total});
}

TEST_F(MetricasTest, DurationsFallInTheFirstBucketTheyDoNotExceed) {
    struct Caso {
        double segundos;
        const char* le;  // the first bucket that counts it
    };
    // Upper bounds are inclusive: 0.001 stays in "0.001" and 0.0011 moves on to "0.0025". Past the
    // last bound, 10.5 is counted only in "+Inf"; a negative duration goes to the first bucket.
    const Caso casos[] = {
        {0, "0.001"}, {0.001, "0.001"}, {0.0011, "0.0025"}, {0.3, "0.5"},
        {10, "10"},   {10.5, "+Inf"},   {-1, "0.001"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.segundos);
        // Counts add up in the folder, so without emptying it the buckets would still hold the
        // earlier cases.
        fs::remove_all(carpeta_);
        fs::create_directories(carpeta_);
        contarPeticion(carpeta_, "prueba", kAcciones, {.accion = 1, .segundos = caso.segundos}, {});
        std::istringstream texto(textoMetricas(carpeta_));
        std::string primera;
        for (std::string linea; std::getline(texto, linea);) {
            // Buckets are cumulative: after one request, the first that holds it and all later
            // ones read 1. The search needs the text's own order, so it cannot use lineas(), which
            // sorts.
            if (linea.starts_with("deposito_peticion_segundos_bucket{") && linea.ends_with(" 1")) {
                primera = linea;
                break;
            }
        }
        EXPECT_EQ(primera, std::string("deposito_peticion_segundos_bucket{programa=\"prueba\","
                                       "accion=\"dos\",le=\"") +
                               caso.le + "\"} 1");
    }
}

TEST_F(MetricasTest, FilesOfSeveralLayoutsAreSummedAndOthersPassedOver) {
    // The same program with another action table (another version) writes a file of its own.
    contarPeticion(carpeta_, "prueba", kAcciones, {.accion = 1}, {});
    // "dos" is at position 1 in both tables, so the two files give one line with 1 + 1 = 2.
    // Position 0 differs, and the 403 below must come out as "cero", not "uno".
    contarPeticion(carpeta_, "prueba", {"cero", "dos"}, {.accion = 1}, {});
    contarPeticion(carpeta_, "prueba", {"cero", "dos"}, {.accion = 0, .estado = 403}, {});
    // Not counts: passed over.
    std::ofstream(carpeta_ / "metricas-roto-0.bin") << "nada";
    std::ofstream(carpeta_ / "log.txt") << "nada";
    EXPECT_EQ(lineas("deposito_peticiones_total{"),
              (std::set<std::string>{peticiones("dos", 200, 0, 2), peticiones("cero", 403, 0, 1)}));
}

TEST_F(MetricasTest, LabelSetsPastTheFilesRoomAreCountedApart) {
    // 130 codes make 130 label sets. The first 128 fill the room, and the last 2 requests go to
    // the total without labels of their own.
    for (int codigo = 1; codigo <= 130; ++codigo) {
        contarPeticion(carpeta_, "prueba", kAcciones, {.accion = 0, .codigo = codigo}, {});
    }
    EXPECT_EQ(lineas("deposito_peticiones_total{").size(), 128u);
    EXPECT_EQ(lineas("deposito_peticiones_sin_lugar_total{"),
              std::set<std::string>{"deposito_peticiones_sin_lugar_total{programa=\"prueba\"} 2"});
}

TEST_F(MetricasTest, AFolderThatCannotHoldTheFileCountsNothingAndFailsNothing) {
    // An exception from either call would fail the test, so merely returning is part of what is
    // checked.
    contarPeticion(carpeta_ / "no-existe", "prueba", kAcciones, {.accion = 0}, {});
    contarPeticion("", "prueba", kAcciones, {.accion = 0}, {});
    EXPECT_TRUE(lineas("deposito_peticiones_total{").empty());
    EXPECT_NE(textoMetricas(carpeta_ / "no-existe").find("# TYPE deposito_peticiones_total"),
              std::string::npos);
}

}  // namespace
