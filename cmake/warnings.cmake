# Warnings for every target of the project, and the optional sanitizers.
add_compile_options(-Wall -Wextra -Wshadow -Wpedantic)
if(DEPOSITO_WERROR)
  add_compile_options(-Werror)
endif()
# GCC 12 reports a false -Wrestrict inside std::string when a literal is
# prepended to a temporary string (GCC bug 105329); it says nothing about our code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
# Sanitizers: a fault stops the program at once, with its report (cmake/sanitizadores.cmake says
# where reports go).
if(DEPOSITO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
