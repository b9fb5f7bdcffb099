#include "frame/registro.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "support/cgi.h"

namespace {

namespace fs = std::filesystem;

TEST(Registro, TimeStampFormat) {
    EXPECT_EQ(formatoHoraLog(8, 5, 9, 5), "08:05:09:05");
    EXPECT_EQ(formatoHoraLog(23, 59, 59, 250), "23:59:59:250");
    EXPECT_EQ(formatoHoraLog(0, 0, 0, 0), "00:00:00:00");
    EXPECT_EQ(formatoHoraLog(12, 30, 0, 45), "12:30:00:45");
}

TEST(Registro, RewritesTheWholeFileAndAnswersTheLinesInOrder) {
    const fs::path carpeta = carpetaTemporalNueva("registro");
    TRegistro registro(carpeta);
    registro.escribirLog("uno");
    registro.escribirLog("SELECT \"x\"\nFROM ZQM00014 ñ");
    std::ifstream archivo(carpeta / "log.txt", std::ios::binary);
    const std::string contenido((std::istreambuf_iterator<char>(archivo)), {});
    // The file keeps the lines unchanged, in Windows-1252, each ended by CR LF.
    const std::regex forma(
        "\\d\\d:\\d\\d:\\d\\d:\\d{2,3} - uno\r\n"
        "\\d\\d:\\d\\d:\\d\\d:\\d{2,3} - SELECT \"x\"\nFROM ZQM00014 \xF1\r\n");
    EXPECT_TRUE(std::regex_match(contenido, forma)) << contenido;

    TLineas lineas;
    registro.logAJson(lineas);
    ASSERT_EQ(lineas.size(), 4u);
    EXPECT_EQ(lineas[0], ",\"log\": [");
    EXPECT_EQ(lineas[1], "\"" + registro.lineasLog()[0] + "\"");
    EXPECT_EQ(lineas[2].substr(0, 2), ",\"");
    EXPECT_TRUE(lineas[2].ends_with(" - SELECT \\\"x\\\"\\nFROM ZQM00014 ñ\"")) << lineas[2];
    EXPECT_EQ(lineas[3], "]");
    fs::remove_all(carpeta);
}

TEST(Registro, AFolderThatCannotBeWrittenIsIgnored) {
    TRegistro registro("/nonexistent/folder");
    registro.escribirLog("sigue");
    EXPECT_EQ(registro.lineasLog().size(), 1u);
    TLineas lineas;
    TRegistro vacio;
    vacio.logAJson(lineas);
    EXPECT_EQ(lineas, (TLineas{",\"log\": [", "]"}));
}

}  // namespace
