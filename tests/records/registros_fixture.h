#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/base_demo.h"
#include "support/pagina_conectada.h"

// Runs each test body on the engines of the demo (bind a suite with
// PROBAR_EN_MOTORES(Suite, kMotoresDemo)), with a page context connected to a
// demo database of the engine (one database per engine and test program;
// tests use document and article codes of their own).
class RegistrosTest : public ::testing::TestWithParam<MotorPrueba> {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    TBaseDemo& base() const { return bases_->de(GetParam()); }
    TPagina& pagina() { return conectada_->pagina(); }
    TVelQuery& cons1() { return *pagina().cons1; }

    // The first column of the first row of `sql` as text ("" without rows).
    std::string valor(const std::string& sql) { return conectada_->valor(sql); }
    int entero(const std::string& sql) { return std::stoi("0" + valor(sql)); }
    void ejecutar(const std::string& sql) { conectada_->ejecutar(sql); }

    // Makes every `evento` ("INSERT" or "UPDATE") on `tabla` fail for the rows
    // that satisfy `condicion` (on the new row's columns, written as
    // NEW.column); quitarFallas() removes them all.
    void hacerFallar(const std::string& tabla, const std::string& evento,
                     const std::string& condicion) {
        base().hacerFallar(tabla, evento, condicion);
    }
    void ocuparClaves(const std::string& tabla, const std::string& condicion) {
        base().ocuparClaves(tabla, condicion);
    }
    void quitarFallas() { base().quitarFallas(); }

    std::unique_ptr<TPaginaConectada> conectada_;

  private:
    static inline std::unique_ptr<TBasesDemo> bases_;
};
