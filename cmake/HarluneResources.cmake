# harlune_add_resources(<target> [DIRECTORY <dir>]... [ENTRY <TYPE> <NAME> <file>]...)
#
# Packs files into a table linked into <target> (an executable, or a shared or module
# library), where FindResourceW / SizeofResource / LoadResource / LockResource find them:
# the program's own with a null module, a library's through the handle LoadLibraryW gave
# (which reads the library file as data: nothing of it runs).
#
#   DIRECTORY <dir>             packs every file <dir>/<TYPE>/<NAME>.<ext>: the folder name is
#                               the type, the file name without its last extension the name.
#                               Files directly in <dir>, deeper folders and hidden files are
#                               left out. Files added or removed re-run the configure step.
#   ENTRY <TYPE> <NAME> <file>  packs one file, also one that the build generates (a relative
#                               path is looked up in the source folder, then the build folder).
#
# Types and names are matched without regard to case, so two entries that differ only in
# case are refused at build time. A type or name of digits ("2", or "#2") is the number, as
# RT_BITMAP is 2. The bytes are linked as they are (followed by one zero byte that is not
# counted in their size). Call it from the folder that defines <target>; further calls add
# to the same table.
set(HARLUNE_RESOURCE_PACKER ${CMAKE_CURRENT_LIST_DIR}/HarluneResourcePack.cmake)

function(harlune_add_resources target)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "harlune_add_resources: no target ${target}")
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(kind program)
  elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    set(kind library)
  else()
    message(FATAL_ERROR "harlune_add_resources: ${target} is a ${type}; resources belong to a program or a loadable library")
  endif()

  set(entries "")
  set(files "")
  set(args ${ARGN})
  list(LENGTH args count)
  set(i 0)
  while(i LESS count)
    list(GET args ${i} word)
    if(word STREQUAL "DIRECTORY")
      math(EXPR i "${i} + 1")
      if(NOT i LESS count)
        message(FATAL_ERROR "harlune_add_resources: DIRECTORY needs a folder")
      endif()
      list(GET args ${i} dir)
      get_filename_component(dir "${dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      file(GLOB type_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS "${dir}/*")
      foreach(type_dir IN LISTS type_dirs)
        get_filename_component(res_type "${type_dir}" NAME)
        if(NOT IS_DIRECTORY "${type_dir}" OR res_type MATCHES "^\\.")
          continue()
        endif()
        file(GLOB type_files LIST_DIRECTORIES false CONFIGURE_DEPENDS "${type_dir}/*")
        foreach(file IN LISTS type_files)
          get_filename_component(file_name "${file}" NAME)
          if(file_name MATCHES "^\\.")
            continue()
          endif()
          get_filename_component(res_name "${file}" NAME_WLE)
          list(APPEND entries "${res_type}" "${res_name}" "${file}")
          list(APPEND files "${file}")
        endforeach()
      endforeach()
    elseif(word STREQUAL "ENTRY")
      math(EXPR last "${i} + 3")
      if(NOT last LESS count)
        message(FATAL_ERROR "harlune_add_resources: ENTRY needs a type, a name and a file")
      endif()
      math(EXPR i "${i} + 1")
      list(GET args ${i} res_type)
      math(EXPR i "${i} + 1")
      list(GET args ${i} res_name)
      math(EXPR i "${i} + 1")
      list(GET args ${i} file)
      if(NOT IS_ABSOLUTE "${file}")
        if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
          set(file "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
        else()
          set(file "${CMAKE_CURRENT_BINARY_DIR}/${file}")
        endif()
      endif()
      list(APPEND entries "${res_type}" "${res_name}" "${file}")
      list(APPEND files "${file}")
    else()
      message(FATAL_ERROR "harlune_add_resources: unexpected argument '${word}'")
    endif()
    math(EXPR i "${i} + 1")
  endwhile()

  set_property(TARGET ${target} APPEND PROPERTY HARLUNE_RESOURCE_ENTRIES ${entries})
  set_property(TARGET ${target} APPEND PROPERTY HARLUNE_RESOURCE_FILES ${files})

  # One table per target, written at build time from the entries of every call.
  get_target_property(packed ${target} HARLUNE_RESOURCES_PACKED)
  if(packed)
    return()
  endif()
  set_property(TARGET ${target} PROPERTY HARLUNE_RESOURCES_PACKED ON)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.list)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  file(GENERATE OUTPUT ${list_file}
    CONTENT "$<JOIN:$<TARGET_PROPERTY:${target},HARLUNE_RESOURCE_ENTRIES>,\n>\n")
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DLIST=${list_file} -DOUTPUT=${out} -DKIND=${kind}
            -DHEADER=${PROJECT_SOURCE_DIR}/platform/include/platform/resource_table.h
            -P ${HARLUNE_RESOURCE_PACKER}
    DEPENDS ${list_file} ${HARLUNE_RESOURCE_PACKER} "$<TARGET_PROPERTY:${target},HARLUNE_RESOURCE_FILES>"
    COMMENT "Packing the resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  if(kind STREQUAL "program")
    target_link_libraries(${target} PRIVATE platform_module)
  endif()
endfunction()
