# harlune_place_beside(<executable> <target>): copies the file <target> builds into the folder of
# <executable>, where the program finds its companions (a resource library, a stand-in for a
# system program). <target> may be defined later in the build.
function(harlune_place_beside executable target)
  # A step of its own that follows <target>, so an executable that is not relinked still gets
  # the companion's new build.
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${executable}.${target}.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> $<TARGET_FILE_DIR:${executable}>
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${target}
    VERBATIM)
  add_custom_target(${executable}_${target}_beside DEPENDS ${stamp})
  add_dependencies(${executable} ${executable}_${target}_beside)
endfunction()

# harlune_place_fonts_beside(<executable>): the font configuration the program ships with, beside
# <executable>, where the drawing layer reads it (it reads none from the source tree). Several
# executables share a folder, so each writes a copy of its own and renames it into place.
function(harlune_place_fonts_beside executable)
  set(config ${PROJECT_SOURCE_DIR}/res/fonts/fonts.conf)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${executable}.fonts.conf.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E copy ${config} $<TARGET_FILE_DIR:${executable}>/.fonts.conf.${executable}
    COMMAND ${CMAKE_COMMAND} -E rename $<TARGET_FILE_DIR:${executable}>/.fonts.conf.${executable}
            $<TARGET_FILE_DIR:${executable}>/fonts.conf
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${config}
    VERBATIM)
  add_custom_target(${executable}_fonts_beside DEPENDS ${stamp})
  add_dependencies(${executable} ${executable}_fonts_beside)
endfunction()
