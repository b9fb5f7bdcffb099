#include "frame/registro.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/cgi.h"
#include "support/log_respuesta.h"

namespace {

namespace fs = std::filesystem;

TEST(Registro, TimeStampFormat) {
    EXPECT_EQ(formatoHoraLog(8, 5, 9, 5), "08:05:09:05");
    EXPECT_EQ(formatoHoraLog(23, 59, 59, 250), "23:59:59:250");
    EXPECT_EQ(formatoHoraLog(0, 0, 0, 0), "00:00:00:00");
    EXPECT_EQ(formatoHoraLog(12, 30, 0, 45), "12:30:00:45");
}

std::string leer(const fs::path& archivo) {
    std::ifstream entrada(archivo, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(entrada)), {});
}

std::vector<std::string> mensajesDelArchivo(const fs::path& archivo) {
    return mensajesDelArchivoLog(leer(archivo));
}

TEST(Registro, WritesTheWholeFileOnceAtTheEndAndAnswersTheLinesInOrder) {
    const fs::path carpeta = carpetaTemporalNueva("registro");
    TRegistro registro(carpeta);
    registro.escribirLog("uno");
    registro.escribirLog("SELECT \"x\"\nFROM ZQM00014 ñ");
    EXPECT_FALSE(fs::exists(carpeta / "log.txt"));
    registro.guardar();
    // The file keeps the lines unchanged, in Windows-1252, each ended by CR LF.
    const std::string contenido = leer(carpeta / "log.txt");
    const std::regex forma(
        "\\d\\d:\\d\\d:\\d\\d:\\d{2,3} - uno\r\n"
        "\\d\\d:\\d\\d:\\d\\d:\\d{2,3} - SELECT \"x\"\nFROM ZQM00014 \xF1\r\n");
    EXPECT_TRUE(std::regex_match(contenido, forma)) << contenido;
    EXPECT_EQ(registro.escrituras(), 1);
    // Nothing new: nothing is written again.
    registro.guardar();
    EXPECT_EQ(registro.escrituras(), 1);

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

// Lines of an answer built and given up are dropped from the log and from the file due.
TEST(Registro, LinesAfterAMarkCanBeDropped) {
    const fs::path carpeta = carpetaTemporalNueva("registro");
    TRegistro registro(carpeta);
    registro.escribirLog("uno");
    const std::size_t marca = registro.lineasLog().size();
    registro.escribirLog("dos");
    registro.escribirLog("tres", "B");
    registro.volverA(marca);
    registro.volverA(5);  // beyond the lines: nothing
    ASSERT_EQ(registro.lineasLog().size(), 1u);
    EXPECT_TRUE(registro.lineasLog()[0].ends_with(" - uno"));
    registro.guardar();
    EXPECT_TRUE(leer(carpeta / "log.txt").ends_with(" - uno\r\n"));
    EXPECT_EQ(leer(carpeta / "logB.txt"), leer(carpeta / "log.txt"));
    fs::remove_all(carpeta);
}

TEST(Registro, ALogDroppedBeforeItsEndIsWrittenThen) {
    const fs::path carpeta = carpetaTemporalNueva("registro");
    {
        TRegistro registro(carpeta);
        registro.escribirLog("uno");
        registro.escribirLog("dos");
    }
    EXPECT_EQ(mensajesDelArchivo(carpeta / "log.txt"), (std::vector<std::string>{"uno", "dos"}));
    fs::remove_all(carpeta);
}

// Each file holds what rewriting it after each of its lines would have left: every line logged
// up to its last one, those logged before a folder was set too, none logged after.
TEST(Registro, EachFileHoldsTheLinesUpToItsLastOne) {
    struct Paso {
        bool conCarpeta;
        const char* sufijo;
        const char* mensaje;
    };
    struct Caso {
        const char* nombre;
        std::vector<Paso> pasos;
        std::vector<std::pair<std::string, std::vector<std::string>>> archivos;
    };
    const Caso casos[] = {
        {"a folder set after the first lines",
         {{false, "", "antes"}, {true, "", "despues"}},
         {{"log.txt", {"antes", "despues"}}}},
        {"lines after the folder is cleared",
         {{true, "", "uno"}, {false, "", "sin carpeta"}},
         {{"log.txt", {"uno"}}}},
        {"two suffixes",
         {{true, "", "uno"}, {true, "_b", "dos"}, {false, "", "tres"}, {true, "", "cuatro"}},
         {{"log.txt", {"uno", "dos", "tres", "cuatro"}}, {"log_b.txt", {"uno", "dos"}}}},
        {"no folder at all", {{false, "", "uno"}}, {}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const fs::path carpeta = carpetaTemporalNueva("registro");
        TRegistro registro;
        for (const Paso& paso : caso.pasos) {
            registro.setCarpeta(paso.conCarpeta ? carpeta : fs::path());
            registro.escribirLog(paso.mensaje, paso.sufijo);
        }
        registro.guardar();
        EXPECT_EQ(registro.escrituras(), static_cast<int>(caso.archivos.size()));
        for (const auto& [archivo, mensajes] : caso.archivos) {
            EXPECT_EQ(mensajesDelArchivo(carpeta / archivo), mensajes) << archivo;
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(carpeta), fs::directory_iterator()),
                  static_cast<std::ptrdiff_t>(caso.archivos.size()));
        fs::remove_all(carpeta);
    }
}

TEST(Registro, AFolderThatCannotBeWrittenIsIgnored) {
    TRegistro registro("/nonexistent/folder");
    registro.escribirLog("sigue");
    registro.guardar();
    EXPECT_EQ(registro.lineasLog().size(), 1u);
    EXPECT_EQ(registro.escrituras(), 0);
    TLineas lineas;
    TRegistro vacio;
    vacio.logAJson(lineas);
    EXPECT_EQ(lineas, (TLineas{",\"log\": [", "]"}));
}

// guardarArchivo puts the whole new text in place and leaves nothing else in the folder, whether
// the file was there before or not; a folder in the file's place stays and the write fails.
TEST(GuardarArchivo, ReplacesTheWholeFileAndLeavesNoTemporaryBehind) {
    const fs::path carpeta = carpetaTemporalNueva("guardar");
    const fs::path archivo = carpeta / "json.txt";
    for (const std::string texto : {"primero, largo", "2", ""}) {
        guardarArchivo(archivo, texto);
        std::ifstream entrada(archivo, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(entrada), {}), texto);
        EXPECT_EQ(std::distance(fs::directory_iterator(carpeta), fs::directory_iterator()), 1);
    }
    const fs::path carpetaEnSuLugar = carpeta / "s.txt";
    fs::create_directory(carpetaEnSuLugar);
    std::ofstream(carpetaEnSuLugar / "dentro") << "x";
    EXPECT_THROW(guardarArchivo(carpetaEnSuLugar, "texto"), std::runtime_error);
    EXPECT_TRUE(fs::is_directory(carpetaEnSuLugar));
    EXPECT_TRUE(fs::exists(carpetaEnSuLugar / "dentro"));
    EXPECT_EQ(std::distance(fs::directory_iterator(carpeta), fs::directory_iterator()), 2);
    fs::remove_all(carpeta);
}

