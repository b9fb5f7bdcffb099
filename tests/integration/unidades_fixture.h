#pragma once

// The fixture of the tests of the four actions that check and write in one unit holding their
// document's lock: the picking program's save and undo, the receiving program's save and
// delete. Both programs run on the test's database.

#include <memory>
#include <string>
#include <vector>

#include "reservas_fixture.h"

class UnidadesTest : public ReservasTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes site.cfg of both programs: the warehouse through data source `fuente` (the test's
    // database when empty), and the further lines `extra`.
    void siteCfgDeAmbos(const std::string& extra, const std::string& fuente = "");

    // Sends a POST request to `ruta` of `programa` ("reservas" or "ingresos") with the form
    // fields `cuerpo` and the device cookie `dispositivo`.
    TRespuestaCgi pedirA(const std::string& programa, const std::string& ruta,
                         const std::string& cuerpo, const std::string& dispositivo);

    // The same with the request variables `otras` (a browser's headers: HTTP_IDEMPOTENCY_KEY).
    TRespuestaCgi pedirA(const std::string& programa, const std::string& ruta,
                         const std::string& cuerpo, const std::string& dispositivo,
                         const std::map<std::string, std::string>& otras);

    // Every row the four actions may write, each after the name of its table.
    std::vector<std::string> escrito();

  private:
    std::unique_ptr<TCarpetaPrograma> ingresos_;
};
