// libcurl loaded at run time: the process's copy, and the failure that names what is missing when
// a file cannot serve as libcurl.

#include "dataaccess/biblioteca_curl.h"

#include <gtest/gtest.h>

#include <string>

#include "dataaccess/db_error.h"

namespace {

TEST(BibliotecaCurl, TheProcessCopyIsLoadedOnceAndServesHttps) {
    const TBibliotecaCurl& curl = bibliotecaCurl();
    EXPECT_EQ(&curl, &bibliotecaCurl());
    const curl_version_info_data* info = curl.version_info(CURLVERSION_NOW);
    ASSERT_NE(info, nullptr);
    EXPECT_NE(info->features & CURL_VERSION_SSL, 0);
}

TEST(BibliotecaCurl, AFileThatCannotServeFailsNamingWhatIsMissing) {
    struct Caso {
        const char* archivo;
        const char* mensaje;
    };
    const Caso casos[] = {
        {"libcurl-inexistente.so.4", "libcurl-inexistente.so.4 could not be loaded: "},
        // Loads (it is the C library), but holds none of libcurl's functions.
        {"libc.so.6", "libc.so.6 has no function curl_global_init: "},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.archivo);
        try {
            const TBibliotecaCurl curl(caso.archivo);
            ADD_FAILURE() << "served as libcurl";
        } catch (const DBError& e) {
            EXPECT_NE(std::string(e.what()).find(caso.mensaje), std::string::npos) << e.what();
            EXPECT_EQ(e.sqlState(), "08001");
        }
    }
}

}  // namespace
