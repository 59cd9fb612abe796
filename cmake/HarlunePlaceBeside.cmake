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