// A file guardarArchivo left is rewritten where it stands (the same file, no new name in the
// folder), longer or shorter; one of other permissions is replaced by a new file of mode 0600.
TEST(GuardarArchivo, AFileItLeftIsRewrittenInPlaceAnyOtherIsReplaced) {
    const fs::path carpeta = carpetaTemporalNueva("guardar");
    const fs::path archivo = carpeta / "log.txt";
    guardarArchivo(archivo, "primero");
    struct stat antes {};
    ASSERT_EQ(::stat(archivo.c_str(), &antes), 0);
    for (const std::string texto : {"un texto bastante mas largo que el primero", "corto", ""}) {
        SCOPED_TRACE(texto);
        guardarArchivo(archivo, texto);
        struct stat despues {};
        ASSERT_EQ(::stat(archivo.c_str(), &despues), 0);
        EXPECT_EQ(despues.st_ino, antes.st_ino);
        EXPECT_EQ(leer(archivo), texto);
        EXPECT_EQ(std::distance(fs::directory_iterator(carpeta), fs::directory_iterator()), 1);
    }
    fs::permissions(archivo, fs::perms::owner_read | fs::perms::owner_write |
                                 fs::perms::group_read | fs::perms::others_read);
    guardarArchivo(archivo, "nuevo");
    struct stat reemplazado {};
    ASSERT_EQ(::stat(archivo.c_str(), &reemplazado), 0);
    EXPECT_NE(reemplazado.st_ino, antes.st_ino);
    EXPECT_EQ(reemplazado.st_mode & 07777, 0600u);
    EXPECT_EQ(leer(archivo), "nuevo");
    fs::remove_all(carpeta);
}

