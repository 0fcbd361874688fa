# ardenza_warnings: the warnings every target of ours is built with. Linked
# privately, so nothing reaches fuzz targets or other projects' code.
add_library(ardenza_warnings INTERFACE)
# Designated initialisers that leave members at their defaults are intended.
target_compile_options(ardenza_warnings INTERFACE
  -Wall -Wextra -Wno-missing-field-initializers -Wshadow -Wconversion -Wsign-conversion
  $<$<BOOL:${ARDENZA_WERROR}>:-Werror>)
