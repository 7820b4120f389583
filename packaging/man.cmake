# Man pages made from the programs' own --help by help2man at build time, with
# the sections of an .h2m file added, and compressed as Debian installs them.
include(GNUInstallDirs)
find_program(HELP2MAN help2man REQUIRED)
find_program(GZIP_PROGRAM gzip REQUIRED)

# zorv_man_page(target "what it does" file.h2m)
function(zorv_man_page target description h2m)
  set(page ${CMAKE_BINARY_DIR}/man/${target}.1)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    # The help in English; the window's program prints it without a display.
    COMMAND ${CMAKE_COMMAND} -E env LANG=C.UTF-8 LC_ALL=C.UTF-8 LANGUAGE=
            ${HELP2MAN} --no-info --no-discard-stderr "--version-string=${PROJECT_VERSION}"
            "--name=${description}" --include=${h2m} --output=${page} $<TARGET_FILE:${target}>
    COMMAND ${GZIP_PROGRAM} -9nf ${page}
    DEPENDS ${target} ${h2m}
    VERBATIM)
  add_custom_target(${target}_man ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
