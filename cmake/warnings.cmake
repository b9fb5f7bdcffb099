# Warnings for every target of the project, and the optional sanitizers.
add_compile_options(-Wall -Wextra -Wshadow -Wpedantic)
if(DEPOSITO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
