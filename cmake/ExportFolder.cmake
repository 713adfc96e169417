# lumatra_export_folder(TARGET FOLDER [HEADER]): TARGET's users reach "FOLDER/..." headers, and
# nothing else through it. Sources include headers by folder ("codec/JpegEncoder.h"); each
# library's include root is a folder of the build tree holding one link to its own source folder,
# so that a folder which does not link a library cannot include its headers. With HEADER, only
# that one header of the folder is exported (a library's public header beside private ones).
# LUMATRA_ROOT is the checkout's top folder.
function(lumatra_export_folder target folder)
  set(root "${CMAKE_BINARY_DIR}/include/${folder}")
  if(ARGC GREATER 2)
    set(root "${root}-${ARGV2}")
    set(link "${root}/${folder}/${ARGV2}")
    set(source "${LUMATRA_ROOT}/${folder}/${ARGV2}")
  else()
    set(link "${root}/${folder}")
    set(source "${LUMATRA_ROOT}/${folder}")
  endif()
  if(NOT EXISTS "${link}")
    get_filename_component(parent "${link}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${source}" "${link}" SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE "${root}")
  else()
    target_include_directories(${target} PUBLIC "${root}")
  endif()
endfunction()
