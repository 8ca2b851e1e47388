# The hardening that the system's own packages are built with: the C library's checked versions
# of the calls whose buffer sizes the compiler knows (they need optimisation, and they would
# stand in the sanitizers' way), and relocations resolved and made read-only at start-up.
if(NOT (CFGFILTER_SANITIZER_FLAGS OR CFGFILTER_FUZZ))
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                      $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)