// Writers of the same file at once, with texts of different lengths: whenever they have all
// finished, the file holds one writer's whole text.
TEST(GuardarArchivo, WritersAtOnceLeaveOneWholeText) {
    const fs::path carpeta = carpetaTemporalNueva("guardar");
    const fs::path archivo = carpeta / "log.txt";
    guardarArchivo(archivo, "inicial");
    const std::vector<std::string> textos = {std::string(5000, 'a'), std::string(40, 'b'),
                                             std::string(700, 'c'), "d"};
    for (int ronda = 0; ronda < 50; ++ronda) {
        std::vector<std::thread> escritores;
        for (const std::string& texto : textos) {
            escritores.emplace_back([&archivo, &texto] {
                for (int i = 0; i < 5; ++i) {
                    guardarArchivo(archivo, texto);
                }
            });
        }
        for (std::thread& escritor : escritores) {
            escritor.join();
        }
        const std::string final = leer(archivo);
        ASSERT_NE(std::find(textos.begin(), textos.end(), final), textos.end())
            << "round " << ronda << ": " << final.size() << " bytes, not one whole text";
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(carpeta), fs::directory_iterator()), 1);
    fs::remove_all(carpeta);
}

// What another local user may plant in the folder before a request writes there: a link under
// the name the temporary file used to have, a link in the target's place, a file of its own in
// the target's place. None is followed: the file pointed at keeps its text, the target gets the
// new text, readable by the programs' user only.
TEST(GuardarArchivo, PlantedLinksAndFilesAreNotFollowed) {
    const fs::path carpeta = carpetaTemporalNueva("guardar");
    const fs::path archivo = carpeta / "log.txt";
    const fs::path victima = carpeta / "victima";
    const std::string temporalPrevisible =
        archivo.string() + ".tmp" + std::to_string(static_cast<long>(::getpid()));
    struct Caso {
        const char* nombre;
        std::function<void()> plantar;
    };
    const Caso casos[] = {
        {"link at the temporary name", [&] { fs::create_symlink(victima, temporalPrevisible); }},
        {"link at the target", [&] { fs::create_symlink(victima, archivo); }},
        {"file at the target", [&] { std::ofstream(archivo) << "ajeno"; }},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        std::ofstream(victima) << "intacto";
        caso.plantar();
        ASSERT_NO_THROW(guardarArchivo(archivo, "nuevo"));
        EXPECT_EQ(leer(victima), "intacto");
        EXPECT_FALSE(fs::is_symlink(archivo));
        EXPECT_EQ(leer(archivo), "nuevo");
        EXPECT_EQ(fs::status(archivo).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        for (const fs::path& p : {archivo, fs::path(temporalPrevisible)}) {
            fs::remove(p);
        }
    }
    fs::remove_all(carpeta);
}

}  // namespace
