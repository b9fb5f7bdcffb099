# The fuzz targets (fuzz/, DEPOSITO_FUZZ) need clang's libFuzzer. With them, every library is
# built with AddressSanitizer, UndefinedBehaviorSanitizer and the fuzzer's coverage counters,
# so that the fuzzer steers through the code under test and a fault stops the run.
set(DEPOSITO_FUZZ_ACTIVO OFF)
if(DEPOSITO_FUZZ)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(DEPOSITO_FUZZ_ACTIVO ON)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  else()
    message(WARNING "DEPOSITO_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++); "
                    "the fuzz targets are left out")
  endif()
endif()
