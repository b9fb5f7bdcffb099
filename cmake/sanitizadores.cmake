# With DEPOSITO_SANITIZE, every program of the build (the CGI programs, the test programs and
# their helpers) carries the default settings of cmake/opciones_sanitizadores.cpp: reports are
# written to files in <build>/informes-sanitizadores, and LeakSanitizer skips the leaks that
# tests/lsan-supresiones.txt lists. A test passes only while that folder stays empty
# (scripts/test.sh checks it).
#
# GCC's UndefinedBehaviorSanitizer runtime writes its reports to standard error whatever
# log_path says; the test command builds this tree with clang, whose runtimes honour it.
if(DEPOSITO_SANITIZE)
  set(DEPOSITO_INFORMES_SANITIZADORES ${CMAKE_BINARY_DIR}/informes-sanitizadores)
  file(MAKE_DIRECTORY ${DEPOSITO_INFORMES_SANITIZADORES})
  add_library(opciones_sanitizadores OBJECT ${CMAKE_CURRENT_LIST_DIR}/opciones_sanitizadores.cpp)
  target_compile_definitions(opciones_sanitizadores PRIVATE
    DEPOSITO_INFORMES_SANITIZADORES="${DEPOSITO_INFORMES_SANITIZADORES}"
    DEPOSITO_SUPRESIONES_LSAN="${CMAKE_SOURCE_DIR}/tests/lsan-supresiones.txt")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(WARNING "DEPOSITO_SANITIZE with GCC: UndefinedBehaviorSanitizer reports go to "
                    "standard error, not to ${DEPOSITO_INFORMES_SANITIZADORES}; build with "
                    "-DCMAKE_CXX_COMPILER=clang++ to have them all there")
  endif()
endif()

# Links the sanitizer settings into every executable defined in `carpeta` and its subfolders.
# Called once, after every subfolder of the project is added.
function(deposito_opciones_sanitizadores carpeta)
  get_property(objetivos DIRECTORY ${carpeta} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(objetivo IN LISTS objetivos)
    get_target_property(tipo ${objetivo} TYPE)
    if(tipo STREQUAL "EXECUTABLE")
      target_link_libraries(${objetivo} PRIVATE opciones_sanitizadores)
    endif()
  endforeach()
  get_property(subcarpetas DIRECTORY ${carpeta} PROPERTY SUBDIRECTORIES)
  foreach(subcarpeta IN LISTS subcarpetas)
    deposito_opciones_sanitizadores(${subcarpeta})
  endforeach()
endfunction()
